// The page editor and the DRCS editor as the sysop sees them: Debian's telnet in an 80 x 25
// tmux window, keys typed as a person types them, and the .tti files the board writes; the
// online editor's link read through ^T and through the -import tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/e2e_caller.h"
#include "support/tmux_window.h"

namespace {

std::string Script(const std::string& name) {
    return std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/" + name;
}

// The members go in reverse order, so the window closes before the board it is connected to.
struct EditorSession {
    Board board;
    TmuxWindow w{"pageedit"};
    std::string pages;
    bool Start() {
        pages = board.dir.path + "/pages/";
        std::filesystem::create_directories(pages);
        std::filesystem::create_directories(pages + "P1B0.tti");  // a folder: saving must fail
        if (!board.StartSeeded([](BoardDb& db) { db.User(11, "Sysop", 100); })) return false;
        return w.Start(board.port, 25) && w.LogOn("Sysop", kCallerPassword);
    }
    // Returns as soon as the number is sent, without waiting for the editor. That lets the refusal
    // cases use it too: the test then waits for the text it expects.
    bool OpenPage(const std::string& number) {
        w.Keys("!");
        if (!w.WaitFor("Sysop")) return false;
        w.Keys("P");
        if (!w.WaitFor("Page to edit")) return false;
        w.Keys(number + "\r");
        return true;
    }
    // Empties a prompt that may open with text in it, so that what is typed next isn't added to
    // the old value.
    void Rub(int n) {
        for (int i = 0; i < n; ++i) w.Key("BSpace");
    }
    std::string File(const std::string& name) { return ReadTextFile(pages + name); }
    // Reads the file afresh every 100 ms, because the board writes it in its own time: 5000 ms
    // gives up to 50 reads. On failure the file's contents go into the test output.
    bool FileHolds(const std::string& name, const std::string& text, int ms = 5000) {
        for (int waited = 0; waited < ms; waited += 100) {
            if (File(name).find(text) != std::string::npos) return true;
            usleep(100000);
        }
        ADD_FAILURE() << name << " never held \"" << text << "\":\n" << File(name);
        return false;
    }
};

TEST(PageEditorTmux, TheSysopWritesAPage) {
    if (!TmuxAndTelnetPresent()) GTEST_SKIP() << "tmux or telnet missing";
    EditorSession s;
    ASSERT_TRUE(s.Start());
    TmuxWindow& w = s.w;
    ASSERT_TRUE(s.OpenPage("1a0"));
    ASSERT_TRUE(w.WaitFor("Page 1A0  subpage 1 of 1"));
    ASSERT_TRUE(w.WaitFor("Typing text"));
    w.Keys("Hello");
    w.Key("Tab");
    w.Keys("R");
    w.Key("F2");
    ASSERT_TRUE(w.WaitFor("Mosaic drawing"));
    w.Keys("qw");
    w.Key("C-d");
    ASSERT_TRUE(w.WaitFor("Description:"));
    s.Rub(10);
    w.Keys("The news desk\r");
    w.Key("C-f");
    ASSERT_TRUE(w.WaitFor("Red Green Yellow Cyan Index:"));
    s.Rub(20);
    w.Keys("1B0 1C0\r");
    ASSERT_TRUE(w.WaitFor("The news desk"));
    w.Key("C-s");
    // Two numbers were typed for six links: 1B0 and 1C0 take the first two places and the other
    // four are written as 8FF.
    ASSERT_TRUE(s.FileHolds("P1A0.tti", "FL,1B0,1C0,8FF,8FF,8FF,8FF"));
    const std::string file = s.File("P1A0.tti");
    EXPECT_NE(file.find("DE,The news desk\r\n"), std::string::npos) << file;
    EXPECT_NE(file.find("PN,1A001\r\n"), std::string::npos) << file;
    // ESC Q is the mosaic red code (0x11) written as ESC and the code plus 0x40. The # is 0x23,
    // which is 0x20 plus 1 and 2: the top two blocks of the cell, drawn with q and w.
    EXPECT_NE(file.find("OL,1,Hello\x1bQ#   "), std::string::npos) << file;
    // A Level 2.5 text colour at the cursor adds the X/26 line.
    w.Key("C-v");
    ASSERT_TRUE(w.WaitFor("Level 2.5: press a key"));
    w.Keys("f");
    ASSERT_TRUE(w.WaitFor("Text colour, 0-31:"));
    w.Keys("5\r");
    ASSERT_TRUE(w.WaitFor("Level 2.5"));
    w.Key("C-s");
    ASSERT_TRUE(s.FileHolds("P1A0.tti", "OL,26,"));
    // A second subpage, stored, and removed again.
    w.Key("C-a");
    ASSERT_TRUE(w.WaitFor("subpage 2 of 2"));
    w.Keys("Two");
    w.Key("C-s");
    ASSERT_TRUE(s.FileHolds("P1A0.tti", "PN,1A002"));
    w.Key("C-x");
    ASSERT_TRUE(w.WaitFor("Delete this subpage?"));
    w.Keys("Y\r");
    ASSERT_TRUE(w.WaitFor("subpage 1 of 1"));
    // No Ctrl-S comes before this, so confirming the deletion must itself have rewritten the file.
    // The wait for PN,1A002 above proves the line had been there.
    EXPECT_EQ(s.File("P1A0.tti").find("PN,1A002"), std::string::npos);
    // The link for the online editor and the page it shows.
    const std::string link =
        ShellOutput("/usr/bin/python3 " + Script("editor_link_grid.py") + " link");
    // Stops here if the script printed only an error, before that text is typed into the editor as
    // a link.
    ASSERT_GT(link.size(), 1100u);
    w.Key("C-t");
    ASSERT_TRUE(w.WaitFor("edit.tf link:"));
    // The script's output ends in a newline, which is cut off so that only the \r ends the answer.
    w.Keys(link.substr(0, link.size() - 1) + "\r");
    w.Key("C-s");
    ASSERT_TRUE(s.FileHolds("P1A0.tti", "OL,24,"));
    // Starts at -1 so that a status that was never filled in can't pass for success.
    int code = -1;
    const std::string check = ShellOutput(
        "/usr/bin/python3 " + Script("editor_link_grid.py") + " check " + s.pages + "P1A0.tti",
        &code);
    EXPECT_EQ(code, 0) << check;
    w.Key("C-q");
    ASSERT_TRUE(w.WaitFor("Sysop"));
    EXPECT_TRUE(WaitForLogLine(s.board.dir.path, "Sysop saved page 1A0 (pages/P1A0.tti)", 3000));
    // The tool writes the same cells from the same link.
    const ToolRun tool =
        RunTool(s.board.dir.path, {"-import", link.substr(0, link.size() - 1), "2C0"});
    // The tool was given page 2C0, so its result is a separate file and the check below can't read
    // the one the editor saved.
    EXPECT_EQ(tool.code, 0) << tool.out;
    code = -1;
    const std::string toolCheck = ShellOutput(
        "/usr/bin/python3 " + Script("editor_link_grid.py") + " check " + s.pages + "P2C0.tti",
        &code);
    EXPECT_EQ(code, 0) << toolCheck;
}

TEST(PageEditorTmux, RefusalsFailedSavesAndDrcs) {
    if (!TmuxAndTelnetPresent()) GTEST_SKIP() << "tmux or telnet missing";
    EditorSession s;
    ASSERT_TRUE(s.Start());
    TmuxWindow& w = s.w;
    // 102 has a valid form but is a live page; 0FF lies just below the range and 900 just above
    // it.
    const struct {
        const char* typed;
        const char* text;
    } refusals[] = {
        {"102", "102 is a live page: Orvik makes it."},
        {"0FF", "A page number is three characters, 100 to 8FF."},
        {"900", "A page number is three characters, 100 to 8FF."},
    };
    for (const auto& r : refusals) {
        ASSERT_TRUE(s.OpenPage(r.typed));
        ASSERT_TRUE(w.WaitFor(r.text)) << r.typed;
        // These two keys leave the refusal, so that the ! of the next OpenPage reaches the menu.
        w.Keys(" ");
        w.Keys("\x1b");
    }
    // A folder where P1B0.tti would go: the save fails and says so; Y to "Save first?" stays.
    ASSERT_TRUE(s.OpenPage("1b0"));
    ASSERT_TRUE(w.WaitFor("Page 1B0"));
    w.Keys("Kept");
    w.Key("C-s");
    ASSERT_TRUE(w.WaitFor("It couldn't be saved."));
    w.Key("C-q");
    ASSERT_TRUE(w.WaitFor("Save first?"));
    w.Keys("Y\r");
    ASSERT_TRUE(w.WaitFor("It couldn't be saved."));
    // The typed text is still on the page after two failed saves.
    ASSERT_TRUE(w.WaitFor("Kept"));
    // DRCS: pixel (0,0) of character 0 on a new page 1F0.
    w.Key("C-r");
    ASSERT_TRUE(w.WaitFor("DRCS page to make or edit"));
    w.Keys("1F0\r");
    ASSERT_TRUE(w.WaitFor("Character  0 of 48"));
    w.Keys(" ");
    // Setting a pixel moves the cursor one to the right, so this text also shows that the space
    // was taken.
    ASSERT_TRUE(w.WaitFor("pixel 1,0"));
    w.Key("C-s");
    // The backquote is 0x60, or 0x40 plus 32: of the six pixels in a character the highest bit,
    // the leftmost, is set. An @ is 0x40, six empty pixels.
    ASSERT_TRUE(s.FileHolds("P1F0.tti", "OL,1,`@@"));
    EXPECT_NE(s.File("P1F0.tti").find("PF,5"), std::string::npos);
    w.Keys("Q");
    ASSERT_TRUE(w.WaitFor("Page 1B0"));
    w.Key("C-q");
    // The DRCS page was saved, but the text on 1B0 never was, so leaving still asks.
    ASSERT_TRUE(w.WaitFor("Save first?"));
    w.Keys("N\r");
    ASSERT_TRUE(w.WaitFor("Sysop"));
}

// The window size goes out before logging on. Its nine bytes need an explicit length because two
// of them are zero, and the first would end a plain C string after three bytes.
TEST(PageEditorTmux, ANarrowCallerIsTurnedAway) {
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Sysop", 100); }));
    Caller c;
    ASSERT_TRUE(c.Connect(board.port, Probes::kXterm));
    // The window says 40 x 24 (telnet NAWS).
    ASSERT_TRUE(c.Type(std::string("\xff\xfa\x1f\x00\x28\x00\x18\xff\xf0", 9)));
    ASSERT_TRUE(c.LogOn("Sysop"));
    ASSERT_TRUE(c.Answer("!", "Sysop"));
    ASSERT_TRUE(c.Answer("P", "Page to edit"));
    ASSERT_TRUE(c.Answer("1a0\r", "The page editor needs an ANSI terminal of 80 x 25 or more."));
}

}  // namespace
