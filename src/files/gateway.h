// The gateway to other boards: the [gateway] list, the "Other BBSes" screen (state 59), one
// outgoing link per node relayed both ways by a main-loop service (state 60), and the way back.
// The same links carry socket doors, whose far end is a door program on the loopback interface.
// Invariants: everything but the connect runs on the main thread; a connect thread touches only
// its own attempt record, which it shares with the link that started it, so a late thread never
// writes into a link reused for another call and a socket it completes too late is closed by
// whichever holder is left.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/node.h"

struct GatewayBoard {
    std::string name, host;
    int64_t port = 23;
    bool utf8 = false;
};

// One connect attempt, shared by its thread and its link.
struct GatewayAttempt {
    std::mutex lock;
    int fd = -1;             // the connected descriptor until the link takes it
    bool abandoned = false;  // the link let go; a late descriptor is closed by the thread
    std::atomic<bool> done{false};
    std::string host;
    int64_t port = 0;
};

struct GatewayLink {
    int64_t state = 0;  // 0 idle, 1 connecting, 2 connected
    Connection connection = 0;
    std::shared_ptr<GatewayAttempt> attempt;
    std::string host;
    int64_t port = 0;
    std::string boardName;
    bool utf8 = false;
    bool done = false;  // a socket door has no connect to wait for
    int64_t telnetState = 0;
    int64_t telnetOption = 0;
    int64_t utf8Expected = 0;
    int64_t codePoint = 0;
    int64_t startMs = 0;
    int64_t doorPid = 0;  // a socket door's process; 0 for a gateway call
    // Which caller the link belongs to: a slot reused by a new caller is not theirs.
    Connection ownerConnection = 0;
    int64_t ownerSince = 0;
    std::string unsent;  // bytes for the far end the socket layer did not take yet
};

extern std::vector<GatewayBoard> GatewayBoards;
extern GatewayLink GatewayLinks[kNodeSlots];
// Set when a link is claimed; cleared by PumpGatewayLinks once no link is left, so that a pass
// with no call out and no socket door does not walk every slot.
extern bool GatewayLinkClaimed;

// Reads [gateway].
void ReadGatewaySettings();
// Parses one [gateway] value; false for a value with fewer than three fields.
bool ParseGatewayBoard(const std::string& value, GatewayBoard& board);
// Relays each node's outgoing call or socket door.
void PumpGatewayLinks();
// True when [gateway] lists at least one other board.
bool GatewayBoardsListed();
// The name of the board or door a node in the pass-through state is visiting.
std::string GatewayVisitName(const Node& node);
// True for a connection a link owns; its input is read by the relay, not the key decoder.
bool IsGatewayConnection(Connection connection);

void ShowOtherBoards(Node& node);
void HandleOtherBoardChoice(Node& node, const std::string& line);
// The connect thread's body.
void ConnectGatewayBoard(std::shared_ptr<GatewayAttempt> attempt);
// Lets go of the link's attempt (still kept, to tell whether its thread runs) and its
// connection and zeroes the rest.
void ResetGatewayLink(GatewayLink& link);
// Marks the link as the node's current caller's.
void ClaimGatewayLink(GatewayLink& link, const Node& node);
void GatewayTelnetInput(Node& node, GatewayLink& link, const uint8_t* bytes, size_t count);
void SendLinkTelnetCommand(GatewayLink& link, int verb, int option);
void SendTelnetWindowSize(const Node& node, GatewayLink& link);
void SendToGatewayBoard(GatewayLink& link, const uint8_t* bytes, size_t count);
void EndPassthrough(Node& node, const std::string& reason);
