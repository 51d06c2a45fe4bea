// Placeholder node table until the node issue lands: enough to allocate and look up nodes.
#include "core/node.h"

#include "core/settings.h"
#include "platform/clock.h"

Node Nodes[kNodeSlots];
std::map<std::string, int64_t> NodeByConnection;
ScreenEntry ScreenTable[kScreenStates];

void InitNodeTable() {
    for (auto& n : Nodes) n = Node{};
    NodeByConnection.clear();
}
int64_t FreeNodeSlot() {
    for (int64_t i = 1; i <= BoardSettings.max_nodes && i < kNodeSlots; ++i)
        if (!Nodes[i].inUse) return i;
    return 0;
}
Node* AllocateNode(int64_t connKind, Connection connection, const std::string& address,
                   const std::string& iface) {
    int64_t n = FreeNodeSlot();
    if (n == 0) return nullptr;
    Node& node = Nodes[n];
    node = Node{};
    node.inUse = 1;
    node.number = n;
    node.connKind = connKind;
    node.connection = connection;
    node.address = address;
    node.iface = iface;
    node.connectedAt = NowSeconds();
    node.connectedMs = node.lastInputMs = TickMs();
    node.outBuf.resize(8192);
    node.outCap = 8192;
    if (connection) NodeByConnection[std::to_string(connection)] = n;
    return &node;
}
int64_t CountActiveNodes() {
    int64_t c = 0;
    for (int64_t i = 1; i <= BoardSettings.max_nodes && i < kNodeSlots; ++i) c += Nodes[i].inUse ? 1 : 0;
    return c;
}
int64_t PendingOutput(const Node& node) { return node.outLen - node.outSent; }
int64_t MinutesLeft(const Node&) { return 9999; }
void GoToState(Node& node, int64_t state) {
    if (!node.inUse || node.hangingUp) return;
    node.state = state;
    node.step = kStepNone;
    node.vars.erase("quiet");
    if (state >= 0 && state < kScreenStates && ScreenTable[state].show) ScreenTable[state].show(node);
}
void ShowPrompt(Node& node, const std::string& prompt, int64_t state) {
    node.state = state;
    node.vars["prompt"] = prompt;
    node.step = kStepKey;
}
void AskLine(Node& node, const std::string& prompt, int64_t state, int64_t maximum,
             const std::string&) {
    node.state = state;
    node.vars["prompt"] = prompt;
    node.line.clear();
    node.lineMax = maximum;
    node.step = kStepLine;
}
void AskPassword(Node& node, const std::string& prompt, int64_t state) {
    AskLine(node, prompt, state, 40, "");
    node.step = kStepMaskedLine;
}
void PressAKey(Node& node, int64_t next) {
    node.vars["next"] = std::to_string(next);
    ShowPrompt(node, "|CR|08[|15Press a key|08]|07", 0);
}
void ResumeAfterKey(Node& node, const std::string&) { GoToState(node, std::atoll(Var(node, "next").c_str())); }
void HangUp(Node& node) {
    if (node.hangingUp) return;
    node.hangingUp = 1;
    node.hangUpAtMs = TickMs() + 5000;
    node.step = kStepNone;
}
void ShowQueuedNotices(Node& node) { node.notices.clear(); }
void FillHelpTopics() {}
std::string Var(const Node& node, const std::string& key) {
    auto it = node.vars.find(key);
    return it == node.vars.end() ? std::string() : it->second;
}
