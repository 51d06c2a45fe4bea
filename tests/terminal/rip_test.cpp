// RIPscrip output: numbers, escaping, the command-line queue and every drawing primitive's
// exact bytes.
#include "terminal/rip.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "terminal/output.h"
#include "terminal/output_test_node.h"

namespace {

// Pins down the bytes of the RIP drawing calls. Begin sends a line end and empties RipCommandLine,
// the primitives queue commands on it, and a flush sends them as one line opened by "!". Drawn
// wraps a call in that order, while the frame and the hot-key bar begin and flush by themselves
// and are called directly. The queue and the board settings are global, so the fixture resets them
// before and after each of its tests. Coordinates in the expected strings are two base-36 digits
// each.
struct RipTest : ::testing::Test {
    Node node = MakeTestNode();
    void SetUp() override {
        ResetRipCommandLine();
        ResetBoardSettings();
    }
    void TearDown() override {
        ResetRipCommandLine();
        ResetBoardSettings();
    }
    // Output of one drawing sequence, begun and flushed around the call.
    template <typename F>
    std::string Drawn(F draw) {
        BeginRipCommands(node);
        draw();
        FlushRipCommands(node);
        return TakeOutput(node);
    }
};

// The first digit is n / 36 and the second n % 36: 639 = 17 * 36 + 27 gives H and R. Two digits
// end at 1295, so larger values stay at ZZ and negative ones at 00.
TEST(RipMegaNum, TwoBase36DigitsClamped) {
    const std::pair<int64_t, const char*> cases[] = {
        {-5, "00"},  {0, "00"},   {9, "09"},    {10, "0A"},   {35, "0Z"},        {36, "10"},
        {639, "HR"}, {349, "9P"}, {1295, "ZZ"}, {1296, "ZZ"}, {INT64_MAX, "ZZ"}, {INT64_MIN, "00"},
    };
    for (auto [n, text] : cases) EXPECT_EQ(RipMegaNum(n), text) << n;
}

// Bar, backslash and exclamation mark have a meaning in a RIP line, so each gets a backslash in
// front. Escaping has to follow the conversion to CP437, since the heavy vertical line turns into
// a bar only there.
TEST(EscapeRipText, Table) {
    const std::pair<std::string, std::string> cases[] = {
        {"a|b", "a\\|b"},
        {"\\", "\\\\"},
        {"Hi!", "Hi\\!"},
        {"a\tb\nc\rd\x1b", "abcd"},
        {"~\x7f", "~\x7f"},
        {"\xC3\xA9", "\x82"},       // é: one CP437 byte
        {"\xE2\x94\x82", "\xB3"},   // light vertical line
        {"\xE2\x94\x83", "\\|"},    // heavy vertical: stand-in "|", escaped
        {"\xE2\x98\xBA", "?"},      // a control glyph never becomes a control byte
        {"\xF0\x9F\x98\x80", "?"},  // beyond the code page
        {"ok\xFF\xC3", "ok"},       // invalid UTF-8 dropped
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeRipText(in), out) << in;
}

TEST_F(RipTest, BeginSendsLineEndAndFlushOfNothingSendsNothing) {
    // Leftovers from an earlier sequence must not be sent with the new one, so Begin drops them.
    RipCommandLine = "|stale";
    BeginRipCommands(node);
    EXPECT_EQ(TakeOutput(node), "\r\n");
    EXPECT_EQ(RipCommandLine, "");
    FlushRipCommands(node);
    EXPECT_EQ(TakeOutput(node), "");
}

TEST_F(RipTest, QueueSplitsLinesAtTwoHundredCharacters) {
    // Line length plus the command may reach 200 exactly without a flush.
    EXPECT_EQ(Drawn([&] {
                  QueueRipCommand(node, std::string(99, 'a'));
                  QueueRipCommand(node, std::string(100, 'b'));
                  // Each queued command also stores its leading bar: 1 + 99 makes 100, then 1 +
                  // 100 makes 201. The limit is tested without the new bar, so 100 + 100 still
                  // fits, while 201 + 1 sends the line before "c" is queued.
                  EXPECT_EQ(RipCommandLine.size(), 201u);
                  QueueRipCommand(node, "c");
              }),
              "\r\n!|" + std::string(99, 'a') + "|" + std::string(100, 'b') + "\r\n!|c\r\n");
    // A command alone longer than the limit goes out on its own line, never an empty "!".
    EXPECT_EQ(Drawn([&] {
                  QueueRipCommand(node, std::string(250, 'x'));
                  QueueRipCommand(node, "y");
              }),
              "\r\n!|" + std::string(250, 'x') + "\r\n!|y\r\n");
}

// Commands starting with @, T, 1M or 1U send the line as soon as they are queued; the others wait
// for the flush.
TEST_F(RipTest, TextCommandsEndTheirLine) {
    const std::pair<std::string, bool> cases[] = {
        {"@0000hi", true}, {"Tx", true},   {"1M00", true},   {"1U00", true},
        {"1B00", false},   {"c0F", false}, {"S0101", false}, {"*", false},
    };
    for (const auto& [command, ends] : cases) {
        BeginRipCommands(node);
        QueueRipCommand(node, "c01");
        QueueRipCommand(node, command);
        EXPECT_EQ(RipCommandLine.empty(), ends) << command;
        FlushRipCommands(node);
        // The bytes are the same either way, because flushing an already emptied queue adds
        // nothing.
        EXPECT_EQ(TakeOutput(node), "\r\n!|c01|" + command + "\r\n") << command;
    }
}

TEST_F(RipTest, PrimitivesWriteTheirCommands) {
    // The fill colour comes first, 14 as 0E, then the corners: 1, 2, 639 and 349 become 01, 02, HR
    // and 9P.
    EXPECT_EQ(Drawn([&] { DrawRipBar(node, 1, 2, 639, 349, 14); }), "\r\n!|S010E|B0102HR9P\r\n");
    EXPECT_EQ(Drawn([&] { DrawRipRectangle(node, 0, 36, 72, 1295, 9); }),
              "\r\n!|c09|R001020ZZ\r\n");
    // The size, 2, is the third pair of the Y command, and the text is escaped on its way out.
    EXPECT_EQ(Drawn([&] { DrawRipText(node, 14, 13, 15, "a|b", 2); }),
              "\r\n!|c0F|Y00000200|@0E0Da\\|b\r\n");
    EXPECT_EQ(Drawn([&] { AddRipMouseRegion(node, 4, 314, 634, 339, "N^M"); }),
              "\r\n!|1M00048QHM9F1000000N^M\r\n");
    // Out-of-range coordinates are clamped, not wrapped.
    EXPECT_EQ(Drawn([&] { DrawRipBar(node, -1, 2000, 0, 0, 99); }), "\r\n!|S012R|B00ZZ0000\r\n");
}

// At (10, 50) the face runs to (306, 67), written 0A1E8I1V, and the shadow is the same box moved
// by 3 both ways. The mouse region repeats the face's corners, so the two must change together.
// Key, label and region each end their line, which gives three lines.
TEST_F(RipTest, ButtonLayout) {
    EXPECT_EQ(Drawn([&] { DrawRipButton(node, 10, 50, "R", "Read new"); }),
              "\r\n"
              "!|S0100|B0D1H8L1Y|S0101|B0A1E8I1V|c09|R0A1E8I1V|c0F|L0B1F8H1F|S010E|B0E1H0Y1S"
              "|c00|Y00000100|@0K1JR\r\n"
              "!|c0F|Y00000100|@181JRead new\r\n"
              "!|1M000A1E8I1V1000000R\r\n");
    // The button itself neither begins nor flushes.
    DrawRipButton(node, 0, 0, "A", "All");
    // No line end comes before the "!", so Begin was not called. The queue is still empty
    // afterwards because the last command, the mouse region, sends its own line.
    EXPECT_EQ(TakeOutput(node).substr(0, 3), "!|S");
    EXPECT_EQ(RipCommandLine, "");
}

// Rows 0 to 6 are one-pixel bars in seven colours, above a title band from 7 to 37. The title is
// drawn twice, in black at (14, 13) and then in white at (12, 11), so the order makes the first a
// shadow. The board name ends at x 628: six characters of 8 pixels start at 580, or G4. The
// closing w command keeps text to columns 0 to 79 and rows 3 to 21.
TEST_F(RipTest, FrameForYourStats) {
    BoardSettings.name = "My BBS";
    DrawRipFrame(node, "Your stats");
    EXPECT_EQ(TakeOutput(node),
              "\r\n"
              "!|*|S010C|B0000HR00|S0104|B0001HR01|S010E|B0002HR02|S010A|B0003HR03|S010B|B0004HR04"
              "|S0109|B0005HR05|S010D|B0006HR06|S0101|B0007HR11|S0109|B0012HR12|c00|Y00000200"
              "|@0E0DYour stats\r\n"
              "!|c0F|Y00000200|@0C0BYour stats\r\n"
              "!|c0E|Y00000100|@G40HMy BBS\r\n"
              "!|S0108|B008KHR9P|S0107|B008KHR8K|w0003270L12\r\n");
    EXPECT_EQ(Var(node, "ripWin"), "1");
    EXPECT_EQ(Var(node, "ripFrame"), "1");
    EXPECT_EQ(RipCommandLine, "");
}

TEST_F(RipTest, FrameCutsTitleAndRightAlignsBoardName) {
    BoardSettings.name = std::string(40, 'N');
    DrawRipFrame(node, std::string(50, 'T'));
    const std::string out = TakeOutput(node);
    // The title is cut to 34 characters, so a run of 35 must not turn up, even in the shadow.
    EXPECT_NE(out.find("|@0C0B" + std::string(34, 'T') + "\r\n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(35, 'T')), std::string::npos);
    // 30 characters: x = 628 - 240 = 388.
    EXPECT_NE(out.find("|@AS0H" + std::string(30, 'N') + "\r\n"), std::string::npos);
}

TEST_F(RipTest, TitleBarDrawsTheFrameForRipTerminalsButNotTheWebTerminal) {
    node.vars["rip"] = "154000";
    ShowTitleBar(node, "Hello");
    const std::string out = TakeOutput(node);
    EXPECT_NE(out.find("!|*|S010C"), std::string::npos);
    EXPECT_NE(out.find("|@0C0BHello\r\n"), std::string::npos);
    EXPECT_EQ(Var(node, "ripFrame"), "1");

    Node web = MakeTestNode();
    // Both nodes carry the same rip variable, so the connection kind alone decides that no frame
    // is drawn.
    web.connKind = kConnWebTerminal;
    web.vars["rip"] = "154000";
    ShowTitleBar(web, "Hello");
    EXPECT_EQ(TakeOutput(web).find('!'), std::string::npos);
    EXPECT_EQ(Var(web, "ripFrame"), "");
}

TEST_F(RipTest, HotKeyBarNeedsTheFrame) {
    DrawRipHotKeyBar(node, "R|Read new,Q|Back");
    // Not even the line end from Begin is sent when ripFrame is unset.
    EXPECT_EQ(TakeOutput(node), "");
}

// Two entries share 640 pixels, 320 each, and a face covers its slot from +4 to +314. The label is
// centred over 310 pixels: "Read new" takes 64, so it starts at (310 - 64) / 2 = 123, or 3F. The
// key, "Q^M" here, goes into the mouse region and is not drawn.
TEST_F(RipTest, HotKeyBarOfTwoButtons) {
    node.vars["ripFrame"] = "1";
    DrawRipHotKeyBar(node, "R|Read new,Q^M|Back");
    EXPECT_EQ(TakeOutput(node),
              "\r\n"
              "!|S0100|B068S8S9H|S0101|B048Q8Q9F|c09|R048Q8Q9F|c0F|L058R8P8R|c0F|Y00000100"
              "|@3F8YRead new\r\n"
              "!|1M00048Q8Q9F1000000R\r\n"
              "!|S0100|B928SHO9H|S0101|B908QHM9F|c09|R908QHM9F|c0F|L918RHL8R|c0F|Y00000100"
              "|@CR8YBack\r\n"
              "!|1M00908QHM9F1000000Q^M\r\n");
}

TEST_F(RipTest, HotKeyBarWidthsAndCuts) {
    node.vars["ripFrame"] = "1";
    // Nine entries: eight buttons of 80 pixels, the ninth ignored.
    DrawRipHotKeyBar(node, "1|a,2|b,3|c,4|d,5|e,6|f,7|g,8|h,9|i");
    std::string out = TakeOutput(node);
    for (int64_t i = 0; i < 8; ++i) {
        const std::string region = "|1M00" + RipMegaNum(80 * i + 4) + "8Q" +
                                   RipMegaNum(80 * i + 74) + "9F1000000" + std::to_string(i + 1);
        EXPECT_NE(out.find(region + "\r\n"), std::string::npos) << i;
    }
    // A ninth region would end in its flags, 1000000, followed by the key 9.
    EXPECT_EQ(out.find("10000009"), std::string::npos);

    // One entry: a 640-pixel button whose label is cut to 78 characters, centred at x 3.
    DrawRipHotKeyBar(node, "^M|" + std::string(90, 'L') + "|ignored");
    out = TakeOutput(node);
    EXPECT_NE(out.find("|@038Y" + std::string(78, 'L') + "\r\n"), std::string::npos);
    EXPECT_EQ(out.find(std::string(79, 'L')), std::string::npos);
    EXPECT_EQ(out.find("ignored"), std::string::npos);
    EXPECT_NE(out.find("|1M00048QHM9F1000000^M\r\n"), std::string::npos);
}

}  // namespace
