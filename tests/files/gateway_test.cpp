// The gateway's [gateway] parsing and its telnet client: what the caller receives and what the
// board is answered, byte for byte.
#include "files/gateway.h"

#include <gtest/gtest.h>

#include "support/node_harness.h"

namespace {

// Checks how one settings value is parsed into a GatewayBoard, and how a link to another board
// handles telnet bytes. GatewayTelnetInput splits what that board sends: text, converted to the
// caller's charset, joins the node's pending output, while telnet answers go to link.unsent.
// SendToGatewayBoard puts keystrokes into the same unsent buffer. The two table tests use fresh
// objects for every case, so nothing carries over between rows.
TEST(GatewaySettings, ParsesBoardValues) {
    // A comma may be part of the name, as in the first row, where host, port and charset are the
    // last pieces. A port of abc or -5 becomes 23, but a value with no port piece is refused, and
    // a charset word in its place doesn't count as one.
    struct Case {
        const char* value;
        bool ok;
        const char* name;
        const char* host;
        int64_t port;
        bool utf8;
    } cases[] = {
        {"Friends, Inc, bbs.example.org, 2323, UTF-8", true, "Friends, Inc", "bbs.example.org",
         2323, true},
        {"Old Board,10.0.0.5,23", true, "Old Board", "10.0.0.5", 23, false},
        {"Name, host, abc", true, "Name", "host", 23, false},
        {"Name, host, -5, utf8", true, "Name", "host", 23, true},
        {"Name, host", false, "", "", 0, false},
        {"Name, host, utf8", false, "", "", 0, false},
    };
    for (const Case& c : cases) {
        GatewayBoard b;
        ASSERT_EQ(ParseGatewayBoard(c.value, b), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(b.name, c.name) << c.value;
        EXPECT_EQ(b.host, c.host) << c.value;
        EXPECT_EQ(b.port, c.port) << c.value;
        EXPECT_EQ(b.utf8, c.utf8) << c.value;
    }
}

TEST(GatewayTelnet, ConvertsAndAnswersLikeAClient) {
    // DO NAWS is answered with WILL and then the size: 80 columns by 24 rows is 00 50 00 18. At
    // 255 columns the low byte is FF and must be doubled, so the answer grows from 12 to 13 bytes.
    struct Case {
        const char* what;
        bool boardUtf8;
        int64_t kind;
        int64_t charset;
        int64_t cols;
        std::string in;
        std::string caller;  // what the caller's buffer holds
        std::string board;   // what goes back to the board
    } cases[] = {
        {"utf8 board, cp437 caller", true, kConnRaw, kCharsetCp437, 80, "\xC3\xA9", "\x82", ""},
        {"utf8 board, utf8 caller", true, kConnRaw, kCharsetUtf8, 80, "\xC3\xA9", "\xC3\xA9", ""},
        {"cp437 board, utf8 caller", false, kConnRaw, kCharsetUtf8, 80, "\x82", "\xC3\xA9", ""},
        {"cp437 board, cp437 caller", false, kConnRaw, kCharsetCp437, 80, "\x82", "\x82", ""},
        {"IAC IAC to raw", false, kConnRaw, kCharsetCp437, 80, "\xFF\xFF", "\xFF", ""},
        {"IAC IAC to telnet", false, kConnTelnet, kCharsetCp437, 80, "\xFF\xFF", "\xFF\xFF", ""},
        {"DO NAWS", false, kConnRaw, kCharsetCp437, 80, "\xFF\xFD\x1F", "",
         std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 12)},
        {"DO NAWS 255 columns", false, kConnRaw, kCharsetCp437, 255, "\xFF\xFD\x1F", "",
         std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0", 13)},
        {"DO ECHO", false, kConnRaw, kCharsetCp437, 80, "\xFF\xFD\x01", "", "\xFF\xFC\x01"},
        {"WILL ECHO, WILL 0", false, kConnRaw, kCharsetCp437, 80,
         std::string("\xFF\xFB\x01\xFF\xFB\x00", 6), "",
         std::string("\xFF\xFD\x01\xFF\xFE\x00", 6)},
        {"WONT and DONT", false, kConnRaw, kCharsetCp437, 80, "\xFF\xFC\x01\xFF\xFE\x18", "", ""},
        {"TTYPE ansi", false, kConnRaw, kCharsetCp437, 80,
         std::string("\xFF\xFA\x18\x01\xFF\xF0", 6), "",
         std::string("\xFF\xFA\x18\x00"
                     "ANSI\xFF\xF0",
                     10)},
        {"TTYPE utf8", true, kConnRaw, kCharsetUtf8, 80, std::string("\xFF\xFA\x18\x01\xFF\xF0", 6),
         "",
         std::string("\xFF\xFA\x18\x00"
                     "XTERM-256COLOR\xFF\xF0",
                     20)},
        {"text around a command", false, kConnRaw, kCharsetCp437, 80,
         "ab\xFF\xF1"
         "cd",
         "abcd", ""},
    };
    for (const Case& c : cases) {
        NodeHarness h;
        Node& node = h.Open(c.kind);
        node.charset = c.charset;
        node.cols = c.cols;
        node.rows = 24;
        GatewayLink link;
        link.utf8 = c.boardUtf8;
        link.state = 2;
        // Opening the node may already have queued output, so that part is cut off below and only
        // what the call added is compared.
        const std::string before = NodeHarness::Pending(node);
        GatewayTelnetInput(node, link, reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size());
        EXPECT_EQ(NodeHarness::Pending(node).substr(before.size()), c.caller) << c.what;
        EXPECT_EQ(link.unsent, c.board) << c.what;
    }
}

TEST(GatewayTelnet, KeysGoOutWithIacDoubled) {
    GatewayLink link;
    const uint8_t keys[] = {'a', 255, 'b'};
    SendToGatewayBoard(link, keys, sizeof keys);
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    EXPECT_EQ(link.unsent,
              "a\xFF\xFF"
              "b");
}

}  // namespace
