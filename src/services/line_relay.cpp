// STARTTLS: the loopback connect on a worker, the hand-over to the TLS side, and the pump that
// carries the TLS side's bytes back to the client.
#include "services/line_relay.h"

#include <unistd.h>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "platform/tcp_connect.h"
#include "platform/work_pool.h"

std::deque<StartTlsHandOver> StartTlsPending;
std::map<Connection, Connection> RelayLegMap;
// Indexed by protocol number; 0 means there is no TLS listener to relay to, and CanStartTls then
// says no.
int TlsPortByProtocol[5] = {0, 0, 0, 0, 0};

namespace {

constexpr int64_t kHandOverMs = 30000;
// The hand-over is made only after the connect succeeds, so this wait doesn't use up any of
// kHandOverMs.
constexpr int kConnectTimeoutMs = 15000;
constexpr size_t kLegReadBytes = 65536;
// Outside every listener kind: the leg's events are the relay's own.
constexpr int kListenerKindRelayLeg = 1001;

// Shared by all legs: each read is copied into its session's outBuf before the next one starts.
uint8_t LegBuffer[kLegReadBytes];

// The protocol's words when TLS could not start after its go-ahead.
std::string RelayRefusal(int64_t protocol) {
    switch (protocol) {
        case kLineProtocolNntp:
            return "580 Can't start TLS";
        case kLineProtocolPop3:
            return "-ERR Can't start TLS";
        default:
            return "454 4.7.0 TLS not available";
    }
}

// Takes ownership of fd, which is negative if the connect failed. The client may have left during
// the connect, so it is looked up again, and the socket is closed when no session wants it.
void RelayConnected(Connection client, int fd) {
    auto it = LineSessions.find(client);
    if (it == LineSessions.end() || it->second.closing) {
        if (fd >= 0) close(fd);
        return;
    }
    LineSession& s = it->second;
    // Must be cleared before anything is sent, because FlushLineOutput does nothing while it is
    // set.
    s.relayPending = 0;
    const Connection leg = fd >= 0 ? AdoptConnectedSocket(fd, kListenerKindRelayLeg) : 0;
    if (fd >= 0 && !leg) close(fd);
    // The session stays plain and usable: the refusal goes out and the lines held meanwhile are
    // handled.
    if (!leg) {
        QueueReplyLine(s, RelayRefusal(s.protocol));
        ResumeLineSession(s);
        return;
    }
    FlushLineOutput(s, 0);  // the go-ahead
    s.outBuf.clear();
    s.outSent = 0;
    // Plain bytes that came after the STARTTLS command are dropped, so they can't pass for part of
    // the encrypted stream. From here on both directions carry only the relay's bytes.
    s.inBuf.clear();
    s.relayLeg = leg;
    RelayLegMap[leg] = client;
    StartTlsPending.push_back({s.protocol, s.peer, TickMs(), ConnectionLocalPort(leg)});
}

// With a set bind address the leg connects to that address, so the TLS side may see it as the peer
// instead of loopback.
bool IsLoopbackPeer(const std::string& peer) {
    return peer == "127.0.0.1" || peer == "::1" ||
           (!BoardSettings.bind.empty() && peer == BoardSettings.bind);
}

}  // namespace

// The protocol range is tested before the port lookup, which keeps the array index within bounds.
bool CanStartTls(const LineSession& session) {
    return session.tls == 0 && session.relayLeg == 0 && !session.relayPending &&
           session.protocol >= kLineProtocolNntp && session.protocol <= kLineProtocolSmtp &&
           TlsPortByProtocol[session.protocol] > 0;
}

// True means only that the attempt has begun; RelayConnected settles the outcome.
bool StartTlsRelay(LineSession& session) {
    if (!CanStartTls(session)) return false;
    const std::string& bind = BoardSettings.bind;
    // A wildcard address is for listening, not a target to connect to, so loopback replaces it.
    std::string host = bind.empty() || bind == "0.0.0.0" || bind == "::" ? "127.0.0.1" : bind;
    const int port = TlsPortByProtocol[session.protocol];
    const Connection client = session.connection;
    // Set before the work starts: it holds back both the client's further lines and the queued
    // go-ahead until the connect is decided.
    session.relayPending = 1;
    StartWork([host, port, client]() -> WorkAnswer {
        const int fd = ConnectTcpIpv4(host, port, kConnectTimeoutMs);
        return [client, fd] { RelayConnected(client, fd); };
    });
    return true;
}

bool TakeStartTlsHandOver(LineSession& session) {
    if (!IsLoopbackPeer(session.peer)) return false;
    const int64_t now = TickMs();
    const int peerPort = ConnectionPeerPort(session.connection);
    // Hand-overs are appended in time order, so the oldest is in front and the loop can stop at
    // the first one that is still young.
    while (!StartTlsPending.empty() && now - StartTlsPending.front().madeMs >= kHandOverMs)
        StartTlsPending.pop_front();
    for (auto it = StartTlsPending.begin(); it != StartTlsPending.end(); ++it) {
        // If the leg's local port is 50123, the TLS session's peer port is 50123 too. A port of 0
        // is unknown and matches nothing.
        if (it->protocol != session.protocol || it->legPort != peerPort || peerPort == 0) continue;
        session.peer = it->peer;
        StartTlsPending.erase(it);
        return true;
    }
    return false;
}

bool IsRelayLeg(Connection connection) {
    return RelayLegMap.count(connection) > 0;
}

void DropRelayLeg(Connection leg) {
    RelayLegMap.erase(leg);
    CloseConnection(leg);
}

bool RelayLegsOpen() {
    return !RelayLegMap.empty();
}

void PumpStartTlsRelays() {
    if (RelayLegMap.empty()) return;
    // Ended legs are collected first, because DropRelayLeg erases from the map this loop walks.
    std::vector<std::pair<Connection, Connection>> ended;
    for (const auto& [leg, client] : RelayLegMap) {
        auto it = LineSessions.find(client);
        if (it == LineSessions.end()) {
            ended.push_back({leg, client});
            continue;
        }
        LineSession& s = it->second;
        // A client that doesn't read holds the TLS side back through TCP, not through memory.
        const bool backlog = static_cast<int64_t>(s.outBuf.size()) - s.outSent > kLineOutputBacklog;
        HoldConnectionInput(leg, backlog);
        if (backlog) continue;
        const int64_t got = ReadConnection(leg, LegBuffer, kLegReadBytes);
        if (got > 0) {
            AppendSessionOutput(s, reinterpret_cast<const char*>(LegBuffer), got);
            s.lastInputMs = TickMs();
            FlushLineOutput(s, 0);
        } else if (ConnectionPeerClosed(leg)) {
            // Looked at only when no bytes were read, so what the TLS side sent before closing is
            // passed on first.
            ended.push_back({leg, client});
        }
    }
    for (const auto& [leg, client] : ended) {
        DropRelayLeg(leg);
        auto it = LineSessions.find(client);
        if (it == LineSessions.end()) continue;
        // With the leg cleared, PumpLineSessions no longer skips this session: it sends what is
        // left in outBuf and then closes the client.
        it->second.closing = 1;
        it->second.relayLeg = 0;
    }
}

// Only forgets the legs, without closing their connections. With the ports at 0, STARTTLS is
// refused until they are set again.
void ResetStartTlsRelays() {
    StartTlsPending.clear();
    RelayLegMap.clear();
    for (int& port : TlsPortByProtocol) port = 0;
}
