// The voting booth: new polls, votes, bars and closing.
#include "messages/polls.h"

#include <gmock/gmock.h>

#include "community_fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
// Checks the bar arithmetic on its own, then plays members and a guest through the list, the
// questions for a new poll and the vote screen. A new poll reaches the tables only when its last
// answer is in, so the tests count rows before and after that point. Votes are checked both as
// rows and as the bars drawn from them.
const std::string kFull = "\u2588", kLight = "\u2591";
// Each block character takes three bytes in UTF-8, so the std::string constructor that repeats a
// single char can't build a bar.
std::string Cells(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += cell;
    return out;
}
}  // namespace

// The four widths fit the columns less 50, held between 5 and 30: 60 gives 10, 40 would give -10
// and becomes 5, 132 would give 82 and becomes 30. One vote of three on ten cells is 3.33, rounded
// down to 3 full cells. A poll without votes must give an empty bar and not divide by zero.
TEST(PollBar, WidthFollowsTheColumnsAndFullCellsTheVotes) {
    EXPECT_EQ(PollBarWidth(80), 30);
    EXPECT_EQ(PollBarWidth(60), 10);
    EXPECT_EQ(PollBarWidth(40), 5);
    EXPECT_EQ(PollBarWidth(132), 30);
    EXPECT_EQ(PollBar(10, 1, 3), Cells(kFull, 3) + Cells(kLight, 7));
    EXPECT_EQ(PollBar(5, 0, 0), Cells(kLight, 5));
    EXPECT_EQ(PollBar(30, 4, 4), Cells(kFull, 30));
}

TEST_F(CommunityTest, ANewPollIsStoredAtTheNinthAnswerAndNoticed) {
    // A new database already holds a poll, which would spoil the counts and the empty-list text.
    ASSERT_TRUE(ExecSql("DELETE FROM polls; DELETE FROM pollopts"));
    Node& ann = Member("ann", 20);
    Node& bob = Member("bob", 20);
    GoToState(ann, kStatePolls);
    EXPECT_THAT(Screen(ann), HasSubstr("There are no polls."));
    Line(ann, "n");
    Line(ann, "Tea or coffee?");
    Line(ann, "Tea");
    // An empty line ends the answers, but with only "Tea" given the second one is asked for again.
    Line(ann, "");  // one answer is not enough
    EXPECT_THAT(Screen(ann), HasSubstr("A poll needs at least two answers.\nAnswer 2: "));
    EXPECT_EQ(ann.state, kStatePollsAnswer);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM polls"), 0);
    Screen(bob);
    // Together with "Tea" these make eight answers, still one short of the limit, so nothing is
    // stored yet.
    for (int i = 2; i <= 8; ++i) Line(ann, "Answer " + std::to_string(i));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM polls"), 0);
    Line(ann, "Water");  // the ninth ends it
    EXPECT_EQ(Count("SELECT COUNT(*) FROM polls WHERE createdby = 'ann'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pollopts"), 9);
    EXPECT_EQ(QueryText("SELECT text FROM pollopts ORDER BY id DESC"), "Water");
    EXPECT_EQ(ann.state, kStatePolls);
    // Storing the poll must leave nothing behind in editorLines.
    EXPECT_TRUE(ann.editorLines.empty());
    EXPECT_THAT(Screen(bob), HasSubstr("** ann opened a new poll: Tea or coffee? **"));

    // Esc part-way drops the poll in the making.
    Line(ann, "n");
    Line(ann, "Dropped?");
    Line(ann, "yes");
    // One answer had been given; the count stays at the one poll stored earlier.
    Line(ann, "\x1b");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM polls"), 1);
    EXPECT_EQ(ann.state, kStatePolls);
}

TEST_F(CommunityTest, AVoteIsReplacedByTheNextAndMarked) {
    Node& ann = Member("ann", 20);
    Node& sys = Member("sys", 90);
    GoToState(ann, kStatePolls);
    // The poll that comes with a new database, used here as it is.
    EXPECT_THAT(Screen(ann), HasSubstr("  1  Best 8-bit computer? 0 votes"));
    Line(ann, "1");
    std::string s = Screen(ann);
    EXPECT_THAT(s, HasSubstr("asked by Sysop"));
    EXPECT_THAT(s, HasSubstr("  1  ZX Spectrum                    " + Cells(kLight, 30) + "    0"));
    EXPECT_THAT(s, Not(HasSubstr("to close it")));
    Line(ann, "2");
    Line(ann, "3");
    // The same member chose 2 and then 3: one row remains, and it holds the later choice.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM votes"), 1);
    EXPECT_EQ(QueryText("SELECT o.text FROM votes v JOIN pollopts o ON o.id = v.opt"), "BBC Micro");
    GoToState(sys, kStatePolls);
    Line(sys, "1");
    Line(sys, "3");
    // Goes straight to the vote screen, without choosing from the list again; the poll picked
    // earlier is still the current one.
    GoToState(ann, kStatePollsVote);
    s = Screen(ann);
    EXPECT_THAT(s, HasSubstr("  3 \u25baBBC Micro"));
    // Both votes are for this answer, so 2 of 2 fills all thirty cells.
    EXPECT_THAT(s, HasSubstr(Cells(kFull, 30) + "    2 100%"));
    EXPECT_THAT(s, HasSubstr("You voted for the one marked"));

    // Only level 90 closes; a closed poll asks for no vote.
    Line(ann, "c");
    // The c from a level 20 member changed nothing.
    EXPECT_EQ(Count("SELECT closed FROM polls"), 0);
    GoToState(sys, kStatePollsVote);
    EXPECT_THAT(Screen(sys), HasSubstr("C to close it"));
    Line(sys, "C");
    EXPECT_EQ(Count("SELECT closed FROM polls"), 1);
    EXPECT_THAT(Screen(sys), HasSubstr("This poll is closed."));
    // With the poll closed, the vote screen no longer waits for a choice.
    EXPECT_EQ(sys.state, 0);
    GoToState(ann, kStatePolls);
    EXPECT_THAT(Screen(ann), HasSubstr("(closed) Best 8-bit computer? 2 votes"));
}

TEST_F(CommunityTest, BarsAreNarrowerOnNarrowScreensAndGuestsCannotVote) {
    Node& g = Guest();
    for (auto [cols, width] : {std::pair{80, 30}, {60, 10}, {40, 5}}) {
        g.cols = cols;
        // The vote screen takes its poll from this variable. It is set by hand because the guest
        // does not come through the list.
        g.vars["poll"] = std::to_string(QueryInt("SELECT id FROM polls"));
        GoToState(g, kStatePollsVote);
        const std::string s = Screen(g);
        EXPECT_THAT(s, HasSubstr(" " + Cells(kLight, width) + "    0")) << cols;
        // A run one cell longer must not occur anywhere, so no answer has a wider bar than
        // expected.
        EXPECT_THAT(s, Not(HasSubstr(Cells(kLight, width + 1)))) << cols;
        EXPECT_THAT(s, HasSubstr("Guests can't vote."));
    }
}
