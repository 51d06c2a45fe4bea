// The main loop's idle wait: it lasts its full time while nothing happens and ends as soon as a
// caller connects or types.
#include "platform/socket_wait.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/net.h"

namespace {

int64_t Ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int ConnectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Takes events until one of the kind comes (or 3 s pass), waiting the way the loop does.
SocketEvent Next(int kind) {
    int64_t end = Ms() + 3000;
    while (Ms() < end) {
        SocketEvent ev = NextSocketEvent();
        if (ev.kind == kind) return ev;
        if (ev.kind == kSocketNoEvent) WaitForSocketActivity(5);
    }
    return {};
}

}  // namespace

TEST(SocketWait, FullTimeWhenIdleAndEarlyOnAConnectionOrData) {
    ResetSocketLayer();
    int port = ListenOnPort(0, 0, "127.0.0.1", false);
    ASSERT_GT(port, 0);

    int64_t start = Ms();
    EXPECT_FALSE(WaitForSocketActivity(50));
    EXPECT_GE(Ms() - start, 49);

    int fd = ConnectTo(port);
    ASSERT_GE(fd, 0);
    start = Ms();
    EXPECT_TRUE(WaitForSocketActivity(2000)) << "a waiting connection ends the wait";
    EXPECT_LT(Ms() - start, 1000);
    SocketEvent accepted = Next(kSocketAccepted);
    ASSERT_EQ(accepted.kind, kSocketAccepted);
    EXPECT_FALSE(WaitForSocketActivity(20)) << "nothing left to report";

    // A key typed from another thread while the loop waits.
    std::thread typist([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        (void)!write(fd, "k", 1);
    });
    start = Ms();
    EXPECT_TRUE(WaitForSocketActivity(2000));
    EXPECT_LT(Ms() - start, 1000);
    typist.join();
    SocketEvent data = Next(kSocketData);
    ASSERT_EQ(data.kind, kSocketData);
    // Received but unread bytes are reported without any new readiness.
    EXPECT_TRUE(WaitForSocketActivity(2000));
    uint8_t byte = 0;
    EXPECT_EQ(ReadConnection(data.connection, &byte, 1), 1);
    EXPECT_EQ(byte, 'k');
    close(fd);
    ResetSocketLayer();
}
