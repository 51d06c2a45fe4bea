// Listening and accepting: the listening sockets (one resting a while when descriptors run
// out), accepted connections with their peer's address, a TLS listener's handshake before the
// accept event, and an outgoing connect's socket adopted into the poll.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/socket_conns.h"
#include "platform/tls.h"

namespace socket_layer {
namespace {

// A listener that can't accept for want of descriptors rests this long instead of spinning.
constexpr int64_t kListenerRestMs = 100;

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

int OpenSocket(const sockaddr* sa, socklen_t len, int family) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted sockets inherit it, so no accept needs a call of its own.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (bind(fd, sa, len) != 0 || listen(fd, 128) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void WatchListener(size_t index) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(-1 - static_cast<int64_t>(index));
    epoll_ctl(Epoll, EPOLL_CTL_ADD, Listeners[index].fd, &ev);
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
        UpdateInterest(id, c);
    }
    return true;
}

void AcceptOn(size_t index) {
    Listener& l = Listeners[index];
    for (int i = 0; i < 64; ++i) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        int fd =
            accept4(l.fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The waiting connection stays readable; rest rather than spin on it.
                epoll_ctl(Epoll, EPOLL_CTL_DEL, l.fd, nullptr);
                l.restUntilMs = TickMs() + kListenerRestMs;
            }
            return;
        }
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
        if (stored.handshaking) {
            UpdateInterest(id, stored);
            AdvanceHandshake(id, stored);
        } else {
            Pending.push_back({kSocketAccepted, l.kind, id});
            // A short exchange's request is mostly here by now: read it at once, and let the
            // socket join the epoll set only if it is still open after this round's events.
            stored.watchLater = true;
            Unwatched.push_back(id);
            Pull(id, stored);
        }
    }
}

// The accepted connections still open join the epoll set, with the interest their state asks.
void WatchAccepted() {
    for (Connection id : Unwatched) {
        auto it = Connections.find(id);
        if (it == Connections.end()) continue;
        it->second.watchLater = false;
        UpdateInterest(id, it->second);
    }
    Unwatched.clear();
}

}  // namespace socket_layer

using namespace socket_layer;

Connection AdoptConnectedSocket(int fd, int listenerKind) {
    if (fd < 0 || !EnsureEpoll()) return 0;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    Conn c;
    c.fd = fd;
    c.listenerKind = listenerKind;
    c.adopted = true;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) c.address = PeerText(sa);
    c.startMs = TickMs();
    Connection id = NextConnectionId++;
    auto& stored = Connections[id] = std::move(c);
    UpdateInterest(id, stored);
    return id;
}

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
    Listeners.push_back({fd, listenerKind, tls, 0});
    WatchListener(Listeners.size() - 1);
    return PortOf(sa);
}
