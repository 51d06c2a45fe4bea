// The session map, opening and greetings, input split into lines and data blocks, the output
// queue and the pump with its idle rules.
#include "services/line_sessions.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/log.h"
#include "core/settings.h"
#include "core/version.h"
#include "messages/teleconference_fan_out.h"
#include "platform/clock.h"
#include "services/line_relay.h"
#include "services/mail_format.h"
#include "services/nntp.h"
#include "services/pop3.h"
#include "services/smtp.h"

std::map<Connection, LineSession> LineSessions;
void (*IrcLineHandler)(LineSession& session, const std::string& line) = nullptr;
void (*IrcQuitHandler)(LineSession& session, const std::string& reason) = nullptr;
bool (*IrcFanOutHandler)(LineSession& session) = nullptr;

namespace {

constexpr int64_t kPumpSendBytes = 32768;
// What one pass offers a session's socket: a large mail or article goes out in a few passes,
// and copying this much into the socket is still a fraction of a millisecond.
constexpr int64_t kPassSendBytes = 256 * 1024;
constexpr int64_t kIrcUnregisteredMs = 60000;
constexpr int64_t kIrcPingMs = 120000;
constexpr int64_t kIrcTimeoutMs = 240000;
constexpr int64_t kMailNewsIdleMs = 600000;
constexpr int64_t kIrcSendQueueBytes = 1024 * 1024;
// Input waiting beyond this (commands held back by unsent output) ends the session.
constexpr size_t kMaxWaitingInput = static_cast<size_t>(kLineOutputBacklog) + kMaxLineBytes;
// Input read ahead while earlier lines still wait to be handled.
constexpr size_t kReadAheadBytes = 256 * 1024;
// Lines handled for one session before the loop gets the others' turn; the rest wait.
constexpr int64_t kLineBudgetUs = 5000;

int64_t OpenCounter = 0;

int64_t Unsent(const LineSession& s) {
    return static_cast<int64_t>(s.outBuf.size()) - s.outSent;
}

std::string Greeting(int64_t protocol) {
    const auto& b = BoardSettings;
    const std::string version = kSoftwareVersion;
    switch (protocol) {
        case kLineProtocolNntp:
            return "200 " + b.name + " news server ready (Orvik " + version +
                   "); AUTHINFO USER and PASS with your BBS handle to post";
        case kLineProtocolPop3:
            return "+OK " + b.name + " mail (Orvik " + version +
                   "): USER and PASS with your BBS handle and password";
        case kLineProtocolSmtp:
            return "220 " + b.hostname + " ESMTP Orvik " + version + ": " + b.name +
                   "'s mail, for its callers only";
        default:
            return ":" + b.hostname + " NOTICE * :*** " + b.name +
                   "'s teleconference, by IRC. Log in with PASS and your BBS handle as your nick.";
    }
}

bool Held(const LineSession& s) {
    return s.loginPending || s.relayPending || s.moreReply != nullptr;
}

// Makes more of a long reply while its output has drained enough.
void ContinueReply(LineSession& s) {
    if (!s.moreReply || Unsent(s) > kPumpSendBytes * 4) return;
    if (s.moreReply(s)) s.moreReply = nullptr;
}

bool OutputHoldsInput(const LineSession& s) {
    return s.sessionStep != 1 && Unsent(s) > kLineOutputBacklog;
}

// Whether the session's next line waits for what its earlier ones sent others; its socket's
// input is held meanwhile, so the sender (held back by TCP) pays for its flood, not them.
bool WaitsForFanOut(LineSession& s) {
    const bool waits = s.protocol == kLineProtocolIrc && IrcFanOutHandler && IrcFanOutHandler(s);
    if (waits != (s.fanOutHeld != 0)) {
        s.fanOutHeld = waits ? 1 : 0;
        HoldConnectionInput(s.connection, waits);
    }
    return waits;
}

// Handles the lines waiting in inBuf, in order, while nothing holds them back.
void ProcessLines(LineSession& s) {
    size_t pos = 0;
    const int64_t started = TickUs();
    while (pos < s.inBuf.size() && !s.closing && !Held(s) && s.relayLeg == 0) {
        // Replies that wait unsent hold further commands; a data block makes no replies.
        if (OutputHoldsInput(s)) break;
        if (s.sessionStep != 1 && WaitsForFanOut(s)) break;
        if (TickUs() - started > kLineBudgetUs) break;
        const size_t lf = s.inBuf.find('\n', pos);
        if (lf == std::string::npos) {
            if (s.inBuf.size() - pos > kMaxLineBytes) {
                QueueReplyLine(s, "500 Line too long");
                s.closing = 1;
            }
            break;
        }
        size_t end = lf;
        if (end > pos && s.inBuf[end - 1] == '\r') --end;
        const std::string_view line(s.inBuf.data() + pos, end - pos);
        pos = lf + 1;
        if (s.sessionStep == 1) {
            if (line == ".") {
                s.sessionStep = 0;
                FinishDataBlock(s);
            } else if (s.blockLen <= kMaxBlockBytes) {
                const std::string_view kept =
                    !line.empty() && line[0] == '.' ? line.substr(1) : line;
                if (static_cast<int64_t>(line.size()) + s.blockLen + 2 > kMaxBlockBytes) {
                    s.blockLen = kMaxBlockBytes + 1;
                    s.blockBuf.clear();
                    s.blockBuf.shrink_to_fit();
                } else {
                    if (s.blockBuf.capacity() < 65536) s.blockBuf.reserve(65536);
                    s.blockBuf.append(kept);
                    s.blockBuf += "\r\n";
                    s.blockLen = static_cast<int64_t>(s.blockBuf.size());
                }
            }
            continue;
        }
        DispatchLineCommand(s, Utf8TextOf(line));
    }
    if (pos > 0) s.inBuf.erase(0, pos);
    if (s.inBuf.empty() && s.inBuf.capacity() > 2 * kMaxLineBytes) s.inBuf.shrink_to_fit();
}

}  // namespace

std::string LineProtocolWord(int64_t protocol) {
    switch (protocol) {
        case kLineProtocolNntp:
            return "nntp";
        case kLineProtocolPop3:
            return "pop3";
        case kLineProtocolSmtp:
            return "smtp";
        default:
            return "irc";
    }
}

void FlushLineOutput(LineSession& s, int64_t cap) {
    if (s.relayPending || Unsent(s) <= 0) return;
    int64_t n = Unsent(s);
    if (cap > 0 && n > cap) n = cap;
    const int64_t took =
        OfferConnection(s.connection, reinterpret_cast<const uint8_t*>(s.outBuf.data() + s.outSent),
                        static_cast<size_t>(n));
    if (took > 0) s.outSent += took;
    if (s.outSent >= static_cast<int64_t>(s.outBuf.size())) {
        s.outBuf.clear();
        s.outSent = 0;
        if (s.outBuf.capacity() > 4 * static_cast<size_t>(kLineOutputBacklog))
            s.outBuf.shrink_to_fit();
    } else if (s.outSent > kLineOutputBacklog) {
        s.outBuf.erase(0, static_cast<size_t>(s.outSent));
        s.outSent = 0;
    }
}

void ResumeLineSession(LineSession& s) {
    ProcessLines(s);
    FlushLineOutput(s, 0);
    WriteNntpReadMarks();
}

void OpenLineSession(Connection connection, int64_t protocol, const std::string& peer,
                     int64_t tls) {
    LineSession& s = LineSessions[connection] = LineSession{};
    s.connection = connection;
    s.protocol = protocol;
    s.peer = peer;
    s.tls = tls;
    s.lastInputMs = s.lastPingMs = TickMs();
    s.level = BoardSettings.guest == 1 ? 10 : 0;
    s.openOrder = ++OpenCounter;
    if (tls && TakeStartTlsHandOver(s)) {
        LogLine(LineProtocolWord(protocol) + ": " + s.peer + " is on TLS now (STARTTLS)");
        return;
    }
    QueueReplyLine(s, Greeting(protocol));
    FlushLineOutput(s, 0);
}

void LineSessionInput(Connection connection, const uint8_t* bytes, size_t count) {
    auto it = LineSessions.find(connection);
    if (it == LineSessions.end() || it->second.closing) return;
    LineSession& s = it->second;
    s.lastInputMs = TickMs();
    if (s.relayLeg) {
        SendConnection(s.relayLeg, bytes, count);
        return;
    }
    s.inBuf.append(reinterpret_cast<const char*>(bytes), count);
    ProcessLines(s);
    if (!s.closing && s.inBuf.size() > kMaxWaitingInput && OutputHoldsInput(s)) {
        LogLine(LineProtocolWord(s.protocol) + ": " + s.peer +
                " sent more than it reads; closing the session");
        s.inBuf.clear();
        s.closing = 1;
    }
    FlushLineOutput(s, 0);
}

void DispatchLineCommand(LineSession& session, const std::string& line) {
    switch (session.protocol) {
        case kLineProtocolNntp:
            HandleNntpCommand(session, line);
            break;
        case kLineProtocolPop3:
            Pop3Command(session, line);
            break;
        case kLineProtocolSmtp:
            SmtpCommand(session, line);
            break;
        default:
            if (IrcLineHandler) IrcLineHandler(session, line);
    }
}

void FinishDataBlock(LineSession& session) {
    if (session.protocol == kLineProtocolNntp) PostNntpArticle(session);
    if (session.protocol == kLineProtocolSmtp) SmtpDeliverData(session);
    session.blockBuf.clear();
    session.blockBuf.shrink_to_fit();
    session.blockLen = 0;
}

void QueueReplyLine(LineSession& session, const std::string& text) {
    session.outBuf += text;
    session.outBuf += "\r\n";
}

void AppendSessionOutput(LineSession& session, const char* bytes, int64_t count) {
    if (count <= 0) return;
    session.outBuf.append(bytes, static_cast<size_t>(count));
}

void SendDotStuffedText(LineSession& session, const std::string& text) {
    // Texts made here hold no CR: they are sent as they are, without a copy.
    const bool hasCr = text.find('\r') != std::string::npos;
    const std::string stripped = hasCr ? WithoutCr(text) : std::string();
    std::string_view t = hasCr ? std::string_view(stripped) : std::string_view(text);
    if (!t.empty() && t.back() == '\n') t.remove_suffix(1);
    size_t pos = 0;
    for (;;) {
        const size_t lf = t.find('\n', pos);
        const size_t end = lf == std::string::npos ? t.size() : lf;
        if (end > pos && t[pos] == '.') session.outBuf += '.';
        session.outBuf.append(t, pos, end - pos);
        session.outBuf += "\r\n";
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
}

namespace {

// An IRC user whose client stopped reading while others' lines piled up leaves at once: what
// waits for it would otherwise grow without bound.
void DropOverfullIrcSessions() {
    std::vector<Connection> overfull;
    for (const auto& [connection, s] : LineSessions)
        if (s.protocol == kLineProtocolIrc && s.ircRegistered && !s.closing &&
            Unsent(s) > kIrcSendQueueBytes)
            overfull.push_back(connection);
    for (Connection c : overfull) {
        LineSession& s = LineSessions[c];
        LogLine("irc: " + s.ircNick + " from " + s.peer + " reads too slowly; dropped");
        if (IrcQuitHandler) IrcQuitHandler(s, "Send queue exceeded");
        CloseConnection(c);
        FreeLineSession(c);
    }
}

}  // namespace

void PumpLineSessions() {
    DropOverfullIrcSessions();
    const int64_t now = TickMs();
    std::vector<Connection> timedOut, toClose;
    for (auto& [connection, s] : LineSessions) {
        FlushLineOutput(s, kPassSendBytes);
        if (s.relayLeg) continue;
        if (!s.closing && s.moreReply) {
            ContinueReply(s);
            FlushLineOutput(s, kPassSendBytes);
        }
        if (!s.closing && !s.inBuf.empty() && !Held(s)) {
            ProcessLines(s);
            FlushLineOutput(s, kPassSendBytes);
        } else if (s.fanOutHeld) {
            WaitsForFanOut(s);  // nothing left to hold: the socket's input is let go
        }
        if (s.closing) {
            if (s.outBuf.empty()) toClose.push_back(connection);
            continue;
        }
        if (s.relayPending) continue;
        // Lines that wait for their fan-out are not silence: the wait is the server's doing.
        if (s.fanOutHeld && !s.inBuf.empty()) s.lastInputMs = now;
        const int64_t idle = now - s.lastInputMs;
        if (s.protocol == kLineProtocolIrc) {
            if ((!s.ircRegistered && idle > kIrcUnregisteredMs) || idle > kIrcTimeoutMs) {
                timedOut.push_back(connection);
            } else if (idle > kIrcPingMs && now - s.lastPingMs > kIrcPingMs) {
                s.lastPingMs = now;
                QueueReplyLine(s, "PING :" + BoardSettings.hostname);
            }
        } else if (idle > kMailNewsIdleMs) {
            timedOut.push_back(connection);
        }
    }
    for (Connection c : timedOut) {
        auto it = LineSessions.find(c);
        if (it == LineSessions.end()) continue;
        LineSession& s = it->second;
        if (s.protocol == kLineProtocolIrc) {
            if (s.ircRegistered && IrcQuitHandler) IrcQuitHandler(s, "Ping timeout");
            QueueReplyLine(s, "ERROR :Closing link (ping timeout)");
        } else {
            QueueReplyLine(s, "400 Idle too long, goodbye");
        }
        FlushLineOutput(s, 0);
        toClose.push_back(c);
    }
    for (Connection c : toClose) {
        if (!LineSessions.count(c)) continue;
        CloseConnection(c);
        FreeLineSession(c);
    }
    // The articles read this pass (here and in the input before) raise their marks at once.
    WriteNntpReadMarks();
}

int64_t UnsentLineOutput(const LineSession& session) {
    return Unsent(session);
}

int64_t LineSessionsNextDueMs() {
    const int64_t now = TickMs();
    int64_t due = INT64_MAX;
    for (const auto& [connection, s] : LineSessions) {
        if (Unsent(s) > 0 || s.closing) return now;
        if (!s.inBuf.empty() && !Held(s) && !s.relayLeg) {
            if (!s.fanOutHeld) return now;
            due = std::min(due, now + kFanOutLookMs);
        }
        const int64_t idleDue =
            s.lastInputMs +
            (s.protocol == kLineProtocolIrc ? (s.ircRegistered ? kIrcPingMs : kIrcUnregisteredMs)
                                            : kMailNewsIdleMs) +
            1;
        if (idleDue < due) due = idleDue;
    }
    if (RelayLegsOpen()) return now + 1;
    return due;
}

void CloseLineSession(Connection connection) {
    auto it = LineSessions.find(connection);
    if (it == LineSessions.end()) return;
    LineSession& s = it->second;
    if (s.protocol == kLineProtocolIrc && s.ircRegistered && IrcQuitHandler)
        IrcQuitHandler(s, "Connection closed");
    FreeLineSession(connection);
}

void FreeLineSession(Connection connection) {
    auto it = LineSessions.find(connection);
    if (it == LineSessions.end()) return;
    if (it->second.relayLeg) DropRelayLeg(it->second.relayLeg);
    LineSessions.erase(it);
}

bool LineSessionTakesInput(Connection connection) {
    auto it = LineSessions.find(connection);
    if (it == LineSessions.end()) return true;
    const LineSession& s = it->second;
    // Lines put off by the pass's budget (or a log-in check) are handled first; the rest waits
    // in the socket layer. Commands held back by unsent output are still read, so a client
    // that sends without reading meets the limit on waiting input. Lines that wait for their
    // fan-out hold the rest in the socket layer and the kernel.
    if (s.fanOutHeld) return false;
    return s.inBuf.size() < kReadAheadBytes || OutputHoldsInput(s);
}

bool InIrcChannel(const LineSession& session, const std::string& room) {
    for (const std::string& joined : session.ircChannels)
        if (joined == room) return true;
    return false;
}

bool IsLineConnection(Connection connection) {
    return LineSessions.count(connection) > 0 || IsRelayLeg(connection);
}

std::string IrcNickFromHandle(const std::string& handle) {
    std::string nick;
    for (char c : handle) {
        if (nick.size() >= 30) break;
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == ' ')
            nick += '_';
        else if (u < 128 && (std::isalnum(u) ||
                             std::string_view("-_[]\\`^{}|").find(c) != std::string_view::npos))
            nick += c;
    }
    return nick;
}

void ResetLineSessions() {
    WriteNntpReadMarks();
    LineSessions.clear();
    ResetStartTlsRelays();
}
