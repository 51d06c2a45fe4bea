// The gateway end to end: a python3 telnet "board" on loopback checks the server's answers to
// its option requests, sends CP437 text and IAC IAC, records what the caller typed, and hangs
// up on its second call; a port with nothing behind it does not answer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "platform/process.h"
#include "support/e2e_caller.h"

namespace {

const char* const kBoardScript = R"PY(
import socket, sys
port, out = int(sys.argv[1]), sys.argv[2]
IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
expected = bytes([IAC, WILL, 24, IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 24, IAC, SE,
                  IAC, WONT, 1, IAC, DO, 1, IAC, DONT, 0,
                  IAC, SB, 24, 0]) + b"ANSI" + bytes([IAC, SE])
srv = socket.socket()
srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
srv.bind(("127.0.0.1", port))
srv.listen(2)
open(out + ".ready", "w").close()
c, _ = srv.accept()
c.settimeout(10)
c.sendall(bytes([IAC, DO, 24, IAC, DO, 31, IAC, DO, 1, IAC, WILL, 1, IAC, WILL, 0,
                 IAC, SB, 24, 1, IAC, SE]))
got = b""
while len(got) < len(expected):
    part = c.recv(100)
    if not part: break
    got += part
open(out + ".answers", "wb").write(got)
c.sendall(b"HELLO \x82 \xff\xff END\r\n")
typed = b""
while not typed.endswith(b"Z"):
    part = c.recv(100)
    if not part: break
    typed += part
open(out + ".typed", "wb").write(typed)
try:
    c.recv(100)  # the caller's Ctrl-] closes the call
except Exception:
    pass
c.close()
c, _ = srv.accept()
c.sendall(b"GOODBYE\r\n")
c.close()
)PY";

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GatewayE2e, CallsABoardRelaysBothWaysAndComesBack) {
    TempFolder scratch;
    const int boardPort = FreeTcpPort();
    const int deadPort = FreeTcpPort();
    const std::string script = scratch.path + "/board.py", out = scratch.path + "/board";
    std::ofstream(script) << kBoardScript;
    const int pid = StartProcess({"/usr/bin/python3", script, std::to_string(boardPort), out});
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 300 && !std::filesystem::exists(out + ".ready"); ++i) SleepMs(10);
    ASSERT_TRUE(std::filesystem::exists(out + ".ready"));

    Board board;
    ASSERT_TRUE(board.Start("[gateway]\r\nbbs1 = Far, Away, 127.0.0.1, " +
                            std::to_string(boardPort) + "\r\nbbs2 = Nobody, 127.0.0.1, " +
                            std::to_string(deadPort) + "\r\n"));
    Caller ann;
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(ann.Answer("J", "Which one? "));
    EXPECT_NE(ann.Screen().find("Far, Away"), std::string::npos);
    EXPECT_NE(ann.Screen().find("127.0.0.1:" + std::to_string(boardPort)), std::string::npos);

    ASSERT_TRUE(ann.Answer("1\r", " END", 10000));
    // CP437 converted for a UTF-8 caller; the board's IAC IAC stays one data byte, doubled
    // again on the telnet wire.
    EXPECT_NE(ann.client.received.find("HELLO \xC3\xA9 \xFF\xFF END"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(out + ".answers"),
              std::string("\xFF\xFB\x18\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"
                          "\xFF\xFC\x01\xFF\xFD\x01\xFF\xFE\x00\xFF\xFA\x18\x00"
                          "ANSI\xFF\xF0",
                          34));
    // A telnet caller's 255 arrives doubled on the wire; the board gets it doubled again.
    ASSERT_TRUE(ann.Type("a\xFF\xFFZ"));
    for (int i = 0; i < 500 && ReadFileBytes(out + ".typed").empty(); ++i) SleepMs(10);
    EXPECT_EQ(ReadFileBytes(out + ".typed"), "a\xFF\xFFZ");
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "Ann went through the gateway to Far, Away", 3000));

    ASSERT_TRUE(ann.Answer("\x1D", "** Back on E2E Test BBS (you came back) **"));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "Ann back from Far, Away (you came back)", 3000));
    ASSERT_TRUE(ann.Answer("\r", "Which one? "));
    ASSERT_TRUE(ann.Answer("1\r", "(Far, Away hung up) **", 10000));
    EXPECT_NE(ann.Screen().find("GOODBYE"), std::string::npos);

    ASSERT_TRUE(ann.Answer("\r", "Which one? "));
    ASSERT_TRUE(ann.Answer("2\r", "Nobody didn't answer. Try again later.", 5000));
    ASSERT_TRUE(ann.Answer("\r", "Which one? "));
    ASSERT_TRUE(ann.Answer("\r", "Jump to another BBS"));

    kill(pid, SIGTERM);
}

TEST(GatewayE2e, ReachesAnotherBoardOfOurOwn) {
    Board far;
    ASSERT_TRUE(far.Start());
    Board home;
    ASSERT_TRUE(home.Start("[gateway]\r\nbbs1 = Far Board, 127.0.0.1, " + std::to_string(far.port) +
                           "\r\n"));
    Caller ann;
    ASSERT_TRUE(ann.Connect(home.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(ann.Answer("J", "Which one? "));
    ASSERT_TRUE(ann.Answer("1\r", "Connected.", 5000));
    // The far board's probes get no answer from this caller's terminal, so it asks, as it does
    // for a silent terminal, unless the gateway's own terminal type reached it in time (a busy
    // machine shifts that): either way the caller ends at the far board's log-on prompt.
    ann.Drop();
    ASSERT_TRUE(ann.Type("\r"));
    bool asked = false, atHandle = false;
    for (int i = 0; i < 80 && !asked && !atHandle; ++i) {
        ann.client.ReadSome(100);
        asked = ann.Screen().find("WHICH? ") != std::string::npos;
        atHandle = ann.Screen().find("Your handle: ") != std::string::npos;
    }
    ASSERT_TRUE(asked || atHandle) << ann.Screen();
    if (asked) {
        ASSERT_TRUE(ann.Answer("2", "Your handle: "));
    }
    EXPECT_TRUE(WaitForLogLine(far.dir.path, "127.0.0.1", 3000));
    Caller bob;
    ASSERT_TRUE(bob.Connect(home.port, Probes::kXterm));
    ASSERT_TRUE(bob.Join("Bob"));
    ASSERT_TRUE(bob.Answer("W", "visiting Far Board"));
    ASSERT_TRUE(ann.Answer("\x1D", "(you came back) **"));
}

}  // namespace
