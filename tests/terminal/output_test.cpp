// Pipe-code rendering per terminal, macros, the output buffer and the control sequences.
#include "terminal/output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "support/temp_folder.h"
#include "terminal/colour.h"
#include "terminal/output_test_node.h"

namespace {

struct Terminal {
    const char* name;
    int64_t family, charset, ansi, mode;
};

const std::string ESC = "\x1b";

std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

std::string Render(const Terminal& t, std::string_view text) {
    Node n = MakeTestNode(t.family, t.charset, t.ansi, t.mode);
    RenderPipeText(n, text);
    return Output(n);
}

const Terminal kUtf8{"ANSI UTF-8", kFamilyAnsi, kCharsetUtf8, 1, kColour16};
const Terminal kUtf8_256{"ANSI 256", kFamilyAnsi, kCharsetUtf8, 1, kColour256};
const Terminal kUtf8True{"ANSI truecolour", kFamilyAnsi, kCharsetUtf8, 1, kColourTrue};
const Terminal kCp437{"ANSI CP437", kFamilyAnsi, kCharsetCp437, 1, kColour16};
const Terminal kAscii{"ANSI ASCII", kFamilyAnsi, kCharsetAscii, 1, kColour16};
const Terminal kPlain{"plain", kFamilyAnsi, kCharsetAscii, 0, kColour16};
const Terminal kPetscii{"PETSCII", kFamilyPetscii, kCharsetUtf8, 0, kColour16};
const Terminal kAtascii{"ATASCII", kFamilyAtascii, kCharsetUtf8, 0, kColour16};
const Terminal kMode7{"Mode 7", kFamilyMode7, kCharsetUtf8, 0, kColour16};
const Terminal kAvatar{"Avatar CP437", kFamilyAvatar, kCharsetCp437, 0, kColour16};

TEST(RenderPipeText, SameTextOnEveryTerminal) {
    struct Row {
        Terminal t;
        std::string colourText, characters, newLine;
    };
    // "|14Hi", then "─é█•" (light horizontal, e acute, full block, bullet), then "a\nb".
    const Row rows[] = {
        {kUtf8, ESC + "[0;1;33;40mHi", "\u2500\u00e9\u2588\u2022", "a\r\nb"},
        {kUtf8_256, ESC + "[0;1;33;40mHi", "\u2500\u00e9\u2588\u2022", "a\r\nb"},
        {kUtf8True, ESC + "[0;1;33;40mHi", "\u2500\u00e9\u2588\u2022", "a\r\nb"},
        {kCp437, ESC + "[0;1;33;40mHi", Bytes({196, 130, 219, 7}), "a\r\nb"},
        {kAscii, ESC + "[0;1;33;40mHi", "-e#*", "a\r\nb"},
        {kPlain, "Hi", "-e#*", "a\r\nb"},
        {kPetscii, Bytes({158, 200, 73}), Bytes({192, 69, 18, 32, 146, 42}), Bytes({65, 13, 66})},
        {kAtascii, "Hi", Bytes({27, 18, 'e', 160, 27, 20}), Bytes({'a', 155, 'b'})},
        {kMode7, Bytes({131, 72, 105}), "-e#*", "a\r\nb"},
        {kAvatar, Bytes({22, 1, 14, 'H', 'i'}), Bytes({196, 130, 219, 7}), "a\r\nb"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t.name);
        EXPECT_EQ(Render(r.t, "|14Hi"), r.colourText);
        EXPECT_EQ(Render(r.t, "\u2500\u00e9\u2588\u2022"), r.characters);
        EXPECT_EQ(Render(r.t, "a\r\nb"), r.newLine);  // CR is dropped, LF is a new line
    }
}

TEST(RenderPipeText, ColourCodesPerColourMode) {
    struct Row {
        const char* text;
        Terminal t;
        std::string expected;
    };
    const Row rows[] = {
        {"|#FF8000X", kUtf8True, ESC + "[38;2;255;128;0mX"},
        {"|#ff8000X", kUtf8_256, ESC + "[38;5;208mX"},
        {"|#FF8000X", kUtf8, ESC + "[0;1;31;40mX"},
        {"|!0000FFX", kUtf8True, ESC + "[48;2;0;0;255mX"},
        {"|!0000FFX", kUtf8, ESC + "[0;37;44mX"},
        {"|*300X", kUtf8_256, ESC + "[38;5;44mX"},
        {"|*300X", kUtf8True, ESC + "[38;5;44mX"},
        {"|*300X", kUtf8, ESC + "[0;36;40mX"},
        {"|^004X", kUtf8_256, ESC + "[48;5;4mX"},
        {"|^004X", kUtf8, ESC + "[0;37;41mX"},
        {"|#FF8000X", kPlain, "X"},
        {"|*300X", kPlain, "X"},
        // Other families only know their own 16 colours, whatever colour mode is set.
        {"|#FFFF55X",
         {"PETSCII truecolour", kFamilyPetscii, kCharsetUtf8, 0, kColourTrue},
         Bytes({158, 216})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.t.name) + " " + r.text);
        EXPECT_EQ(Render(r.t, r.text), r.expected);
    }
}

TEST(RenderPipeText, CodesThatAreNotCodes) {
    const std::pair<const char*, std::string> rows[] = {
        {"abc|", "abc|"},
        {"|5", "|5"},
        {"|99|24x", "x"},
        {"|#12345G", "|#12345G"},
        {"|*12", "|*12"},
        {"|xyz", "|xyz"},
        {"|~FF0000", "|~FF0000"},
        {"|~;x", "x"},
        {"|~zz;x", "x"},
        {"|~text\nmore;x", "x"},
        {"|crA", "\r\nA"},
        {"|cl", ESC + "[0m" + ESC + "[2J" + ESC + "[H"},
        {"|17Hello", ESC + "[0;37;44mHello"},
        {"|04A|17B", ESC + "[0;31;40mA" + ESC + "[0;31;44mB"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Render(kUtf8, text), expected);
    }
}

// Text goes out in runs; each run must give exactly the bytes of its characters one by one.
// The texts put runs against codes, macros, line ends, telnet's 255 and broken UTF-8.
TEST(RenderPipeText, RunsGiveTheBytesOfTheirCharacters) {
    const Terminal terminals[] = {kUtf8,    kCp437,   kAscii, kPlain,
                                  kPetscii, kAtascii, kMode7, kAvatar};
    // Each text interleaves plain runs and codes; the expected bytes are the codes
    // rendered on their own and the characters emitted one at a time, in the same order.
    const std::vector<std::vector<std::string>> pieces = {
        {"ab\u00e9", "|04", "\u00e9\u2500x", "|CL", "\u00a0\u00a0"},
        {"\u2588\u2591|", "|CR", "\u00a3[~]\u2502", "|15", "@"},
        {"Z\u2022", "|#FF8000", "\U0001F600 q", "|*196", "\u00a0"},
    };
    for (const Terminal& t : terminals) {
        for (bool telnet : {false, true}) {
            for (const auto& parts : pieces) {
                std::string text;
                Node expected = MakeTestNode(t.family, t.charset, t.ansi, t.mode);
                if (telnet) expected.connKind = kConnTelnet;
                for (size_t k = 0; k < parts.size(); ++k) {
                    text += parts[k];
                    if (k % 2 == 1) {
                        RenderPipeText(expected, parts[k]);
                        continue;
                    }
                    for (char32_t cp : DecodeUtf8(parts[k])) EmitChar(expected, cp);
                }
                SCOPED_TRACE(std::string(t.name) + (telnet ? " telnet: " : ": ") + text);
                Node n = MakeTestNode(t.family, t.charset, t.ansi, t.mode);
                if (telnet) n.connKind = kConnTelnet;
                RenderPipeText(n, text);
                EXPECT_EQ(Output(n), Output(expected));
            }
        }
    }
    // Edges of the byte walk, on a UTF-8 terminal: broken UTF-8 is dropped as the decoder does
    // (and never opens or breaks a code); a code or macro mark next to a multi-byte character.
    const std::pair<const char*, std::string> rows[] = {
        {"a\xc3|04b\xff", "a" + ESC + "[0;31;40mb"},
        {"\xe2\x94|14x", ESC + "[0;1;33;40mx"},
        {"|\u00e9", "|\u00e9"},
        {"x|\u00e9", "x|\u00e9"},
        {"@\u00c9@", "@\u00c9@"},
        {"@\u00e9A@", "@\u00e9A@"},
        {"@NODE\xff@", "3"},
        {"\u00e9\r\u00e9\n", "\u00e9\u00e9\r\n"},
    };
    for (const auto& [text, want] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Render(kUtf8, text), want);
    }
    // A gradient counts characters, not bytes: "\u00e9\u00e9" ends on the second stop.
    EXPECT_EQ(Render(kUtf8True, "|~FF0000,0000FF;\u00e9\u00e9"),
              ESC + "[38;2;255;0;0m\u00e9" + ESC + "[38;2;0;0;255m\u00e9");
}

TEST(RenderPipeText, RememberedColoursStartAfreshEachCall) {
    Node n = MakeTestNode();
    RenderPipeText(n, "|12|20x");
    TakeOutput(n);
    RenderPipeText(n, "|17y");
    EXPECT_EQ(Output(n), ESC + "[0;37;44my");
}

TEST(RenderPipeText, GradientFadesAcrossTheVisibleCharacters) {
    auto fg = [](int r, int g, int b) {
        return ESC + "[38;2;" + std::to_string(r) + ";" + std::to_string(g) + ";" +
               std::to_string(b) + "m";
    };
    EXPECT_EQ(Render(kUtf8True, "|~FF0000,0000FF;Hello"),
              fg(255, 0, 0) + "H" + fg(192, 0, 63) + "e" + fg(128, 0, 127) + "l" + fg(64, 0, 191) +
                  "l" + fg(0, 0, 255) + "o");
    EXPECT_EQ(Render(kUtf8True, "|~FF0000;text"), fg(255, 0, 0) + "text");
    // Leading spaces do not count, spaces get no colour, and a real line feed ends it.
    EXPECT_EQ(Render(kUtf8True, "|~ FF0000 , 0000FF ;  a b\nc"),
              "  " + fg(255, 0, 0) + "a " + fg(0, 0, 255) + "b\r\nc");
    // "|CR" does not end the gradient: the line goes on to "x", which takes the last stop.
    EXPECT_EQ(Render(kUtf8True, "|~FF0000,0000FF;ab|CRx"),
              fg(255, 0, 0) + "a" + fg(128, 0, 127) + "b\r\n" + fg(0, 0, 255) + "x");
    // After a lone CR only the measuring ends: "c" is past the width and takes the last stop.
    EXPECT_EQ(Render(kUtf8True, "|~FF0000,0000FF;ab\rc"),
              fg(255, 0, 0) + "a" + fg(0, 0, 255) + "bc");
    // 16 colours: a new SGR only when the nearest palette colour changes.
    EXPECT_EQ(Render(kUtf8, "|~FF0000,FF0101;abc"), ESC + "[0;31;40mabc");
}

TEST(RenderPipeText, Macros) {
    ResetBoardSettings();
    BoardSettings.name = "Test Board";
    BoardSettings.sysop = "Ada";
    BoardSettings.location = "Leeds";
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 7, 9, 5, 0));
    Node n = MakeTestNode();
    n.handle = "|12bob";
    n.level = 50;
    n.iface = "telnet";
    n.dailyMinutes = 0;
    const std::pair<const char*, std::string> rows[] = {
        {"@USER@", "|12bob"},  // a value's pipe codes are shown, never run
        {"@user@", "@user@"},
        {"@TOOLONGNAME1@", "@TOOLONGNAME1@"},
        {"@A B@", "@A B@"},
        {"@@", "@@"},
        {"a@b", "a@b"},
        {"@FOO@", "@FOO@"},
        {"@x@NODE@", "@x3"},
        {"@BBS@ @SYSOP@ @LOCATION@", "Test Board Ada Leeds"},
        {"@LEVEL@ @IFACE@ @VERSION@", "50 telnet 1.1.0"},
        {"@DATE@ @TIME@", "07/03/2026 09:05"},
        {"@TIMELEFT@", "unlimited"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        TakeOutput(n);
        RenderPipeText(n, text);
        EXPECT_EQ(Output(n), expected);
    }
    EXPECT_EQ(ExpandMacro(n, "iface"), "telnet");
    SetTestNowSeconds(-1);
    ResetBoardSettings();
}

TEST(OutputBuffer, TelnetDoublesIacAndOtherKindsDoNot) {
    Node n = MakeTestNode(kFamilyAnsi, kCharsetCp437);
    n.connKind = kConnTelnet;
    EmitChar(n, 0x00A0);
    EXPECT_EQ(Output(n), Bytes({255, 255}));
    TakeOutput(n);
    const uint8_t run[] = {1, 255, 2};
    PushBytes(n, run, 3);
    EXPECT_EQ(Output(n), Bytes({1, 255, 255, 2}));
    TakeOutput(n);
    PushNegotiationByte(n, 255);
    EXPECT_EQ(Output(n), Bytes({255}));

    Node raw = MakeTestNode(kFamilyAnsi, kCharsetCp437);
    EmitChar(raw, 0x00A0);
    PushBytes(raw, run, 3);
    EXPECT_EQ(Output(raw), Bytes({255, 1, 255, 2}));

    // One run of 255s longer than the buffer: doubled throughout as the buffer grows.
    Node big = MakeTestNode(kFamilyAnsi, kCharsetCp437);
    big.connKind = kConnTelnet;
    std::string spaces;
    for (int k = 0; k < 6000; ++k) spaces += "\u00a0";
    EmitText(big, "a" + spaces + "b");
    EXPECT_EQ(Output(big), "a" + std::string(12000, '\xff') + "b");
}

TEST(OutputBuffer, GrowsByDoublingAndCompactsSentBytesOnlyThen) {
    Node n = MakeTestNode();
    n.outBuf.assign(16, 0);
    n.outCap = 16;
    SendRaw(n, "0123456789");
    n.outSent = 8;
    SendRaw(n, "abcd");  // fits: nothing moves
    EXPECT_EQ(n.outSent, 8);
    EXPECT_EQ(n.outCap, 16);
    std::string more(30, 'z');
    SendRaw(n, more);
    EXPECT_EQ(n.outSent, 0);
    EXPECT_EQ(Output(n), "89abcd" + more);
    EXPECT_EQ(n.outCap, 64);
    EXPECT_GE(n.outBuf.size(), 64u);

    Node empty;  // a node whose buffer was never made
    PushByte(empty, 'x');
    EXPECT_EQ(Output(empty), "x");
}

TEST(OutputBuffer, WatchedNodeIsCopiedUntilTheBufferIsFull) {
    ResetWatchBuffer();
    Node n = MakeTestNode();
    n.connKind = kConnTelnet;
    WatchedNode = n.number;
    PushByte(n, 255);
    PushNegotiationByte(n, 251);
    EXPECT_EQ(std::string(WatchBuffer.begin(), WatchBuffer.end()), Bytes({255}));

    Node raw = MakeTestNode();
    std::vector<uint8_t> chunk(kWatchBufferLimit - 2, 'a');
    PushBytes(raw, chunk.data(), chunk.size());
    EXPECT_EQ(WatchBuffer.size(), kWatchBufferLimit - 1);
    const uint8_t two[] = {'b', 'c'};
    PushBytes(raw, two, 2);  // does not fit whole: dropped whole
    EXPECT_EQ(WatchBuffer.size(), kWatchBufferLimit - 1);
    PushByte(raw, 'd');
    PushByte(raw, 'e');
    EXPECT_EQ(WatchBuffer.size(), kWatchBufferLimit);
    EXPECT_EQ(WatchBuffer.back(), 'd');
    EXPECT_EQ(Output(raw).size(), chunk.size() + 4);  // the node's own output is whole

    Node other = MakeTestNode();
    other.number = 4;
    ResetWatchBuffer();
    WatchedNode = 3;
    PushByte(other, 'x');
    EXPECT_TRUE(WatchBuffer.empty());
    ResetWatchBuffer();
}

TEST(ControlSequences, ByFamily) {
    struct Row {
        Terminal t;
        std::string clear, move, reset, eol, cursor;
    };
    const Row rows[] = {
        {kUtf8, ESC + "[0m" + ESC + "[2J" + ESC + "[H", ESC + "[2;3H", ESC + "[0m", ESC + "[K",
         ESC + "[?25l"},
        {kPlain, "\x0c\r\n", "", "", "", ""},
        {kPetscii, Bytes({147, 14, 8, 155}), Bytes({19, 17, 29, 29}), Bytes({155}), "", ""},
        {kAtascii, Bytes({125}), "", "", "", ""},
        {kAvatar, "\x0c", Bytes({22, 8, 2, 3}), Bytes({22, 1, 7}), Bytes({22, 7}), ""},
        {kMode7, "\x0c", Bytes({31, 2, 1}), "", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.t.name);
        Node n = MakeTestNode(r.t.family, r.t.charset, r.t.ansi, r.t.mode);
        ClearScreen(n);
        EXPECT_EQ(TakeOutput(n), r.clear);
        MoveCursor(n, 3, 2);
        EXPECT_EQ(TakeOutput(n), r.move);
        ResetAttributes(n);
        EXPECT_EQ(TakeOutput(n), r.reset);
        ClearToEndOfLine(n);
        EXPECT_EQ(TakeOutput(n), r.eol);
        SetCursorVisible(n, false);
        EXPECT_EQ(TakeOutput(n), r.cursor);
    }
}

TEST(ControlSequences, FamilyColourState) {
    Node p = MakeTestNode(kFamilyPetscii, kCharsetUtf8, 0);
    RenderPipeText(p, "|15|17x");  // white, then a blue background in reverse
    TakeOutput(p);
    ResetAttributes(p);
    EXPECT_EQ(TakeOutput(p), Bytes({146, 155}));
    EXPECT_EQ(p.bg, 0);

    Node m = MakeTestNode(kFamilyMode7, kCharsetUtf8, 0);
    RenderPipeText(m, "|04a\n|04b");  // a new row starts white, so red is sent again
    EXPECT_EQ(Output(m), Bytes({129, 'a', 13, 10, 129, 'b'}));

    Node rip = MakeTestNode();
    rip.vars["ripWin"] = "1";
    ClearScreen(rip);
    EXPECT_EQ(Output(rip), "\r\n!|*\r\n" + ESC + "[0m" + ESC + "[2J" + ESC + "[H");
    EXPECT_EQ(rip.vars.count("ripWin"), 0u);

    Node amber = MakeTestNode();
    amber.theme = kThemeAmber;
    ClearScreen(amber);
    EXPECT_EQ(Output(amber), ESC + "[0m" + ESC + "[2J" + ESC + "[H" + ESC + "[0;1;33;40m");
}

TEST(PlainMode, SavesOnceAndRestoresExactly) {
    Node n = MakeTestNode(kFamilyAnsi, kCharsetCp437, 1);
    n.fse = 1;
    SetPlainMode(n, true);
    EXPECT_EQ(TakeOutput(n), ESC + "[0m");
    EXPECT_EQ(n.ansi, 0);
    EXPECT_EQ(n.colourOn, 0);
    EXPECT_EQ(n.charset, kCharsetAscii);
    EXPECT_EQ(n.fse, 0);
    SetPlainMode(n, true);  // already on: the first saved settings stay
    EXPECT_EQ(Var(n, "plainAnsi"), "1");
    RenderPipeText(n, "|12\u2500x");
    EXPECT_EQ(TakeOutput(n), "-x");
    SetPlainMode(n, false);
    EXPECT_EQ(n.ansi, 1);
    EXPECT_EQ(n.colourOn, 1);
    EXPECT_EQ(n.charset, kCharsetCp437);
    EXPECT_EQ(n.fse, 1);
    EXPECT_EQ(n.plain, 0);
}

TEST(ScreenChrome, TitleBarOnFortyColumns) {
    ResetBoardSettings();
    Node n = MakeTestNode(kFamilyAnsi, kCharsetAscii, 0);
    n.cols = 40;
    ShowTitleBar(n, "Messages and a long title");
    // 39 characters: 17 of title, then the board name and node padded on the left to 22.
    EXPECT_EQ(Output(n), "\x0c\r\n Messages and a l    Orvik BBS  Node 3 \r\n");
}

TEST(ScreenChrome, TitleBarGradientAndRule) {
    ResetBoardSettings();
    BoardSettings.name = "A very long board name indeed";
    Node n = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
    n.cols = 24;  // a bar of 23: one space of title, the board name cut to 22
    ShowTitleBar(n, "X");
    std::string out = Output(n);
    const std::string head = ESC + "[0m" + ESC + "[2J" + ESC + "[H" + ESC + "[38;2;255;255;255m" +
                             ESC + "[48;2;42;80;200m " + ESC + "[48;2;41;78;196mA";
    EXPECT_EQ(out.substr(0, head.size()), head);
    const std::string tail = ESC + "[48;2;14;30;102me" + ESC + "[0m\r\n";  // "...board name"
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("X"), std::string::npos);
    EXPECT_EQ(StripColourCodes(out.substr(11)), " A very long board name\r\n");

    Node c = MakeTestNode(kFamilyAnsi, kCharsetCp437, 1);
    c.cols = 6;
    DrawRule(c, 7);
    EXPECT_EQ(Output(c), ESC + "[0;37;40m" + std::string(5, '\xc4') + ESC + "[0m\r\n");
    Node a = MakeTestNode(kFamilyAtascii);
    a.cols = 3;
    DrawRule(a, 8);
    EXPECT_EQ(Output(a), Bytes({27, 18, 27, 18, 155}));
    ResetBoardSettings();
}

TEST(StripColourCodes, LeavesPlainText) {
    const std::pair<const char*, const char*> rows[] = {
        {"|12Hi |#FF0000there|CR", "Hi there|CR"},
        {"\x1b[1;31mred\x1b[0m", "red"},
        {"|CLa|clb", "a|clb"},
        {"|*123x|^12y", "x|^12y"},
        {"|~FF0000;grad|~no", "grad|~no"},
        {"@USER@ |", "@USER@ |"},
    };
    for (const auto& [text, expected] : rows) EXPECT_EQ(StripColourCodes(text), expected) << text;
}

TEST(DigitChecks, HexAndDecimal) {
    EXPECT_TRUE(IsSixHexDigits("a0B9fF"));
    EXPECT_FALSE(IsSixHexDigits("12345G"));
    EXPECT_FALSE(IsSixHexDigits("1234567"));
    EXPECT_TRUE(IsDecimalDigits("0042"));
    EXPECT_FALSE(IsDecimalDigits(""));
    EXPECT_FALSE(IsDecimalDigits("4a"));
}

class DisplayFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        ResetBoardSettings();
        BoardSettings.screens_dir = dir + "/";
    }
    void TearDown() override {
        SetTestTickMs(-1);
        ResetBoardSettings();
    }
    void Write(const std::string& name, const std::string& body) {
        std::ofstream(dir + "/" + name, std::ios::binary) << body;
    }
    TempFolder folder;
    const std::string dir = folder.path;
};

TEST_F(DisplayFiles, AnsBeforeTxtBeforeFallback) {
    Write("main.ans", "ANS");
    Write("main.txt", "|12TXT");
    Write("welcome40.txt", "narrow");
    Write("welcome.txt", "wide");
    Write("empty.ans", "");
    Write("empty.txt", "E");

    Node ansi = MakeTestNode();
    EXPECT_TRUE(ShowDisplayFile(ansi, "main", "fallback"));
    EXPECT_EQ(TakeOutput(ansi), "ANS" + ESC + "[0m");
    EXPECT_TRUE(ShowDisplayFile(ansi, "welcome40", ""));
    EXPECT_EQ(TakeOutput(ansi), "narrow");
    EXPECT_TRUE(ShowDisplayFile(ansi, "empty", ""));  // an empty .ans counts as missing
    EXPECT_EQ(TakeOutput(ansi), "E");

    Node plain = MakeTestNode(kFamilyAnsi, kCharsetAscii, 0);
    EXPECT_TRUE(ShowDisplayFile(plain, "main", "fallback"));  // ANSI off: never the .ans
    EXPECT_EQ(TakeOutput(plain), "TXT");
    EXPECT_FALSE(ShowDisplayFile(plain, "logoff", "|15Bye"));
    EXPECT_EQ(TakeOutput(plain), "Bye");
    EXPECT_FALSE(ShowDisplayFile(plain, "logoff", ""));
    EXPECT_EQ(TakeOutput(plain), "");
}

// The main menu asks on every key whether its file is there: the answer is looked up again after
// a second, so a file put in or taken away shows from the first draw after that.
TEST_F(DisplayFiles, AFilePutInOrTakenAwayIsSeenWithinASecond) {
    SetTestTickMs(50000);
    Node ansi = MakeTestNode();
    Node plain = MakeTestNode(kFamilyAnsi, kCharsetAscii, 0);
    EXPECT_FALSE(HasDisplayFile(ansi, "main"));
    Write("main.ans", "ANS");
    SetTestTickMs(51000);
    EXPECT_TRUE(HasDisplayFile(ansi, "main"));
    EXPECT_FALSE(HasDisplayFile(plain, "main"));  // ANSI off: only a .txt counts
    Write("main.txt", "TXT");
    std::filesystem::remove(dir + "/main.ans");
    SetTestTickMs(52500);
    EXPECT_TRUE(HasDisplayFile(plain, "main"));
    std::filesystem::remove(dir + "/main.txt");
    SetTestTickMs(53500);
    EXPECT_FALSE(HasDisplayFile(ansi, "main"));
    EXPECT_FALSE(HasDisplayFile(plain, "main"));
    // Another screens folder is looked at at once.
    TempFolder other;
    std::ofstream(other.path + "/main.txt") << "T";
    BoardSettings.screens_dir = other.path + "/";
    EXPECT_TRUE(HasDisplayFile(plain, "main"));
}

}  // namespace

TEST(Text, FitShownWidthCountsOnlyWhatShows) {
    const struct {
        std::string in;
        int64_t width;
        std::string out;
    } cases[] = {
        {"Ann", 5, "Ann  "},
        {"Annabel", 3, "Ann"},
        {"|12Red", 5, "|12Red  "},
        {"|CL|12Red", 1, "|CL|12R"},  // a raw |CL takes no room either
        {"Re|12d", 2, "Re|12"},       // codes before the first character that doesn't fit stay
        {"Re|1", 4, "Re|1"},          // not a code: "|1" shows
        {"|#FF8800x|*196y|!000000z", 3, "|#FF8800x|*196y|!000000z"},
        {"|~ff0000,0000ff;Fade", 6, "|~ff0000,0000ff;Fade  "},
        {"\x1b[1;31mHot\x1b[0m", 4, "\x1b[1;31mHot\x1b[0m "},
        {"Ho\x1b[1;31mt", 2, "Ho\x1b[1;31m"},  // cut after the sequence, never inside it
        {"\x1b[1;3", 2, "\x1b[1;3  "},         // an unended one takes the rest
        {"Caf\xc3\xa9 noir", 4, "Caf\xc3\xa9"},
        {"x\ty", 3, "x\ty "},
        {"", 2, "  "},
        {"abc", 0, ""},
        {"abc", -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FitShownWidth(c.in, c.width), c.out) << c.in;
}
