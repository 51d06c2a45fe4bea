// Drawing ANSI art as callers: Debian's telnet in tmux draws and saves a picture, Debian's
// ansilove reads its SAUCE record and renders it, the picture comes back after N and L, and
// other callers meet the name rules, the bulletin form and the ANSI check.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/e2e_caller.h"
#include "support/tmux_window.h"

namespace {

// The search moves on by one character after a match, so overlapping matches count: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

TEST(ArtDrawingE2e, CallersDrawSaveAndLoadPictures) {
    // Checked before anything is started, so a machine without the tools skips the test and leaves
    // no board behind.
    if (!TmuxAndTelnetPresent()) GTEST_SKIP() << "tmux or telnet missing";
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Artist", 50);
        db.User(12, "Other", 50);
        db.User(13, "Boss", 90);
        db.User(14, "Plainer", 50);
    }));
    const std::string art = board.dir.path + "/files/art/";
    TmuxWindow w("art");
    ASSERT_TRUE(w.Start(board.port));
    ASSERT_TRUE(w.LogOn("Artist", kCallerPassword));
    w.Keys("K");
    ASSERT_TRUE(w.WaitFor("Set 5:"));
    EXPECT_NE(w.Screen().back().find("  1,  1  Aa  Set 5:"), std::string::npos) << w.Joined();
    w.Keys("Hi");
    w.Key("F4");
    w.Key("C-d");
    ASSERT_TRUE(w.WaitFor("DRAW"));
    w.Key("Right");
    w.Key("Right");
    ASSERT_TRUE(w.WaitFor(" 6,  1"));
    // Hi fills columns 1 and 2 and F4 puts a block in column 3, which leaves the cursor on 4. With
    // drawing on, each Right draws in the cell it moves to, 5 and then 6, so column 4 stays empty
    // and the cursor ends at 6.
    EXPECT_EQ(w.Screen()[0].find("Hi█ ██"), 0u) << w.Joined();
    w.Key("Escape");
    ASSERT_TRUE(w.WaitFor("S save  L load"));
    w.Keys("S");
    ASSERT_TRUE(w.WaitFor("Name to save as:"));
    // The space and the exclamation mark are dropped from the name: the file is mypic.ans.
    w.Keys("my pic!\r");
    ASSERT_TRUE(w.WaitFor("Esc menu"));
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "Artist saved ANSI art files/art/mypic.ans", 5000));
    const std::string saved = ReadTextFile(art + "mypic.ans");
    ASSERT_FALSE(saved.empty());

    // An independent SAUCE reader.
    if (ShellOutput("command -v ansilove").empty()) {
        ADD_FAILURE() << "ansilove missing (scripts/lib/deps.sh installs it)";
    } else {
        // The record has to give the title, the caller as author, the board's name and the width
        // of 80 to a program that shares no code with the board.
        const std::string sauce = ShellOutput("ansilove -s '" + art + "mypic.ans' 2>&1");
        EXPECT_NE(sauce.find("mypic"), std::string::npos) << sauce;
        EXPECT_NE(sauce.find("Artist"), std::string::npos) << sauce;
        EXPECT_NE(sauce.find("E2E Test BBS"), std::string::npos) << sauce;
        EXPECT_NE(sauce.find("80"), std::string::npos) << sauce;
        const std::string png = board.dir.path + "/mypic.png";
        ShellOutput("ansilove -o '" + png + "' '" + art + "mypic.ans' 2>&1");
        // file_size throws when ansilove wrote no picture, so a missing file fails the test as
        // well as a tiny one.
        EXPECT_GT(std::filesystem::file_size(png), 100u);
        if (const char* keep = getenv("ORVIK_KEEP_ART_PNG"))
            std::filesystem::copy_file(png, keep,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // N clears; L brings the picture back cell for cell.
    w.Key("Escape");
    w.Keys("N");
    ASSERT_TRUE(w.WaitFor("Esc menu"));
    // The status line can be back before tmux shows the first row cleared, so the row itself is
    // polled, for up to two seconds.
    for (int i = 0; i < 20 && w.Screen()[0].find("Hi") != std::string::npos; ++i) usleep(100000);
    EXPECT_EQ(w.Screen()[0].find("Hi"), std::string::npos);
    w.Key("Escape");
    w.Keys("L");
    ASSERT_TRUE(w.WaitFor("Load which (a name in the art area)?"));
    // The dots and the slash are dropped by the same name rule, so this loads mypic from the art
    // folder and doesn't step out of it.
    w.Keys("../mypic\r");
    ASSERT_TRUE(w.WaitFor("Hi█ ██"));
    w.Key("Escape");
    w.Keys("S");
    ASSERT_TRUE(w.WaitFor("Name to save as: mypic"));
    // Enter alone takes the offered name, which came from the load.
    w.Keys("\r");
    ASSERT_TRUE(WaitForLogCount(board.dir.path, "saved ANSI art files/art/mypic.ans", 2, 5000));
    // Drawing, saving, loading and saving again must give the same bytes, so nothing is lost or
    // added on the way through the file.
    EXPECT_EQ(ReadTextFile(art + "mypic.ans"), saved);
    const std::string filesBbs = ReadTextFile(art + "FILES.BBS");
    // The second save has to leave the single line for the picture in place instead of adding
    // another.
    EXPECT_EQ(Count(filesBbs, "mypic.ans     ANSI art by Artist\r\n"), 1) << filesBbs;
    EXPECT_EQ(ReadTextFile(art + "area.txt"), "ANSI art: drawn by callers (K at the main menu)\n");
    w.Key("Escape");
    w.Keys("L");
    w.Keys("nothing\r");
    ASSERT_TRUE(w.WaitFor("There's no nothing.ans."));

    // Another caller loads it and may not save over it.
    Caller other;
    ASSERT_TRUE(other.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(other.LogOn("Other"));
    ASSERT_TRUE(other.Answer("K", "Esc menu"));
    ASSERT_TRUE(other.Answer("\x1b", "S save"));
    ASSERT_TRUE(other.Answer("L", "Load which"));
    ASSERT_TRUE(other.Answer("mypic\r", "Esc menu"));
    ASSERT_TRUE(other.Answer("\x1b", "S save"));
    ASSERT_TRUE(other.Answer("S", "Name to save as: mypic"));
    ASSERT_TRUE(other.Answer("\r", "There's a picture called that already: choose another name."));
    // The refusal must come before anything is written: the author's file is still the same, byte
    // for byte.
    EXPECT_EQ(ReadTextFile(art + "mypic.ans"), saved);
    // The picture is a file of the art area like any other.
    ASSERT_TRUE(other.Answer(" ", "Esc menu"));
    ASSERT_TRUE(other.Answer("\x1b", "S save"));
    ASSERT_TRUE(other.Answer("Q", "Main"));
    ASSERT_TRUE(other.Answer("F", "1 files  ANSI art: drawn by callers"));
    ASSERT_TRUE(other.Answer("1\r", "ANSI art by Artist"));
    EXPECT_NE(other.Screen().find("mypic.ans"), std::string::npos) << other.Screen();

    // A co-sysop's b:news is a bulletin titled bnews.
    Caller boss;
    ASSERT_TRUE(boss.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(boss.LogOn("Boss"));
    ASSERT_TRUE(boss.Answer("K", "Esc menu"));
    // One character is typed so that the bulletin has something in it.
    ASSERT_TRUE(boss.Answer("X", "Esc menu"));
    ASSERT_TRUE(boss.Answer("\x1b", "S save"));
    ASSERT_TRUE(boss.Answer("S", "Name to save as:"));
    ASSERT_TRUE(boss.Answer("b:news\r", "Esc menu"));
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "Boss saved ANSI art bulletins/news.ans", 5000));
    const std::string bulletin = ReadTextFile(board.dir.path + "/bulletins/news.ans");
    // Guards the subtraction below: with a shorter file the unsigned size would wrap round and
    // substr would throw.
    ASSERT_GT(bulletin.size(), 128u);
    // The SAUCE record is the last 128 bytes, and its title starts at byte 7, after the five
    // letters of SAUCE and a two-byte version. The field is padded with spaces, so the space at
    // the end shows that the title stops after bnews.
    EXPECT_EQ(bulletin.substr(bulletin.size() - 128 + 7, 6), "bnews ");

    // A plain caller can't draw.
    Caller plain;
    ASSERT_TRUE(plain.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(plain.LogOn("Plainer"));
    ASSERT_TRUE(plain.Answer("K", "Drawing ANSI art needs an ANSI terminal."));
}

// Picture names are one name in any letter case: another member's "mypic" is refused as
// "MYPIC" (new, or loaded and saved again), and its author saving it as "MyPic" replaces his
// own one file, still credited once.
TEST(ArtDrawingE2e, PictureNamesCompareWithoutCase) {
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Bob", 50);
        db.User(12, "Cleo", 50);
    }));
    const std::string art = board.dir.path + "/files/art/";
    // Works from the drawing screen: Esc opens the menu, S asks for the name, and 20 rub-outs
    // clear whatever name is offered, more than the five letters of mypic need. The first step
    // that fails ends the chain and gives false.
    auto save = [](Caller& c, const std::string& name, const std::string& then) {
        // The question offers the picture's name: rubbed out before the new one.
        return c.Answer("\x1b", "S save") && c.Answer("S", "Name to save as:") &&
               c.Answer(std::string(20, '\x7f') + name + "\r", then);
    };
    Caller bob, cleo;
    bob.name = "bob";
    cleo.name = "cleo";
    ASSERT_TRUE(bob.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(bob.LogOn("Bob"));
    ASSERT_TRUE(bob.Answer("K", "Esc menu"));
    // Bob's picture is a B and Cleo's a C, so a file that was overwritten would differ from the
    // copy read below.
    ASSERT_TRUE(bob.Answer("B", "Esc menu"));
    ASSERT_TRUE(save(bob, "mypic", "Esc menu"));
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "Bob saved ANSI art files/art/mypic.ans", 5000));
    const std::string bobs = ReadTextFile(art + "mypic.ans");

    ASSERT_TRUE(cleo.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(cleo.LogOn("Cleo"));
    ASSERT_TRUE(cleo.Answer("K", "Esc menu"));
    ASSERT_TRUE(cleo.Answer("C", "Esc menu"));
    ASSERT_TRUE(save(cleo, "MYPIC", "There's a picture called that already: choose another name."));
    ASSERT_TRUE(cleo.Answer(" ", "Esc menu"));
    ASSERT_TRUE(cleo.Answer("\x1b", "S save"));
    ASSERT_TRUE(cleo.Answer("L", "Load which"));
    ASSERT_TRUE(cleo.Answer("mypic\r", "Esc menu"));
    // Loading Bob's picture and changing it doesn't make it Cleo's: saving under its name is
    // refused as before.
    ASSERT_TRUE(cleo.Answer("C", "Esc menu"));
    ASSERT_TRUE(save(cleo, "MyPiC", "There's a picture called that already: choose another name."));
    EXPECT_EQ(ReadTextFile(art + "mypic.ans"), bobs);

    // Bob adds an X, so his second save must change the file. The comparison below would otherwise
    // pass for a save that wrote nothing.
    ASSERT_TRUE(bob.Answer("X", "Esc menu"));
    ASSERT_TRUE(save(bob, "MyPic", "Esc menu"));
    // The log names mypic.ans both times, so the spelling of the first save is kept when he types
    // MyPic.
    ASSERT_TRUE(WaitForLogCount(board.dir.path, "Bob saved ANSI art files/art/mypic.ans", 2, 5000));
    EXPECT_NE(ReadTextFile(art + "mypic.ans"), bobs);
    // There is no MyPic.ans or MYPIC.ans beside the first file. The order is that of a byte-order
    // locale, where capitals sort before small letters.
    EXPECT_EQ(ShellOutput("ls '" + art + "'"), "FILES.BBS\narea.txt\nmypic.ans\n");
    EXPECT_EQ(ReadTextFile(art + "FILES.BBS"), "mypic.ans     ANSI art by Bob\r\n");
    // Searches the whole log, so it covers both of Cleo's tries, the new picture and the loaded
    // one.
    EXPECT_EQ(board.Log().find("Cleo saved ANSI art"), std::string::npos);
}

}  // namespace
