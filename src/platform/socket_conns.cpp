// The connection records and their tables (socket_conns.h), a connection's epoll interest
// (UpdateInterest, which every change of its state ends in), the owner's look-ups of a
// connection (address, ports, tag) and closing everything at exit or between tests.
#include "platform/socket_conns.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net.h"
#include "platform/tls.h"

namespace socket_layer {

int Epoll = -1;
Connection NextConnectionId = 1;
std::vector<Listener> Listeners;
std::unordered_map<Connection, Conn> Connections;
std::vector<Connection> Busy;
std::deque<SocketEvent> Pending;
std::vector<Connection> Unwatched;
uint64_t Round = 1;

namespace {

// Unread input, a gone socket, a handshake or close under way, or TLS bytes the library may hold.
bool MayMakeEvents(const Conn& c) {
    return c.handshaking || c.closing || c.gone || c.tls || Unread(c) > 0;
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

}  // namespace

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

int PortOf(const sockaddr_storage& sa) {
    if (sa.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&sa)->sin_port);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_port);
    return 0;
}

void DropConn(Connection id) {
    auto it = Connections.find(id);
    if (it == Connections.end()) return;
    ShutConn(it->second);
    Connections.erase(it);
}

Conn* Find(Connection connection) {
    auto it = Connections.find(connection);
    return it == Connections.end() ? nullptr : &it->second;
}

}  // namespace socket_layer

using namespace socket_layer;

std::string ConnectionAddress(Connection connection) {
    Conn* c = Find(connection);
    return c ? c->address : std::string();
}

namespace {
// The port of the address that getsockname or getpeername gives for the connection; 0 when
// unknown.
int PortByName(Connection connection, int (*name)(int, sockaddr*, socklen_t*)) {
    Conn* c = Find(connection);
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    if (!c || c->fd < 0 || name(c->fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return PortOf(sa);
}
}  // namespace

int ConnectionLocalPort(Connection connection) {
    return PortByName(connection, getsockname);
}

int ConnectionPeerPort(Connection connection) {
    return PortByName(connection, getpeername);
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
