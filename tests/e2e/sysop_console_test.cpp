// The console in a real terminal: tmux runs "orvik -console" in one pane while a telnet caller
// is on. The console lists the caller, watches their screen without letting the caller's
// strings retitle the pane, breaks in for a chat both ways, throws the caller off, and stops
// the server on Q and Y with the terminal's settings as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "support/e2e_caller.h"

namespace {
struct Tmux {
    std::string socket = "orvik-console-test-" + std::to_string(getpid());
    ~Tmux() { Run({"kill-server"}); }
    std::string Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", socket});
        std::string out;
        RunProcessAndWait(args, &out);
        return out;
    }
    std::string Screen() { return Run({"capture-pane", "-p", "-t", "con"}); }
    bool WaitForScreen(const std::string& text, int timeoutMs = 6000) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (Screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "the console never showed " << text << ":\n" << Screen();
        return false;
    }
    void Keys(const std::string& keys) { Run({"send-keys", "-t", "con", keys}); }
    void Text(const std::string& text) { Run({"send-keys", "-t", "con", "-l", text}); }
};
}  // namespace

TEST(SysopConsoleE2e, WatchChatThrowOffAndStopInTmux) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", port}});
    std::filesystem::create_directories(dir.path + "/screens");
    std::ofstream(dir.path + "/screens/sysinfo.txt")
        << "\x1b]2;pwned by a caller\x1b\\\nBoard facts here\n";

    Tmux tmux;
    const std::string command = "stty -g > before.txt; '" + std::string(ORVIK_BINARY) +
                                "' orvik.ini -console; echo $? > code.txt; stty -g > after.txt; "
                                "sleep 60";
    tmux.Run({"new-session", "-d", "-s", "con", "-x", "100", "-y", "30", "-c", dir.path, "sh", "-c",
              command});
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    ASSERT_TRUE(tmux.WaitForScreen("Node  Who"));
    const std::string title = tmux.Run({"display", "-p", "-t", "con", "#{pane_title}"});

    Caller caller;
    ASSERT_TRUE(caller.Connect(port, Probes::kXterm));
    ASSERT_TRUE(caller.Join("Tester"));
    ASSERT_TRUE(tmux.WaitForScreen("   1  Tester"));

    // W mirrors the caller's screen; the caller's title string stays with the caller.
    tmux.Keys("W");
    ASSERT_TRUE(tmux.WaitForScreen("Watching node 1: Tester"));
    ASSERT_TRUE(caller.Answer("I", "Board facts here"));
    EXPECT_NE(caller.client.received.find("\x1b]2;pwned"), std::string::npos);
    ASSERT_TRUE(tmux.WaitForScreen("Board facts here"));
    EXPECT_EQ(tmux.Run({"display", "-p", "-t", "con", "#{pane_title}"}), title);
    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitForScreen("Node  Who"));

    // C breaks in; lines pass both ways; Esc ends the chat.
    caller.Drop();
    tmux.Keys("C");
    ASSERT_TRUE(caller.WaitFor("*** Sysop, the sysop, has broken in for a chat. ***"));
    ASSERT_TRUE(tmux.WaitForScreen("Tester is listening."));
    ASSERT_TRUE(caller.Type("hi sysop\r"));
    ASSERT_TRUE(tmux.WaitForScreen("Tester: hi sysop"));
    caller.Drop();
    tmux.Text("hello caller");
    tmux.Keys("Enter");
    EXPECT_TRUE(caller.WaitFor("Sysop: hello caller"));
    caller.Drop();
    tmux.Keys("Escape");
    EXPECT_TRUE(caller.WaitFor("*** The chat is over: back to the BBS. ***"));
    ASSERT_TRUE(tmux.WaitForScreen("Node  Who"));

    // K throws the caller off.
    caller.Drop();
    tmux.Keys("K");
    EXPECT_TRUE(caller.WaitFor("The sysop has ended your call."));
    EXPECT_TRUE(caller.client.WaitForClose(7000));
    EXPECT_TRUE(WaitForLogLine(dir.path, "node 1: Tester thrown off at the console", 3000));

    // Q then Y stops the server with exit code 0 and the terminal as it was.
    tmux.Keys("Q");
    ASSERT_TRUE(tmux.WaitForScreen("Stop the BBS, throwing everyone off?"));
    tmux.Keys("y");
    for (int i = 0; i < 100 && ReadTextFile(dir.path + "/after.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadTextFile(dir.path + "/code.txt"), "0\n");
    EXPECT_TRUE(WaitForLogLine(dir.path, "the sysop stopped the BBS at the console", 1000));
    const std::string before = ReadTextFile(dir.path + "/before.txt");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadTextFile(dir.path + "/after.txt"), before);
}

TEST(SysopConsoleE2e, CtrlCStopsTheServerAndPutsTheTerminalBack) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    WriteMinimalIni(dir.path, {{"telnet_port", FreeTcpPort()}});
    Tmux tmux;
    // The shell ignores the Ctrl-C itself so it lives to note what came after.
    const std::string command = "trap '' INT; stty -g > before.txt; '" + std::string(ORVIK_BINARY) +
                                "' orvik.ini -console; echo $? > code.txt; stty -g > after.txt; "
                                "sleep 60";
    tmux.Run({"new-session", "-d", "-s", "con", "-x", "80", "-y", "24", "-c", dir.path, "sh", "-c",
              command});
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    ASSERT_TRUE(tmux.WaitForScreen("Node  Who"));
    tmux.Keys("C-c");
    for (int i = 0; i < 100 && ReadTextFile(dir.path + "/after.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadTextFile(dir.path + "/code.txt"), "0\n");
    const std::string before = ReadTextFile(dir.path + "/before.txt");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(ReadTextFile(dir.path + "/after.txt"), before);
}
