// The line-protocol framework of NNTP, POP3, SMTP and IRC: one session per connection, input
// split into command lines or collected as data blocks, replies queued and sent a little each
// pass, idle time-outs, STARTTLS through the server's own TLS listener, and the log-in with the
// BBS handle and password. The protocol handlers never touch a connection: they read a line,
// change their session and queue reply lines here.
// Invariants: a session's output that waits unsent beyond kLineOutputBacklog holds its further
// command lines in inBuf (handled in order once the pump has sent it below that), and so does
// a log-in whose password check is out on a worker; an IRC session whose earlier lines still
// wait unsent to others who read (IrcFanOutHandler) has its lines and its socket's input held
// (fanOutHeld) until they have taken them. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/net.h"

constexpr int64_t kLineProtocolNntp = 1;
constexpr int64_t kLineProtocolPop3 = 2;
constexpr int64_t kLineProtocolSmtp = 3;
constexpr int64_t kLineProtocolIrc = 4;

// A command line longer than this without LF ends the session.
constexpr size_t kMaxLineBytes = 65536;
// The largest data block kept; blockLen one above marks a block that grew too big.
constexpr int64_t kMaxBlockBytes = 2097152;
// Unsent output above this holds the session's next command lines back.
constexpr int64_t kLineOutputBacklog = 1024 * 1024;

struct LineSession {
    Connection connection = 0;
    int64_t protocol = 0;
    std::string peer;
    std::string inBuf;  // received bytes not yet split into lines
    std::string outBuf;
    int64_t outSent = 0;
    std::string blockBuf;
    int64_t blockLen = 0;
    int64_t sessionStep = 0;  // 0 commands, 1 data block, 2..4 SMTP AUTH answers
    int64_t userId = 0;
    std::string handle;
    int64_t level = 0;
    std::string pendingUser;
    int64_t failures = 0;
    int64_t lastInputMs = 0;
    int64_t closing = 0;
    int64_t tls = 0;
    Connection relayLeg = 0;
    // NNTP
    int64_t nntpGroup = 0;
    int64_t nntpArticle = 0;
    // POP3
    std::vector<int64_t> maildrop;
    std::vector<int64_t> deletedMarks;
    // SMTP
    std::string heloName;
    std::string sender;
    std::vector<std::string> recipients;
    // IRC
    std::string ircNick;
    std::string ircUser;
    std::string ircRealName;
    std::string ircPass;
    int64_t ircCapPending = 0;
    int64_t ircRegistered = 0;
    int64_t lastPingMs = 0;
    std::vector<std::string> ircChannels;  // joined room names, without "#", in join order
    // The framework's own waits: a password check out on a worker, a STARTTLS connect.
    int64_t loginPending = 0;
    int64_t relayPending = 0;
    int64_t openOrder = 0;  // opening order, for channel lines in the order sessions came
    // IRC: the rooms and the members (by connection) this session's lines went to, until they
    // have taken them; while any has not, its further lines wait (fanOutHeld).
    std::vector<std::string> fanOutRooms;
    std::vector<Connection> fanOutTargets;
    int64_t fanOutHeld = 0;
    // A long multi-line reply made a part at a time, as its output drains: called by the
    // pump while little output waits; true once the reply is complete. Further lines wait.
    std::function<bool(LineSession&)> moreReply;
};
// Keyed by connection.
extern std::map<Connection, LineSession> LineSessions;

// Whether the IRC session has joined the room.
bool InIrcChannel(const LineSession& session, const std::string& room);

// The log word of a protocol: "nntp", "pop3", "smtp" or "irc".
std::string LineProtocolWord(int64_t protocol);

// From the connection layer, by listener kind, once the address is admitted (and any TLS
// handshake done).
void OpenLineSession(Connection connection, int64_t protocol, const std::string& peer, int64_t tls);
void LineSessionInput(Connection connection, const uint8_t* bytes, size_t count);
void CloseLineSession(Connection connection);
void FreeLineSession(Connection connection);
// False while the session has enough waiting input of its own: the rest stays unread.
bool LineSessionTakesInput(Connection connection);
// True when the connection belongs to a session or is one's STARTTLS leg.
bool IsLineConnection(Connection connection);
bool IsRelayLeg(Connection connection);

// One send attempt of what waits (at most cap bytes; 0: no cap).
void FlushLineOutput(LineSession& session, int64_t cap);
// Handles the lines that waited (after a log-in verdict or a STARTTLS connect) and sends.
void ResumeLineSession(LineSession& session);

// Calls the protocol's handler for one line.
void DispatchLineCommand(LineSession& session, const std::string& line);
// A data block's "." line came: the protocol's block handler, then the block is freed.
void FinishDataBlock(LineSession& session);

// Output queued and not yet taken by the socket.
int64_t UnsentLineOutput(const LineSession& session);

// The text and CR LF appended to the session's output.
void QueueReplyLine(LineSession& session, const std::string& text);
void AppendSessionOutput(LineSession& session, const char* bytes, int64_t count);
// A multi-line text as reply lines: CRs dropped, one final LF dropped, "." doubled at a line's
// start; an empty text is one empty line. The closing "." is the caller's.
void SendDotStuffedText(LineSession& session, const std::string& text);

// Sends queued output (256 KB a session a pass), handles lines that waited, applies the idle
// rules and the IRC ping, closes finished sessions, and writes the pass's news reading marks.
void PumpLineSessions();
// Moves the bytes of STARTTLS relay legs back to their clients.
void PumpStartTlsRelays();
// The tick at which the line services want the next pass (now while output or lines wait).
int64_t LineSessionsNextDueMs();

// STARTTLS. The TLS ports of NNTP, POP3 and SMTP that opened (index by protocol; 0 when not).
extern int TlsPortByProtocol[5];
bool CanStartTls(const LineSession& session);
// Called right after the handler queued its go-ahead. The loopback connect runs on a worker;
// meanwhile the session sends and handles nothing. Once connected the go-ahead goes out and the
// session becomes a pipe; when the connect fails, the protocol's refusal follows the go-ahead
// and the session goes on in plain text. False when it could not even start.
bool StartTlsRelay(LineSession& session);

// Log-in. True when [tls] plain_passwords is 0 and the session is not on TLS.
bool PasswordRefused(const LineSession& session);
// Checks the handle (or the handle with "_" for spaces) and password off the loop; `then` runs
// once the verdict is back, with the user id (0 on failure) and only while the session is
// still there. Until then the session handles no further line. Logs both outcomes, counts a
// failure on the session and the address.
using LoginThen = std::function<void(LineSession& session, int64_t userId)>;
void LineLogin(LineSession& session, const std::string& name, const std::string& password,
               const std::string& word, LoginThen then);

// Spaces become "_", characters other than letters, digits and -_[]\`^{}| are dropped, at most
// 30 characters.
std::string IrcNickFromHandle(const std::string& handle);

// The session's protocol handlers (the IRC ones come with the IRC server).
extern void (*IrcLineHandler)(LineSession& session, const std::string& line);
extern void (*IrcQuitHandler)(LineSession& session, const std::string& reason);
// Whether what the session's earlier lines sent others still waits for them (its next line
// waits meanwhile); may forget the parts they have taken.
extern bool (*IrcFanOutHandler)(LineSession& session);

// Forgets every session, relay and pending hand-over (tests).
void ResetLineSessions();
