// The socket layer over epoll: listeners, accepted connections with their receive and send
// queues, TLS handshakes before the accept event, and the event queue NextSocketEvent drains.
// Invariants: a connection identity is handed out once (NextConnectionId only grows); a
// connection in Connections is either open (events may follow), or closing (owner let go, only
// its send queue is still flushed, no events); a closed event is given at most once, after which
// the identity is forgotten.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/socket_wait.h"
#include "platform/tls.h"

namespace {

constexpr int64_t kHandshakeLimitMs = 10000;
constexpr int64_t kClosingLimitMs = 5000;
constexpr size_t kMaxSendQueue = 4 * 1024 * 1024;
// Stop pulling from a socket while this much waits unread; the peer is held back by TCP.
constexpr size_t kMaxReceiveQueue = 1024 * 1024;

struct Listener {
    int fd = -1;
    int kind = 0;
    bool tls = false;
};

struct Conn {
    int fd = -1;
    int listenerKind = 0;
    TlsSession tls = nullptr;
    bool handshaking = false;
    int64_t startMs = 0;
    bool gone = false;     // the peer closed or the socket broke
    bool closing = false;  // the owner closed it; flushing what is queued
    int64_t closingSinceMs = 0;
    bool wantOut = false;  // EPOLLOUT is armed
    std::string address;
    std::vector<uint8_t> in;
    size_t inPos = 0;
    std::vector<uint8_t> out;
    size_t outPos = 0;
};

int Epoll = -1;
Connection NextConnectionId = 1;
std::vector<Listener> Listeners;
std::map<Connection, Conn> Connections;
std::deque<SocketEvent> Pending;
// epoll's user data: listeners are tagged negative (-1 - index), connections by identity.

bool EnsureEpoll() {
    // OpenSSL writes with write(), which would raise SIGPIPE on a peer that went away.
    if (Epoll < 0) signal(SIGPIPE, SIG_IGN);
    if (Epoll < 0) Epoll = epoll_create1(EPOLL_CLOEXEC);
    return Epoll >= 0;
}

void Watch(int fd, int64_t tag, bool out, int op) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (out ? EPOLLOUT : 0u);
    ev.data.u64 = static_cast<uint64_t>(tag);
    epoll_ctl(Epoll, op, fd, &ev);
}

std::string PeerText(const sockaddr_storage& sa) {
    char text[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(&sa);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
    } else if (sa.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&sa);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr))
            inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    }
    return text;
}

void ShutConn(Conn& c) {
    if (c.tls) TlsEndSession(c.tls);
    c.tls = nullptr;
    if (c.fd >= 0) {
        epoll_ctl(Epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
    }
    c.fd = -1;
}

void DropConn(Connection id) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    ShutConn(it->second);
    Connections.erase(it);
}

// Sends what the socket takes now; arms EPOLLOUT while something is left.
void Flush(Connection id, Conn& c) {
    if (c.gone || c.handshaking || c.fd < 0) return;
    while (c.outPos < c.out.size()) {
        const uint8_t* p = c.out.data() + c.outPos;
        size_t n = c.out.size() - c.outPos;
        int64_t put;
        if (c.tls) {
            put = TlsWrite(c.tls, p, n);
        } else {
            ssize_t r = send(c.fd, p, n, MSG_NOSIGNAL);
            put = r >= 0 ? r : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        }
        if (put < 0) {
            c.gone = true;
            break;
        }
        if (put == 0) break;
        c.outPos += static_cast<size_t>(put);
    }
    if (c.outPos >= c.out.size()) {
        c.out.clear();
        c.outPos = 0;
    } else if (c.outPos > 65536) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outPos));
        c.outPos = 0;
    }
    bool want = !c.gone && !c.out.empty();
    if (want != c.wantOut && c.fd >= 0) {
        c.wantOut = want;
        Watch(c.fd, id, want, EPOLL_CTL_MOD);
    }
}

// Pulls what the socket has into the receive queue.
void Pull(Conn& c) {
    if (c.gone || c.fd < 0) return;
    uint8_t buf[65536];
    while (c.in.size() - c.inPos < kMaxReceiveQueue) {
        int64_t got;
        if (c.tls) {
            got = TlsRead(c.tls, buf, sizeof buf);
        } else {
            ssize_t r = recv(c.fd, buf, sizeof buf, 0);
            if (r == 0)
                got = -1;
            else if (r > 0)
                got = r;
            else
                got = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        }
        if (got < 0) {
            c.gone = true;
            return;
        }
        if (got == 0) return;
        if (c.inPos > 0 && c.inPos == c.in.size()) {
            c.in.clear();
            c.inPos = 0;
        }
        c.in.insert(c.in.end(), buf, buf + got);
    }
}

// One step of a TLS handshake; once it is done the accept event is queued. False when the
// handshake failed and the connection is gone.
bool AdvanceHandshake(Connection id, Conn& c) {
    int h = TlsHandshake(c.tls);
    if (h < 0) {
        DropConn(id);
        return false;
    }
    if (h > 0) {
        c.handshaking = false;
        c.startMs = TickMs();
        Pending.push_back({kSocketAccepted, c.listenerKind, id});
    }
    return true;
}

void AcceptOn(const Listener& l) {
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        int fd =
            accept4(l.fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Connection id = NextConnectionId++;
        Conn c;
        c.fd = fd;
        c.listenerKind = l.kind;
        c.address = PeerText(sa);
        c.startMs = TickMs();
        if (l.tls) {
            c.tls = TlsStartServerSession(fd);
            if (!c.tls) {
                close(fd);
                continue;
            }
            c.handshaking = true;
        }
        auto& stored = Connections[id] = std::move(c);
        Watch(fd, id, false, EPOLL_CTL_ADD);
        if (stored.handshaking) {
            AdvanceHandshake(id, stored);
        } else {
            Pending.push_back({kSocketAccepted, l.kind, id});
        }
    }
}

void OnConnReady(Connection id, uint32_t events) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    Conn& c = it->second;
    if (c.handshaking && (!AdvanceHandshake(id, c) || c.handshaking)) return;
    if (events & EPOLLOUT) Flush(id, c);
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        Pull(c);
        if (c.closing) {
            // Nobody reads any more: what came is dropped, only the end is noticed.
            c.in.clear();
            c.inPos = 0;
        }
        if (!c.out.empty()) Flush(id, c);
    }
}

// Fills Pending from the state of every connection and one non-waiting epoll round.
void Refill() {
    if (Epoll < 0) return;
    epoll_event evs[256];
    int n = epoll_wait(Epoll, evs, 256, 0);
    for (int i = 0; i < n; ++i) {
        int64_t tag = static_cast<int64_t>(evs[i].data.u64);
        if (tag < 0) {
            size_t index = static_cast<size_t>(-1 - tag);
            if (index < Listeners.size()) AcceptOn(Listeners[index]);
        } else {
            OnConnReady(tag, evs[i].events);
        }
    }
    int64_t now = TickMs();
    std::vector<Connection> drop;
    for (auto& [id, c] : Connections) {
        if (c.handshaking) {
            if (now - c.startMs > kHandshakeLimitMs) drop.push_back(id);
            continue;
        }
        if (c.closing) {
            if (!c.out.empty() && !c.gone) Flush(id, c);
            if (c.out.empty() || c.gone || now - c.closingSinceMs > kClosingLimitMs)
                drop.push_back(id);
            continue;
        }
        if (c.inPos < c.in.size())
            Pending.push_back({kSocketData, c.listenerKind, id});
        else if (c.gone)
            Pending.push_back({kSocketClosed, c.listenerKind, id});
    }
    for (Connection id : drop) DropConn(id);
}

int OpenSocket(const sockaddr* sa, socklen_t len, int family) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (bind(fd, sa, len) != 0 || listen(fd, 128) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int ListenOnPort(int listenerKind, int port, const std::string& bindAddress, bool tls) {
    if (port < 0 || port > 65535 || !EnsureEpoll()) return 0;
    if (tls && !HasTlsServerCredentials()) return 0;
    int fd = -1;
    if (bindAddress.empty() || bindAddress == "::" || bindAddress == "0.0.0.0") {
        if (bindAddress != "0.0.0.0") {
            sockaddr_in6 a6{};
            a6.sin6_family = AF_INET6;
            a6.sin6_addr = in6addr_any;
            a6.sin6_port = htons(static_cast<uint16_t>(port));
            fd = OpenSocket(reinterpret_cast<sockaddr*>(&a6), sizeof a6, AF_INET6);
        }
        if (fd < 0) {
            sockaddr_in a4{};
            a4.sin_family = AF_INET;
            a4.sin_addr.s_addr = htonl(INADDR_ANY);
            a4.sin_port = htons(static_cast<uint16_t>(port));
            fd = OpenSocket(reinterpret_cast<sockaddr*>(&a4), sizeof a4, AF_INET);
        }
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        std::string service = std::to_string(port);
        if (getaddrinfo(bindAddress.c_str(), service.c_str(), &hints, &found) != 0) return 0;
        for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next)
            fd = OpenSocket(ai->ai_addr, ai->ai_addrlen, ai->ai_family);
        freeaddrinfo(found);
    }
    if (fd < 0) return 0;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    int bound = sa.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
    Listeners.push_back({fd, listenerKind, tls});
    Watch(fd, -static_cast<int64_t>(Listeners.size()), false, EPOLL_CTL_ADD);
    return bound;
}

bool WaitForSocketActivity(int ms) {
    if (Epoll < 0) {
        SleepMs(ms);
        return false;
    }
    if (!Pending.empty()) return true;
    // Received bytes not yet read and ends not yet reported make events without any readiness.
    for (const auto& [id, c] : Connections)
        if (!c.closing && !c.handshaking && (c.inPos < c.in.size() || c.gone)) return true;
    // The epoll descriptor is readable while any watched socket is ready; nothing is consumed.
    pollfd p{Epoll, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

SocketEvent NextSocketEvent() {
    if (Pending.empty()) Refill();
    while (!Pending.empty()) {
        SocketEvent ev = Pending.front();
        Pending.pop_front();
        auto it = Connections.find(ev.connection);
        // Skip events of connections that were closed since they were queued.
        if (it == Connections.end() || it->second.closing) continue;
        if (ev.kind == kSocketData && it->second.inPos >= it->second.in.size()) {
            if (!it->second.gone) continue;
            ev.kind = kSocketClosed;
        }
        if (ev.kind == kSocketClosed) DropConn(ev.connection);
        return ev;
    }
    return {};
}

int64_t ReadConnection(Connection connection, uint8_t* buffer, size_t max) {
    auto it = Connections.find(connection);
    if (it == Connections.end() || it->second.closing || it->second.handshaking) return 0;
    Conn& c = it->second;
    if (c.inPos >= c.in.size()) Pull(c);
    size_t n = std::min(max, c.in.size() - c.inPos);
    if (n == 0) return 0;
    std::memcpy(buffer, c.in.data() + c.inPos, n);
    c.inPos += n;
    if (c.inPos == c.in.size()) {
        c.in.clear();
        c.inPos = 0;
    }
    return static_cast<int64_t>(n);
}

int64_t SendConnection(Connection connection, const uint8_t* bytes, size_t count) {
    auto it = Connections.find(connection);
    if (it == Connections.end() || it->second.closing || it->second.gone) return -1;
    Conn& c = it->second;
    size_t room =
        kMaxSendQueue > c.out.size() - c.outPos ? kMaxSendQueue - (c.out.size() - c.outPos) : 0;
    size_t take = std::min(room, count);
    c.out.insert(c.out.end(), bytes, bytes + take);
    Flush(connection, c);
    if (c.gone) return -1;
    return static_cast<int64_t>(take);
}

int64_t SendConnectionText(Connection connection, const std::string& text) {
    return SendConnection(connection, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int64_t QueuedSendBytes(Connection connection) {
    auto it = Connections.find(connection);
    if (it == Connections.end()) return 0;
    return static_cast<int64_t>(it->second.out.size() - it->second.outPos);
}

void CloseConnection(Connection connection) {
    auto it = Connections.find(connection);
    if (it == Connections.end() || it->second.closing) return;
    Conn& c = it->second;
    Flush(connection, c);
    if (c.out.empty() || c.gone || c.handshaking) {
        DropConn(connection);
        return;
    }
    c.closing = true;
    c.closingSinceMs = TickMs();
    c.in.clear();
    c.inPos = 0;
}

std::string ConnectionAddress(Connection connection) {
    auto it = Connections.find(connection);
    return it == Connections.end() ? std::string() : it->second.address;
}

bool IsTlsConnection(Connection connection) {
    auto it = Connections.find(connection);
    return it != Connections.end() && it->second.tls != nullptr;
}

bool ConnectionExists(Connection connection) {
    auto it = Connections.find(connection);
    return it != Connections.end() && !it->second.closing;
}

void CloseAllSockets() {
    for (auto& [id, c] : Connections) ShutConn(c);
    Connections.clear();
    for (auto& l : Listeners)
        if (l.fd >= 0) close(l.fd);
    Listeners.clear();
    Pending.clear();
    if (Epoll >= 0) close(Epoll);
    Epoll = -1;
}

void ResetSocketLayer() {
    CloseAllSockets();
    ForgetTlsServerCredentials();
}
