// The one session channel of an SSH connection: its opening, the pty, shell, window-change and
// env requests, the node made for the shell, the caller's input with the local window topped
// up, and the node's output within the peer's window.
#include "terminal/ssh_channel.h"

#include <algorithm>

#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "terminal/detect.h"
#include "terminal/input.h"
#include "terminal/intake.h"
#include "terminal/ssh_session.h"

namespace {

constexpr int64_t kLocalWindow = 1048576;
constexpr int64_t kWindowLow = 524288;
constexpr uint32_t kMaxPacketOffered = 32768;
constexpr int64_t kMaxDataChunk = 16384;
// Output waits in the node's buffer (where the node step's limit applies) rather than in the
// socket queue once this much is queued.
constexpr int64_t kMaxQueuedSend = 65536;
// At most this much output a pass, so one caller's long screen never makes a pass long.
constexpr int64_t kMaxSendPerPass = 65536;

void SendChannelStatus(SshSession& session, bool success) {
    SendSshMessage(session, success ? kSshChannelSuccess : kSshChannelFailure, session.peerChannel);
}

void SendChannelData(SshSession& session, const uint8_t* bytes, size_t count) {
    ByteBuffer out;
    ReserveByteBuffer(out, count + 16);
    PutByte(out, kSshChannelData);
    PutUint32(out, session.peerChannel);
    PutSshString(out, bytes, static_cast<int64_t>(count));
    SendSshPayload(session, out);
}

}  // namespace

void HandleChannelOpen(SshSession& session, SshReader& reader) {
    const std::string type = GetSshText(reader);
    const uint32_t sender = GetUint32(reader);
    const uint32_t window = GetUint32(reader);
    const uint32_t maxPacket = GetUint32(reader);
    if (reader.error || type != "session" || session.channelOpen || !session.authenticated) {
        ByteBuffer out;
        PutByte(out, kSshChannelOpenFailure);
        PutUint32(out, sender);
        PutUint32(out, 1);
        PutSshText(out, "Only one terminal session");
        PutSshText(out, "");
        SendSshPayload(session, out);
        return;
    }
    session.peerChannel = sender;
    session.peerWindow = window;
    session.peerMaxPacket = maxPacket;
    session.channelOpen = true;
    session.localWindow = kLocalWindow;
    ByteBuffer out;
    PutByte(out, kSshChannelOpenConfirmation);
    PutUint32(out, sender);
    PutUint32(out, 0);
    PutUint32(out, static_cast<uint32_t>(kLocalWindow));
    PutUint32(out, kMaxPacketOffered);
    SendSshPayload(session, out);
}

void HandleChannelRequest(SshSession& session, SshReader& reader) {
    const uint32_t recipient = GetUint32(reader);
    const std::string type = GetSshText(reader);
    const bool wantReply = GetSshBool(reader);
    if (reader.error) return;
    if (!session.channelOpen) {
        // No channel to act on: the request is refused on the number it named.
        if (wantReply) SendSshMessage(session, kSshChannelFailure, recipient);
        return;
    }
    bool success = false, startShell = false;
    if (type == "pty-req") {
        session.termName = GetSshText(reader);
        const uint32_t cols = GetUint32(reader);
        const uint32_t rows = GetUint32(reader);
        if (!reader.error) SetSshTerminalSize(session, cols, rows);
        success = true;
    } else if (type == "shell") {
        success = startShell = session.node == 0;
    } else if (type == "window-change") {
        const uint32_t cols = GetUint32(reader);
        const uint32_t rows = GetUint32(reader);
        if (!reader.error) SetSshTerminalSize(session, cols, rows);
    } else if (type == "env") {
        success = true;
    }
    if (wantReply) SendChannelStatus(session, success);
    if (startShell) StartSshNode(session);
}

void SetSshTerminalSize(SshSession& session, int64_t columns, int64_t rows) {
    if (columns >= 20 && columns <= 999) session.cols = columns;
    if (rows >= 10 && rows <= 999) session.rows = rows;
    if (Node* node = SshNodeOf(session)) {
        node->cols = session.cols;
        node->rows = session.rows;
    }
}

void StartSshNode(SshSession& session) {
    Node* node = AllocateNode(kConnSsh, session.connection, session.address, "ssh");
    if (!node) {
        const std::string text = "Sorry, all " + std::to_string(BoardSettings.max_nodes) +
                                 " nodes are busy. Try again soon.\r\n";
        SendChannelData(session, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        SendSshDisconnect(session, 11, "All nodes busy");
        LogLine("turned away " + session.address + ": all nodes busy");
        return;
    }
    // Bound at once: a second shell request now finds the node.
    session.node = node->number;
    node->charset = kCharsetUtf8;
    node->cols = session.cols;
    node->rows = session.rows;
    node->vars["naws"] = "1";
    ClassifyTerminalType(*node, session.termName);
    node->ansi = 1;
    if (session.userId != 0) node->vars["autoLogin"] = std::to_string(session.userId);
    LogLine("node " + std::to_string(node->number) + ": connection from " + session.address +
            " (ssh, " + session.termName + " " + std::to_string(session.cols) + "x" +
            std::to_string(session.rows) + ")");
    GoToState(*node, kStateDetect);
}

void TopUpSshWindow(SshSession& session) {
    // During a key exchange only its own messages may go out; the exchange's end calls again.
    if (!session.channelOpen || session.localWindow >= kWindowLow || session.kexPending) return;
    ByteBuffer out;
    PutByte(out, kSshChannelWindowAdjust);
    PutUint32(out, session.peerChannel);
    PutUint32(out, static_cast<uint32_t>(kLocalWindow - session.localWindow));
    SendSshPayload(session, out);
    session.localWindow = kLocalWindow;
}

void HandleChannelData(SshSession& session, SshReader& reader) {
    GetUint32(reader);
    const std::string data = GetSshString(reader);
    if (reader.error || data.empty() || !session.channelOpen) return;
    session.localWindow -= static_cast<int64_t>(data.size());
    TopUpSshWindow(session);
    Node* node = SshNodeOf(session);
    if (!node) return;
    node->lastInputMs = TickMs();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    if (node->transferMode != 0) {
        DispatchNodeInput(*node, bytes, data.size());
        return;
    }
    for (size_t i = 0; i < data.size() && node->inUse; ++i) DecodeInputByte(*node, bytes[i]);
}

void FlushSshOutput(Node& node) {
    SshSession* session = SshSessionOf(node.connection);
    if (session && session->closing) {
        // Nothing more can reach the client; a hang-up then need not wait for this output.
        node.outLen = node.outSent = 0;
        return;
    }
    if (!session || session->kexPending || !session->channelOpen) return;
    int64_t budget = kMaxSendPerPass;
    for (int64_t pending = PendingOutput(node); pending > 0; pending = PendingOutput(node)) {
        if (QueuedSendBytes(session->connection) >= kMaxQueuedSend) return;
        int64_t chunk =
            std::min<int64_t>({pending, static_cast<int64_t>(session->peerWindow),
                               int64_t(session->peerMaxPacket) - 64, kMaxDataChunk, budget});
        if (chunk <= 0) return;
        SendChannelData(*session, node.outBuf.data() + node.outSent, static_cast<size_t>(chunk));
        if (session->closing) return;
        session->peerWindow -= static_cast<uint64_t>(chunk);
        budget -= chunk;
        node.outSent += chunk;
        if (node.outSent >= node.outLen) node.outSent = node.outLen = 0;
    }
}

void HangUpSsh(Node& node) {
    auto it = SshSessions.find(std::to_string(node.connection));
    if (it == SshSessions.end()) return;
    SshSession& session = *it->second;
    if (session.channelOpen && !session.closing) {
        // The shell's exit status: 0 for a caller who logged off, 1 for any other end (the
        // sysop, a time limit), so that scripts see how the call ended.
        ByteBuffer status;
        PutByte(status, kSshChannelRequest);
        PutUint32(status, session.peerChannel);
        PutSshText(status, "exit-status");
        PutByte(status, 0);  // no reply wanted
        PutUint32(status, node.vars.count("loggedOff") ? 0 : 1);
        SendSshPayload(session, status);
        SendSshMessage(session, kSshChannelEof, session.peerChannel);
        SendSshMessage(session, kSshChannelClose, session.peerChannel);
    }
    FreeSshSession(session);
    SshSessions.erase(it);
}
