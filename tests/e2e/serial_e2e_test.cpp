// Serial lines end to end: a socat pseudo-terminal pair serves as [serial.1]; a python3-serial
// script on the far end plays an old computer on a cable, or a Hayes modem and its caller,
// while a telnet caller on the same board is timed; and socat ending mid-call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPython = "/usr/bin/python3";

bool HaveTools() {
    return RunProcessAndWait({"socat", "-V"}) == 0 &&
           RunProcessAndWait({kPython, "-c", "import serial"}) == 0;
}

// Two linked pseudo-terminals: the board opens a, the far end b.
struct PtyPair {
    pid_t pid = -1;
    std::string a, b;
    bool Start(const std::string& folder) {
        a = folder + "/ttyBoard";
        b = folder + "/ttyPeer";
        pid = StartProcess({"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
        for (int i = 0; i < 500 && pid > 0; ++i) {
            if (std::filesystem::exists(a) && std::filesystem::exists(b)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }
    ~PtyPair() { Stop(); }
};

std::string SerialSection(const std::string& port, bool modem) {
    return "[serial.1]\r\nport = " + port +
           "\r\nbaud = 9600\r\nmode = ansi\r\nmodem = " + (modem ? "1" : "0") +
           "\r\ninit = ATZ\r\n";
}

struct PeerRun {
    int status = -1;
    std::string output;
};

PeerRun RunPeer(const std::string& mode, const std::string& port) {
    PeerRun run;
    run.status = RunProcessAndWait(
        {kPython, std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/serial_peer.py", mode, port},
        &run.output);
    return run;
}

// A telnet caller at the log-on prompt types a key and rubs it out again and again until done
// is set; the waits for each echo in ms, sorted (a huge one when an echo never came).
std::vector<double> EchoTimes(Caller& caller, const std::atomic<bool>& done) {
    std::vector<double> times;
    for (bool key = true; !done.load(); key = !key) {
        caller.Drop();
        const auto sent = Clock::now();
        if (!caller.Type(key ? "a" : "\x7f") || !caller.client.ReadSome(3000)) {
            times.push_back(1e9);
            break;
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

TEST(SerialE2e, ACallerOnACableIsProbedWelcomedAndLogsOn) {
    if (!HaveTools()) GTEST_SKIP() << "needs socat and python3-serial";
    Board board;
    PtyPair pty;
    ASSERT_TRUE(pty.Start(board.dir.path));
    ASSERT_TRUE(board.Start(SerialSection(pty.a, false)));
    ASSERT_TRUE(
        WaitForLogLine(board.dir.path, "serial: " + pty.a + " open at 9600 baud, ansi", 15000))
        << board.Log();
    PeerRun peer = RunPeer("direct", pty.b);
    EXPECT_EQ(peer.status, 0) << peer.output;
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "Cable left after", 15000)) << board.Log();
    const std::string log = board.Log();
    EXPECT_NE(log.find("node 1: a call on " + pty.a), std::string::npos) << log;
    EXPECT_EQ(board.Stop(), 0);
}

TEST(SerialE2e, AModemCallAndItsHangUpLeaveATelnetCallerUnhindered) {
    if (!HaveTools()) GTEST_SKIP() << "needs socat and python3-serial";
    Board board;
    PtyPair pty;
    ASSERT_TRUE(pty.Start(board.dir.path));
    // The modem is there before the board opens its line, so it hears the init.
    std::atomic<bool> done{false};
    PeerRun peer;
    std::thread far([&] {
        peer = RunPeer("modem", pty.b);
        done.store(true);
    });
    struct Joiner {
        std::thread& t;
        ~Joiner() { t.join(); }
    } joiner{far};
    ASSERT_TRUE(board.Start(SerialSection(pty.a, true)));
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "with a modem", 15000)) << board.Log();
    Caller telnet;
    telnet.name = "telnet";
    ASSERT_TRUE(telnet.Connect(board.port, Probes::kXterm));

    const std::vector<double> echoes = EchoTimes(telnet, done);
    while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(peer.status, 0) << peer.output;
    // Typical echoes are the loop's own latency. The hang-up's "+++" and "ATH0" pauses are
    // 1,100 ms each, so a loop that waited for the modem would show an echo at least that long;
    // below that the longest only measures how busy the machine is (a parallel test run).
    ASSERT_GT(echoes.size(), 50u);
    const double typical = echoes[echoes.size() * 95 / 100], longest = echoes.back();
    EXPECT_LT(typical, 25.0) << echoes.size() << " echoes";
    EXPECT_LT(longest, 1000.0) << echoes.size() << " echoes";
    std::printf("telnet echo over %zu keys: 95%% within %.2f ms, longest %.2f ms\n%s",
                echoes.size(), typical, longest, peer.output.c_str());
    const std::string log = board.Log();
    EXPECT_NE(log.find(": a call on " + pty.a), std::string::npos) << log << peer.output;
    EXPECT_NE(log.find("Modem left after"), std::string::npos) << log;
    EXPECT_EQ(board.Stop(), 0);
}

TEST(SerialE2e, EndingSocatDuringACallHangsItUpAndTheBoardGoesOn) {
    if (!HaveTools()) GTEST_SKIP() << "needs socat and python3-serial";
    Board board;
    PtyPair pty;
    ASSERT_TRUE(pty.Start(board.dir.path));
    ASSERT_TRUE(board.Start(SerialSection(pty.a, false)));
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "serial: " + pty.a + " open", 15000));

    // The far end wakes the line and waits for the probes, then the cable is gone.
    const int fd = open(pty.b.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    ASSERT_EQ(write(fd, "x", 1), 1);
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "node 1: a call on " + pty.a, 15000));
    pty.Stop();
    close(fd);
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "serial: " + pty.a + " stopped working", 15000))
        << board.Log();

    // The node is free again and the board serves the next caller on it.
    Caller next;
    next.name = "next";
    ASSERT_TRUE(next.Connect(board.port, Probes::kXterm));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "node 1: connection from", 15000)) << board.Log();
    EXPECT_EQ(board.Stop(), 0);
}
