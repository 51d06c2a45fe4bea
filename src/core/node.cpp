// The node table (65 records, 0 never handed out), NodeByConnection, the small functions that
// move a node between screen states (GoToState, ShowRenderedPrompt, ResumeAfterKey, HangUp),
// and the two ends of a call's output and of the call itself, FlushNodeOutput and CloseNode.
// Invariants: a node's number is its index; only CloseNode clears inUse; NodeByConnection
// holds an entry for every in-use node that has a connection, and for no other.
#include "core/node.h"

#include <algorithm>

#include "core/node_io.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"

Node Nodes[kNodeSlots];
std::map<std::string, int64_t> NodeByConnection;
ScreenEntry ScreenTable[kScreenStates];

namespace {
// Where each slot came from, for the screens that stand in for later ones; reset on allocation.
int64_t callingStates[kNodeSlots] = {};

bool ValidNumber(int64_t n) {
    return n >= 0 && n < kNodeSlots;
}

// Remembers the state being left when the node moves to a different one.
void NoteStateChange(Node& node, int64_t next) {
    if (!ValidNumber(node.number)) return;
    if (node.state != next && node.state != 0) callingStates[node.number] = node.state;
}

}  // namespace

int64_t LastNodeNumber() {
    return std::clamp<int64_t>(BoardSettings.max_nodes, 0, kNodeSlots - 1);
}

void ClearNodeTable() {
    for (auto& n : Nodes) n = Node{};
    for (auto& c : callingStates) c = 0;
    NodeByConnection.clear();
}

int64_t FreeNodeSlot() {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (!Nodes[i].inUse) return i;
    return 0;
}

Node* AllocateNode(int64_t connKind, Connection connection, const std::string& address,
                   const std::string& iface) {
    int64_t n = FreeNodeSlot();
    if (n == 0) return nullptr;
    Node& node = Nodes[n];
    node = Node{};  // nothing of an earlier call survives
    callingStates[n] = 0;
    node.inUse = 1;
    node.number = n;
    node.connKind = connKind;
    node.connection = connection;
    node.address = address;
    node.iface = iface;
    node.connectedAt = NowSeconds();
    node.connectedMs = node.lastInputMs = TickMs();
    node.outBuf.assign(8192, 0);
    node.outCap = 8192;
    node.colourCap = connKind == kConnWebTerminal ? kColourTrue : kColour16;
    node.colourMode = node.colourCap;
    node.page = BoardSettings.start_page;
    if (connKind == kConnViewdata || connKind == kConnMinitel) node.cols = 40;
    if (connection) NodeByConnection[std::to_string(connection)] = n;
    return &node;
}

int64_t CountActiveNodes() {
    int64_t count = 0;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) count += Nodes[i].inUse ? 1 : 0;
    return count;
}

int64_t PendingOutput(const Node& node) {
    return node.outLen - node.outSent;
}

int64_t MinutesLeft(const Node& node) {
    if (node.dailyMinutes <= 0) return 9999;
    int64_t since = node.loginMs ? (TickMs() - node.loginMs) / 60000 : 0;
    return node.dailyMinutes - node.usedToday - since;
}

int64_t CallingState(const Node& node) {
    return ValidNumber(node.number) ? callingStates[node.number] : 0;
}

bool (*VisitorStateHook)(Node& node, int64_t state) = nullptr;

void GoToState(Node& node, int64_t state) {
    if (!node.inUse || node.hangingUp) return;
    if (node.connKind == kConnVisitor && VisitorStateHook && VisitorStateHook(node, state)) return;
    if (state < 0 || state >= kScreenStates) {
        // Out of the table: keep the node where it is rather than index past it.
        NodeLogHook("node " + std::to_string(node.number) + ": no screen for state " +
                    std::to_string(state));
        node.step = kStepNone;
        return;
    }
    NoteStateChange(node, state);
    node.state = state;
    node.step = kStepNone;
    node.vars.erase("quiet");
    if (ScreenTable[state].show) {
        ScreenTable[state].show(node);
    } else {
        NodeLogHook("node " + std::to_string(node.number) + ": no screen for state " +
                    std::to_string(state));
    }
}

void ShowRenderedPrompt(Node& node, const std::string& prompt, int64_t state) {
    NoteStateChange(node, state);
    node.state = state;
    node.vars["prompt"] = prompt;
    node.step = kStepKey;
}

void ResumeAfterKey(Node& node, const std::string&) {
    GoToState(node, LeadingInteger(Var(node, "next")));
}

void HangUp(Node& node) {
    if (node.hangingUp) return;
    node.hangingUp = 1;
    node.hangUpAtMs = TickMs() + 5000;
    node.step = kStepNone;
}

void FlushNodeOutput(Node& node) {
    if (NodeFlushHook) NodeFlushHook(node);
}

void CloseNode(Node& node) {
    if (!node.inUse) return;
    if (NodeClosingHook) NodeClosingHook(node);
    if (node.connection) {
        auto it = NodeByConnection.find(std::to_string(node.connection));
        if (it != NodeByConnection.end() && it->second == node.number) NodeByConnection.erase(it);
    }
    // Free every buffer and list of the call; the slot keeps only its number.
    const int64_t number = node.number;
    node = Node{};
    node.number = number;
    node.inUse = 0;
}

std::string Var(const Node& node, const std::string& key) {
    auto it = node.vars.find(key);
    return it == node.vars.end() ? std::string() : it->second;
}

int64_t VarInt(const Node& node, const std::string& key) {
    return LeadingInteger(Var(node, key));
}
