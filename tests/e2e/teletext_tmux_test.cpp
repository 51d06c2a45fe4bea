// The viewer as a person sees it: a real telnet client in an 80 x 24 tmux
// window, logged on, reading pages; the checks read tmux's screen, cell for cell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/e2e_caller.h"
#include "support/tmux_window.h"

namespace {

TEST(TeletextTmuxE2e, ATelnetCallerInTmuxReadsTheService) {
    if (!TmuxAndTelnetPresent())
        GTEST_SKIP() << "tmux or telnet missing (scripts/lib/deps.sh installs them)";
    Board board;
    std::filesystem::create_directories(board.dir.path + "/pages");
    std::ofstream(board.dir.path + "/pages/index.tti")
        << "DE,The index\r\nPN,10000\r\nOL,1,ORVIK TEST INDEX\r\nFL,123,199,200,102,0,0\r\n";
    std::ofstream(board.dir.path + "/pages/plain.tti")
        << "DE,Two hundred\r\nPN,20000\r\nOL,5,TWO HUNDRED\r\n";
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Watcher", 50); }));
    TmuxWindow w("viewer");
    ASSERT_TRUE(w.Start(board.port));
    ASSERT_TRUE(w.LogOn("Watcher", kCallerPassword));
    w.Keys("T");
    ASSERT_TRUE(w.WaitFor("back to the BBS"));
    std::vector<std::string> rows = w.Screen();
    ASSERT_GE(rows.size(), 15u);
    EXPECT_NE(rows[1].find("ORVIK TEST INDEX"), std::string::npos) << w.Joined();
    // The status panel's left edge is column 44 (index 43) on rows 2-13, the fastext on 15.
    auto at44 = [&](int row) { return rows[row - 1].size() > 43 ? rows[row - 1].substr(43) : ""; };
    EXPECT_EQ(at44(2).rfind("Page 100  The index", 0), 0u) << at44(2);
    EXPECT_EQ(at44(5).rfind("Type a page number: ___", 0), 0u) << at44(5);
    EXPECT_EQ(at44(13).rfind("Q  back to the BBS", 0), 0u) << at44(13);
    EXPECT_EQ(at44(15).rfind("123 199 200 102", 0), 0u) << at44(15);
    w.Keys("102");
    ASSERT_TRUE(w.WaitFor("Page directory"));
    ASSERT_TRUE(w.WaitFor("200  Two hundred"));
    w.Keys("Q");
    ASSERT_TRUE(w.WaitFor("Main"));
}

}  // namespace
