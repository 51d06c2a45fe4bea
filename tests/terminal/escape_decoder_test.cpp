#include "input_fixture.h"
#include "terminal/input.h"
#include "terminal/telnet.h"

namespace {

class EscapeDecoder : public InputFixture {
  protected:
    void Feed(const std::string& bytes) {
        ParseTelnetBytes(node, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // One read per byte, with the node step running in between (well before the ESC wait).
    void FeedSplit(const std::string& bytes) {
        for (char c : bytes) {
            Feed(std::string(1, c));
            DeliverLoneEscape(node);
        }
    }
};

struct SequenceCase {
    const char* bytes;
    const char* key;  // empty: the sequence gives no key
};

const SequenceCase kSequences[] = {
    {"\x1b[A", "UP"},
    {"\x1b[B", "DOWN"},
    {"\x1b[C", "RIGHT"},
    {"\x1b[D", "LEFT"},
    {"\x1b[H", "HOME"},
    {"\x1b[F", "END"},
    {"\x1b[1;5A", "UP"},
    {"\x1b[1;2D", "LEFT"},
    {"\x1b[1~", "HOME"},
    {"\x1b[2~", "INS"},
    {"\x1b[3~", "DEL"},
    {"\x1b[4~", "END"},
    {"\x1b[5~", "PGUP"},
    {"\x1b[6~", "PGDN"},
    {"\x1b[7~", "HOME"},
    {"\x1b[8~", "END"},
    {"\x1b[11~", "F1"},
    {"\x1b[12~", "F2"},
    {"\x1b[13~", "F3"},
    {"\x1b[14~", "F4"},
    {"\x1b[15~", "F5"},
    {"\x1b[16~", ""},
    {"\x1b[17~", "F6"},
    {"\x1b[18~", "F7"},
    {"\x1b[19~", "F8"},
    {"\x1b[20~", "F9"},
    {"\x1b[21~", "F10"},
    {"\x1b[22~", ""},
    {"\x1b[9~", ""},
    {"\x1b[Z", ""},
    {"\x1bOA", "UP"},
    {"\x1bOB", "DOWN"},
    {"\x1bOC", "RIGHT"},
    {"\x1bOD", "LEFT"},
    {"\x1bOH", "HOME"},
    {"\x1bOF", "END"},
    {"\x1bOP", "F1"},
    {"\x1bOQ", "F2"},
    {"\x1bOR", "F3"},
    {"\x1bOS", "F4"},
    {"\x1bOx", ""},
    {"\x1b[~", ""},
    // Sixteen characters and a final: still one sequence.
    {"\x1b[12345678901234A", "UP"},
};

TEST_F(EscapeDecoder, EverySequenceGivesItsKeyWholeAndSplit) {
    for (const auto& c : kSequences) {
        Keys want;
        if (*c.key) want.push_back(c.key);
        want.push_back("z");  // the decoder is back to ordinary input afterwards
        Feed(std::string(c.bytes) + "z");
        EXPECT_EQ(Take(), want) << "whole: " << c.bytes + 1;
        FeedSplit(std::string(c.bytes) + "z");
        EXPECT_EQ(Take(), want) << "split: " << c.bytes + 1;
        EXPECT_TRUE(node.escSeq.empty());
    }
}

TEST_F(EscapeDecoder, LoneEscapeWaitsForTheNodeStep) {
    Feed("\x1b");
    DeliverLoneEscape(node);
    EXPECT_TRUE(Take().empty());
    SetTestTickMs(100150);
    DeliverLoneEscape(node);
    EXPECT_TRUE(Take().empty());
    SetTestTickMs(100151);
    DeliverLoneEscape(node);
    EXPECT_EQ(Take(), (Keys{"ESC"}));
    EXPECT_TRUE(node.escSeq.empty());

    Feed("\x1bx");
    EXPECT_EQ(Take(), (Keys{"ESC", "x"}));
    Feed("\x1b\x1b");
    EXPECT_EQ(Take(), (Keys{"ESC"}));
    EXPECT_EQ(node.escSeq, std::u32string(1, 27));  // the second ESC waits
    Feed("[A");
    EXPECT_EQ(Take(), (Keys{"UP"}));
}

TEST_F(EscapeDecoder, UnfinishedSequencesAreDropped) {
    // Seventeen characters without a final: dropped, and what follows is ordinary input.
    Feed("\x1b[123456789012345");
    EXPECT_TRUE(node.escSeq.empty());
    Feed("A");
    EXPECT_EQ(Take(), (Keys{"A"}));

    // ESC [ with no more: dropped silently after a second, never delivered as ESC.
    Feed("\x1b[1");
    SetTestTickMs(101000);
    DeliverLoneEscape(node);
    EXPECT_FALSE(node.escSeq.empty());
    SetTestTickMs(101001);
    DeliverLoneEscape(node);
    EXPECT_TRUE(node.escSeq.empty());
    EXPECT_TRUE(Take().empty());
}

TEST_F(EscapeDecoder, LineEndsAndDelete) {
    Feed(std::string("\r\n\r\0\nx\r\r\x7f", 9));
    EXPECT_EQ(Take(), (Keys{"ENTER", "ENTER", "ENTER", "x", "ENTER", "ENTER", "BS"}));
    Feed(std::string("\t\x01\x15\x18\x1d", 5));
    EXPECT_EQ(Take(), (Keys{"TAB", "^A", "^U", "^X", "^]"}));
}

TEST_F(EscapeDecoder, TerminalReports) {
    Feed("\x1b[24;80R");
    EXPECT_EQ(node.ansi, 1);
    EXPECT_EQ(node.rows, 24);
    EXPECT_EQ(node.cols, 80);

    node = Node{};
    node.inUse = 1;
    Feed("\x1b[50;132R");
    EXPECT_EQ(node.rows, 50);
    EXPECT_EQ(node.cols, 132);
    Feed("\x1b[5;80R");  // out of range: ANSI only
    EXPECT_EQ(node.rows, 50);
    node.vars["naws"] = "1";  // a size came by telnet: the report does not override it
    Feed("\x1b[30;100R");
    EXPECT_EQ(node.rows, 50);
    EXPECT_EQ(node.cols, 132);

    Feed("\x1b[?4c");
    EXPECT_EQ(Var(node, "sixel"), "");
    Feed("\x1b[4;4c");  // no "?"
    EXPECT_EQ(Var(node, "sixel"), "");
    Feed("\x1b[?62;4;22c");
    EXPECT_EQ(Var(node, "sixel"), "1");

    Feed("\x1b[4;16;8t");
    EXPECT_EQ(Var(node, "cellH"), "");
    Feed("\x1b[6;16;8t");
    EXPECT_EQ(Var(node, "cellH"), "16");
    EXPECT_EQ(Var(node, "cellW"), "8");
    EXPECT_TRUE(Take().empty());  // reports never reach the screen
}

// Terminals answer the probes in pieces as often as whole; the size is taken only in range.
TEST_F(EscapeDecoder, CursorReportsSplitAndAtTheRangeEdges) {
    struct Case {
        const char* report;
        int64_t rows, cols;  // what the node has afterwards (it starts at 24 x 80)
    };
    const Case cases[] = {
        {"\x1b[10;20R", 10, 20},  {"\x1b[199;399R", 199, 399}, {"\x1b[9;80R", 24, 80},
        {"\x1b[200;80R", 24, 80}, {"\x1b[30;19R", 24, 80},     {"\x1b[30;400R", 24, 80},
        {"\x1b[;R", 24, 80},
    };
    for (const auto& c : cases) {
        for (bool split : {false, true}) {
            node.ansi = 0;
            node.rows = 24;
            node.cols = 80;
            if (split)
                FeedSplit(c.report);
            else
                Feed(c.report);
            EXPECT_EQ(node.ansi, 1) << c.report + 1;
            EXPECT_EQ(node.rows, c.rows) << c.report + 1;
            EXPECT_EQ(node.cols, c.cols) << c.report + 1;
            EXPECT_TRUE(Take().empty());
        }
    }
    // A device-attributes reply cut in two, with a key typed after it.
    Feed("\x1b[?62;");
    Feed("4c");
    Feed("q");
    EXPECT_EQ(Var(node, "sixel"), "1");
    EXPECT_EQ(Take(), (Keys{"q"}));
}

}  // namespace
