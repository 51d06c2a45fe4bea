/*
 * Feeds bytes one at a time to the key decoder on the fixture's node, then compares what reached
 * the screen, what was echoed and what state the node was left in. Take() hands over the texts
 * delivered since it was last asked, so each check covers only the bytes fed after the one before.
 * The node lives through a whole test, so charset, family, step and vars carry over from one block
 * to the next unless they are set again. The help tests add a temporary working folder and a
 * stubbed pager screen.
 */
#include "terminal/input.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/utf8.h"
#include "input_fixture.h"
#include "support/temp_folder.h"
#include "terminal/colour.h"

namespace {

class Input : public InputFixture {
  protected:
    void Feed(std::initializer_list<int> bytes) {
        for (int b : bytes) DecodeInputByte(node, static_cast<uint8_t>(b));
    }
    void Type(const std::string& text) {
        for (char c : text) DecodeInputByte(node, static_cast<uint8_t>(c));
    }
};

// Named keys have codes above 0x10FFFF, the last Unicode code point, so no typed character can
// equal one. Control codes without a name of their own show as a caret and the code plus 64: 29 +
// 64 = 93 is "]". The unassigned 0x11000B gives an empty name.
TEST(KeyNames, NamesControlsAndCharacters) {
    const std::pair<int64_t, const char*> cases[] = {
        {8, "BS"},
        {9, "TAB"},
        {13, "ENTER"},
        {27, "ESC"},
        {0x110001, "UP"},
        {0x110002, "DOWN"},
        {0x110003, "RIGHT"},
        {0x110004, "LEFT"},
        {0x110005, "HOME"},
        {0x110006, "END"},
        {0x110007, "PGUP"},
        {0x110008, "PGDN"},
        {0x110009, "INS"},
        {0x11000A, "DEL"},
        {0x110011, "F1"},
        {0x11001A, "F10"},
        {1, "^A"},
        {21, "^U"},
        {24, "^X"},
        {29, "^]"},
        {'a', "a"},
        {0xE9, "\xC3\xA9"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x11000B, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(KeyName(code), name) << code;
}

TEST_F(Input, Utf8AndCharsets) {
    // The second 0xC3 is followed by "a", not a continuation byte: the unfinished character is
    // dropped but "a" still counts. The stray 0xA9 after it and the final 0xFF give nothing.
    Feed({0xC3, 0xA9, 0xC3, 'a', 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xFF});
    EXPECT_EQ(Take(), (Keys{"\xC3\xA9", "a", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}));
    EXPECT_EQ(node.utf8Pending, 0);
    // A surrogate or a value past U+10FFFF is no character and must not pose as a key (UP).
    Feed({0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x81, 'b'});
    // F4 90 80 81 works out to 0x110001, the very code of UP, so the range check has to come
    // before the code is taken as a key. ED A0 80 is the surrogate 0xD800.
    EXPECT_EQ(Take(), (Keys{"b"}));

    // In this charset a byte is a whole character, so 0x82 must not start a multi-byte sequence
    // that swallows the "c".
    node.charset = kCharsetCp437;
    Feed({0x82, 'c'});
    std::string e;
    AppendUtf8(e, Cp437ToUnicode(0x82));
    EXPECT_EQ(Take(), (Keys{e, "c"}));

    // With the ASCII charset a high byte becomes the code point of the same value: 0x82 is U+0082,
    // which is C2 82 in UTF-8.
    node.charset = kCharsetAscii;
    Feed({0x82});
    EXPECT_EQ(Take(), (Keys{"\xC2\x82"}));

    node.connKind = kConnWebTerminal;  // the web terminal is UTF-8 whatever the charset
    Feed({0xC3, 0xA9});
    EXPECT_EQ(Take(), (Keys{"\xC3\xA9"}));
}

TEST_F(Input, HomeComputerKeyMaps) {
    node.family = kFamilyPetscii;
    // Unshifted letters come out lower case, while both shifted ranges (193 and 97) give "A". Byte
    // 1 has no key and is dropped, so 13 bytes make 12 keys.
    Feed({65, 193, 20, 145, 95, 1, 13, 17, 19, 29, 157, 97, '1'});
    EXPECT_EQ(Take(), (Keys{"a", "A", "BS", "UP", "ESC", "ENTER", "DOWN", "HOME", "RIGHT", "LEFT",
                            "A", "1"}));
    node.family = kFamilyAtascii;
    // Byte 200 has no key here and vanishes without disturbing the "q" after it.
    Feed({155, 126, 28, 29, 30, 31, 27, 200, 'q'});
    EXPECT_EQ(Take(), (Keys{"ENTER", "BS", "UP", "DOWN", "LEFT", "RIGHT", "ESC", "q"}));
    node.family = kFamilyMode7;
    // Bytes 136 to 139 are cursor keys and 96 is the pound sign, yet a UTF-8 pair is still decoded
    // on this family.
    Feed({96, 139, 136, 137, 138, 65, 0xC3, 0xA9});
    EXPECT_EQ(Take(), (Keys{"\xC2\xA3", "UP", "LEFT", "RIGHT", "DOWN", "A", "\xC3\xA9"}));
}

TEST_F(Input, TerminalPickShortcutAndRouting) {
    node.vars["termPick"] = "1";
    // 20 is what a PETSCII terminal sends for BS and 155 what an ATASCII one sends for ENTER, so
    // the byte itself tells the family. It is used up by the choice and never delivered as a key.
    Feed({20});
    EXPECT_EQ(node.family, kFamilyPetscii);
    EXPECT_TRUE(Take().empty());
    // Choosing a family ends the question; ask it again for the second shortcut.
    node.family = kFamilyAnsi;
    node.vars["termPick"] = "1";
    Feed({155});
    EXPECT_EQ(node.family, kFamilyAtascii);
    node.family = kFamilyAnsi;
    node.charset = kCharsetUtf8;
    node.vars["termPick"] = "1";
    Feed({'2'});
    EXPECT_EQ(Take(), (Keys{"2"}));

    // Gateway, visits and the keypads take the bytes away from the screen.
    node.passthrough = 1;
    // Each "x" is typed with one diversion in force, the earlier one having been undone or
    // replaced, so the single empty check at the end covers all four.
    Type("x");
    node.passthrough = 0;
    node.vars["ol"] = "board";
    Type("x");
    node.vars.erase("ol");
    node.connKind = kConnViewdata;
    Type("x");
    node.connKind = kConnMinitel;
    Type("x");
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input, LineEditingWithEcho) {
    node.step = kStepLine;
    node.lineMax = 3;
    int64_t before = node.lastInputMs;
    SetTestTickMs(100500);
    // The fourth character is over lineMax: it is neither stored nor echoed, so the screen and the
    // line stay in step.
    Type("abcd");
    EXPECT_EQ(node.lastInputMs, 100500);
    EXPECT_NE(before, node.lastInputMs);
    EXPECT_EQ(node.line, U"abc");
    EXPECT_EQ(Out(), "abc");
    ClearOut();
    Type("\x7f");
    EXPECT_EQ(node.line, U"ab");
    EXPECT_EQ(Out(), "\b \b");
    ClearOut();
    DecodeInputByte(node, 0x15);  // Ctrl-U rubs out everything
    EXPECT_EQ(Out(), "\b \b\b \b");
    ClearOut();
    DecodeInputByte(node, 0x18);  // Ctrl-X on an empty line sends nothing
    EXPECT_EQ(Out(), "");
    Type("\t\x1bOP\x1b[D");  // TAB and F1 are ignored; LEFT on an empty line does nothing
    EXPECT_TRUE(node.line.empty());
    EXPECT_TRUE(Take().empty());

    Type("x y\r");
    EXPECT_EQ(Take(), (Keys{"x y"}));
    EXPECT_EQ(node.step, kStepNone);
    EXPECT_TRUE(node.line.empty());
    Type("q");  // step 0: ignored
    EXPECT_TRUE(Take().empty());
}

TEST_F(Input, LineLimitCountsUtf16Units) {
    node.step = kStepLine;
    node.lineMax = 2;
    // U+1F600 is one element of the line but two UTF-16 units, so it alone fills the limit of 2
    // and both letters are refused.
    Feed({0xF0, 0x9F, 0x98, 0x80, 'a', 'b'});
    EXPECT_EQ(node.line, U"\U0001F600");
    Type("\r");
    EXPECT_EQ(Take(), (Keys{"\xF0\x9F\x98\x80"}));
}

TEST_F(Input, MaskedLineAndEscape) {
    node.step = kStepMaskedLine;
    node.lineMax = 40;
    Type("s3cr");
    EXPECT_EQ(Out(), "****");
    Type("\r");
    EXPECT_EQ(Take(), (Keys{"s3cr"}));

    node.step = kStepLine;
    // "x" cannot continue an escape sequence, so the ESC before it is delivered alone and "ab" is
    // discarded. The "x" then arrives with no step active and is ignored.
    Type("ab\x1bx");  // ESC in a line prompt: a one-character ESC text, step back at 0
    EXPECT_EQ(Take(), (Keys{"\x1b"}));
    EXPECT_EQ(node.step, kStepNone);
    EXPECT_TRUE(node.line.empty());
}

class ScreenHelp : public Input {
  protected:
    std::filesystem::path oldDir;
    TempFolder folder;
    std::string dir;
    ScreenEntry savedPager;
    void SetUp() override {
        Input::SetUp();
        // The pager's own screen is not under test: keep it from drawing or moving on.
        savedPager = ScreenTable[11];
        ScreenTable[11].show = [](Node&) {};
        // Both this and the pager entry are saved before the ASSERT below: googletest runs
        // TearDown even when SetUp fails, and it restores from them.
        oldDir = std::filesystem::current_path();
        ASSERT_FALSE(folder.path.empty());
        dir = folder.path;
        std::filesystem::create_directory(dir + "/help");
        // The text mixes a byte order mark, CRLF, a lone CR and LF. The mark must not show up in
        // the title, each line end counts once, and the last one adds no empty line.
        std::ofstream(dir + "/help/topic.txt", std::ios::binary)
            << "\xEF\xBB\xBFReading messages\r\nline one\rline two\n";
        std::filesystem::current_path(dir);
        ScreenTable[kTestState].help = "topic";
    }
    void TearDown() override {
        ScreenTable[11] = savedPager;
        // The working directory belongs to the whole process, so later tests would otherwise run
        // inside the temporary folder.
        std::filesystem::current_path(oldDir);
        Input::TearDown();
    }
};

TEST_F(ScreenHelp, QuestionMarkAndF1OpenTheHelpFile) {
    node.step = kStepLine;
    node.lineMax = 10;
    // The spaces around the question mark are ignored when the line is compared.
    Type(" ? \r");
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(node.state, 11);
    EXPECT_EQ(node.pagerTitle, "Help: Reading messages");
    EXPECT_EQ(node.pagerLines, (std::vector<std::string>{"line one", "line two"}));
    EXPECT_EQ(node.pagerReturn, kTestState);

    node.state = kTestState;
    node.step = kStepKey;
    Type("\x1bOP");
    EXPECT_EQ(node.state, 11);
    EXPECT_TRUE(Take().empty());

    // A visit to a linked board under way, or some other text: the screen gets it.
    node.state = kTestState;
    DeliverInput(node, "??");
    node.vars["ol"] = "x";
    DeliverInput(node, "?");
    EXPECT_EQ(Take(), (Keys{"??", "?"}));
}

TEST_F(ScreenHelp, MissingOrEmptyFileLetsTheTextThrough) {
    // Three ways to have no help: a file that isn't there, an empty file and a screen that names
    // no topic. The request then reaches the screen as ordinary text.
    ScreenTable[kTestState].help = "none";
    DeliverInput(node, "?");
    std::ofstream(dir + "/help/empty.txt");
    ScreenTable[kTestState].help = "empty";
    DeliverInput(node, "F1");
    ScreenTable[kTestState].help = "";
    DeliverInput(node, "?");
    EXPECT_EQ(Take(), (Keys{"?", "F1", "?"}));
    EXPECT_EQ(node.state, kTestState);

    node.hangingUp = 1;  // a node hanging up gets nothing
    DeliverInput(node, "x");
    EXPECT_TRUE(Take().empty());
}

}  // namespace
