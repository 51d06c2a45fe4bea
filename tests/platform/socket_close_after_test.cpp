// A whole answer sent and closed by the socket layer (CloseConnectionAfter): a burst of callers
// on one listener, each read at its accept, answered by the closers while others wait and by
// the loop for the last; every caller gets its own bytes and a clean end, also one that reads
// slowly; a peer that has sent nothing more is not waited for, one still sending is drained
// until its end, and the closers let go of each once its peer ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "platform/socket_closer.h"
#include "platform/socket_wait.h"

namespace {

int ConnectTo(int port, int receiveBuffer = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Everything up to the peer's end (within 5 s); errno is kept for a read that failed.
std::string ReadToEnd(int fd, ssize_t& last, int& error) {
    std::string out;
    char buf[4096];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    last = -1;
    error = 0;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        last = recv(fd, buf, sizeof buf, 0);
        if (last <= 0) {
            error = last < 0 ? errno : 0;
            break;
        }
        out.append(buf, static_cast<size_t>(last));
    }
    return out;
}

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        WaitForSocketActivity(5);
        NextSocketEvent();
    }
    return done();
}

// Reads each caller's request as its data event comes and answers it with CloseConnectionAfter
// (answerOf's bytes, then after's checks), until count are answered.
bool AnswerRequests(int count, const std::function<std::string(const std::string&)>& answerOf,
                    const std::function<void(Connection)>& after = {}) {
    int answered = 0;
    return Eventually([&] {
        for (SocketEvent ev = NextSocketEvent(); ev.kind != kSocketNoEvent;
             ev = NextSocketEvent()) {
            if (ev.kind != kSocketData) continue;
            uint8_t buf[256];
            const int64_t got = ReadConnection(ev.connection, buf, sizeof buf);
            const std::string request(reinterpret_cast<char*>(buf), static_cast<size_t>(got));
            std::string answer = answerOf(request);
            EXPECT_TRUE(CloseConnectionAfter(ev.connection, answer)) << request;
            if (after) after(ev.connection);
            ++answered;
        }
        return answered == count;
    });
}

struct CloseAfterTest : ::testing::Test {
    void SetUp() override { ResetSocketLayer(); }
    void TearDown() override { ResetSocketLayer(); }
};

TEST_F(CloseAfterTest, ABurstOfCallersIsAnsweredAndEndedCleanly) {
    const int port = ListenOnPort(3, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    const int64_t openBefore = CloserConnectionsOpen();
    constexpr int kCallers = 24;
    std::vector<int> fds;
    for (int i = 0; i < kCallers; ++i) {
        // The first caller reads slowly: its answer can't go in one send.
        fds.push_back(ConnectTo(port, i == 0 ? 4096 : 0));
        ASSERT_GE(fds.back(), 0);
        const std::string request = "ask " + std::to_string(i) + "\r\n";
        ASSERT_EQ(send(fds.back(), request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
    }
    // All requests are in before the listener is looked at, so one round accepts and reads
    // them all, and every answer but the round's last is given while others wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::map<std::string, std::string> answers;  // request -> what was answered
    int64_t handedMost = 0;
    ASSERT_TRUE(AnswerRequests(
        kCallers,
        [&](const std::string& request) {
            return answers[request] = request == "ask 0\r\n" ? std::string(60000, 'x') + "end\r\n"
                                                             : "answer to " + request;
        },
        [&](Connection c) {
            EXPECT_FALSE(ConnectionExists(c));
            handedMost = std::max(handedMost, CloserConnectionsOpen() - openBefore);
        }));
    EXPECT_GT(handedMost, 0) << "none went to the closers";

    for (int i = 0; i < kCallers; ++i) {
        const std::string request = "ask " + std::to_string(i) + "\r\n";
        ssize_t last = 0;
        int error = 0;
        EXPECT_EQ(ReadToEnd(fds[static_cast<size_t>(i)], last, error), answers[request]) << i;
        EXPECT_EQ(last, 0) << i << ": the end, not a reset: " << strerror(error);
        close(fds[static_cast<size_t>(i)]);
    }
    // Each peer's end lets the closers close their side.
    EXPECT_TRUE(Eventually([&] { return CloserConnectionsOpen() == openBefore; }));
}

TEST_F(CloseAfterTest, WhatCantBeHandedOverIsLeftAlone) {
    const int port = ListenOnPort(3, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    std::string none = "x";
    EXPECT_FALSE(CloseConnectionAfter(999999, none));
    EXPECT_EQ(none, "x");

    const int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    Connection c = 0;
    ASSERT_TRUE(Eventually([&] {
        const SocketEvent ev = NextSocketEvent();
        if (ev.kind == kSocketAccepted) c = ev.connection;
        return c != 0;
    }));
    // Over 64 KB: the owner sends it itself, the connection stays its own.
    std::string big(65537, 'b');
    EXPECT_FALSE(CloseConnectionAfter(c, big));
    EXPECT_EQ(big.size(), 65537u);
    EXPECT_TRUE(ConnectionExists(c));
    // An empty answer is just the end.
    std::string empty;
    EXPECT_TRUE(CloseConnectionAfter(c, empty));
    ssize_t last = 0;
    int error = 0;
    EXPECT_EQ(ReadToEnd(fd, last, error), "");
    EXPECT_EQ(last, 0) << strerror(error);
    close(fd);
}

// A peer that sends more after its request is not reset: its input is dropped until its end,
// by a closer (others waiting) and by the loop (nobody waiting) alike; a quiet peer's socket
// is closed at once, without waiting for its end.
TEST_F(CloseAfterTest, APeerStillSendingGetsItsAnswerAndAnEndNotAReset) {
    const int port = ListenOnPort(3, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);
    const int64_t openBefore = CloserConnectionsOpen();
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        fds.push_back(ConnectTo(port));
        ASSERT_GE(fds.back(), 0);
        const std::string request = "ask " + std::to_string(i) + "\r\n";
        ASSERT_EQ(send(fds.back(), request.data(), request.size(), 0),
                  static_cast<ssize_t>(request.size()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Callers 0 (answered while the others wait) and 2 (the round's last) send more once
    // their request is read; caller 1 sends nothing more.
    ASSERT_TRUE(AnswerRequests(3, [&](const std::string& request) {
        const size_t i = static_cast<size_t>(request[4] - '0');
        if (i != 1) {
            EXPECT_EQ(send(fds[i], "more\r\n", 6, 0), 6);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "answer to " + request;
    }));
    for (size_t i = 0; i < fds.size(); ++i) {
        ssize_t last = 0;
        int error = 0;
        EXPECT_EQ(ReadToEnd(fds[i], last, error), "answer to ask " + std::to_string(i) + "\r\n");
        EXPECT_EQ(last, 0) << i << ": the end, not a reset: " << strerror(error);
    }
    // Caller 0's socket waits in a closer for its end; once it ends, no reset follows either.
    EXPECT_EQ(CloserConnectionsOpen(), openBefore + 1);
    for (int fd : fds) {
        EXPECT_EQ(send(fd, "bye\r\n", 5, MSG_NOSIGNAL), 5);
        shutdown(fd, SHUT_WR);
    }
    EXPECT_TRUE(Eventually([&] { return CloserConnectionsOpen() == openBefore; }));
    for (int fd : fds) close(fd);
}

}  // namespace
