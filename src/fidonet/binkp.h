// BinkP sessions (FTS-1026, CRAM-MD5 as in FTS-1027): the session record both directions
// share, its frame layer and command handler, the answering sessions of the BinkP listeners
// (a map keyed by connection, main thread only) and the outgoing call run on a thread of its
// own. A session never touches the database: received files wait in the inbound folder for
// the tosser. Invariants: link is null until the peer is known, else it points at a
// configured link, a listed crash destination (neither moves while listed) or peerRecord;
// sendBuffer[sendDone, sendLength) is what is still to go out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fidonet/fido_settings.h"
#include "platform/net.h"

// Data frames carry at most this much file data.
constexpr int64_t kBinkpDataFrame = 8192;
// The largest frame there can be, its header included.
constexpr size_t kBinkpFrameBytes = 2 + 0x7fff;
// File data is queued only while less than this waits unsent.
constexpr int64_t kBinkpQueueLimit = 65536;
// An answering session takes at most about this much input a main-loop pass; then its
// connection is held until the session's next pump, so a fast sender can't keep the loop from
// everyone else for a whole pass of socket events.
constexpr int64_t kBinkpInputPerPass = 131072;
// Inactivity limit of an authorized session; the password must come within kBinkpAuthMs.
constexpr int64_t kBinkpIdleMs = 120000;
constexpr int64_t kBinkpAuthMs = 60000;
// A received file must leave this much free on the inbound's disk; a caller that isn't a
// link may send no file larger than kBinkpStrangerFileCap.
constexpr int64_t kBinkpFreeReserve = int64_t{64} << 20;
constexpr int64_t kBinkpStrangerFileCap = int64_t{4} << 20;

struct BinkpSession;
// The calling side's way out: hands bytes to its own socket without blocking (the count
// taken, -1 broken). Answering sessions send through the connection layer instead.
using BinkpSender = int64_t (*)(void* context, const uint8_t* bytes, size_t count);

struct BinkpSession {
    Connection connection = 0;
    bool weCalled = false;
    FidoLink* link = nullptr;
    FidoLink peerRecord;
    std::string inboundFolder;
    std::string peerAddresses;
    std::string ourChallenge;
    std::string peerChallenge;
    bool authorized = false;
    std::vector<uint8_t> inputBuffer;
    int64_t inputLength = 0;
    std::vector<uint8_t> sendBuffer;
    int64_t sendLength = 0, sendDone = 0;
    std::deque<std::string> sendList;
    // Each is the name sent (unescaped), "|" and the full path.
    std::vector<std::string> awaiting;
    std::FILE* outFile = nullptr;
    std::string outName, outPath;
    int64_t outSize = 0, outSent = 0, outTime = 0;
    bool eobSent = false;
    std::FILE* inFile = nullptr;
    // inName is the stored name; inAnnounced the name as the peer wrote it, for its M_GOT.
    std::string inName, inAnnounced, inPartPath;
    int64_t inSize = 0, inGot = 0, inTime = 0;
    bool peerEob = false;
    int64_t receivedCount = 0, sentCount = 0;
    bool finished = false, succeeded = false;
    std::string failureText;
    int64_t lastActivity = 0;
    // When the opening went out: the password must come within kBinkpAuthMs of it.
    int64_t openedAt = 0;
    BinkpSender sender = nullptr;
    void* senderContext = nullptr;
    // Answering sessions: input taken since the last pump, and whether its connection is held.
    int64_t inputThisPass = 0;
    bool inputHeld = false;
};

// Answering sessions by connection (main thread only).
extern std::map<Connection, BinkpSession> BinkpSessions;

// The listener's hand-over, the bytes of a session's connection and its close.
void AcceptBinkpCall(Connection connection);
void PassBinkpInput(Connection connection, const uint8_t* bytes, size_t count);
void CloseBinkpSession(Connection connection);
bool IsBinkpConnection(Connection connection);
// One pass of every answering session (from PumpFidoNet): pump, flush, and close the
// finished ones whose output has gone.
void PumpBinkpSessions();
// When the answering sessions want their next pass (a tick; INT64_MAX: no need).
int64_t BinkpNextDueMs();
// Tests: ends every answering session without logging.
void ResetBinkpSessions();

// The body of a call thread to a configured link or a crash destination; true when the
// session ended well.
bool RunBinkpCall(FidoLink& link);

// Frame layer and session steps (both directions).
void QueueBinkpBytes(BinkpSession& s, const uint8_t* bytes, size_t count);
void SendBinkpCommand(BinkpSession& s, int number, const std::string& text);
void SendBinkpData(BinkpSession& s, const uint8_t* bytes, size_t count);
void FlushBinkpOutput(BinkpSession& s);
void BinkpInput(BinkpSession& s, const uint8_t* bytes, size_t count);
void HandleBinkpCommand(BinkpSession& s, int number, const std::string& text);
void SendBinkpOpening(BinkpSession& s);
FidoLink* FindLinkByAddresses(BinkpSession& s);
void AuthorizeBinkpSession(BinkpSession& s);
void BuildSendList(BinkpSession& s);
void PumpBinkpSession(BinkpSession& s);
void FinishReceivedFile(BinkpSession& s);
void FailBinkpSession(BinkpSession& s, const std::string& text, bool tell);
void BinkpConnectionLost(BinkpSession& s);
std::string BinkpResultText(const BinkpSession& s);
void FreeBinkpSession(BinkpSession& s);
// The CRAM-MD5 answer: HMAC-MD5 keyed with the password over the challenge's bytes (given as
// hex, two digits a byte; a digit that isn't one counts as 0), as 32 lower-case hex digits.
std::string CramMd5Digest(std::string_view challengeHex, std::string_view password);
// File names on the wire: a space, a control byte, a byte above 126 and "\" go as "\xHH"
// (lower-case hex); reading undoes any "\xHH" (either case) and keeps every other byte.
std::string EscapeBinkpName(std::string_view name);
std::string UnescapeBinkpName(std::string_view wire);
// The name a received file is stored under (from the name as announced, escapes and all), or
// "" when it can't be taken (why says why).
std::string ReceivedFileName(const std::string& announced, std::string& why);
