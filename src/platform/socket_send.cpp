// The send side and closing: the send queue (bounded, or a little beyond what the socket takes
// for OfferConnection), files handed to a plain socket by sendfile, and a close that still sends
// what is queued and then waits a while for the peer's end, on the loop or by a closer thread.
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/socket_closer.h"
#include "platform/socket_conns.h"
#include "platform/tcp_acked.h"
#include "platform/tls.h"

namespace socket_layer {
namespace {

constexpr int64_t kClosingLimitMs = 5000;
// How long a closed connection whose output is all sent waits for the peer's own end.
constexpr int64_t kLingerLimitMs = 2000;
constexpr size_t kMaxSendQueue = 4 * 1024 * 1024;
// What OfferConnection queues beyond what the socket takes at once: enough to keep the socket
// busy until the next pass, little enough that the sender's own buffer holds the backlog.
constexpr size_t kOfferQueue = 64 * 1024;

// Bytes the socket takes now from p; 0 when it is full, -1 when it broke.
int64_t WriteSome(Conn& c, const uint8_t* p, size_t n) {
    if (c.tls) return TlsWrite(c.tls, p, n);
    ssize_t r = send(c.fd, p, n, MSG_NOSIGNAL);
    if (r >= 0) return r;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

}  // namespace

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

}  // namespace socket_layer

using namespace socket_layer;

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
