// The thread tree and the reaction prompt driven from the reader on a test node.
#include "messages/thread_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/reader.h"
#include "platform/clock.h"
#include "reader_fixture.h"

namespace {

// Puts a caller straight into the reader with a list made by hand. The list lives in the node's
// vars as text: ids joined by commas, their count, and a position counted from 0.
class ThreadTest : public ReaderTest {
  protected:
    int64_t area = 0;
    int64_t user = 0;
    void SetUp() override {
        ReaderTest::SetUp();
        area = AddArea("General");
        user = AddUser("ann", 50);
    }
    // A caller reading the given messages, on the one at pos.
    Node& Reading(const std::vector<int64_t>& ids, size_t pos, int64_t who = -1) {
        // Below 0 means the fixture's own user at level 50; 0 is a guest, who gets level 10.
        Node& n = Caller(who < 0 ? user : who, who == 0 ? 10 : 50, "ann");
        std::string joined;
        for (int64_t id : ids) joined += (joined.empty() ? "" : ",") + std::to_string(id);
        n.vars["ids"] = joined;
        n.vars["count"] = std::to_string(ids.size());
        n.vars["pos"] = std::to_string(pos);
        n.vars["readRet"] = "10";
        // The vars come first, as the reader in state 17 works from them on entry. Its output is
        // then read away, so a later look shows just what the test caused.
        GoToState(n, 17);
        Screen(n);
        return n;
    }
    // The tree's lines as the test node collected them.
    std::vector<std::string> Tree(Node& n) {
        Key(n, "T");
        return n.pagerLines;
    }
};

// Counts bytes. The comparison guards an unsigned subtraction: a 20 byte text at width 14 would
// otherwise wrap round to a huge count.
std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

// The reader's list runs root, a, b, aa, but the tree puts aa right beneath a, so number 3 is aa
// and number 4 is b.
TEST_F(ThreadTest, TreeIsDepthFirstIndentedAndMarked) {
    // All five share one fixed time, so the dates are known and the order can't come from them.
    const int64_t when = MakeLocalSeconds(2026, 3, 9, 10, 0, 0);
    int64_t root = Post(area, "bob", 0, "Root subject", "x", 0, when);
    int64_t a = Post(area, "cy", 0, "First answer", "x", root, when);
    int64_t other = Post(area, "dee", 0, "Unrelated", "x", 0, when);
    int64_t b = Post(area, "dee", 0, "Second answer", "x", root, when);
    int64_t aa = Post(area, "eve", 0, "Answer to the first one, which is long", "x", a, when);
    Node& n = Reading({root, a, b, aa}, 1);

    std::vector<std::string> lines = Tree(n);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "|15  1 |07 |14" + Pad("bob", 14) + " |07Root subject |0809/03");
    // The » marks the message being read and takes the place of the first space. Depth adds two
    // spaces a level: one at the root, three for an answer, five for an answer to that.
    EXPECT_EQ(lines[1], "|15  2 |13»  |14" + Pad("cy", 14) + " |07First answer |0809/03");
    // At depth 2 the subject is cut to 31 characters, the last of them the space after "which".
    EXPECT_EQ(lines[2], "|15  3 |07     |14" + Pad("eve", 14) +
                            " |07Answer to the first one, which |0809/03");
    EXPECT_EQ(lines[3], "|15  4 |07   |14" + Pad("dee", 14) + " |07Second answer |0809/03");
    // ths holds how many messages are listed, and th1 onwards their ids by tree number, for the
    // pick to look up.
    EXPECT_EQ(Var(n, "ths"), "4");
    EXPECT_EQ(Var(n, "th3"), std::to_string(aa));
    EXPECT_EQ(n.state, 67);
    EXPECT_EQ(n.step, kStepLine);
    std::string out = Screen(n);
    EXPECT_NE(out.find("The thread"), std::string::npos);
    EXPECT_NE(out.find("Read which (Enter to go back)? "), std::string::npos);
    EXPECT_EQ(out.find("Unrelated"), std::string::npos);
    (void)other;

    // Picking a listed message moves the reader there; anything else leaves it.
    Key(n, "4");
    EXPECT_EQ(n.state, 17);
    // Number 4 is b, third in the reader's own list, so the position becomes 2.
    EXPECT_EQ(Var(n, "pos"), "2");
    // Empty, zero, past the end and not a number. An answer closes the tree, so it is opened again
    // each time.
    for (const char* pick : {"", "0", "9", "x"}) {
        Tree(n);
        Key(n, pick);
        EXPECT_EQ(Var(n, "pos"), "2") << pick;
        EXPECT_EQ(n.state, 17);
    }
    // A message in the tree but not in the reader's list (read from a scan, say).
    Node& scan = Reading({aa}, 0);
    Tree(scan);
    Key(scan, "1");
    // Number 1 is the root, which this list of one lacks, so the reader stays on aa.
    EXPECT_EQ(Var(scan, "msg"), std::to_string(aa));
}

TEST_F(ThreadTest, ReplyCyclesAndDeepThreadsEnd) {
    // A message answering itself, and two answering each other, as imported data may have.
    int64_t self = Post(area, "bob", 0, "Me", "x");
    // An id isn't known until its message is stored, so the loops are made afterwards in SQL.
    ExecSql("UPDATE messages SET replyto = id WHERE id = :id", {{":id", self}});
    Node& n = Reading({self}, 0);
    std::vector<std::string> lines = Tree(n);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Var(n, "ths"), "1");

    int64_t a = Post(area, "bob", 0, "A", "x");
    int64_t b = Post(area, "cy", 0, "B", "x", a);
    ExecSql("UPDATE messages SET replyto = :b WHERE id = :a", {{":a", a}, {":b", b}});
    Node& m = Reading({a, b}, 0);
    lines = Tree(m);
    // Which of the two counts as the top is left open; what matters is that the walk ends and
    // repeats neither.
    EXPECT_LE(lines.size(), 2u);
    EXPECT_GE(lines.size(), 1u);

    // Deeper than the subject is wide: the subject is cut to nothing, not below.
    int64_t parent = Post(area, "bob", 0, "Deep", "x");
    const int64_t top = parent;
    // Each message answers the one before, giving 26 in a chain 25 levels deep.
    for (int i = 0; i < 25; ++i) parent = Post(area, "bob", 0, "Deep", "x", parent);
    Node& d = Reading({parent}, 0);
    lines = Tree(d);
    ASSERT_EQ(lines.size(), 26u);
    // Reading began at the deepest message, so this shows the climb went through all 25 parents.
    EXPECT_EQ(Var(d, "th1"), std::to_string(top));
    // Depth 25 makes 50 spaces, bob is padded to 14 with 11 more, and nothing stands between the
    // subject's colour and the date's but one space.
    EXPECT_NE(
        lines.back().find(std::string(50, ' ') + "|14bob" + std::string(11, ' ') + " |07 |08"),
        std::string::npos)
        << lines.back();
    EXPECT_NE(lines.back().find("|13»"), std::string::npos);
}

TEST_F(ThreadTest, MissingRootAndRootInAnotherArea) {
    int64_t root = Post(area, "bob", 0, "Root", "x");
    int64_t a = Post(area, "cy", 0, "A", "x", root);
    int64_t aa = Post(area, "dee", 0, "AA", "x", a);
    // Now a answers an id that no longer exists, so the climb stops at a and makes it the top.
    ExecSql("DELETE FROM messages WHERE id = :id", {{":id", root}});
    Node& n = Reading({a, aa}, 1);
    std::vector<std::string> lines = Tree(n);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(Var(n, "th1"), std::to_string(a));
    EXPECT_NE(lines[0].find("|15  1 |07 |14cy"), std::string::npos);

    int64_t elsewhere = AddArea("Elsewhere");
    int64_t far = Post(elsewhere, "bob", 0, "Far root", "x");
    // The message answered exists but lies in another area, and the climb doesn't cross over.
    int64_t here = Post(area, "cy", 0, "Here", "x", far);
    Node& m = Reading({here}, 0);
    lines = Tree(m);
    ASSERT_EQ(lines.size(), 1u);
    // Finding the text at position 0 pins the start of the line and leaves subject and date open.
    EXPECT_EQ(lines[0].rfind("|15  1 |13»  |14cy", 0), 0u) << lines[0];
    EXPECT_EQ(Var(m, "th1"), std::to_string(here));
}

TEST_F(ThreadTest, ReactionsReplaceRemoveAndShowInTheHeader) {
    int64_t msg = Post(area, "bob", 0, "Hi", "x");
    Node& n = Reading({msg}, 0);
    EXPECT_EQ(Var(n, "bodyRoom"), "16");
    Key(n, "K");
    EXPECT_EQ(n.state, 68);
    EXPECT_NE(Screen(n).find("React: 1 \U0001F44D  2 \u2665  3 \U0001F604  4 \U0001F62E  "
                             "5 \U0001F622  0 none  » "),
              std::string::npos);
    Key(n, "1");
    EXPECT_EQ(n.state, 17);
    Key(n, "K");
    // A second choice replaces the first: one row remains, now of kind 2.
    Key(n, "2");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM reactions"), 1);
    EXPECT_EQ(QueryInt("SELECT kind FROM reactions WHERE msg = :m", {{":m", msg}}), 2);
    EXPECT_NE(Screen(n).find("      \u2665 1\n"), std::string::npos);
    EXPECT_EQ(Var(n, "bodyRoom"), "15");  // the reactions line takes one body line
    // The name ESC and the escape byte itself are both tried; none of these may change the stored
    // kind.
    for (const char* ignored : {"9", "x", "ESC", "\x1b"}) {
        Key(n, "K");
        Key(n, ignored);
        EXPECT_EQ(QueryInt("SELECT kind FROM reactions"), 2) << ignored;
    }
    Key(n, "K");
    Screen(n);
    Key(n, "0");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM reactions"), 0);
    EXPECT_EQ(ReactionSummary(&n, msg), "");
    EXPECT_EQ(Screen(n).find("      "
                             "\u2665"),
              std::string::npos);
}

TEST_F(ThreadTest, SymbolsAndSummaryFollowTheTerminal) {
    int64_t msg = Post(area, "bob", 0, "Hi", "x");
    // The rows are written directly with made-up user ids, giving three of kind 1 and then one of
    // kind 2.
    for (int64_t u = 1; u <= 3; ++u)
        ExecSql("INSERT INTO reactions(msg, user, kind) VALUES(:m, :u, 1)",
                {{":m", msg}, {":u", u}});
    ExecSql("INSERT INTO reactions(msg, user, kind) VALUES(:m, 9, 2)", {{":m", msg}});

    Node& plain = Caller(user, 50);
    plain.charset = kCharsetAscii;
    EXPECT_EQ(ReactionSummary(&plain, msg), "+1 3  <3 1");
    plain.charset = kCharsetCp437;
    EXPECT_EQ(ReactionSymbol(&plain, 5), ":(");
    // Kinds run from 1 to 5; a number on either side gives an empty symbol.
    EXPECT_EQ(ReactionSymbol(&plain, 6), "");
    EXPECT_EQ(ReactionSymbol(&plain, 0), "");
    // The charset is still CP437 here, so the kind of connection outweighs it for the web
    // terminal.
    plain.connKind = kConnWebTerminal;
    EXPECT_EQ(ReactionSymbol(&plain, 1), "\U0001F44D");
    plain.connKind = kConnTelnet;
    plain.charset = kCharsetUtf8;
    EXPECT_EQ(ReactionSymbol(&plain, 3), "\U0001F604");
    EXPECT_EQ(ReactionSummary(nullptr, msg), "\U0001F44D 3  \u2665 1");
    EXPECT_EQ(ReactionSummary(nullptr, msg + 1), "");

    // A guest's K does nothing.
    Node& guest = Reading({msg}, 0, 0);
    Key(guest, "K");
    EXPECT_EQ(guest.state, 17);
    // K doesn't take a guest to the prompt, so its input handler is called directly to show that
    // it turns user 0 away by itself.
    ScreenTable[68].input(guest, "1");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM reactions WHERE user = 0"), 0);
}
