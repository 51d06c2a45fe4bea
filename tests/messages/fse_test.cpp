// The full-screen editor: its screen, the key table, word wrap, quoting, the Esc menu,
// leaving, and redrawing no more than a key changed.
#include <gmock/gmock.h>

#include "accounts/badges.h"
#include "core/utf8.h"
#include "editor_fixture.h"
#include "messages/editor_start.h"
#include "messages/full_screen_editor.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class FseTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        node->ansi = 1;
    }
    void Open() {
        OpenEditor(*node, "post", 16);
        ASSERT_EQ(node->state, kStateFullScreenEditor);
    }
    void Keys(std::initializer_list<std::string> keys) {
        for (const auto& key : keys) h.Input(*node, key);
    }
    void TypeText(const std::string& text) {
        for (char32_t c : DecodeUtf8(text)) {
            std::string key;
            AppendUtf8(key, c);
            h.Input(*node, key);
        }
    }
    std::string Raw() {
        std::string raw = NodeHarness::Pending(*node);
        node->outLen = node->outSent = 0;
        return raw;
    }
    int64_t Line() const { return node->editorRow; }
    int64_t Col() const { return node->editorCol; }
};

TEST_F(FseTest, OpensWithHeaderWindowAndStatus) {
    node->vars["postTo"] = "Bob";
    Open();
    EXPECT_EQ(Var(*node, "quiet"), "1");
    EXPECT_EQ(node->step, kStepKey);
    EXPECT_THAT(node->editorLines, ElementsAre(""));
    std::string raw = Raw();
    std::string rule;
    for (int i = 0; i < 79; ++i) rule += "\u2500";
    EXPECT_THAT(raw, HasSubstr(" Writing to Bob" + std::string(64, ' ')));
    EXPECT_THAT(raw, HasSubstr(rule));
    EXPECT_THAT(raw, Not(HasSubstr(rule + "\u2500")));
    EXPECT_THAT(raw, HasSubstr("\x1b[5;1H"));  // the "~" row after the one line
    std::string plain = Plain(raw);
    EXPECT_THAT(plain, HasSubstr("Subject: Hello"));
    EXPECT_THAT(plain, HasSubstr("~"));
    EXPECT_THAT(plain, HasSubstr(" Line 1/1  Col 1   ^Z save  Esc menu  ^Y delete line"));
    EXPECT_THAT(plain, Not(HasSubstr("^Q quote")));
    EXPECT_THAT(raw, HasSubstr("\x1b[4;1H"));  // the cursor on line 1, column 1
}

TEST_F(FseTest, TypingArrowsAndLineKeys) {
    Open();
    TypeText("hello");
    EXPECT_EQ(Col(), 5);
    Keys({"LEFT", "LEFT"});
    TypeText("X");
    EXPECT_THAT(node->editorLines, ElementsAre("helXlo"));
    Keys({"HOME", "ENTER"});  // Enter at column 0 moves the whole line down
    EXPECT_THAT(node->editorLines, ElementsAre("", "helXlo"));
    EXPECT_EQ(Line(), 1);
    EXPECT_EQ(Col(), 0);
    Keys({"END", "LEFT", "LEFT", "ENTER"});
    EXPECT_THAT(node->editorLines, ElementsAre("", "helX", "lo"));
    Keys({"BS"});  // column 0: joins with the line above, cursor at the join
    EXPECT_THAT(node->editorLines, ElementsAre("", "helXlo"));
    EXPECT_EQ(Line(), 1);
    EXPECT_EQ(Col(), 4);
    Keys({"BS"});
    EXPECT_THAT(node->editorLines, ElementsAre("", "hello"));
    Keys({"UP", "DEL"});  // end of a line with a next one: joins them
    EXPECT_THAT(node->editorLines, ElementsAre("hello"));
    Keys({"END", "DEL", "RIGHT"});  // end of the last line: nothing
    EXPECT_THAT(node->editorLines, ElementsAre("hello"));
    Keys({"HOME", "BS", "LEFT"});  // the very start: nothing
    EXPECT_EQ(Col(), 0);
    Keys({"^E"});
    EXPECT_EQ(Col(), 5);
    Keys({"^A"});
    EXPECT_EQ(Col(), 0);
    TypeText("\xc3\xa9\xf0\x9f\x98\x80");  // one column each, also outside the BMP
    EXPECT_EQ(Col(), 2);
    EXPECT_EQ(node->editorLines[0], "\xc3\xa9\xf0\x9f\x98\x80hello");
    EXPECT_THAT(Plain(Raw()), HasSubstr(" Line 1/1  Col 3 "));
}

TEST_F(FseTest, DeleteLineAndPaging) {
    Open();
    Keys({"^Y"});
    EXPECT_THAT(node->editorLines, ElementsAre(""));
    node->editorLines.clear();
    for (int i = 1; i <= 50; ++i) node->editorLines.push_back("line " + std::to_string(i));
    Keys({"PGDN"});
    EXPECT_EQ(Line(), 19);
    EXPECT_EQ(node->editorTop, 0);
    Keys({"PGDN"});
    EXPECT_EQ(Line(), 38);
    EXPECT_EQ(node->editorTop, 19);  // scrolled only as far as needed
    Keys({"PGDN", "PGDN"});
    EXPECT_EQ(Line(), 49);
    Keys({"^Y"});  // the last line: the cursor goes to the new last line
    EXPECT_EQ(Line(), 48);
    EXPECT_EQ(node->editorLines.size(), 49u);
    EXPECT_EQ(node->editorLines.back(), "line 49");
    Keys({"UP", "UP", "^Y"});
    EXPECT_EQ(node->editorLines[46], "line 48");
    Keys({"PGUP", "PGUP", "PGUP"});
    EXPECT_EQ(Line(), 0);
    EXPECT_EQ(node->editorTop, 0);
}

TEST_F(FseTest, WordWrapAtTheRightMargin) {
    struct Case {
        int64_t cols;
        std::string typed, kept, moved;
        int64_t line, col;
    } cases[] = {
        // 79th character on 80 columns: break at the last space of the first 78
        {80, std::string(30, 'a') + " " + std::string(48, 'b'), std::string(30, 'a'),
         std::string(48, 'b'), 1, 48},
        // no space: cut after 78
        {80, std::string(79, 'c'), std::string(78, 'c'), "c", 1, 1},
        // the last space within the first 25: cut after 78 as well
        {80, std::string(20, 'd') + " " + std::string(58, 'e'),
         std::string(20, 'd') + " " + std::string(57, 'e'), "e", 1, 1},
        // 40 columns wrap at 38
        {40, "wordy words " + std::string(27, 'f'), "wordy words", std::string(27, 'f'), 1, 27},
        // 40 columns, the last space within the first 11: cut after 38
        {40, "word " + std::string(34, 'f'), "word " + std::string(33, 'f'), "f", 1, 1},
    };
    for (const auto& c : cases) {
        node->cols = c.cols;
        Open();
        TypeText(c.typed);
        EXPECT_THAT(node->editorLines, ElementsAre(c.kept, c.moved)) << c.typed;
        EXPECT_EQ(Line(), c.line);
        EXPECT_EQ(Col(), c.col);
        node->vars.erase("quiet");
    }
    // Typing in the middle: the cursor stays before the break and the moved words form a line
    // of their own, never joining the next.
    node->cols = 80;
    Open();
    node->editorLines = {std::string(40, 'x') + " " + std::string(37, 'y'), "next"};
    Keys({"HOME"});
    TypeText("z");
    EXPECT_THAT(node->editorLines,
                ElementsAre("z" + std::string(40, 'x'), std::string(37, 'y'), "next"));
    EXPECT_EQ(Line(), 0);
    EXPECT_EQ(Col(), 1);
}

TEST_F(FseTest, FortyColumnScreen) {
    node->cols = 40;
    node->vars["postSubject"] = std::string(50, 's');
    Open();
    std::string raw = Raw();
    std::string rule;
    for (int i = 0; i < 39; ++i) rule += "\u2500";
    EXPECT_THAT(raw, HasSubstr(rule));
    EXPECT_THAT(raw, Not(HasSubstr(rule + "\u2500")));
    EXPECT_THAT(Plain(raw), HasSubstr("Subject: " + std::string(29, 's')));
    EXPECT_THAT(Plain(raw), Not(HasSubstr(std::string(30, 's'))));
    EXPECT_EQ(EditorWidth(*node), 39);
}

TEST_F(FseTest, QuotingWithControlQAndTheMenu) {
    Open();
    Raw();
    Keys({"^Q"});
    EXPECT_THAT(node->editorLines, ElementsAre(""));
    EXPECT_TRUE(Raw().empty());

    node->vars["quote"] = "Their text\r\n\r\nMore of it\r\n-- \r\nsig";
    node->vars["quoteFrom"] = "Bob";
    TypeText("mine");
    EXPECT_THAT(Plain(Raw()), HasSubstr("^Y delete line  ^Q quote"));
    Keys({"^Q"});
    EXPECT_THAT(node->editorLines,
                ElementsAre("Bob wrote:", "> Their text", "> More of it", "mine"));
    EXPECT_EQ(Line(), 3);
    EXPECT_EQ(Col(), 0);
    Keys({"ESC", "q"});  // Q in the menu quotes again, before the cursor's line
    EXPECT_EQ(node->editorLines.size(), 7u);
    EXPECT_EQ(node->editorLines[6], "mine");
    EXPECT_EQ(Line(), 6);
}

TEST_F(FseTest, EscMenuCarriesOnOrSavesOrAbandons) {
    Open();
    TypeText("A fine post");
    Raw();
    Keys({"ESC"});
    EXPECT_EQ(Var(*node, "fseMenu"), "1");
    EXPECT_THAT(Plain(Raw()), HasSubstr(" S save   A abandon   Q quote   C carry on"));
    Keys({"UP"});  // any key but S, A, Q closes the menu
    EXPECT_TRUE(Var(*node, "fseMenu").empty());
    EXPECT_THAT(Plain(Raw()), HasSubstr(" Line 1/1  Col 12"));
    EXPECT_EQ(node->state, kStateFullScreenEditor);

    Keys({"ENTER", "ENTER", " ", "ESC", "s"});
    EXPECT_EQ(node->state, 0);
    EXPECT_TRUE(Var(*node, "quiet").empty());
    EXPECT_THAT(Plain(Raw()), HasSubstr("Posted in General."));
    EXPECT_EQ(QueryText("SELECT body FROM messages"), "A fine post\n");  // blank lines trimmed

    for (const auto& keys :
         {std::vector<std::string>{"ESC", "A"}, std::vector<std::string>{"^Z"}}) {
        Open();
        Keys({"ENTER", " "});
        if (keys.size() == 1) {
            // only blank lines: saving them abandons
        } else {
            TypeText("not kept");
        }
        for (const auto& k : keys) h.Input(*node, k);
        EXPECT_THAT(Plain(Raw()), HasSubstr("Abandoned."));
        EXPECT_TRUE(node->editorLines.empty());
        EXPECT_EQ(node->state, 0);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 1);
}

TEST_F(FseTest, EachKeyRedrawsOnlyWhatItChanged) {
    Open();
    node->editorLines = {"one", "two", "three"};
    DrawFullScreenEditor(*node);
    Raw();
    for (const char* idle : {"TAB", "INS", "F3", "^K"}) {
        h.Input(*node, idle);
        EXPECT_TRUE(Raw().empty()) << idle;
    }
    TypeText("x");  // one row, the status line and the cursor
    std::string raw = Raw();
    EXPECT_THAT(raw, HasSubstr("\x1b[4;1H"));
    EXPECT_THAT(raw, Not(HasSubstr("\x1b[5;1H")));
    EXPECT_THAT(raw, HasSubstr("\x1b[24;1H"));
    Keys({"DOWN"});  // the status line and the cursor only
    raw = Raw();
    EXPECT_THAT(raw, Not(HasSubstr("\x1b[4;1H")));
    EXPECT_THAT(raw, Not(HasSubstr("\x1b[5;1H")));
    EXPECT_THAT(raw, HasSubstr("\x1b[24;1H"));
    EXPECT_THAT(raw, HasSubstr("\x1b[5;2H"));
    Keys({"^Y"});  // from the cursor's line to the window's end
    raw = Raw();
    EXPECT_THAT(raw, Not(HasSubstr("\x1b[4;1H")));
    EXPECT_THAT(raw, HasSubstr("\x1b[5;1H"));
    EXPECT_THAT(raw, HasSubstr("\x1b[23;1H"));
}

}  // namespace

TEST_F(FseTest, NoticesRaisedBySavingComeAfterTheSavesOwnLines) {
    LoadBadgeDefinitions();
    // The prompt last asked before the editor opened; a notice must never bring it back.
    node->vars["prompt"] = "|08Subject: ";
    Open();
    TypeText("My first words");
    Raw();
    Keys({"ESC", "S"});
    const std::string out = Plain(Raw());
    const size_t posted = out.find("Posted in General.");
    ASSERT_NE(posted, std::string::npos) << out;
    const size_t key = out.find("[Press a key]", posted);
    ASSERT_NE(key, std::string::npos) << out;
    EXPECT_NE(out.find("** A badge: First words - you posted a message! **", key),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Subject:"), std::string::npos) << out;
    EXPECT_TRUE(node->notices.empty());
    EXPECT_TRUE(Var(*node, "quiet").empty());
    EXPECT_EQ(node->state, 0);
}
