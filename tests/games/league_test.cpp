// The league of boards: this board's scores, the daily post and its timing, reading every
// board's posts from the league area, and the league screen, against a scratch database. The
// other board's posts are put into the area as the FidoNet tosser would put them.
#include "games/league/league.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "core/scheduler.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// Gives each test its own database, a board with a name, an address and a league echo, and a clock
// and tick counter it can set. Scores go out through PostLeagueScores, called directly, by a
// scheduled event or by TickLeague, as a message in the league area; ReadLeaguePosts turns the
// messages in that area into rows of the league table, which the screen shows. The settings, clock
// and tick state are global, so TearDown puts them back.
class LeagueTest : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        // No such file is in the new directory, so the defaults hold, among them the posting hour
        // of 3.
        BoardSettings.iniPath = (temp.dir / "none.ini").string();
        SetUpQuizAndLeague();
        // Set after SetUpQuizAndLeague, which fills these settings from the ini and would
        // overwrite the echo.
        QuizLeagueSettings.leagueEcho = "OVLEAGUE";
        BoardSettings.name = "Here BBS";
        FidoSettings.address = "2:250/7";
        ResetLeagueTick();
    }
    void TearDown() override {
        QuizLeagueSettings = QuizLeagueSettingsData{};
        FidoSettings.address.clear();
        ResetLeagueTick();
        SetTestNowSeconds(-1);
        SetTestTickMs(-1);
    }
    // A post arriving from another board, as the tosser stores it.
    static void Arrive(const std::string& body) {
        // An ASSERT in a helper ends only the helper: the test itself runs on after a failed
        // store, with the failure noted.
        ASSERT_GT(StoreMessage(LeagueAreaId(), 0, "Orvik league", "All", "Scores", body, 0), 0);
    }
    // The condition goes into the SQL as it is; the default "1" is true for every row. The fixed
    // order lets a test compare the whole table with one string.
    static std::string Rows(const std::string& where = "1") {
        std::string out;
        for (const SqlRow& r :
             QueryRows("SELECT bbs, addr, game, player, score FROM league WHERE " + where +
                       " ORDER BY bbs, addr, game, score DESC"))
            out += r.Text(0) + "," + r.Text(1) + "," + r.Text(2) + "," + r.Text(3) + "," +
                   std::to_string(r.Int(4)) + ";";
        return out;
    }
    static int64_t Posts() {
        // The board's own posts carry this msgid, which tells them from those put in by Arrive.
        return QueryInt("SELECT COUNT(*) FROM messages WHERE msgid = 'league-out'");
    }
};

TEST_F(LeagueTest, TheAreaIsMadeOnceAndNotWithoutAnEcho) {
    // Asking for the area's id makes the area if there is none yet; the second call must find the
    // same one.
    const int64_t id = LeagueAreaId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(LeagueAreaId(), id);
    EXPECT_EQ(QueryText("SELECT name || '|' || description || '|' || readlevel || '|' || "
                        "writelevel || '|' || echotag || '|' || sort FROM areas WHERE id = :i",
                        {{":i", id}}),
              "The league|Game scores from the BBSes in the league|90|100|OVLEAGUE|999");
    QuizLeagueSettings.leagueEcho = "";
    // Without an echo the id is 0, though the area made above is still in the database, and
    // nothing is posted.
    EXPECT_EQ(LeagueAreaId(), 0);
    EXPECT_FALSE(PostLeagueScores());
}

TEST_F(LeagueTest, ThePostCarriesTheTenBestAboveNaughtOfEachGameInOrder) {
    // One row is one round won, whatever its score column holds, which is why the zeros here still
    // count. With the extra rows below, Rider12 has 3 and Rider11 has 2.
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO scores(game, user, name, score, at) VALUES('cycles', :u, "
                    ":n, 0, 0)",
                    {{":u", int64_t{i}}, {":n", "Rider" + std::to_string(i)}}));
    // Rider12 wins three rounds, Rider11 two, the others one each.
    ASSERT_TRUE(ExecSql(
        "INSERT INTO scores(game, user, name, score, at) VALUES('cycles', 12, 'Rider12', 0, 0), "
        "('cycles', 12, 'Rider12', 0, 0), ('cycles', 11, 'Rider11', 0, 0);"
        "INSERT INTO quiz_answers(day, user, name, pick, ok, at) VALUES('d1', 1, 'Ann', 0, 1, 0), "
        "('d2', 1, 'Ann', 0, 1, 0), ('d1', 2, 'Zero', 0, 0, 0);"
        "INSERT INTO star_players(user, name, credits, holds, ore, org, equ, fighters, shields, "
        "colonists, ship) VALUES(1, 'Trader', 10, 2, 1, 1, 1, 1, 1, 1, 3), (2, 'Broke', 0, 0, 0, "
        "0, 0, 0, 0, 0, 1)"));
    const int64_t at = MakeLocalSeconds(2026, 5, 4, 10, 0, 0);
    // Fixes the day that is stored as league_posted and checked below.
    SetTestNowSeconds(at);
    ASSERT_TRUE(PostLeagueScores());
    ASSERT_EQ(Posts(), 1);
    // The count checked just above makes sure there is a row to dereference.
    const SqlRow post = *QueryRow(
        "SELECT fromuser, fromname, toname, subject, body, area FROM messages WHERE msgid = "
        "'league-out'");
    EXPECT_EQ(post.Int(0), 0);
    EXPECT_EQ(post.Text(1), "Orvik league");
    EXPECT_EQ(post.Text(2), "All");
    EXPECT_EQ(post.Text(3), "Scores from Here BBS");
    EXPECT_EQ(post.Int(5), LeagueAreaId());
    // The game stored as cycles goes out as gridrunners. Zero has no right answer and Broke is
    // worth nothing, so neither gets a line.
    std::string expected =
        "Orvik league 1\nBBS: Here BBS|2:250/7\nS|zuravirad|Trader|96320\nS|quiz|Ann|2\n"
        "S|gridrunners|Rider12|3\nS|gridrunners|Rider11|2\n";
    const std::string body = post.Text(4);
    ASSERT_EQ(body.substr(0, expected.size()), expected);
    // Two header lines, one line each for Trader and Ann, and ten of the twelve riders: 14 in all.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 2 + 2 + 10);  // ten riders at most
    EXPECT_EQ(StatValue("league_posted", ""), "2026-05-04");
    bool logged = false;
    // The log counts score lines without the header: 1 + 1 + 10 = 12.
    for (const std::string& line : CaughtLog::Lines())
        logged |= line.find("league: posted 12 scores to OVLEAGUE") != std::string::npos;
    EXPECT_TRUE(logged);

    // The board reads its own post back from the area.
    ReadLeaguePosts();
    EXPECT_EQ(Rows("game = 'quiz'"), "Here BBS,2:250/7,quiz,Ann,2;");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM league WHERE game = 'gridrunners'"), 10);
}

TEST_F(LeagueTest, TheScheduledEventPostsAtOnce) {
    ScheduleEvent e;
    ASSERT_TRUE(ParseScheduleLine("event1", "03:30, league, ", e));
    // The event posts whatever the time is; the hour setting and the once-a-minute check belong to
    // TickLeague.
    EXPECT_EQ(RunScheduleEvent(e), "scores posted");
    EXPECT_EQ(Posts(), 1);
    QuizLeagueSettings.leagueEcho = "";
    EXPECT_EQ(RunScheduleEvent(e), "no league ([league] echo)");
    // Still the one post from before: the refused run added none.
    EXPECT_EQ(Posts(), 1);
}

TEST_F(LeagueTest, TheServicePostsOnceADayFromTheHourOn) {
    // Two clocks are at work: the tick count spaces the checks a minute apart, and the local time
    // decides whether today's post is due. The starting value itself doesn't matter.
    int64_t tick = 5000000;
    SetTestTickMs(tick);
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 10, 2, 59, 0));
    TickLeague();
    EXPECT_EQ(Posts(), 0);  // before 03:00
    // One millisecond short of a minute. The hour has come by now, so only the spacing can hold
    // the post back.
    tick += 59999;
    SetTestTickMs(tick);
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 10, 3, 0, 0));
    TickLeague();
    EXPECT_EQ(Posts(), 0);  // under a minute since the last check
    // The last check was at 5000000, so the next is due at 5060000, one past the present 5059999.
    EXPECT_EQ(LeagueNextDueMs(), tick + 1);
    SetTestTickMs(++tick);
    TickLeague();
    EXPECT_EQ(Posts(), 1);
    EXPECT_GT(QueryInt("SELECT value FROM stats WHERE key = 'league_read'"), 0);  // read back
    EXPECT_EQ(Rows(), "");  // nothing scored: only the two header lines

    // Forgets the last check, as a restart would, but the day of the last post is in the database
    // and stops a second one.
    ResetLeagueTick();  // a restart the same day
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 10, 23, 0, 0));
    TickLeague();
    EXPECT_EQ(Posts(), 1);
    // A full minute on, so the check does run, and the new date makes a post due again.
    tick += 60000;
    SetTestTickMs(tick);
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 11, 3, 5, 0));
    TickLeague();
    EXPECT_EQ(Posts(), 2);

    QuizLeagueSettings.leagueEcho = "";
    // Without this the tick hasn't moved since the last check, and the missing post would prove
    // nothing about the empty echo.
    ResetLeagueTick();
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 12, 9, 0, 0));
    TickLeague();
    EXPECT_EQ(Posts(), 2);
}

// A board is known by its name and address together, and a new post replaces all the rows it had.
// Far Board's chess row therefore goes when its next post has only the quiz, while the board of
// the same name at 4:5/6 keeps its own.
TEST_F(LeagueTest, EachBoardsRowsAreThoseOfItsLatestPost) {
    Arrive("Orvik league 1\nBBS: Far Board|1:2/3\nS|quiz|Ann|12\nS|chess|Bob|3\n");
    Arrive("Orvik league 1\nBBS: Far Board|4:5/6\nS|quiz|Twin|1\n");  // one name, two addresses
    ReadLeaguePosts();
    EXPECT_EQ(Rows(),
              "Far Board,1:2/3,chess,Bob,3;Far Board,1:2/3,quiz,Ann,12;"
              "Far Board,4:5/6,quiz,Twin,1;");
    Arrive("Orvik league 1\nBBS: Far Board|1:2/3\nS|quiz|Ann|14\n");
    ReadLeaguePosts();
    EXPECT_EQ(Rows(), "Far Board,1:2/3,quiz,Ann,14;Far Board,4:5/6,quiz,Twin,1;");
    // A post with only the header still counts as the latest.
    Arrive("Orvik league 1\nBBS: Far Board|4:5/6\n");  // no scores: its rows go
    ReadLeaguePosts();
    EXPECT_EQ(Rows(), "Far Board,1:2/3,quiz,Ann,14;");
    ReadLeaguePosts();  // nothing new: nothing read twice
    EXPECT_EQ(Rows(), "Far Board,1:2/3,quiz,Ann,14;");
}

TEST_F(LeagueTest, OddLinesAndOtherMessagesAreSkipped) {
    const std::string longName(45, 'N'), longPlayer(35, 'p');
    // The first line isn't the league's, so the whole message is passed over, good score line or
    // not.
    Arrive("Hello everyone\nBBS: Chat|1:1/1\nS|quiz|Nope|5\n");
    // The 2 in the first line doesn't stop it being read, nor do the CR LF line ends. Early comes
    // before the BBS line, so it has no board to belong to and is dropped; the lines with four or
    // two fields after the S go too. The rest is kept and cut to size: board 40 characters,
    // address 30, game 20 in small letters, player 30. A score may be negative, and "12abc" reads
    // as 12.
    Arrive("Orvik league 2\r\nS|quiz|Early|5\r\nBBS: " + longName +
           "|1:123/4567.89@fidonet-extra-long\r\nS|QUIZ|Up|7\r\nS|quiz|a|b|9\r\nS|quiz|Few\r\n"
           "S|HANGMANHANGMANHANGMANX|" +
           longPlayer + "|-4\r\nS|draughts|Dee|12abc\r\n");
    ReadLeaguePosts();
    const std::string board(40, 'N');
    EXPECT_EQ(Rows(), board + ",1:123/4567.89@fidonet-extra-lo,draughts,Dee,12;" + board +
                          ",1:123/4567.89@fidonet-extra-lo,hangmanhangmanhangma," +
                          std::string(30, 'p') + ",-4;" + board +
                          ",1:123/4567.89@fidonet-extra-lo,quiz,Up,7;");
}

TEST_F(LeagueTest, TheScreenShowsThreeAGameAndThisBoardsInYellow) {
    // Scores fall from 99 to 96, so P4 is fourth and must not show. Only P2, with 98, is this
    // board's.
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO league(bbs, addr, game, player, score, at) VALUES(:b, "
                    "'', 'quiz', :p, :s, 0)",
                    {{":b", std::string(i == 2 ? "Here BBS" : "Far Board")},
                     {":p", i == 1 ? std::string("|CL@USER@") : "P" + std::to_string(i)},
                     {":s", int64_t{100 - i}}}));
    NodeHarness h;
    Node& node = h.Open(kConnRaw);
    node.ansi = 1;
    GoToState(node, kStateLeague);
    const std::string shown = NodeHarness::Pending(node);
    EXPECT_NE(shown.find("(echo OVLEAGUE); this BBS's in yellow."), std::string::npos);
    EXPECT_NE(shown.find("Daily quiz (points)"), std::string::npos);
    // Another board's player name is shown as typed: no clear screen, no macro.
    EXPECT_NE(shown.find("|CL@USER@"), std::string::npos);
    EXPECT_NE(shown.find("P2"), std::string::npos);
    EXPECT_NE(shown.find("P3"), std::string::npos);
    EXPECT_EQ(shown.find("P4"), std::string::npos);
    // P2's score, set to the right of its column.
    EXPECT_NE(shown.find("       98"), std::string::npos);
    EXPECT_EQ(Var(node, "next"), std::to_string(kStateDoors));

    // The echo is still set, so an empty table promises scores to come; with no echo, below, the
    // screen says there is no league instead.
    ExecSql("DELETE FROM league");
    GoToState(node, kStateLeague);
    EXPECT_NE(
        NodeHarness::Pending(node).find("No scores yet: they come with the next FidoNet mail."),
        std::string::npos);
    QuizLeagueSettings.leagueEcho = "";
    GoToState(node, kStateLeague);
    EXPECT_NE(
        NodeHarness::Pending(node).find("This BBS isn't in a league ([league] echo in orvik.ini)."),
        std::string::npos);
}

}  // namespace
