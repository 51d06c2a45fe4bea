// The receive side: what the socket has is pulled into a connection's receive queue, which the
// owner reads, holds, or drops once the peer has ended.
// The receive queue is bounded, the rest waits in the kernel.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/net.h"
#include "platform/socket_conns.h"
#include "platform/tls.h"

namespace socket_layer {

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

}  // namespace socket_layer

using namespace socket_layer;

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
