// The viewer as a person sees it: a real telnet client in an 80 x 24 tmux
// window, logged on, reading pages; the checks read tmux's screen, cell for cell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "support/e2e_caller.h"

namespace {

struct TmuxWindow {
    std::string socket = "orvik-viewer-" + std::to_string(getpid());
    bool started = false;
    ~TmuxWindow() {
        if (started) RunProcessAndWait({"tmux", "-L", socket, "kill-server"});
    }
    bool Start(int port) {
        started = RunProcessAndWait({"env", "LANG=C.UTF-8", "tmux", "-u", "-L", socket, "-f",
                                     "/dev/null", "new-session", "-d", "-x", "80", "-y", "24",
                                     "telnet 127.0.0.1 " + std::to_string(port)}) == 0;
        return started;
    }
    std::vector<std::string> Screen() {
        std::string out;
        RunProcessAndWait({"tmux", "-L", socket, "capture-pane", "-p"}, &out);
        std::vector<std::string> rows;
        size_t at = 0;
        while (at < out.size()) {
            size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            rows.push_back(out.substr(at, end - at));
            at = end + 1;
        }
        return rows;
    }
    std::string Joined() {
        std::string all;
        for (const std::string& r : Screen()) all += r + "\n";
        return all;
    }
    bool WaitFor(const std::string& text, int ms = 8000) {
        for (int waited = 0; waited < ms; waited += 100) {
            if (Joined().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "never saw \"" << text << "\" on:\n" << Joined();
        return false;
    }
    void Keys(const std::string& keys) {
        RunProcessAndWait({"tmux", "-L", socket, "send-keys", "-l", keys});
    }
    void Key(const std::string& name) {
        RunProcessAndWait({"tmux", "-L", socket, "send-keys", name});
    }
};

bool ToolsPresent() {
    return RunProcessAndWait({"sh", "-c", "command -v tmux && command -v telnet"}) == 0;
}

TEST(TeletextTmuxE2e, ATelnetCallerInTmuxReadsTheService) {
    if (!ToolsPresent())
        GTEST_SKIP() << "tmux or telnet missing (scripts/lib/deps.sh installs them)";
    Board board;
    std::filesystem::create_directories(board.dir.path + "/pages");
    std::ofstream(board.dir.path + "/pages/index.tti")
        << "DE,The index\r\nPN,10000\r\nOL,1,ORVIK TEST INDEX\r\nFL,123,199,200,102,0,0\r\n";
    std::ofstream(board.dir.path + "/pages/plain.tti")
        << "DE,Two hundred\r\nPN,20000\r\nOL,5,TWO HUNDRED\r\n";
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Watcher", 50); }));
    TmuxWindow w;
    ASSERT_TRUE(w.Start(board.port));
    ASSERT_TRUE(w.WaitFor("handle:", 15000));
    w.Keys("Watcher\r");
    ASSERT_TRUE(w.WaitFor("assword"));
    w.Keys(std::string(kCallerPassword) + "\r");
    for (int i = 0; i < 10 && w.Joined().find("Main") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (w.Joined().find("ress a key") != std::string::npos) w.Keys(" ");
    }
    ASSERT_TRUE(w.WaitFor("Main"));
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
