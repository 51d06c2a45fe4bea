/*
 * Feeds raw bytes to the telnet and rlogin input parsers and checks three results: the keys that
 * come out, the bytes sent back to the client and the changes to the node. Both fixtures work on
 * the node of InputFixture, and its parse state, variables and window size carry over from one
 * Feed to the next, so the order of the calls within a test matters. Take hands over the keys
 * gathered since the last Take, while Out keeps earlier answers until ClearOut.
 */
#include "terminal/telnet.h"

#include <string>

#include "input_fixture.h"
#include "terminal/input.h"

namespace {

// Zero bytes survive because the string carries its own length, which the option 0 and window size
// sequences rely on.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

class Telnet : public InputFixture {
  protected:
    void Feed(const std::string& bytes) {
        ParseTelnetBytes(node, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

TEST_F(Telnet, OffersTheOptionsInOrder) {
    SendTelnetOptions(node);
    EXPECT_EQ(Out(), Bytes({255, 251, 1,   255, 251, 3,   255, 253, 3,   255, 251,
                            0,   255, 253, 0,   255, 253, 24,  255, 253, 31}));
}

TEST_F(Telnet, DataCommandsAndDoubledIac) {
    Feed(Bytes({'a', 255, 255, 255, 241, 'b', 255, 240, 'c'}));  // IAC NOP, a stray IAC SE
    EXPECT_EQ(Take(), (Keys{"a", "b", "c"}));  // 255 alone is a broken UTF-8 byte: dropped
    // Under ASCII the data byte 255 becomes U+00FF, C3 BF in UTF-8, so a doubled IAC can be seen
    // as a single key.
    node.charset = kCharsetAscii;
    Feed(Bytes({255, 255}));
    EXPECT_EQ(Take(), (Keys{"\xC3\xBF"}));  // one data byte 255
    // Split across reads, one byte at a time.
    for (int b : {255, 255, int('x')}) Feed(Bytes({b}));
    EXPECT_EQ(Take(), (Keys{"\xC3\xBF", "x"}));
    EXPECT_EQ(Out(), "");
}

TEST_F(Telnet, AnswersEachRequestOnce) {
    const struct {
        std::initializer_list<int> in;
        std::string answer;
    } cases[] = {
        {{255, 251, 24}, Bytes({255, 250, 24, 1, 255, 240})},  // WILL TTYPE: SEND
        {{255, 251, 24}, ""},                                  // asked once only
        {{255, 251, 1}, Bytes({255, 254, 1})},                 // WILL ECHO: DONT
        {{255, 253, 24}, Bytes({255, 252, 24})},               // DO TTYPE: WONT
        {{255, 253, 99}, Bytes({255, 252, 99})},               // DO unknown: WONT
        {{255, 253, 99}, ""},
        {{255, 251, 200}, Bytes({255, 254, 200})},  // WILL unknown: DONT
        {{255, 252, 31}, ""},                       // WONT NAWS
        {{255, 254, 1}, ""},                        // DONT ECHO
        {{255, 251, 31}, ""},
        {{255, 251, 0}, ""},
        {{255, 251, 3}, ""},
        {{255, 253, 0}, ""},
        {{255, 253, 1}, ""},
        {{255, 253, 3}, ""},
    };
    // The cases share one node on purpose: the second WILL 24 and the second DO 99 stay unanswered
    // only because the first ones were remembered.
    for (const auto& c : cases) {
        ClearOut();
        std::string in;
        for (int b : c.in) in += static_cast<char>(b);
        Feed(in);
        EXPECT_EQ(Out(), c.answer) << int(*(c.in.begin() + 1)) << " " << int(*(c.in.begin() + 2));
    }
    EXPECT_EQ(Var(node, "ttypeAsked"), "1");
    // The request is remembered under its verb and option number, here 251 (WILL) and 24.
    EXPECT_EQ(Var(node, "tn251.24"), "1");
    EXPECT_TRUE(Take().empty());
}

// The commands are still parsed and removed from the input, but they are neither answered nor
// remembered, and the parser ends back in its data state.
TEST_F(Telnet, OtherConnectionsAreNeverAnswered) {
    node.connKind = kConnViewdata;
    Feed(Bytes({255, 251, 24, 255, 253, 99, 255, 250, 31, 0, 80, 0, 24, 255, 240}));
    EXPECT_EQ(Out(), "");
    EXPECT_TRUE(node.vars.find("tn251.24") == node.vars.end());
    EXPECT_EQ(node.parseState, kTelnetData);
}

TEST_F(Telnet, WindowSizeAndTerminalType) {
    // Width comes first, then height, two bytes each with the high byte first: 0 100 is 100
    // columns and 0 40 is 40 rows.
    Feed(Bytes({255, 250, 31, 0, 100, 0, 40, 255, 240}));
    EXPECT_EQ(node.cols, 100);
    EXPECT_EQ(node.rows, 40);
    EXPECT_EQ(Var(node, "naws"), "1");
    Feed(Bytes({255, 250, 31, 0, 255, 255, 0, 50, 255, 240}));  // width 255 sent doubled
    EXPECT_EQ(node.cols, 255);
    EXPECT_EQ(node.rows, 50);
    Feed(Bytes({255, 250, 31, 0, 10, 0, 5, 255, 240}));  // out of range: left alone
    EXPECT_EQ(node.cols, 255);
    EXPECT_EQ(node.rows, 50);
    Feed(Bytes({255, 250, 31, 0, 90, 255, 240}));  // too short
    EXPECT_EQ(node.cols, 255);

    Feed(Bytes({255, 250, 24, 0, 'A', 'N', 'S', 'I', 255, 240}));
    EXPECT_EQ(node.termType, "ANSI");
    // Control characters of the peer's name never reach the node.
    Feed(Bytes({255, 250, 24, 0, 'x', 27, '[', '2', 'J', 10, 0x9B, 0xE9, 255, 240}));
    // ESC, line feed and the C1 control 0x9B are dropped; 0xE9 is read as Latin-1 and stored as C3
    // A9. The "[2J" left over is harmless text without its ESC.
    EXPECT_EQ(node.termType, "x[2J\xC3\xA9");
    Feed(Bytes({255, 250, 24, 1, 'Z', 255, 240}));  // SEND, not IS: ignored
    EXPECT_EQ(node.termType, "x[2J\xC3\xA9");
    EXPECT_TRUE(Take().empty());
}

TEST_F(Telnet, LongSubnegotiationLosesItsTail) {
    std::string in = Bytes({255, 250, 24, 0});
    in += std::string(1000, 'v');
    in += Bytes({255, 240, 'k'});
    Feed(in);
    // The option byte 24 and the IS byte 0 count towards the 255 kept bytes, which leaves 253 for
    // the name. The rest is skipped up to IAC SE, so the k after it is a key again.
    EXPECT_EQ(node.subLen, 255);
    EXPECT_EQ(node.termType, std::string(253, 'v'));
    EXPECT_EQ(Take(), (Keys{"k"}));
}

class Rlogin : public InputFixture {
  protected:
    // ScreenTable is global, so the entry replaced for these tests has to be put back afterwards.
    ScreenEntry savedDetect;
    void SetUp() override {
        InputFixture::SetUp();
        savedDetect = ScreenTable[1];
        ScreenTable[1] = ScreenEntry{};
        // State 1 is where the handshake leads. Borrowing the test state's input handler lets Take
        // see keys typed there, so InputFixture::SetUp has to run first.
        ScreenTable[1].input = ScreenTable[kTestState].input;
        ScreenTable[1].show = [](Node& n) { n.step = kStepKey; };
        node.connKind = kConnRlogin;
        node.state = 0;
        node.step = kStepNone;
    }
    void TearDown() override {
        ScreenTable[1] = savedDetect;
        InputFixture::TearDown();
    }
    void Feed(const std::string& bytes) {
        ReadRloginBytes(node, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

TEST_F(Rlogin, HandshakeThenData) {
    // Three fields are complete (empty, bob, and Bob with spaces) and the fourth still lacks its
    // NUL, so nothing is answered yet. The length is given because the text contains NULs.
    Feed(std::string("\0bob\0  Bob \0xterm/38400", 23));
    EXPECT_EQ(node.state, 0);
    EXPECT_EQ(Out(), "");
    Feed(std::string("\0xy", 3));  // bytes after the fourth field are already input
    EXPECT_EQ(Out(), std::string(1, '\0'));
    EXPECT_EQ(node.state, 1);
    // The name comes from the third field with its spaces trimmed, while rl2 keeps the second; the
    // terminal type stops at the slash before the speed.
    EXPECT_EQ(Var(node, "rloginUser"), "Bob");
    EXPECT_EQ(Var(node, "rl2"), "bob");
    EXPECT_EQ(Var(node, "rlDone"), "1");
    EXPECT_EQ(node.termType, "xterm");
    EXPECT_EQ(Take(), (Keys{"x", "y"}));

    // Rlogin sends rows before columns, the reverse of telnet's window size; the last four bytes
    // are the pixel sizes.
    Feed(Bytes({0xFF, 0xFF, 's', 's', 0, 24, 0, 80, 0, 0, 0, 0}));
    EXPECT_EQ(node.rows, 24);
    EXPECT_EQ(node.cols, 80);
    EXPECT_EQ(Var(node, "naws"), "1");
    node.charset = kCharsetAscii;
    // A sequence that starts like a window message but breaks off is handed on as data, byte for
    // byte, so no typed 0xFF is lost.
    Feed(Bytes({0xFF, 'A', 0xFF, 0xFF, 'B', 0xFF, 0xFF, 's', 'C'}));
    EXPECT_EQ(Take(), (Keys{"\xC3\xBF", "A", "\xC3\xBF", "\xC3\xBF", "B", "\xC3\xBF", "\xC3\xBF",
                            "s", "C"}));
}

TEST_F(Rlogin, LongAndHostileFieldsAreCutAndCleaned) {
    std::string in(1, '\0');
    in += "client";
    in += '\0';
    in += std::string(30, 'U') + "\x1b[31m\r\n";
    in += '\0';
    in += std::string(100, 't');
    in += '\0';
    Feed(in);
    // The stored third field loses only its control characters, while the user name is also cut to
    // 20 characters.
    EXPECT_EQ(Var(node, "rloginUser"), std::string(20, 'U'));
    EXPECT_EQ(Var(node, "rl3"), std::string(30, 'U') + "[31m");
    EXPECT_EQ(Var(node, "rl4"), std::string(64, 't'));
    EXPECT_EQ(node.termType, std::string(64, 't'));
}

}  // namespace
