// The blocking IPv4 connect of tcp_connect.h: every address the lookup gives is tried in turn
// until the time-out is spent.
#include "platform/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {
// Read from the steady clock, so a change of the system time neither stretches nor cuts short a
// deadline.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One attempt at one address; the descriptor or -1.
int TryAddress(const addrinfo& ai, int64_t deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    // The time left is worked out again on each round, so a poll that a signal interrupts goes on
    // with the remainder, not with the full time-out.
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        int err = 0;
        socklen_t len = sizeof err;
        // POLLOUT says that the attempt has ended, not that it succeeded: a refused connection
        // wakes the poll too. SO_ERROR holds the outcome, 0 for connected.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) break;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    close(fd);
    return -1;
}
}  // namespace

int ConnectTcpIpv4(const std::string& host, int port, int timeoutMs) {
    if (host.empty() || port <= 0 || port > 65535) return -1;
    // Set before the lookup, so time spent there comes off the connects: with 5000 ms given and
    // 2000 used by the lookup, the addresses share the remaining 3000.
    const int64_t deadline = NowMs() + timeoutMs;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) return -1;
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0 && NowMs() < deadline; ai = ai->ai_next)
        fd = TryAddress(*ai, deadline);
    freeaddrinfo(list);
    return fd;
}
