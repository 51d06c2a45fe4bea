// WebSocket framing on a node: frames in (lengths, masks, splits, control frames) and frames
// out (length forms, pacing, a frame sent in part, the close after it).
#include "web/websocket.h"

#include <gtest/gtest.h>

#include "core/node.h"
#include "support/node_harness.h"
#include "terminal/input_fixture.h"

namespace {

std::string Frame(int opcode, const std::string& payload, bool masked) {
    std::string f;
    f += static_cast<char>(0x80 | opcode);
    const char maskBit = masked ? static_cast<char>(0x80) : 0;
    if (payload.size() <= 125) {
        f += static_cast<char>(maskBit | static_cast<char>(payload.size()));
    } else {
        f += static_cast<char>(maskBit | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xFF);
    }
    const std::string key = "\x11\x22\x33\x44";
    if (masked) f += key;
    for (size_t i = 0; i < payload.size(); ++i)
        f += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    return f;
}

void Feed(Node& node, const std::string& bytes) {
    ReadWebSocketFrames(node, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void Queue(Node& node, const std::string& bytes) {
    for (char c : bytes) {
        if (node.outLen >= static_cast<int64_t>(node.outBuf.size()))
            node.outBuf.resize(node.outBuf.size() * 2 + 64);
        node.outBuf[static_cast<size_t>(node.outLen++)] = static_cast<uint8_t>(c);
    }
}

class WebSocketNode : public ::testing::Test {
  protected:
    NodeHarness h;
    Node* node = nullptr;
    void SetUp() override {
        node = &h.Open(kConnWebTerminal, "127.0.0.1", "web");
        node->state = 0;
        node->outLen = node->outSent = 0;
        h.TakeSent(node->connection);
    }
};

TEST(WebSocketKey, SampleKeyOfTheProtocol) {
    EXPECT_EQ(WebSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST_F(WebSocketNode, ResizeRulesWholeAndSplit) {
    struct Case {
        const char* text;
        int64_t cols, rows;
    } cases[] = {{"resize:100,40", 100, 40},
                 {"resize:30,40", 80, 40},
                 {"resize:499,299", 499, 299},
                 {"resize:500,300", 80, 24},
                 {"resize:120", 120, 24}};
    for (const Case& c : cases) {
        node->cols = 80;
        node->rows = 24;
        Feed(*node, Frame(1, c.text, true));
        EXPECT_EQ(node->cols, c.cols) << c.text;
        EXPECT_EQ(node->rows, c.rows) << c.text;
    }
    // The same frame byte by byte decodes the same.
    node->cols = 80;
    for (char b : Frame(1, "resize:132,50", true)) Feed(*node, std::string(1, b));
    EXPECT_EQ(node->cols, 132);
    EXPECT_EQ(node->rows, 50);
    EXPECT_EQ(node->wsLen, 0);
}

TEST_F(WebSocketNode, PingIsAnsweredAndCloseHangsUp) {
    Feed(*node, Frame(9, "abc", true) + Frame(10, "zz", true));
    EXPECT_EQ(h.TakeSent(node->connection), std::string("\x8A\x03"
                                                        "abc"));
    Feed(*node, Frame(8, "", true));
    EXPECT_TRUE(node->hangingUp);
}

TEST_F(WebSocketNode, OversizedFrameHangsUp) {
    std::string head = "\x82\x7F";
    const uint64_t n = 1048577;
    for (int i = 7; i >= 0; --i) head += static_cast<char>((n >> (i * 8)) & 0xFF);
    Feed(*node, head);
    EXPECT_TRUE(node->hangingUp);
    // Nothing more of the node is decoded.
    h.TakeSent(node->connection);
    Feed(*node, Frame(9, "abc", true));
    EXPECT_EQ(h.Sent(node->connection), "");
}

TEST_F(WebSocketNode, LargestFrameIsDecodedAsItArrives) {
    std::string head = "\x82\x7F";
    const uint64_t n = 1048576;
    for (int i = 7; i >= 0; --i) head += static_cast<char>((n >> (i * 8)) & 0xFF);
    Feed(*node, head + std::string(1000, 'a'));
    EXPECT_FALSE(node->hangingUp);
    // Nothing of the payload is kept back for the frame's end.
    EXPECT_EQ(node->wsLen, 0);
    EXPECT_LT(node->wsBuf.size(), 200u);
    // The frame ends at its last byte: a ping right after it is answered.
    Feed(*node, std::string(n - 1000, 'b') + Frame(9, "hi", true));
    EXPECT_EQ(h.TakeSent(node->connection), std::string("\x8A\x02hi"));
}

TEST_F(WebSocketNode, OutputFrameLengthForms) {
    Queue(*node, std::string(100, 'a'));
    FlushWebSocketOutput(*node);
    EXPECT_EQ(h.TakeSent(node->connection), "\x82\x64" + std::string(100, 'a'));
    Queue(*node, std::string(200, 'b'));
    FlushWebSocketOutput(*node);
    EXPECT_EQ(h.TakeSent(node->connection),
              std::string("\x82\x7E\x00\xC8", 4) + std::string(200, 'b'));
    Queue(*node, std::string(40000, 'c'));
    FlushWebSocketOutput(*node);
    EXPECT_EQ(h.TakeSent(node->connection).size(), 4u + 32768u);
}

TEST_F(WebSocketNode, PartFrameFinishesThenTheCloseFollows) {
    h.SetAccept(node->connection, 10);
    Queue(*node, std::string(100, 'a'));
    FlushWebSocketOutput(*node);
    EXPECT_EQ(h.Sent(node->connection).size(), 10u);
    EXPECT_TRUE(WebSocketFramePending(*node));
    h.SetAccept(node->connection, -1);
    HangUp(*node);
    const Connection c = node->connection;
    h.Step(*node);
    EXPECT_EQ(h.Sent(c), "\x82\x64" + std::string(100, 'a') + std::string("\x88\x00", 2));
}

TEST_F(WebSocketNode, BaudPacesTheFrames) {
    node->baud = 2400;
    node->baudLastMs = h.tick;
    node->baudTokens = 0;
    Queue(*node, std::string(2000, 'x'));
    size_t payload = 0;
    for (int i = 0; i < 100; ++i) {
        h.Advance(10);
        FlushWebSocketOutput(*node);
        const std::string sent = h.TakeSent(node->connection);
        if (!sent.empty()) payload += sent.size() - 2;
    }
    EXPECT_EQ(payload, 240u);
}

TEST(WebSocketTelnet, PayloadGoesToTheTelnetParser) {
    NodeHarness h;
    Node& node = h.Open(kConnTelnet, "127.0.0.1", "websocket");
    node.wsCarriesTelnet = 1;
    h.TakeSent(node.connection);
    const int64_t cols = node.cols;
    Feed(node, Frame(1, "resize:100,40", true));
    EXPECT_EQ(node.cols, cols);
    // A lone IAC leaves the telnet machine waiting for its command.
    EXPECT_EQ(node.parseState, 0);
    Feed(node, Frame(2, "\xFF", true));
    EXPECT_NE(node.parseState, 0);
}

}  // namespace

namespace {

class WebSocketInput : public InputFixture {};

TEST_F(WebSocketInput, PayloadsReachTheInputDecoder) {
    node.connKind = kConnWebTerminal;
    // A masked binary ESC [ A is an up key; a text frame that is no resize is typed input.
    Feed(node, Frame(2, "\x1b[A", true) + Frame(1, "q", false));
    EXPECT_EQ(Take(), (Keys{"UP", "q"}));
    // The same split byte by byte.
    for (char b : Frame(2, "\x1b[Bz", true)) Feed(node, std::string(1, b));
    EXPECT_EQ(Take(), (Keys{"DOWN", "z"}));
}

TEST_F(WebSocketInput, KeysOfAFrameArriveBeforeItsEnd) {
    node.connKind = kConnWebTerminal;
    // Half of a masked text frame "resize?xy": once it can't be a resize its keys are typed.
    const std::string frame = Frame(1, "resize?xy", true);
    Feed(node, frame.substr(0, 6 + 4));
    EXPECT_EQ(Take().size(), 0u);
    Feed(node, frame.substr(10, 4));
    EXPECT_EQ(Take(), (Keys{"r", "e", "s", "i", "z", "e", "?", "x"}));
    Feed(node, frame.substr(14));
    EXPECT_EQ(Take(), (Keys{"y"}));
    // A short text frame that could have been a resize is keys at its end; a long ping
    // between frames is answered with 125 bytes and types nothing.
    Feed(node, Frame(1, "res", true) + Frame(9, std::string(300, 'p'), true) + Frame(1, "z", true));
    EXPECT_EQ(Take(), (Keys{"r", "e", "s", "z"}));
}

TEST_F(WebSocketInput, TelnetModeTypesEvenAResize) {
    node.connKind = kConnTelnet;
    node.wsCarriesTelnet = 1;
    Feed(node, Frame(1, "resize:100,40", true));
    EXPECT_EQ(node.cols, 80);
    EXPECT_EQ(Take().size(), 13u);
}

}  // namespace
