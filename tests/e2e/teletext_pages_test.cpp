// The teletext page store through the real binary: pages read at start-up and counted, the
// folder watch reloading after a file is saved, touched, added or deleted, and the -import and
// -edittf tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "authoring/editor_import.h"
#include "support/e2e_caller.h"
#include "teletext/editor_link.h"
#include "teletext/page.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(ORVIK_SOURCE_DIR) + "/tests/teletext/fixtures/";


// The cells of rows 1-24 of a link, as the editor's import reads them.
std::string BodyCells(const std::string& link) {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    EXPECT_TRUE(ImportOnlineEditorLink(link, p));
    return p.cells.substr(40);
}

}  // namespace

TEST(TeletextPagesE2e, PagesAreCountedAndReloadedWhenTheFolderChanges) {
    Board board;
    fs::create_directories(board.dir.path + "/pages");
    fs::copy_file(kFixtures + "mixed.tti", board.dir.path + "/pages/mixed.tti");
    fs::copy_file(kFixtures + "crlf.tti", board.dir.path + "/pages/crlf.tti");
    ASSERT_TRUE(board.Start());
    const std::string line = "teletext: 7 pages from 2 files in pages/";
    EXPECT_TRUE(WaitForLogLine(board.dir.path, line, 3000)) << board.Log();

    Caller caller;
    ASSERT_TRUE(caller.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(caller.Join("Reader"));
    // 14 live pages, then 100, 200 and 300; the DRCS page 7F0 is not counted.
    ASSERT_TRUE(caller.Answer("I", "Press a key"));
    EXPECT_NE(caller.Screen().find("Pages       17 teletext pages"), std::string::npos)
        << caller.Screen();

    const std::string pages = board.dir.path + "/pages/";
    int reloads = 1;
    auto reloaded = [&](const char* what) {
        ++reloads;
        EXPECT_TRUE(WaitForLogCount(board.dir.path, "teletext: ", reloads, 7000)) << what << "\n"
                                                                                  << board.Log();
    };
    // Saved with the same size, touched, added, deleted: each reloads within about 6 s.
    std::string text = ReadTextFile(pages + "crlf.tti");
    text.replace(text.find("Glyphs"), 6, "GLYPHS");
    { std::ofstream(pages + "crlf.tti", std::ios::binary) << text; }
    reloaded("saved");
    fs::last_write_time(pages + "mixed.tti",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    reloaded("touched");
    fs::copy_file(kFixtures + "crlf.tti", pages + "more.tti");
    reloaded("added");
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "teletext: 10 pages from 3 files in pages/", 100));
    fs::remove(pages + "more.tti");
    reloaded("deleted");
    // An untouched folder gives no reload.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    EXPECT_FALSE(WaitForLogCount(board.dir.path, "teletext: ", reloads + 1, 100)) << board.Log();
    EXPECT_EQ(board.Stop(), 0);
}

TEST(TeletextPagesE2e, ImportAndEdittfTools) {
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    fs::create_directories(dir.path + "/pages");
    TeletextPage page;
    ClearPage(page, 0x8FF, 0);
    WriteTextToPage(page, 1, 0, "Imported from a link");
    SetCell(page, 2, 0, 0x11);
    SetCell(page, 2, 1, 0x7F);
    const std::string link = OnlineEditorLink(page);
    ASSERT_EQ(link.size(), std::string(kOnlineEditorAddress).size() + 2 + 1167);

    ToolRun run = RunTool(dir.path, {"-import", link, "8FF", "A page"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out, "Saved pages/P8FF.tti\n");
    const std::string saved = ReadTextFile(dir.path + "/pages/P8FF.tti");
    EXPECT_EQ(saved.rfind("DE,A page\r\nCT,8,T\r\nPN,8FF01\r\n", 0), 0u) << saved;
    EXPECT_FALSE(fs::exists(dir.path + "/data/orvik.log"));
    EXPECT_FALSE(fs::exists(dir.path + "/data/orvik.db"));

    run = RunTool(dir.path, {"-import", link, "8ff"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "pages/P8FF.tti is there already: move it first.\n");
    EXPECT_EQ(ReadTextFile(dir.path + "/pages/P8FF.tti"), saved);

    run = RunTool(dir.path, {"-import", "https://edit.tf/#0:short", "500"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "That isn't a page link of edit.tf.\n");
    EXPECT_FALSE(fs::exists(dir.path + "/pages/P500.tti"));

    run = RunTool(dir.path, {"-edittf", "8FF"});
    EXPECT_EQ(run.code, 0) << run.out;
    ASSERT_FALSE(run.out.empty());
    const std::string printed = run.out.substr(0, run.out.size() - 1);
    EXPECT_EQ(BodyCells(printed), page.cells.substr(40));  // row 0 is the header now

    run = RunTool(dir.path, {"-edittf", "102"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.rfind(std::string(kOnlineEditorAddress) + "0:", 0), 0u) << run.out;
    EXPECT_EQ(run.out.size(), std::string(kOnlineEditorAddress).size() + 2 + 1167 + 1);

    run = RunTool(dir.path, {"-edittf", "555"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "No page 555\n");
}

TEST(TeletextPagesE2e, TheLinkOfAnEmptyPage) {
    TeletextPage page;
    ClearPage(page, 0x100, 0);
    const std::string link = OnlineEditorLink(page);
    const std::string data = link.substr(std::string(kOnlineEditorAddress).size());
    ASSERT_EQ(data.size(), 2u + 1167u);
    EXPECT_EQ(data.substr(0, 2), "0:");
    // 0x20 in seven bits is 0100000: seven cells make 49 bits, so the pattern of six-bit
    // groups repeats every 42 bits (7 characters) with the bits shifted.
    EXPECT_EQ(data.substr(2, 7), "QIECBAg");
    EXPECT_EQ(data.substr(9, 7), "QIECBAg");
}
