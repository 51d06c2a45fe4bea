// Connection intake: admission of each accepted connection and its hand-off by listener kind,
// the routing of received bytes to a node's decoders, and the clean-up of closed connections.
// Input is taken in a bounded amount per connection and pass (bytes and time), in small slices,
// so that one caller's flood never makes a pass long for the others; the rest waits in the
// socket layer and the kernel. A node whose output backs up has its input held until the
// output drains (HeldInput); a node whose caller has hung up has the rest of its input dropped.
#include "terminal/intake.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "federation/orvlink.h"
#include "fidonet/binkp.h"
#include "files/gateway.h"
#include "messages/teleconference_fan_out.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "services/line_sessions.h"
#include "services/request_sessions.h"
#include "teletext/videotex_callers.h"
#include "terminal/bans.h"
#include "terminal/input.h"
#include "terminal/listeners.h"
#include "terminal/output.h"
#include "terminal/ssh_session.h"
#include "terminal/telnet.h"
#include "web/web_server.h"
#include "web/websocket.h"

size_t (*TransferBytesHook)(Node& node, const uint8_t* bytes, size_t count) = nullptr;

namespace {

constexpr size_t kReceiveBufferSize = 65536;
// Shared by every connection; whoever is handed bytes copies what it keeps.
uint8_t ReceiveBuffer[kReceiveBufferSize];

// A pass's input for one caller: more than anyone types or pastes between two passes.
constexpr size_t kInputBytesPerPass = 4096;
// A transfer's bytes cost little each and should arrive at line speed: a few buffers a pass
// (the time share below still bounds the pass).
constexpr size_t kTransferBytesPerPass = 4 * kReceiveBufferSize;
// Checked between slices: the node's output and the time spent. A slice is a key or two (a
// key and its Enter), since one key may cost a whole screen.
constexpr size_t kInputSlice = 2;
// The time all input may take in one pass: once it is spent, the rest wait for the next pass.
// It is shared among the connections that used up their share in the last pass (each gets
// between kMinInputUs and kMaxInputUs); time spent past a share is owed, and the connection
// sits out passes until its credit is positive again, so the others get their turn.
constexpr int64_t kInputUsPerPass = 5000;
constexpr int64_t kMaxInputUs = 1000;
constexpr int64_t kMinInputUs = 100;
// Output that waits this long holds the node's input back (well below the 4 MB cap at which
// the node step ends the call), so a caller who sends and never reads costs bounded memory.
constexpr int64_t kHoldInputAbove = 256 * 1024;

struct NodeIntake {
    int64_t pass = 0;      // the pass the counts below belong to
    size_t taken = 0;      // bytes taken in it
    int64_t creditUs = 0;  // time it may still spend; negative: owed from earlier passes
    bool busy = false;     // it had more than its share in this pass
    Connection held = 0;   // the connection whose input is held, 0 when none
};
int64_t IntakePass = 1;
NodeIntake Intake[kNodeSlots];
// Connections that had more input than their share in the last pass and in this one.
int BusyLastPass = 0;
int BusyThisPass = 0;
int64_t PassSpentUs = 0;

int64_t InputUsShare() {
    return std::clamp<int64_t>(kInputUsPerPass / std::max(1, BusyLastPass), kMinInputUs,
                               kMaxInputUs);
}

void ReleaseHold(NodeIntake& in) {
    HoldConnectionInput(in.held, false);
    in.held = 0;
}

// Hands bytes to the node's decoders by connection kind.
void RouteNodeBytes(Node& node, const uint8_t* bytes, size_t n) {
    if (node.transferMode != 0) {
        DispatchNodeInput(node, bytes, n);
        return;
    }
    switch (node.connKind) {
        case kConnRlogin:
            ReadRloginBytes(node, bytes, n);
            break;
        case kConnTelnet:
        case kConnViewdata:
        case kConnMinitel:
            if (node.wsCarriesTelnet) {
                ReadWebSocketFrames(node, bytes, n);
            } else {
                ParseTelnetBytes(node, bytes, n);
            }
            break;
        case kConnWebTerminal:
            ReadWebSocketFrames(node, bytes, n);
            break;
        default:
            for (size_t i = 0; i < n; ++i) DecodeInputByte(node, bytes[i]);
    }
}

// A node's share of input this pass, slice by slice while its output has room.
void TakeNodeInput(Node& node, Connection connection) {
    if (ConnectionPeerClosed(connection)) {
        // The caller is gone: what it sent last changes nothing, its node closes next.
        DropClosedConnectionInput(connection);
        return;
    }
    NodeIntake& in = Intake[node.number];
    const int64_t share = InputUsShare();
    if (in.pass != IntakePass) {
        in.pass = IntakePass;
        in.taken = 0;
        in.busy = false;
        in.creditUs = std::min(in.creditUs + share, share);
    }
    const size_t budget = node.transferMode != 0 ? kTransferBytesPerPass : kInputBytesPerPass;
    for (;;) {
        if (in.taken >= budget || in.creditUs <= 0 || PassSpentUs >= kInputUsPerPass) {
            // More may wait: it is served again next pass.
            if (!in.busy) ++BusyThisPass;
            in.busy = true;
            return;
        }
        if (PendingOutput(node) > kHoldInputAbove || CallerFanOutWaits(node)) {
            HoldConnectionInput(connection, true);
            in.held = connection;
            return;
        }
        const size_t slice =
            std::min(node.transferMode != 0 ? kReceiveBufferSize : kInputSlice, budget - in.taken);
        const int64_t started = TickUs();
        const int64_t got = ReadConnection(connection, ReceiveBuffer, slice);
        if (got <= 0) return;
        in.taken += static_cast<size_t>(got);
        RouteNodeBytes(node, ReceiveBuffer, static_cast<size_t>(got));
        const int64_t spent = TickUs() - started;
        in.creditUs -= spent;
        PassSpentUs += spent;
        // The input may have ended the call (a closed node has another connection or none).
        if (!node.inUse || node.connection != connection) return;
        // Keys short of a slice were all the socket layer held: what comes after them is
        // reported afresh, so no read is spent on finding nothing.
        if (node.transferMode == 0 && static_cast<size_t>(got) < slice) return;
    }
}

struct NodeKindInfo {
    int64_t connKind;
    const char* iface;
};

bool NodeKindOf(int listenerKind, NodeKindInfo& info) {
    switch (listenerKind) {
        case kListenTelnet:
            info = {kConnTelnet, "telnet"};
            return true;
        case kListenRaw:
            info = {kConnRaw, "raw"};
            return true;
        case kListenViewdata:
            info = {kConnViewdata, "viewdata"};
            return true;
        case kListenTelnetTls:
            info = {kConnTelnet, "telnets"};
            return true;
        case kListenMinitel:
            info = {kConnMinitel, "minitel"};
            return true;
        case kListenRlogin:
            info = {kConnRlogin, "rlogin"};
            return true;
        default:
            return false;
    }
}

void Refuse(Connection connection, bool sayWhy, const std::string& text,
            const std::string& logText) {
    if (sayWhy) SendConnectionText(connection, text + "\r\n");
    CloseConnection(connection);
    LogLine("turned away " + logText);
}

}  // namespace

Node* NodeOfConnection(Connection connection) {
    // The node's number kept with the socket answers without the map's text key while that
    // node still has this connection (a node number is its slot; connection ids are never
    // handed out twice).
    const int64_t tagged = ConnectionTag(connection);
    if (tagged > 0 && tagged < kNodeSlots && Nodes[tagged].inUse &&
        Nodes[tagged].connection == connection)
        return &Nodes[tagged];
    auto it = NodeByConnection.find(std::to_string(connection));
    if (it == NodeByConnection.end() || it->second <= 0 || it->second >= kNodeSlots) return nullptr;
    Node& node = Nodes[it->second];
    if (!node.inUse) return nullptr;
    SetConnectionTag(connection, node.number);
    return &node;
}

int64_t CountNodesFromAddress(const std::string& address) {
    int64_t count = 0;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (Nodes[i].inUse && Nodes[i].address == address) ++count;
    return count;
}

void AcceptConnection(int listenerKind, Connection connection) {
    std::string address = ConnectionAddress(connection);
    bool web = listenerKind == kListenHttp || listenerKind == kListenHttps;
    std::string reason;
    if (!AdmitAddress(address, reason, !web)) {
        Refuse(connection, !web && listenerKind != kListenSsh,
               "Sorry, connections from " + address + " are not allowed (" + reason + ").",
               address + ": " + reason);
        return;
    }
    if (listenerKind == kListenSsh) {
        OpenSshSession(connection);
        return;
    }
    if (web) {
        AdmitWebConnection(connection, listenerKind);
        return;
    }
    if (listenerKind >= kListenNntp && listenerKind <= kListenIrcTls) {
        const bool tls = listenerKind >= kListenNntpTls;
        OpenLineSession(connection, listenerKind - (tls ? kListenNntpTls : kListenNntp) + 1,
                        address, tls ? 1 : 0);
        return;
    }
    if (listenerKind == kListenGopher || listenerKind == kListenFinger ||
        listenerKind == kListenGemini) {
        OpenRequestSession(connection, listenerKind == kListenGopher   ? kRequestGopher
                                       : listenerKind == kListenFinger ? kRequestFinger
                                                                       : kRequestGemini);
        return;
    }
    if (listenerKind == kListenBoardLink) {
        AcceptBoardLink(connection);
        return;
    }
    if (listenerKind == kListenBinkp || listenerKind == kListenBinkpTls) {
        AcceptBinkpCall(connection);
        return;
    }
    NodeKindInfo info{};
    if (!NodeKindOf(listenerKind, info)) {
        // No listener of another kind is opened yet; should one report, let it go.
        CloseConnection(connection);
        return;
    }
    bool keypad = listenerKind == kListenViewdata || listenerKind == kListenMinitel;
    int64_t limit = BoardSettings.max_per_address;
    if (limit >= 1 && !IsAllowedAddress(address) && CountNodesFromAddress(address) >= limit) {
        Refuse(connection, !keypad,
               "Sorry, " + address + " already has " + std::to_string(limit) +
                   " connections to this BBS.",
               address + ": " + std::to_string(limit) + " nodes already");
        return;
    }
    Node* node = AllocateNode(info.connKind, connection, address, info.iface);
    if (!node) {
        Refuse(connection, true,
               "Sorry, all " + std::to_string(BoardSettings.max_nodes) +
                   " nodes are busy. Try again soon.",
               address + ": all nodes busy");
        return;
    }
    Intake[node->number] = {};
    LogLine("node " + std::to_string(node->number) + ": connection from " + address + " (" +
            info.iface + ")");
    if (info.connKind == kConnViewdata) {
        StartViewdataCaller(*node);
    } else if (info.connKind == kConnMinitel) {
        StartMinitelCaller(*node);
    } else if (info.connKind != kConnRlogin) {
        GoToState(*node, kStateDetect);
    }
}

void DispatchNodeInput(Node& node, const uint8_t* bytes, size_t count) {
    node.lastInputMs = TickMs();
    size_t i = 0;
    while (i < count) {
        if (node.transferMode == 0) {
            if (node.connKind == kConnTelnet) {
                ParseTelnetBytes(node, bytes + i, count - i);
                return;
            }
            DecodeInputByte(node, bytes[i++]);
            continue;
        }
        // The bytes that need no telnet undoing go to the transfer a run at a time: a run
        // the transfer does not take whole has ended it, and the rest is read as keys.
        const size_t run = node.connKind != kConnTelnet
                               ? count - i
                               : PlainTelnetTransferRun(node, bytes + i, count - i);
        if (run > 0) {
            i += TransferBytesHook ? TransferBytesHook(node, bytes + i, run) : run;
            continue;
        }
        const uint8_t b = bytes[i++];
        if (KeepTelnetTransferByte(node, b) && TransferBytesHook) TransferBytesHook(node, &b, 1);
    }
}

void DispatchConnectionInput(Connection connection) {
    if (IsSshConnection(connection)) {
        // The SSH layer reads one buffer a pass; the rest waits for the next pass.
        const int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
        if (got > 0) ReadSshTransport(connection, ReceiveBuffer, static_cast<size_t>(got));
        return;
    }
    Node* node = NodeOfConnection(connection);
    if (node) {
        TakeNodeInput(*node, connection);
        // The answer goes out now: a pass may take many more callers' keys before the node
        // steps, and this caller should not wait for all of them.
        if (node->inUse && node->connection == connection && !node->hangingUp)
            FlushNodeOutput(*node);
        return;
    }
    if (TakeBoardLinkInput(connection)) return;
    // A gateway call's or socket door's input waits for the relay, and so does a STARTTLS leg's.
    if (IsGatewayConnection(connection) || IsRelayLeg(connection)) return;
    if (IsSmallServerConnection(connection)) {
        const int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
        if (got > 0) RequestSessionInput(connection, ReceiveBuffer, static_cast<size_t>(got));
        return;
    }
    if (IsBinkpConnection(connection)) {
        // A few buffers a pass at most, like the line sessions.
        for (int i = 0; i < 4 && IsBinkpConnection(connection); ++i) {
            const int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
            if (got <= 0) break;
            PassBinkpInput(connection, ReceiveBuffer, static_cast<size_t>(got));
            if (got < static_cast<int64_t>(kReceiveBufferSize)) break;
        }
        return;
    }
    if (LineSessions.count(connection)) {
        // A few buffers a pass at most; the rest waits in the socket layer.
        for (int i = 0; i < 4 && LineSessionTakesInput(connection); ++i) {
            const int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
            if (got <= 0) break;
            LineSessionInput(connection, ReceiveBuffer, static_cast<size_t>(got));
            if (got < static_cast<int64_t>(kReceiveBufferSize)) break;
        }
        return;
    }
    // Data of a connection nobody owns is dropped, a bounded amount a pass like any other.
    const int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
    if (got > 0 && IsHttpConnection(connection))
        ReadHttpRequest(connection, ReceiveBuffer, static_cast<size_t>(got));
}

void StartIntakePass() {
    ++IntakePass;
    BusyLastPass = BusyThisPass;
    BusyThisPass = 0;
    PassSpentUs = 0;
    for (int n = 1; n < kNodeSlots; ++n) {
        NodeIntake& in = Intake[n];
        if (!in.held) continue;
        const Node& node = Nodes[n];
        if (!node.inUse || node.connection != in.held) {
            ReleaseHold(in);
        } else if (ConnectionPeerClosed(in.held)) {
            DropClosedConnectionInput(in.held);
            in.held = 0;
        } else if (PendingOutput(node) <= kHoldInputAbove && !CallerFanOutWaits(node)) {
            ReleaseHold(in);
        }
    }
}

bool NodeTookInputThisPass(int64_t number) {
    if (number <= 0 || number >= kNodeSlots) return false;
    return Intake[number].pass == IntakePass && Intake[number].taken > 0;
}

int64_t IntakeNextDueMs() {
    int64_t due = INT64_MAX;
    for (int n = 1; n < kNodeSlots; ++n) {
        const NodeIntake& in = Intake[n];
        if (!in.held) continue;
        const Node& node = Nodes[n];
        if (!node.inUse || node.connection != in.held || ConnectionPeerClosed(in.held))
            return TickMs();
        if (PendingOutput(node) > kHoldInputAbove) continue;
        if (!CallerFanOutWaits(node)) return TickMs();
        due = std::min(due, TickMs() + kFanOutLookMs);
    }
    return due;
}

void DispatchConnectionClosed(Connection connection) {
    DropClosedSshSession(connection);
    if (BoardLinkConnectionClosed(connection)) return;
    if (IsSmallServerConnection(connection)) {
        CloseRequestSession(connection);
        return;
    }
    if (IsLineConnection(connection)) {
        CloseLineSession(connection);  // a STARTTLS leg is ended by the relay pump
        return;
    }
    Node* node = NodeOfConnection(connection);
    NodeByConnection.erase(std::to_string(connection));
    if (!node && IsBinkpConnection(connection)) {
        CloseBinkpSession(connection);
        return;
    }
    if (!node) {
        FreeWebConnection(connection);
        return;
    }
    node->connection = 0;
    CloseNode(*node);
}
