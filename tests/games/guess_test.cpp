// Guess the Number, the best-ten list and the games menu's choices, played through the node's
// input entries against a scratch database.
#include <gtest/gtest.h>

#include <tuple>

#include "core/database.h"
#include "core/random.h"
#include "core/settings.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// Plays the number game and the games menu as a caller would, and checks what is shown, remembered
// and stored. A test puts a caller on a harness node, enters a state with GoToState, types lines
// through Input, then reads the pending text, the node's variables and the scores table. The door
// list, the league settings and the pinned clock are global, so a test that sets them also puts
// them back at its end.
class GuessTest : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override { ASSERT_TRUE(temp.Open()); }

    // ANSI is off so that no colour codes can split the words the tests search for. User id 0
    // makes a guest, and the level decides which doors the menu lists.
    Node& Caller(NodeHarness& h, int64_t userId, int64_t level = 50) {
        Node& node = h.Open(kConnRaw);
        node.userId = userId;
        node.handle = userId ? "Ann" : "Guest";
        node.level = level;
        node.ansi = 0;
        return node;
    }
    static int64_t Rows() { return QueryInt("SELECT COUNT(*) FROM scores WHERE game = 'guess'"); }
};

TEST_F(GuessTest, AWinIsStoredForMembersOnly) {
    for (int64_t user : {int64_t{7}, int64_t{0}}) {
        NodeHarness h;
        Node& node = Caller(h, user);
        // The seed comes before GoToState because the secret is drawn on entering the state. Both
        // callers then face the same number.
        SeedRandom(42);
        GoToState(node, kStateGuessNumber);
        const int64_t secret = VarInt(node, "secret");
        ASSERT_GE(secret, 1);
        ASSERT_LE(secret, 100);
        h.Input(node, std::to_string(secret == 100 ? 99 : secret + 1));
        EXPECT_NE(NodeHarness::Pending(node).find("Lower"), std::string::npos);
        h.Input(node, std::to_string(secret));
        EXPECT_NE(NodeHarness::Pending(node).find("2"), std::string::npos);
        EXPECT_EQ(VarInt(node, "guesses"), 2);
        EXPECT_EQ(node.state, 0);  // the pause before the menu
    }
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(QueryInt("SELECT score FROM scores WHERE user = 7"), 2);
    EXPECT_EQ(QueryText("SELECT name FROM scores WHERE user = 7"), "Ann");
}

TEST_F(GuessTest, OutOfRangeGuessesCostNothingAndTenWrongOnesLose) {
    NodeHarness h;
    Node& node = Caller(h, 7);
    GoToState(node, kStateGuessNumber);
    node.vars["secret"] = "50";
    for (const char* bad : {"0", "101", "abc", ""}) {
        h.Input(node, bad);
        EXPECT_EQ(VarInt(node, "guesses"), 0) << bad;
        EXPECT_EQ(node.state, kStateGuessNumber) << bad;
    }
    // The refused lines left the count at 0, so nine 10s are nine guesses: a repeated number costs
    // as much as a new one. The 90 is the tenth and last.
    for (int i = 1; i <= 9; ++i) h.Input(node, "10");
    EXPECT_NE(NodeHarness::Pending(node).find(" (1 left)"), std::string::npos);
    h.Input(node, "90");
    EXPECT_NE(NodeHarness::Pending(node).find("Out of guesses!"), std::string::npos);
    EXPECT_EQ(node.state, 0);
    EXPECT_EQ(Rows(), 0);
}

TEST_F(GuessTest, BestTenListsLowestFirstAndTheEarlierOfEqualScores) {
    SetTestNowSeconds(1700000000);
    // Later is inserted before Earlier with the same score of 3, so it takes the times, 100 before
    // 200, to put Earlier second. The wyrm row's 0 would head the list if other games weren't left
    // out.
    ExecSql(
        "INSERT INTO scores VALUES('guess', 1, 'Later', 3, 200), ('guess', 2, 'Best', 1, 300),"
        " ('guess', 3, 'Earlier', 3, 100), ('wyrm', 4, 'Other', 0, 50)");
    NodeHarness h;
    Node& node = Caller(h, 7);
    GoToState(node, kStateDoors);
    h.Input(node, "S");
    const std::string out = NodeHarness::Pending(node);
    const size_t best = out.find("Best"), earlier = out.find("Earlier"), later = out.find("Later");
    ASSERT_NE(best, std::string::npos);
    EXPECT_LT(best, earlier);
    EXPECT_LT(earlier, later);
    EXPECT_EQ(out.find("Other"), std::string::npos);
    SetTestNowSeconds(-1);
}

TEST_F(GuessTest, MenuListsDoorsByLevelAndSendsChoicesOn) {
    NodeHarness h;
    DoorDefs.clear();
    for (auto [id, name, level] :
         {std::tuple{"a", "Alpha", 10}, {"b", "Beta", 20}, {"c", "Gamma", 10}}) {
        DoorDef door;
        door.id = id;
        door.name = name;
        door.command = "x";
        door.level = level;
        DoorDefs.push_back(door);
    }
    Node& node = Caller(h, 7, 19);
    GoToState(node, kStateDoors);
    const std::string out = NodeHarness::Pending(node);
    EXPECT_EQ(out.find("Beta"), std::string::npos);
    // Level 19 hides Beta, which needs 20. The doors shown are numbered without a gap, so Gamma,
    // third in DoorDefs, is choice 2.
    EXPECT_EQ(Var(node, "doors"), "2");
    EXPECT_EQ(Var(node, "door2"), "c");
    EXPECT_EQ(out.find("The league"), std::string::npos);

    struct Case {
        const char* typed;
        int64_t state;
    } cases[] = {{"3", kStateMainMenu},
                 {"", kStateMainMenu},
                 {"0", kStateMainMenu},
                 {"x", kStateMainMenu},
                 {" g ", kStateGuessNumber}};
    // With two doors listed, 3 is one past the end and leads to the main menu, as do 0, an empty
    // line and an unknown letter. Blanks around the g are dropped. A choice leaves the menu, so it
    // is entered again for the next case.
    for (const Case& c : cases) {
        GoToState(node, kStateDoors);
        h.Input(node, c.typed);
        EXPECT_EQ(node.state, c.state) << c.typed;
    }
    GoToState(node, kStateDoors);
    node.vars["hmWord"] = "OLD";
    h.Input(node, "h");
    // A new game, not the word left from an earlier one.
    EXPECT_EQ(node.state, kStateHangman);
    EXPECT_NE(Var(node, "hmWord"), "OLD");
    EXPECT_EQ(Var(node, "hmBad"), "");
    DoorDefs.clear();
}

TEST_F(GuessTest, LeagueLineOnlyWithAnEcho) {
    NodeHarness h;
    Node& node = Caller(h, 7);
    QuizLeagueSettings.leagueEcho = "LEAGUE";
    GoToState(node, kStateDoors);
    EXPECT_NE(NodeHarness::Pending(node).find("The league"), std::string::npos);
    QuizLeagueSettings.leagueEcho.clear();
}

}  // namespace
