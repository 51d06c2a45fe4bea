// The socket layer's own records and the helpers its files share (socket_conns.cpp: the
// tables, a connection's epoll interest and the owner's look-ups; socket_accept.cpp: listeners,
// accepts and TLS handshakes before the accept event; socket_receive.cpp: the receive queues;
// socket_send.cpp: the send queues and closing; socket_poll.cpp: the main loop's wait
// (socket_wait.h), the rounds and the event queue NextSocketEvent drains). Only those files
// include it; the rest of the server knows net.h and socket_wait.h.
// Invariants: a connection identity is handed out once (NextConnectionId only grows); a
// connection in Connections is either open (events may follow), or closing (owner let go: its
// send queue is still flushed, then its input dropped until the peer ends; no events); a closed
// event is given at most once, after which
// the identity is forgotten.
// Readiness is level-triggered, so a socket's interest follows its state (UpdateInterest) and no
// readiness is ever left that nobody takes: EPOLLIN only while the receive queue has room and the
// owner has not held the input, EPOLLRDHUP until the peer's end was seen, EPOLLOUT only while
// bytes wait in the send queue; a gone socket leaves the epoll set.
#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/net.h"
#include "platform/tls.h"

namespace socket_layer {

// Stop pulling from a socket while this much waits unread; the peer is held back by TCP.
constexpr size_t kMaxReceiveQueue = 64 * 1024;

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

extern int Epoll;
extern Connection NextConnectionId;
extern std::vector<Listener> Listeners;
extern std::unordered_map<Connection, Conn> Connections;
// The connections whose state may make an event or has a time limit (MayMakeEvents), so that
// the rounds walk those alone and not every connection; ids of dropped ones are skipped.
extern std::vector<Connection> Busy;
extern std::deque<SocketEvent> Pending;
// The connections whose joining the epoll set waits for WatchAccepted.
extern std::vector<Connection> Unwatched;
// One round per main-loop pass: unread input is reported at most once a round.
extern uint64_t Round;
// epoll's user data: listeners are tagged negative (-1 - index), connections by identity, the
// wake-up descriptor 0.
constexpr uint64_t kWakeTag = 0;

inline size_t Unread(const Conn& c) {
    return c.in.size() - c.inPos;
}

inline size_t Queued(const Conn& c) {
    return c.out.size() - c.outPos;
}

// socket_conns.cpp
void List(Connection id, Conn& c);
void UpdateInterest(Connection id, Conn& c);
int PortOf(const sockaddr_storage& sa);
void DropConn(Connection id);
Conn* Find(Connection connection);

// socket_accept.cpp
void WatchListener(size_t index);
bool AdvanceHandshake(Connection id, Conn& c);
void AcceptOn(size_t index);
void WatchAccepted();

// socket_receive.cpp
void Pull(Connection id, Conn& c);

// socket_send.cpp
void Flush(Connection id, Conn& c);
int64_t ClosingDeadlineMs(const Conn& c);
bool DoneClosing(Connection id, Conn& c, int64_t now);

// socket_poll.cpp
bool EnsureEpoll();

}  // namespace socket_layer
