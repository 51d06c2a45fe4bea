// Doors end to end with the project's door probe: a stdio door gets a hostile handle as one
// argument, only descriptors 0-2, its drop files, and the caller's keys as the table says; a
// hang-up mid-door leaves no process; a socket door talks over its inherited descriptor and
// ends on Ctrl-], on its socket's close and on its process's end.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "platform/clock.h"
#include "support/e2e_caller.h"

namespace {

const std::string kHandle = "Ann \"Lee\"; Smith";

std::string DoorsIni() {
    const std::string probe = ORVIK_DOOR_PROBE;
    return "[time]\r\n0 = 0\r\n"
           "[door.probe]\r\nname = Probe\r\ncommand = " +
           probe +
           "\r\nargs = stdio @USER@ @DROPFILE@ \"@NODEDIR@DORINFO1.DEF\"\r\nlevel = 10\r\n"
           "[door.high]\r\nname = High Door\r\ncommand = " +
           probe +
           "\r\nargs = sleep\r\nlevel = 60\r\n"
           "[door.nap]\r\nname = Napper\r\ncommand = " +
           probe +
           "\r\nargs = sleep\r\nlevel = 10\r\n"
           "[door.sock]\r\nname = Sockets\r\ncommand = " +
           probe +
           "\r\nargs = socket @DOOR32@\r\ntype = socket\r\nlevel = 10\r\n"
           // Runs in a folder of its own, where the server's relative paths mean nothing.
           "[door.away]\r\nname = Away\r\ncommand = " +
           probe +
           "\r\nargs = stdio @DROPFILE@\r\ndir = /\r\nlevel = 10\r\n"
           "[door.gone]\r\nname = Gone\r\ncommand = /nonexistent/prog\r\nlevel = 10\r\n";
}

bool StartDoorBoard(Board& board) {
    return board.StartSeeded([](BoardDb& db) { db.User(11, kHandle, 50); }, DoorsIni());
}

// A door board started and its caller logged on at the games menu.
bool AtDoorsMenu(Board& board, Caller& ann) {
    ann.withoutCr = true;
    return StartDoorBoard(board) && ann.Connect(board.port, Probes::kXterm) && ann.LogOn(kHandle) &&
           ann.Answer("D", "Which one? Enter to go back: ");
}

// The pid the probe printed after "PID ".
int64_t PidIn(const std::string& screen) {
    const size_t at = screen.find("PID ");
    return at == std::string::npos ? -1 : std::atoll(screen.c_str() + at + 4);
}

bool Alive(int64_t pid) {
    return pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0;
}

TEST(DoorsE2e, StdioDoorGetsItsArgumentsFilesAndKeys) {
    Board board;
    Caller ann;
    ASSERT_TRUE(AtDoorsMenu(board, ann));
    // Level 50 sees Probe, Napper and Sockets; the level-60 door is left out and the
    // numbers close up.
    EXPECT_EQ(ann.Screen().find("High Door"), std::string::npos);
    EXPECT_NE(ann.Screen().find("  2  Napper"), std::string::npos);
    ASSERT_TRUE(ann.Answer("1\r", "READY", 5000));
    const std::string seen = ann.Screen();
    EXPECT_NE(seen.find("ARGC 3\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("ARG[" + kHandle + "]\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("L18=599940\nL19=9999\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("L7=Ann\nL8=\"Lee\"; Smith\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("FDS 0,1,2\n"), std::string::npos) << seen;
    EXPECT_TRUE(WaitForLogLine(board.dir.path, kHandle + " opened door probe", 3000));

    ASSERT_TRUE(ann.Answer("\r", "KEY 10\n"));
    ASSERT_TRUE(ann.Answer("\x1a", "KEY 26\n"));
    ASSERT_TRUE(ann.Answer("\x1bOP", "KEY 49\n"));  // F1 arrives as "F1"
    EXPECT_NE(ann.Screen().find("KEY 70\n"), std::string::npos);
    ASSERT_TRUE(
        ann.Answer("\x1b[6~"
                   "a",
                   "KEY 97\n"));  // PGDN sends nothing before it
    EXPECT_EQ(ann.Screen().find("KEY 27"), std::string::npos);
    ASSERT_TRUE(ann.Answer("q", "[Press a key]"));
    EXPECT_NE(ann.Screen().find("LAST LINE"), std::string::npos);
    EXPECT_TRUE(WaitForLogLine(board.dir.path, kHandle + " closed door Probe", 3000));

    // A caller who hangs up mid-door leaves no process behind.
    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));
    ASSERT_TRUE(ann.Answer("2\r", "READY", 5000));
    const int64_t pid = PidIn(ann.Screen());
    ASSERT_TRUE(Alive(pid));
    ann.client.Close();
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = !Alive(pid);
        if (!gone) SleepMs(10);
    }
    EXPECT_TRUE(gone);
}

TEST(DoorsE2e, ADoorThatCantStartSaysWhyAndOneElsewhereFindsItsDropFile) {
    Board board;
    Caller ann;
    ASSERT_TRUE(AtDoorsMenu(board, ann));
    ASSERT_TRUE(ann.Answer("5\r", "[Press a key]", 5000));
    EXPECT_NE(
        ann.Screen().find("The door wouldn't open (/nonexistent/prog: No such file or directory)."),
        std::string::npos)
        << ann.Screen();
    EXPECT_TRUE(WaitForLogLine(
        board.dir.path, "door gone failed to start (/nonexistent/prog: No such file or directory)",
        3000));
    EXPECT_EQ(board.Log().find("opened door gone"), std::string::npos);

    ASSERT_TRUE(ann.Answer(" ", "Which one? Enter to go back: "));
    ASSERT_TRUE(ann.Answer("4\r", "READY", 5000));
    const std::string seen = ann.Screen();
    // An absolute path, and the file read through it from the door's own folder.
    const std::string dropFile = board.dir.path + "/data/node1/DOOR.SYS";
    EXPECT_NE(seen.find("ARG[" + std::filesystem::weakly_canonical(dropFile).string() + "]"),
              std::string::npos)
        << seen;
    EXPECT_NE(seen.find("L19=9999\n"), std::string::npos) << seen;
    ASSERT_TRUE(ann.Answer("q", "[Press a key]"));
}

TEST(DoorsE2e, AHandleThatReadsAsAnOptionIsRefusedAtJoining) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller c;
    c.withoutCr = true;
    ASSERT_TRUE(c.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(c.Answer("NEW\r", "Handle: "));
    ASSERT_TRUE(c.Answer("-rf\r", "Handle: "));
    EXPECT_NE(c.Screen().find("That handle can't be used. Try another."), std::string::npos)
        << c.Screen();
    ASSERT_TRUE(c.Answer("rf-\r", "Password (4 or more characters): "));
}

TEST(DoorsE2e, SocketDoorTalksOverItsDescriptorAndEndsThreeWays) {
    Board board;
    Caller ann;
    ASSERT_TRUE(AtDoorsMenu(board, ann));
    ASSERT_TRUE(ann.Answer("3\r", "SOCKET HELLO fd=3 FDS 0,1,2,3 PID", 5000));
    ASSERT_TRUE(ann.Answer("k", "GOT 107"));
    ASSERT_TRUE(ann.Answer("\x1D", "** Back on E2E Test BBS **"));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, kHandle + " left door Sockets (Ctrl-])", 3000));

    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));
    ASSERT_TRUE(ann.Answer("3\r", "SOCKET HELLO", 5000));
    ASSERT_TRUE(ann.Answer("q", "** Back on E2E Test BBS **"));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, kHandle + " left door Sockets (it closed)", 3000));

    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));
    ASSERT_TRUE(ann.Answer("3\r", "SOCKET HELLO", 5000));
    ASSERT_TRUE(ann.Answer("x", "** Back on E2E Test BBS **"));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, kHandle + " left door Sockets (it ended)", 3000));
}

}  // namespace
