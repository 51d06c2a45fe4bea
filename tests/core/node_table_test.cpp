// The node table on the foundation alone: CloseNode and FlushNodeOutput with and without the
// wiring's hooks (this binary links no subsystem, so nothing else can answer for them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/node.h"
#include "core/node_io.h"
#include "core/settings.h"

namespace {
std::vector<std::string> calls;

void RecordFlush(Node& node) {
    calls.push_back("flush " + std::to_string(node.number));
}
// The closing hook still sees the call whole: in use, its connection still mapped.
void RecordClosing(Node& node) {
    calls.push_back("closing " + std::to_string(node.number) + " " + std::to_string(node.inUse) +
                    " " + node.handle + " " +
                    std::to_string(NodeByConnection.count(std::to_string(node.connection))));
}

class NodeTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetBoardSettings();
        ClearNodeTable();
        calls.clear();
        savedFlush = NodeFlushHook;
        savedClosing = NodeClosingHook;
    }
    void TearDown() override {
        NodeFlushHook = savedFlush;
        NodeClosingHook = savedClosing;
        ClearNodeTable();
        ResetBoardSettings();
    }
    void (*savedFlush)(Node&) = nullptr;
    void (*savedClosing)(Node&) = nullptr;
};
}  // namespace

TEST_F(NodeTableTest, CloseNodeRunsTheClosingHookThenFreesTheSlot) {
    NodeClosingHook = RecordClosing;
    Node* node = AllocateNode(kConnTelnet, 41, "10.0.0.1", "telnet");
    ASSERT_NE(node, nullptr);
    node->handle = "Ann";
    node->vars["x"] = "1";
    CloseNode(*node);
    EXPECT_EQ(calls, (std::vector<std::string>{"closing 1 1 Ann 1"}));
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(Nodes[1].number, 1);
    EXPECT_TRUE(Nodes[1].vars.empty());
    EXPECT_EQ(NodeByConnection.count("41"), 0u);
    // A slot not in use is not closed twice.
    CloseNode(Nodes[1]);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(NodeTableTest, WithoutTheWiringCloseFreesTheSlotAndFlushKeepsTheOutput) {
    NodeClosingHook = nullptr;
    NodeFlushHook = nullptr;
    Node* node = AllocateNode(kConnTelnet, 42, "10.0.0.2", "telnet");
    ASSERT_NE(node, nullptr);
    node->outBuf[0] = 'x';
    node->outLen = 1;
    FlushNodeOutput(*node);
    EXPECT_EQ(PendingOutput(*node), 1);
    CloseNode(*node);
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_EQ(NodeByConnection.count("42"), 0u);
    EXPECT_EQ(FreeNodeSlot(), 1);
}

TEST_F(NodeTableTest, FlushNodeOutputGoesThroughTheFlushHook) {
    NodeFlushHook = RecordFlush;
    Node* node = AllocateNode(kConnRaw, 43, "10.0.0.3", "raw");
    ASSERT_NE(node, nullptr);
    FlushNodeOutput(*node);
    EXPECT_EQ(calls, (std::vector<std::string>{"flush 1"}));
}
