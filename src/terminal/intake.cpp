// Connection intake: admission of each accepted connection and its hand-off by listener kind,
// the routing of received bytes to a node's decoders, and the clean-up of closed connections.
#include <string>

#include "core/log.h"
#include "core/node_step.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/net.h"
#include "teletext/videotex_callers.h"
#include "terminal/input.h"
#include "terminal/listeners.h"
#include "terminal/output.h"
#include "terminal/ssh_session.h"
#include "terminal/telnet.h"

void (*TransferByteHook)(Node& node, uint8_t byte) = nullptr;

namespace {

constexpr size_t kReceiveBufferSize = 65536;
// Shared by every connection; whoever is handed bytes copies what it keeps.
uint8_t ReceiveBuffer[kReceiveBufferSize];
// Per node: an IAC was seen in a telnet node's transfer stream.
bool TransferIacSeen[kNodeSlots];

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
    auto it = NodeByConnection.find(std::to_string(connection));
    if (it == NodeByConnection.end() || it->second <= 0 || it->second >= kNodeSlots) return nullptr;
    Node& node = Nodes[it->second];
    return node.inUse ? &node : nullptr;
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
    TransferIacSeen[node->number] = false;
    LogLine("node " + std::to_string(node->number) + ": connection from " + address + " (" +
            info.iface + ")");
    if (info.connKind == kConnViewdata) {
        StartViewdataCaller(*node);
    } else if (info.connKind == kConnMinitel) {
        StartMinitelCaller(*node);
    } else if (info.connKind != kConnRlogin) {
        GoToState(*node, 1);
    }
}

void DispatchNodeInput(Node& node, const uint8_t* bytes, size_t count) {
    node.lastInputMs = TickMs();
    bool& iac = TransferIacSeen[node.number >= 0 && node.number < kNodeSlots ? node.number : 0];
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        if (node.transferMode == 0) {
            if (node.connKind == kConnTelnet) {
                ParseTelnetBytes(node, bytes + i, count - i);
                return;
            }
            DecodeInputByte(node, b);
            continue;
        }
        if (node.connKind == kConnTelnet) {
            if (!iac) {
                if (b == 255) {
                    iac = true;
                    continue;
                }
            } else {
                iac = false;
                if (b != 255) continue;
            }
        }
        if (TransferByteHook) TransferByteHook(node, b);
    }
}

void DispatchConnectionInput(Connection connection) {
    for (;;) {
        int64_t got = ReadConnection(connection, ReceiveBuffer, kReceiveBufferSize);
        if (got <= 0) return;
        size_t n = static_cast<size_t>(got);
        if (IsSshConnection(connection)) {
            ReadSshTransport(connection, ReceiveBuffer, n);
            if (n < kReceiveBufferSize) return;
            continue;
        }
        Node* node = NodeOfConnection(connection);
        if (node) {
            if (node->transferMode != 0) {
                DispatchNodeInput(*node, ReceiveBuffer, n);
            } else {
                switch (node->connKind) {
                    case kConnRlogin:
                        ReadRloginBytes(*node, ReceiveBuffer, n);
                        break;
                    case kConnTelnet:
                    case kConnViewdata:
                    case kConnMinitel:
                        // A telnet session carried in a WebSocket is read by the web server.
                        if (!node->wsCarriesTelnet) ParseTelnetBytes(*node, ReceiveBuffer, n);
                        break;
                    case kConnWebTerminal:
                        break;
                    default:
                        for (size_t i = 0; i < n; ++i) DecodeInputByte(*node, ReceiveBuffer[i]);
                }
            }
        }
        // Data of a connection nobody owns is dropped.
        if (n < kReceiveBufferSize) return;
    }
}

void DispatchConnectionClosed(Connection connection) {
    DropClosedSshSession(connection);
    Node* node = NodeOfConnection(connection);
    NodeByConnection.erase(std::to_string(connection));
    if (!node) return;
    node->connection = 0;
    CloseNode(*node);
}
