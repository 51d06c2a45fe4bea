// The node test harness: captures sends, closes and node log lines through the node I/O hooks.
#include "support/node_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/node_io.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "terminal/input.h"
#include "wiring/node_step.h"
#include "wiring/screen_table.h"
#include "wiring/wiring.h"

namespace {
// Lets a test drive nodes step by step with no sockets and a clock it sets itself. The constructor
// resets the board's tables and points the node I/O hooks at the Capture functions, which have no
// context argument and so find the harness through this pointer. A test opens a node, delivers
// input, steps it and reads what was captured. The pointer holds one harness, so a second must not
// be made while the first lives.
NodeHarness* current = nullptr;

int64_t CaptureSend(Connection connection, const uint8_t* bytes, size_t count) {
    if (!current) return static_cast<int64_t>(count);
    int64_t limit = -1;
    if (auto it = current->accept.find(connection); it != current->accept.end()) limit = it->second;
    // Comes before the limit < 0 test below, since kBroken is negative too and would otherwise
    // mean no limit.
    if (limit == NodeHarness::kBroken) return -1;
    // With a limit of 10, a send of 25 bytes stores and reports 10, leaving the sender to keep the
    // other 15.
    size_t take = limit < 0 ? count : std::min(count, static_cast<size_t>(limit));
    current->sent[connection].append(reinterpret_cast<const char*>(bytes), take);
    return static_cast<int64_t>(take);
}
void CaptureClose(Connection connection) {
    if (current) current->closed.push_back(connection);
}
void CaptureLog(std::string_view text) {
    if (current) current->logs.emplace_back(text);
}
}  // namespace

NodeHarness::NodeHarness() {
    current = this;
    ResetBoardSettings();
    InstallWiring();
    InitNodeTable();
    FillHelpTopics();
    SetTestTickMs(tick);
    SendToConnection = CaptureSend;
    CloseConnectionHook = CaptureClose;
    NodeLogHook = CaptureLog;
}

NodeHarness::~NodeHarness() {
    ResetNodeIoHooks();
    SetTestTickMs(-1);
    InitNodeTable();
    ResetBoardSettings();
    current = nullptr;
}

Node& NodeHarness::Open(int64_t kind, const std::string& address, const std::string& iface) {
    // Connection 0 is shared by the serial and visitor kinds and uses up no number: telnet,
    // serial, telnet get 100, 0, 101.
    Connection connection = (kind == kConnSerial || kind == kConnVisitor) ? 0 : nextConnection++;
    Node* node = AllocateNode(kind, connection, address, iface);
    EXPECT_NE(node, nullptr) << "no free node";
    // The failed expectation does not stop the test, so a reference is still needed here.
    return node ? *node : Nodes[0];
}

void NodeHarness::Input(Node& node, const std::string& text) {
    DeliverInput(node, text);
}
void NodeHarness::Step(Node& node) {
    StepNode(node);
}
void NodeHarness::StepAll() {
    // inUse is read as each node's turn comes, so a node freed by an earlier step is passed over.
    for (auto& node : Nodes)
        if (node.inUse) StepNode(node);
}
void NodeHarness::SetTick(int64_t ms) {
    // The field and the pinned clock must move together, as Advance adds to the field: from
    // 1000000, Advance(500) pins 1000500.
    tick = ms;
    SetTestTickMs(tick);
}
void NodeHarness::Advance(int64_t ms) {
    SetTick(tick + ms);
}

std::string NodeHarness::Sent(Connection connection) const {
    auto it = sent.find(connection);
    return it == sent.end() ? std::string() : it->second;
}
std::string NodeHarness::TakeSent(Connection connection) {
    std::string out = Sent(connection);
    sent.erase(connection);
    return out;
}
Node& NodeHarness::OpenPlainMember(int64_t userId, const std::string& handle, int64_t level) {
    Node& node = Open(kConnRaw, "127.0.0.1", "raw");
    // The member's fields are set directly, with no log-on run, so the id and handle are taken as
    // given.
    node.userId = userId;
    node.handle = handle;
    node.level = level;
    node.ansi = 0;
    node.colourOn = 0;
    return node;
}
std::string NodeHarness::StepText(Node& node) {
    Step(node);
    std::string text = TakeSent(node.connection);
    std::erase(text, '\r');
    return text;
}
std::string NodeHarness::Pending(const Node& node) {
    // The bytes from outSent up to outLen are those not yet sent; what lies before them has gone
    // out.
    return std::string(node.outBuf.begin() + node.outSent, node.outBuf.begin() + node.outLen);
}
void NodeHarness::SetAccept(Connection connection, int64_t perSend) {
    accept[connection] = perSend;
}
bool NodeHarness::Logged(const std::string& text) const {
    // Compares whole lines, so part of a logged line does not match.
    return std::find(logs.begin(), logs.end(), text) != logs.end();
}
