// Answering BinkP sessions: made when the listener hands a connection over, fed its bytes,
// stepped once a pass by the FidoNet service, and freed when the connection closes.
#include <algorithm>

#include "core/text.h"
#include "fidonet/binkp.h"
#include "fidonet/fido_log.h"
#include "platform/clock.h"

std::map<Connection, BinkpSession> BinkpSessions;

void AcceptBinkpCall(Connection connection) {
    if (!FidoSettings.on) {
        CloseConnection(connection);
        return;
    }
    BinkpSession& s = BinkpSessions[connection];
    s = BinkpSession{};
    s.connection = connection;
    LogFidoLine("binkp call from " + ConnectionAddress(connection));
    SendBinkpOpening(s);
    FlushBinkpOutput(s);
}

bool IsBinkpConnection(Connection connection) {
    return BinkpSessions.count(connection) != 0;
}

void PassBinkpInput(Connection connection, const uint8_t* bytes, size_t count) {
    auto it = BinkpSessions.find(connection);
    if (it == BinkpSessions.end()) return;
    BinkpSession& s = it->second;
    BinkpInput(s, bytes, count);
    s.inputThisPass += static_cast<int64_t>(count);
    if (s.inputThisPass >= kBinkpInputPerPass && !s.inputHeld) {
        // The rest waits in the kernel until the next pump.
        HoldConnectionInput(connection, true);
        s.inputHeld = true;
    }
}

void CloseBinkpSession(Connection connection) {
    auto it = BinkpSessions.find(connection);
    if (it == BinkpSessions.end()) return;
    BinkpSession& s = it->second;
    BinkpConnectionLost(s);
    LogFidoLine("call from " + StripControlChars(s.peerAddresses) + " " + BinkpResultText(s));
    // A good session with a link ends the longer waits of its failing calls.
    if (s.succeeded && s.link && s.link != &s.peerRecord && !s.link->crash)
        s.link->failedInARow = 0;
    FreeBinkpSession(s);
    BinkpSessions.erase(it);
    TossPending = true;
}

void PumpBinkpSessions() {
    std::vector<Connection> done;
    for (auto& [connection, s] : BinkpSessions) {
        s.inputThisPass = 0;
        if (s.inputHeld) {
            HoldConnectionInput(connection, false);
            s.inputHeld = false;
        }
        PumpBinkpSession(s);
        FlushBinkpOutput(s);
        if (s.finished && s.sendDone >= s.sendLength) done.push_back(connection);
    }
    for (Connection c : done) {
        CloseConnection(c);
        CloseBinkpSession(c);
    }
}

int64_t BinkpNextDueMs() {
    const int64_t now = TickMs();
    int64_t due = INT64_MAX;
    for (const auto& [connection, s] : BinkpSessions) {
        // File data is queued a pass at a time: while some waits to go, the next pass is due
        // as soon as the connection has room.
        const bool sending = s.authorized && (s.outFile || !s.sendList.empty() || !s.eobSent);
        if (s.finished || (sending && QueuedSendBytes(connection) < kBinkpQueueLimit)) return now;
        due = std::min(
            due, s.authorized ? s.lastActivity + kBinkpIdleMs + 1 : s.openedAt + kBinkpAuthMs + 1);
    }
    return due;
}

void ResetBinkpSessions() {
    for (auto& [connection, s] : BinkpSessions) FreeBinkpSession(s);
    BinkpSessions.clear();
}
