// The socket layer over epoll: listeners, accepted connections with their receive and send
// queues, TLS handshakes before the accept event, the event queue NextSocketEvent drains and
// the main loop's wait (socket_wait.h).
// Invariants: a connection identity is handed out once (NextConnectionId only grows); a
// connection in Connections is either open (events may follow), or closing (owner let go: its
// send queue is still flushed, then its input dropped until the peer ends; no events); a closed
// event is given at most once, after which
// the identity is forgotten.
// Readiness is level-triggered, so a socket's interest follows its state (UpdateInterest) and no
// readiness is ever left that nobody takes: EPOLLIN only while the receive queue has room and the
// owner has not held the input, EPOLLRDHUP until the peer's end was seen, EPOLLOUT only while
// bytes wait in the send queue; a gone socket leaves the epoll set. Input an owner left unread
// is reported again in the next round (each WaitForSocketActivity starts one), without any new
// readiness; the receive queue is bounded, the rest waits in the kernel.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/socket_closer.h"
#include "platform/socket_wait.h"
#include "platform/tcp_acked.h"
#include "platform/tls.h"

namespace {

constexpr int64_t kHandshakeLimitMs = 10000;
constexpr int64_t kClosingLimitMs = 5000;
// How long a closed connection whose output is all sent waits for the peer's own end.
constexpr int64_t kLingerLimitMs = 2000;
constexpr size_t kMaxSendQueue = 4 * 1024 * 1024;
// What OfferConnection queues beyond what the socket takes at once: enough to keep the socket
// busy until the next pass, little enough that the sender's own buffer holds the backlog.
constexpr size_t kOfferQueue = 64 * 1024;
// Stop pulling from a socket while this much waits unread; the peer is held back by TCP.
constexpr size_t kMaxReceiveQueue = 64 * 1024;
// A listener that can't accept for want of descriptors rests this long instead of spinning.
constexpr int64_t kListenerRestMs = 100;

struct Listener {
    int fd = -1;
    int kind = 0;
    bool tls = false;
    int64_t restUntilMs = 0;  // > 0: out of the epoll set until then
};

struct Conn {
    int fd = -1;
    int listenerKind = 0;
    TlsSession tls = nullptr;
    bool handshaking = false;
    int64_t startMs = 0;
    bool gone = false;        // the peer closed (its end read) or the socket broke
    bool peerClosed = false;  // the peer shut its side; what it sent before may still wait
    bool closing = false;     // the owner closed it; flushing what is queued
    int64_t closingSinceMs = 0;
    bool writeShut = false;    // closing, all sent and our side shut: waiting for the peer's end
    bool held = false;         // the owner takes no input for now
    bool fresh = false;        // bytes arrived since the last data event
    uint64_t servedRound = 0;  // the round of the last data event
    bool inEpoll = false;
    // Taken in from an outgoing connect: its unread input outlives a hold even once the peer
    // is gone, so a relay that paused for a slow reader still gets the last bytes.
    bool adopted = false;
    uint32_t interest = 0;
    // A file offered straight to the socket found it full: nothing more is tried until EPOLLOUT
    // says it takes more, so a full socket costs no call a pass.
    bool awaitingWrite = false;
    // Just accepted: joins the epoll set at the end of the event round (WatchAccepted), so a
    // connection that is answered and let go within it never joins at all.
    bool watchLater = false;
    bool listed = false;  // in Busy
    int64_t tag = 0;      // the owner's (SetConnectionTag)
    std::string address;
    std::vector<uint8_t> in;
    size_t inPos = 0;
    std::vector<uint8_t> out;
    size_t outPos = 0;
};

int Epoll = -1;
Connection NextConnectionId = 1;
std::vector<Listener> Listeners;
std::unordered_map<Connection, Conn> Connections;
// The connections whose state may make an event or has a time limit (MayMakeEvents), so that
// the rounds walk those alone and not every connection; ids of dropped ones are skipped.
std::vector<Connection> Busy;
std::deque<SocketEvent> Pending;
// The connections whose joining the epoll set waits for WatchAccepted.
std::vector<Connection> Unwatched;
// One round per main-loop pass: unread input is reported at most once a round.
uint64_t Round = 1;
// epoll's user data: listeners are tagged negative (-1 - index), connections by identity, the
// wake-up descriptor 0.
constexpr uint64_t kWakeTag = 0;
// Written by WakeMainLoop from any thread; made once and kept for the whole process, so that a
// late writer never hits a descriptor number reused for something else.
std::atomic<int> WakeFd{-1};

bool EnsureEpoll() {
    if (Epoll >= 0) return true;
    // OpenSSL writes with write(), which would raise SIGPIPE on a peer that went away.
    signal(SIGPIPE, SIG_IGN);
    Epoll = epoll_create1(EPOLL_CLOEXEC);
    if (Epoll < 0) return false;
    if (WakeFd.load() < 0) WakeFd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (WakeFd.load() >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeTag;
        epoll_ctl(Epoll, EPOLL_CTL_ADD, WakeFd.load(), &ev);
    }
    return true;
}

size_t Unread(const Conn& c) {
    return c.in.size() - c.inPos;
}

size_t Queued(const Conn& c) {
    return c.out.size() - c.outPos;
}

// Unread input, a gone socket, a handshake or close under way, or TLS bytes the library may hold.
bool MayMakeEvents(const Conn& c) {
    return c.handshaking || c.closing || c.gone || c.tls || Unread(c) > 0;
}

void List(Connection id, Conn& c) {
    if (c.listed || !MayMakeEvents(c)) return;
    c.listed = true;
    Busy.push_back(id);
}

// Every change of a connection's state ends here, so it also puts the connection in Busy.
void UpdateInterest(Connection id, Conn& c) {
    List(id, c);
    if (c.fd < 0 || Epoll < 0 || c.watchLater) return;
    if (c.gone) {
        if (c.inEpoll) epoll_ctl(Epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        c.inEpoll = false;
        return;
    }
    uint32_t want = 0;
    if (c.handshaking || c.closing || (!c.held && Unread(c) < kMaxReceiveQueue)) want |= EPOLLIN;
    if (!c.peerClosed) want |= EPOLLRDHUP;
    if (Queued(c) > 0 || c.awaitingWrite) want |= EPOLLOUT;
    if (c.inEpoll && want == c.interest) return;
    epoll_event ev{};
    ev.events = want;
    ev.data.u64 = static_cast<uint64_t>(id);
    epoll_ctl(Epoll, c.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
    c.inEpoll = true;
    c.interest = want;
}

void WatchListener(size_t index) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(-1 - static_cast<int64_t>(index));
    epoll_ctl(Epoll, EPOLL_CTL_ADD, Listeners[index].fd, &ev);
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

int PortOf(const sockaddr_storage& sa) {
    if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&sa)->sin_port);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port);
    return 0;
}

void ShutConn(Conn& c) {
    if (c.tls) TlsEndSession(c.tls);
    c.tls = nullptr;
    if (c.fd >= 0) {
        if (c.inEpoll) epoll_ctl(Epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
    }
    c.inEpoll = false;
    c.fd = -1;
}

void DropConn(Connection id) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    ShutConn(it->second);
    Connections.erase(it);
}

// Bytes the socket takes now from p; 0 when it is full, -1 when it broke.
int64_t WriteSome(Conn& c, const uint8_t* p, size_t n) {
    if (c.tls) return TlsWrite(c.tls, p, n);
    ssize_t r = send(c.fd, p, n, MSG_NOSIGNAL);
    if (r >= 0) return r;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

// Sends what the socket takes now from the send queue.
void Flush(Connection id, Conn& c) {
    if (c.gone || c.handshaking || c.fd < 0) return;
    while (c.outPos < c.out.size()) {
        int64_t put = WriteSome(c, c.out.data() + c.outPos, c.out.size() - c.outPos);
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
    UpdateInterest(id, c);
}

// Pulls what the socket has into the receive queue, up to its bound.
void Pull(Connection id, Conn& c) {
    if (c.gone || c.fd < 0) return;
    if (c.inPos > 0 && c.inPos == c.in.size()) {
        c.in.clear();
        c.inPos = 0;
    } else if (c.inPos >= kMaxReceiveQueue / 2) {
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(c.inPos));
        c.inPos = 0;
    }
    // Reads land in one scratch buffer and only what came is appended: growing the queue by
    // the whole room first would zero 64 KB before every read.
    static uint8_t scratch[kMaxReceiveQueue];
    while (Unread(c) < kMaxReceiveQueue) {
        size_t room = kMaxReceiveQueue - Unread(c);
        int64_t got;
        if (c.tls) {
            got = TlsRead(c.tls, scratch, room);
        } else {
            ssize_t r = recv(c.fd, scratch, room, 0);
            if (r == 0)
                got = -1;
            else if (r > 0)
                got = r;
            else
                got = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
        }
        if (got > 0) c.in.insert(c.in.end(), scratch, scratch + got);
        if (got < 0) {
            c.gone = c.peerClosed = true;
            break;
        }
        if (got == 0) break;
        c.fresh = true;
        // A plain socket that gave less than asked is empty now; asking again would only say
        // so. Whatever comes later is reported again (level-triggered).
        if (!c.tls && static_cast<size_t>(got) < room) break;
    }
    UpdateInterest(id, c);
}

int64_t ClosingDeadlineMs(const Conn& c) {
    return c.closingSinceMs + (c.writeShut ? kLingerLimitMs : kClosingLimitMs);
}

// Whether a closing connection can go now. Once its queue is sent, the sending side is shut
// and what the peer still sends is read and dropped until the peer ends too: closing a socket
// with input unread resets the connection, which loses what the peer has not read yet and
// fails a peer still writing its goodbye (an SSH client's disconnect after the channel close).
bool DoneClosing(Connection id, Conn& c, int64_t now) {
    if (c.gone || c.fd < 0) return true;
    if (Queued(c) > 0) return now > ClosingDeadlineMs(c);
    if (!c.writeShut) {
        if (c.tls) TlsEndSession(c.tls);
        c.tls = nullptr;
        shutdown(c.fd, SHUT_WR);
        c.writeShut = true;
        c.closingSinceMs = now;
    }
    if (c.peerClosed) {
        Pull(id, c);
        c.in.clear();
        c.inPos = 0;
        return true;
    }
    return now > ClosingDeadlineMs(c);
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

void OnConnReady(Connection id, uint32_t events) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    Conn& c = it->second;
    if (c.handshaking) {
        if (events & (EPOLLHUP | EPOLLERR)) {
            DropConn(id);
            return;
        }
        if (!AdvanceHandshake(id, c) || c.handshaking) return;
    }
    if (events & EPOLLRDHUP) c.peerClosed = true;
    if (events & EPOLLOUT) {
        c.awaitingWrite = false;
        Flush(id, c);
    }
    if (c.closing) {
        // Nobody reads any more: what comes is dropped, only the end is noticed.
        Pull(id, c);
        c.in.clear();
        c.inPos = 0;
    } else if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        if (!c.held) Pull(id, c);
        // A broken socket is always ready; it leaves the set (UpdateInterest) once it is gone.
        if (events & (EPOLLHUP | EPOLLERR)) c.gone = c.peerClosed = true;
    }
    if (Queued(c) > 0) Flush(id, c);
    UpdateInterest(id, c);
}

// Takes what epoll reports (waiting up to timeoutMs for the first readiness).
int PollEpoll(int timeoutMs) {
    epoll_event evs[256];
    int n = epoll_wait(Epoll, evs, 256, timeoutMs);
    for (int i = 0; i < n; ++i) {
        int64_t tag = static_cast<int64_t>(evs[i].data.u64);
        if (evs[i].data.u64 == kWakeTag) {
            uint64_t count = 0;
            (void)!read(WakeFd.load(), &count, sizeof count);
        } else if (tag < 0) {
            size_t index = static_cast<size_t>(-1 - tag);
            if (index < Listeners.size()) AcceptOn(index);
        } else {
            OnConnReady(tag, evs[i].events);
        }
    }
    return n;
}

// One connection's time limits and TLS bytes already decrypted; then the event its state makes:
// data for unread input, closed for a gone socket with nothing to read. True when it can go.
bool SweepOne(Connection id, Conn& c, int64_t now) {
    if (c.handshaking) return now - c.startMs > kHandshakeLimitMs;
    if (c.closing) {
        if (Queued(c) > 0 && !c.gone) Flush(id, c);
        return DoneClosing(id, c, now);
    }
    if (c.tls && !c.held && !c.gone && Unread(c) < kMaxReceiveQueue && TlsPending(c.tls))
        Pull(id, c);
    if (Unread(c) > 0 && !c.held) {
        if (c.fresh || c.servedRound != Round) {
            c.fresh = false;
            c.servedRound = Round;
            Pending.push_back({kSocketData, c.listenerKind, id});
        }
    } else if (c.gone && !(c.adopted && c.held && Unread(c) > 0)) {
        Pending.push_back({kSocketClosed, c.listenerKind, id});
    }
    return false;
}

// Rested listeners, then SweepOne for the busy connections, in the order they were made.
void Sweep() {
    int64_t now = TickMs();
    for (size_t i = 0; i < Listeners.size(); ++i) {
        if (Listeners[i].restUntilMs > 0 && now >= Listeners[i].restUntilMs) {
            Listeners[i].restUntilMs = 0;
            WatchListener(i);
        }
    }
    static std::vector<Connection> walk;
    walk.swap(Busy);  // Busy is left empty: walk was cleared after the last round
    std::sort(walk.begin(), walk.end());
    std::vector<Connection> drop;
    for (Connection id : walk) {
        auto it = Connections.find(id);
        if (it == Connections.end()) continue;
        Conn& c = it->second;
        c.listed = false;  // what SweepOne changes lists it again; else List below
        if (SweepOne(id, c, now))
            drop.push_back(id);
        else
            List(id, c);
    }
    walk.clear();
    for (Connection id : drop) DropConn(id);
}

void Refill() {
    if (Epoll < 0) return;
    WatchAccepted();
    PollEpoll(0);
    Sweep();
}

// True when a pass has something to do at once, without any new readiness.
bool WorkWaiting() {
    if (!Pending.empty()) return true;
    for (Connection id : Busy) {
        auto it = Connections.find(id);
        if (it == Connections.end()) continue;
        const Conn& c = it->second;
        if (c.closing || c.handshaking) continue;
        if (c.held) {
            if (c.gone && !(c.adopted && Unread(c) > 0)) return true;
            continue;
        }
        if (Unread(c) > 0 || c.gone) return true;
        if (c.tls && Unread(c) < kMaxReceiveQueue && TlsPending(c.tls)) return true;
    }
    return false;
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

Conn* Find(Connection connection) {
    auto it = Connections.find(connection);
    return it == Connections.end() ? nullptr : &it->second;
}

}  // namespace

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

bool WaitForSocketActivity(int ms) {
    ++Round;
    if (Epoll < 0) {
        if (ms > 0) SleepMs(ms);
        return false;
    }
    WatchAccepted();
    if (WorkWaiting()) return true;
    // Whatever becomes ready is taken now; the events it makes are queued for the next pass.
    if (PollEpoll(std::max(ms, 0)) <= 0) return false;
    Sweep();
    return true;
}

void WakeMainLoop() {
    const int fd = WakeFd.load();
    if (fd < 0) return;
    const uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
}

int64_t SocketNextDueMs() {
    int64_t due = INT64_MAX;
    for (const auto& l : Listeners)
        if (l.restUntilMs > 0) due = std::min(due, l.restUntilMs);
    for (Connection id : Busy) {
        auto it = Connections.find(id);
        if (it == Connections.end()) continue;
        const Conn& c = it->second;
        if (c.handshaking) due = std::min(due, c.startMs + kHandshakeLimitMs + 1);
        if (c.closing) due = std::min(due, ClosingDeadlineMs(c) + 1);
    }
    return due;
}

SocketEvent NextSocketEvent() {
    if (Pending.empty()) Refill();
    while (!Pending.empty()) {
        SocketEvent ev = Pending.front();
        Pending.pop_front();
        Conn* c = Find(ev.connection);
        // Skip events of connections that were closed since they were queued.
        if (!c || c->closing) continue;
        if (ev.kind == kSocketData && (Unread(*c) == 0 || c->held)) {
            if (!c->gone) continue;
            ev.kind = kSocketClosed;
        }
        if (ev.kind == kSocketClosed) DropConn(ev.connection);
        return ev;
    }
    return {};
}

int64_t ReadConnection(Connection connection, uint8_t* buffer, size_t max) {
    Conn* c = Find(connection);
    if (!c || c->closing || c->handshaking) return 0;
    if (Unread(*c) == 0 && !c->held) Pull(connection, *c);
    size_t n = std::min(max, Unread(*c));
    if (n == 0) return 0;
    std::memcpy(buffer, c->in.data() + c->inPos, n);
    c->inPos += n;
    if (c->inPos == c->in.size()) {
        c->in.clear();
        c->inPos = 0;
    }
    UpdateInterest(connection, *c);
    return static_cast<int64_t>(n);
}

void HoldConnectionInput(Connection connection, bool hold) {
    Conn* c = Find(connection);
    if (!c || c->held == hold) return;
    c->held = hold;
    UpdateInterest(connection, *c);
}

bool ConnectionPeerClosed(Connection connection) {
    Conn* c = Find(connection);
    return !c || c->peerClosed || c->gone;
}

void DropClosedConnectionInput(Connection connection) {
    Conn* c = Find(connection);
    if (!c || c->closing || !(c->peerClosed || c->gone)) return;
    c->in.clear();
    c->inPos = 0;
    c->gone = true;
    UpdateInterest(connection, *c);
}

int64_t SendConnection(Connection connection, const uint8_t* bytes, size_t count) {
    Conn* c = Find(connection);
    if (!c || c->closing || c->gone) return -1;
    size_t room = kMaxSendQueue > Queued(*c) ? kMaxSendQueue - Queued(*c) : 0;
    size_t take = std::min(room, count);
    c->out.insert(c->out.end(), bytes, bytes + take);
    Flush(connection, *c);
    if (c->gone) return -1;
    return static_cast<int64_t>(take);
}

int64_t OfferConnection(Connection connection, const uint8_t* bytes, size_t count) {
    Conn* c = Find(connection);
    if (!c || c->closing || c->gone) return -1;
    size_t taken = 0;
    // A plain socket with nothing queued is written from the caller's bytes; a TLS session
    // always writes from the queue, since a retried write must see the same bytes again.
    if (Queued(*c) == 0 && !c->tls && !c->handshaking && count > 0) {
        int64_t put = WriteSome(*c, bytes, count);
        if (put < 0) {
            c->gone = c->peerClosed = true;
            UpdateInterest(connection, *c);
            return -1;
        }
        taken = static_cast<size_t>(put);
    }
    // Through the queue while the socket keeps taking it all; a queue left over means full.
    while (taken < count) {
        size_t room = kOfferQueue > Queued(*c) ? kOfferQueue - Queued(*c) : 0;
        size_t take = std::min(room, count - taken);
        if (take == 0) break;
        c->out.insert(c->out.end(), bytes + taken, bytes + taken + take);
        taken += take;
        Flush(connection, *c);
        if (c->gone) return -1;
        if (Queued(*c) > 0) break;
    }
    return static_cast<int64_t>(taken);
}

int64_t OfferConnectionFile(Connection connection, int fileFd, int64_t offset, size_t count) {
    Conn* c = Find(connection);
    if (!c || c->closing || c->gone) return -1;
    if (c->tls || c->handshaking) return kFileNotOffered;
    if (c->awaitingWrite) return 0;
    if (Queued(*c) > 0) {
        Flush(connection, *c);
        if (c->gone) return -1;
        if (Queued(*c) > 0) return 0;
    }
    off_t at = static_cast<off_t>(offset);
    size_t taken = 0;
    while (taken < count) {
        const ssize_t r = sendfile(c->fd, fileFd, &at, count - taken);
        if (r > 0) {
            taken += static_cast<size_t>(r);
            if (taken < count) {
                // Less than asked: the socket is full (asking again would only say so).
                c->awaitingWrite = true;
                UpdateInterest(connection, *c);
                break;
            }
            continue;
        }
        if (r == 0) return taken > 0 ? static_cast<int64_t>(taken) : kFileEnded;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // EPOLLOUT wakes the owner once the socket drains, as it does for OfferConnection.
            c->awaitingWrite = true;
            UpdateInterest(connection, *c);
            break;
        }
        if (errno == EINVAL || errno == ENOSYS)
            return taken > 0 ? static_cast<int64_t>(taken) : kFileNotOffered;
        c->gone = c->peerClosed = true;
        UpdateInterest(connection, *c);
        return -1;
    }
    return static_cast<int64_t>(taken);
}

int64_t SendConnectionText(Connection connection, const std::string& text) {
    return SendConnection(connection, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

int64_t QueuedSendBytes(Connection connection) {
    Conn* c = Find(connection);
    return c ? static_cast<int64_t>(Queued(*c)) : 0;
}

int64_t ConnectionBytesAcked(Connection connection) {
    Conn* c = Find(connection);
    return c && !c->gone ? TcpBytesAcked(c->fd) : -1;
}

void CloseConnection(Connection connection) {
    Conn* c = Find(connection);
    if (!c || c->closing) return;
    Flush(connection, *c);
    if (c->gone || c->handshaking) {
        DropConn(connection);
        return;
    }
    c->closing = true;
    c->closingSinceMs = TickMs();
    c->held = false;
    c->in.clear();
    c->inPos = 0;
    if (DoneClosing(connection, *c, c->closingSinceMs)) {
        DropConn(connection);
        return;
    }
    UpdateInterest(connection, *c);
}

bool CloseConnectionAfter(Connection connection, std::string& bytes) {
    Conn* c = Find(connection);
    if (!c || c->closing || c->gone || c->tls || c->handshaking || c->fd < 0 || Queued(*c) > 0 ||
        c->awaitingWrite || bytes.size() > kOfferQueue)
        return false;
    if (!Pending.empty()) {
        // Others wait behind this one: a closer sends and closes it (the send's kernel work on
        // loopback includes the peer's receive, which would cost the loop as much again).
        if (c->inEpoll) epoll_ctl(Epoll, EPOLL_CTL_DEL, c->fd, nullptr);
        const int fd = c->fd;
        Connections.erase(connection);
        // The same limits as a close on the loop: 5 s to send, then 2 s for the peer's end.
        HandToCloser(fd, std::move(bytes), kClosingLimitMs, kLingerLimitMs);
        return true;
    }
    // Nobody waits: the loop is quicker itself than a sleeping closer. MSG_MORE holds the bytes
    // for the shutdown just after, so they and the end reach the peer together.
    size_t taken = 0;
    if (!bytes.empty()) {
        const ssize_t r = send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_MORE);
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            DropConn(connection);
            return true;
        }
        if (r > 0) taken = static_cast<size_t>(r);
    }
    if (taken == bytes.size() && ShutAndCloseIfQuiet(c->fd)) {
        c->fd = -1;  // closed, and so out of the epoll set
        c->inEpoll = false;
        bytes.clear();
        DropConn(connection);
        return true;
    }
    c->out.insert(c->out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end());
    bytes.clear();
    CloseConnection(connection);
    return true;
}

std::string ConnectionAddress(Connection connection) {
    Conn* c = Find(connection);
    return c ? c->address : std::string();
}

int ConnectionLocalPort(Connection connection) {
    Conn* c = Find(connection);
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (!c || c->fd < 0 || getsockname(c->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return PortOf(sa);
}

int ConnectionPeerPort(Connection connection) {
    Conn* c = Find(connection);
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (!c || c->fd < 0 || getpeername(c->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return PortOf(sa);
}

bool IsTlsConnection(Connection connection) {
    Conn* c = Find(connection);
    return c && c->tls != nullptr;
}

bool ConnectionExists(Connection connection) {
    Conn* c = Find(connection);
    return c && !c->closing;
}

void SetConnectionTag(Connection connection, int64_t tag) {
    if (Conn* c = Find(connection)) c->tag = tag;
}

int64_t ConnectionTag(Connection connection) {
    Conn* c = Find(connection);
    return c ? c->tag : 0;
}

void CloseAllSockets() {
    for (auto& [id, c] : Connections) ShutConn(c);
    Connections.clear();
    Busy.clear();
    for (auto& l : Listeners)
        if (l.fd >= 0) close(l.fd);
    Listeners.clear();
    Pending.clear();
    Unwatched.clear();
    if (Epoll >= 0) close(Epoll);
    Epoll = -1;
}

void ResetSocketLayer() {
    CloseAllSockets();
    ForgetTlsServerCredentials();
}
