// The live links between boards (Orvlink): the [orvlink] settings, the 32 link slots, the
// connecting, accepting, reading and closing of links, the line framing and handshake, and the
// two ways the other parts send: BroadcastLinkEvent (board_network.h) and SendLinkMessage.
// Invariants: slots 1..OrvlinkSettings.links are the configured outgoing links, the rest take
// incoming ones; only a Linked slot is authenticated and receives events and messages; a slot
// in Connecting is touched only through its connect attempt. Main thread only, but for the
// connect thread, which writes its attempt's descriptor and then its done flag (release).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "federation/orvlink_json.h"
#include "platform/net.h"

struct OrvlinkSettingsData {
    bool on = false;  // mirrored in BoardNetworkOn
    std::string secret;
    // This board's name on the board network: [orvlink] name, by default the board's name.
    std::string name;
    int64_t port = 0;
    std::string rooms = ",lobby,";  // as SharedRoomList
    std::string files = "orvlink";
    int64_t links = 0;  // configured outgoing links, slots 1..links
};
extern OrvlinkSettingsData OrvlinkSettings;

enum BoardLinkState : int64_t {
    kLinkIdle = 0,
    kLinkConnecting = 1,
    kLinkHelloSent = 2,
    kLinkLinked = 3
};

// One connect attempt, shared with its thread: the thread stores fd, then sets done.
struct LinkConnectAttempt {
    std::string host;
    int port = 0;
    std::atomic<int> fd{-1};
    std::atomic<bool> connectDone{false};
};

constexpr int kBoardLinkSlots = 32;
constexpr size_t kLinkLineMax = 65535;

struct BoardLinkSlot {
    Connection connection = 0;
    int64_t outgoing = 0;
    std::string host;
    int64_t port = 0;
    int64_t state = kLinkIdle;
    std::shared_ptr<LinkConnectAttempt> attempt;
    std::string peerName, ourNonce, peerNonce;
    int64_t authenticated = 0;
    std::vector<uint8_t> lineBuffer;  // made at the first byte, kept for good
    int64_t lineLength = 0;
    int64_t lastReceivedMs = 0, lastSentMs = 0, retryAtMs = 0;
    // An outgoing link's connects have failed since the last one that worked: the first
    // failure is logged, the others wait quietly for the one that works.
    bool connectFailing = false;
};
// Index 0 is never used.
extern BoardLinkSlot BoardLinkSlots[kBoardLinkSlots + 1];
// Event ids seen or sent, with the tick they were first met; kept 600 s.
extern std::map<std::string, int64_t> SeenEventIds;
constexpr int64_t kSeenEventMs = 600000;

// Adds users.net and chess_games.netgid, reads [orvlink] and [orvlink.link.N], decides
// whether the network is on and logs it.
void LoadBoardLinkConfig();
// Runs the links: connects, reads outgoing links, time-outs and pings, the who list.
void PumpBoardLinks();
// The tick by which the links want the next pass: at once while files are being sent, else
// the next call to make or the who list's next look; INT64_MAX while the network is off.
int64_t BoardLinksNextDueMs();
// A connection accepted on the link listener.
void AcceptBoardLink(Connection connection);
// The incoming slot holding the connection; 0 when none (or the network is off).
int BoardLinkSlotOfConnection(Connection connection);
// Bytes received on an incoming link.
void BoardLinkInput(Connection connection, const uint8_t* bytes, size_t count);
// An incoming link's connection has closed.
void CloseBoardLinkConnection(Connection connection);
// For the connection layer: reads what waits on a link's connection (incoming or outgoing)
// and gives true when the connection is a link's; false leaves it to others.
bool TakeBoardLinkInput(Connection connection);
// For the connection layer: a link's connection closed; false when it is no link's.
bool BoardLinkConnectionClosed(Connection connection);

// The link-local line {"t":kind,<members>} on a Linked slot 1..32; otherwise nothing.
void SendLinkMessage(int slot, const std::string& kind, const std::string& members);
// Board names compare ignoring (ASCII) case.
bool SameBoardName(const std::string& a, const std::string& b);
// The bytes as lower-case hex digits.
std::string LinkHex(std::string_view bytes);
// 32 lower-case hex digits of 16 random bytes.
std::string NewLinkNonce();

// Inside the link code, offered for tests.
void SendLinkLine(int slot, const std::string& text);
void SendLinkHello(int slot);
void FeedLinkBytes(int slot, const uint8_t* bytes, size_t count);
void HandleLinkLine(int slot, const std::string& line);
std::string LinkMac(const std::string& nonce, const std::string& name);
void RelayLinkLine(const std::string& line, int fromSlot);
void CloseBoardLink(int slot, const std::string& why);
// Sees every line as it is sent, with its slot (tests); null by default.
extern void (*LinkLineSentHook)(int slot, const std::string& line);
// Forgets every slot, id and setting (tests).
void ResetBoardLinks();
