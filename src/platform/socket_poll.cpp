// The main loop's wait (socket_wait.h) and the event queue NextSocketEvent drains: what epoll
// reports is taken (accepts, input, room for output), then the sweep turns each busy
// connection's state into its event and ends the time limits of handshakes and closes.
// Input an owner left unread is reported again in the next round (each WaitForSocketActivity
// starts one), without any new readiness.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/socket_conns.h"
#include "platform/socket_wait.h"
#include "platform/tls.h"

namespace socket_layer {
namespace {

constexpr int64_t kHandshakeLimitMs = 10000;
// Written by WakeMainLoop from any thread; made once and kept for the whole process, so that a
// late writer never hits a descriptor number reused for something else.
std::atomic<int> WakeFd{-1};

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

}  // namespace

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

}  // namespace socket_layer

using namespace socket_layer;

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
