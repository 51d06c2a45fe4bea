// An outgoing BinkP call, run whole on its call thread: the connect (15 s), TLS when the link
// asks for it, then passes of flush, read, pump until the session ends or 30 minutes pass.
// The thread reads only its link record and outbound folder and writes the inbound folder.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/server_state.h"
#include "fidonet/binkp.h"
#include "fidonet/fido_log.h"
#include "platform/clock.h"
#include "platform/tcp_connect.h"
#include "platform/tls_client.h"

namespace {

constexpr int kConnectMs = 15000;
constexpr int64_t kCallCapMs = 1800000;
constexpr size_t kReadBytes = 65536;

struct CallWire {
    int fd = -1;
    TlsSession tls = nullptr;
};

int64_t SendOnWire(void* context, const uint8_t* bytes, size_t count) {
    CallWire& w = *static_cast<CallWire*>(context);
    if (w.tls) return TlsWrite(w.tls, bytes, count);
    const ssize_t n = send(w.fd, bytes, count, MSG_NOSIGNAL);
    if (n >= 0) return n;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// > 0 bytes, 0 nothing waiting, -1 closed.
int64_t ReadWire(CallWire& w, uint8_t* buffer, size_t max) {
    if (w.tls) return TlsRead(w.tls, buffer, max);
    const ssize_t n = recv(w.fd, buffer, max, 0);
    if (n > 0) return n;
    if (n == 0) return -1;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

// Reads what waits; false when the connection has closed.
bool ReadWaiting(CallWire& w, BinkpSession& s, std::vector<uint8_t>& buffer) {
    for (;;) {
        const int64_t n = ReadWire(w, buffer.data(), buffer.size());
        if (n < 0) return false;
        if (n == 0) return true;
        BinkpInput(s, buffer.data(), static_cast<size_t>(n));
        if (static_cast<size_t>(n) < buffer.size() && !(w.tls && TlsPending(w.tls))) return true;
    }
}

}  // namespace

bool RunBinkpCall(FidoLink& link) {
    std::vector<uint8_t> buffer(kReadBytes);
    const int64_t start = TickMs();
    BinkpSession s;
    s.weCalled = true;
    s.link = &link;
    CallWire wire;
    wire.fd = ConnectTcpIpv4(link.host, static_cast<int>(link.port), kConnectMs);
    std::string tlsError;
    if (wire.fd >= 0 && link.tls != 0) {
        wire.tls = TlsClientStart(wire.fd, link.host, link.tls == 2,
                                  static_cast<int>(kConnectMs - (TickMs() - start)), tlsError);
        if (!wire.tls) {
            close(wire.fd);
            wire.fd = -1;
        }
    }
    if (wire.fd < 0) {
        LogFidoLine("can't reach " + link.addressText + " at " + link.host + ":" +
                    std::to_string(link.port) + (tlsError.empty() ? "" : " (" + tlsError + ")"));
        return false;
    }
    s.sender = SendOnWire;
    s.senderContext = &wire;
    SendBinkpOpening(s);
    bool ended = false;
    while (TickMs() - start <= kCallCapMs) {
        // The board waits for its call threads as it stops: a call ends with it.
        if (QuitRequested.load() && !s.finished) FailBinkpSession(s, "the board is stopping", true);
        FlushBinkpOutput(s);
        const bool unsent = s.sendDone < s.sendLength;
        pollfd p{wire.fd, static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0};
        const bool pending = wire.tls && TlsPending(wire.tls);
        const int ready = pending ? 1 : poll(&p, 1, unsent ? 50 : 2);
        if (ready > 0 && (pending || (p.revents & (POLLIN | POLLHUP | POLLERR)))) {
            if (!ReadWaiting(wire, s, buffer)) {
                BinkpConnectionLost(s);
                ended = true;
                break;
            }
        }
        PumpBinkpSession(s);
        if (s.finished && s.sendDone >= s.sendLength) {
            SleepMs(200);
            ended = true;
            break;
        }
    }
    if (!ended && !s.finished) FailBinkpSession(s, "", false);
    FlushBinkpOutput(s);
    if (wire.tls) TlsEndSession(wire.tls);
    close(wire.fd);
    LogFidoLine("call to " + link.addressText + (link.crash ? " (crash)" : "") +
                (link.tls != 0 ? " over TLS" : "") + " " + BinkpResultText(s));
    FreeBinkpSession(s);
    return s.succeeded;
}
