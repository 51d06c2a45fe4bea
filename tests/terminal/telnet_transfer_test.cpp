// A transfer over telnet: where the client has not agreed BINARY in a direction, a CR travels
// as CR NUL that way, so the NUL after a received CR is taken out and a CR sent gets one; with
// BINARY agreed, and on other connections, bytes pass unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "core/node.h"
#include "terminal/intake.h"
#include "terminal/output.h"
#include "terminal/telnet.h"
#include "wiring/screen_table.h"

namespace {

std::vector<uint8_t> Passed;

struct TelnetTransfer : ::testing::Test {
    void SetUp() override {
        InitNodeTable();
        TransferBytesHook = [](Node&, const uint8_t* b, size_t n) {
            Passed.insert(Passed.end(), b, b + n);
            return n;
        };
    }
    void TearDown() override {
        TransferBytesHook = nullptr;
        InitNodeTable();
    }
    Node& Start(int64_t connKind, bool binaryIn, bool binaryOut) {
        Node* node = AllocateNode(connKind, 0, "10.0.0.1", "x");
        EXPECT_NE(node, nullptr);
        if (binaryIn) node->vars["tn251.0"] = "1";   // the client's WILL BINARY
        if (binaryOut) node->vars["tn253.0"] = "1";  // the client's DO BINARY
        node->transferMode = 10;
        BeginTelnetTransfer(*node);
        node->outLen = node->outSent = 0;
        Passed.clear();
        return *node;
    }
    static std::vector<uint8_t> Out(const Node& n) {
        return {n.outBuf.begin() + n.outSent, n.outBuf.begin() + n.outLen};
    }
};

TEST_F(TelnetTransfer, CrNulEachWayUnlessBinary) {
    // Received in two pieces, so a CR at the end of one and its NUL in the next meet.
    const std::vector<uint8_t> first = {1, 13, 0, 13, 10, 13, 0, 0, 255, 255, 13};
    const std::vector<uint8_t> second = {0, 13, 13, 0, 2};
    const std::vector<uint8_t> sent = {13, 0, 255, 65, 13};
    struct Case {
        const char* name;
        int64_t connKind;
        bool binaryIn, binaryOut;
        std::vector<uint8_t> received, wire;
    } const cases[] = {
        {"telnet, no BINARY",
         kConnTelnet,
         false,
         false,
         {1, 13, 13, 10, 13, 0, 255, 13, 13, 13, 2},
         {13, 0, 0, 255, 255, 65, 13, 0}},
        {"telnet, BINARY both ways",
         kConnTelnet,
         true,
         true,
         {1, 13, 0, 13, 10, 13, 0, 0, 255, 13, 0, 13, 13, 0, 2},
         {13, 0, 255, 255, 65, 13}},
        {"telnet, BINARY from the client only",
         kConnTelnet,
         true,
         false,
         {1, 13, 0, 13, 10, 13, 0, 0, 255, 13, 0, 13, 13, 0, 2},
         {13, 0, 0, 255, 255, 65, 13, 0}},
        {"telnet, BINARY to the client only",
         kConnTelnet,
         false,
         true,
         {1, 13, 13, 10, 13, 0, 255, 13, 13, 13, 2},
         {13, 0, 255, 255, 65, 13}},
        {"raw TCP",
         kConnRaw,
         false,
         false,
         {1, 13, 0, 13, 10, 13, 0, 0, 255, 255, 13, 0, 13, 13, 0, 2},
         {13, 0, 255, 65, 13}},
    };
    for (const Case& c : cases) {
        InitNodeTable();
        Node& n = Start(c.connKind, c.binaryIn, c.binaryOut);
        DispatchNodeInput(n, first.data(), first.size());
        DispatchNodeInput(n, second.data(), second.size());
        EXPECT_EQ(Passed, c.received) << c.name;
        PushBytes(n, sent.data(), sent.size());
        EXPECT_EQ(Out(n), c.wire) << c.name;
    }
}

TEST_F(TelnetTransfer, OutsideATransferCrIsLeftAlone) {
    Node& n = Start(kConnTelnet, false, false);
    n.transferMode = 0;
    const uint8_t text[] = {'a', 13, 10};
    PushBytes(n, text, sizeof text);
    EXPECT_EQ(Out(n), std::vector<uint8_t>({'a', 13, 10}));
}

}  // namespace
