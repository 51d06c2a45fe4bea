// The daily quiz over telnet beside teletext page 410, and the league of boards on a running
// board: its daily post, another board's post read from the area as the tosser leaves it,
// /league and /stats read with curl and drawn in headless Chromium.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/clock.h"
#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// The question comes first, then the right answer and three wrong ones, parted by bars. The screen
// puts the answers in an order of its own, so the test has to look for Tiber by name.
constexpr const char* kQuiz =
    "# one question: every day asks it\n"
    "Which river runs through Rome?|Tiber|Po|Arno|Adige\n";

TEST(QuizE2e, TheScreenAndPage410AskTheSameAndAnAnswerIsStoredOnce) {
    Board board;
    std::ofstream(board.dir.path + "/quiz.txt") << kQuiz;
    // The account is seeded with id 11, which the query on quiz_answers further down looks for.
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Quizzer", 50); },
                                  "[quiz]\nfile = quiz.txt\n"));
    Caller ann;
    // The keys below carry their own \r where Enter is meant; menu letters, the answer and the
    // page number go without one.
    ann.withoutCr = true;
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Quizzer"));
    ASSERT_TRUE(ann.Answer("D", "Which one? Enter to go back: "));
    ASSERT_TRUE(ann.Answer("Q\r", "(Enter: later)"));
    const std::string question = ann.Screen();
    EXPECT_NE(question.find("Which river runs through Rome?"), std::string::npos) << question;
    for (const char* a : {"Tiber", "Po", "Arno", "Adige"})
        EXPECT_NE(question.find(a), std::string::npos) << a;
    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));  // later: nothing stored
    {
        BoardDb db(board.dir.path, true);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM quiz_answers"), 0);
    }
    // The right place follows from the date; pick the right one whatever it is.
    ASSERT_TRUE(ann.Answer("Q\r", "(Enter: later)"));
    const std::string shown = ann.Screen();
    char right = 'A';
    // Looks for the letter in front of Tiber, such as "  C  Tiber". If none matches, right stays
    // A, and the check for the mark beside Tiber then fails.
    for (char l : std::string("ABCD"))
        if (shown.find(std::string("  ") + l + "  Tiber") != std::string::npos) right = l;
    ASSERT_TRUE(ann.Answer(std::string(1, right), "A new question tomorrow."));
    EXPECT_NE(ann.Screen().find(std::string("  ") + right + "  Tiber  <- you"), std::string::npos)
        << ann.Screen();
    EXPECT_NE(ann.Screen().find("You got it!"), std::string::npos);
    EXPECT_NE(ann.Screen().find("Your points: 1"), std::string::npos);
    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));

    // Coming back the same day gives the answered screen, no prompt.
    ASSERT_TRUE(ann.Answer("Q\r", "A new question tomorrow."));
    EXPECT_EQ(ann.Screen().find("(Enter: later)"), std::string::npos);
    ASSERT_TRUE(ann.Answer("\r", "Which one? Enter to go back: "));
    {
        BoardDb db(board.dir.path, true);
        // Counted after the second visit, so it shows that coming back stored nothing more.
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM quiz_answers WHERE user = 11 AND ok = 1"), 1);
    }

    ASSERT_TRUE(ann.Answer("\r", "Main "));  // back at the main menu
    ASSERT_TRUE(ann.Answer("T", "back to the BBS"));
    ASSERT_TRUE(ann.Answer("410", "Which river runs"));
    EXPECT_TRUE(ann.WaitFor("Tiber"));
    EXPECT_TRUE(ann.WaitFor("Adige"));
    // The 1 is the answer just given on the telnet screen: both places count the same answers.
    EXPECT_TRUE(ann.WaitFor("1 have answered so far."));
}

TEST(LeagueE2e, PostsOnceReadsAnotherBoardAndShowsTheTable) {
    TempFolder dir;
    const int http = FreeTcpPort();
    // This first run has no league section and only gets the database made. The rows below go in
    // while the server is stopped, and the league then finds them at its first start.
    WriteMinimalIni(dir.path, {{"http_port", http}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    ASSERT_EQ(StopServer(server), 0);
    {
        BoardDb db(dir.path);
        db.User(11, "Ann", 50);
        // Ann's two right answers on two days make her score of 2. Her call an hour ago gives the
        // stats page something to draw. Area 77 holds another board's post, whose S line gives Zed
        // 40 points in the quiz.
        db.Exec(
            "INSERT INTO quiz_answers(day, user, name, pick, ok, at) VALUES('2026-01-01', 11, "
            "'Ann', 0, 1, 0), ('2026-01-02', 11, 'Ann', 0, 1, 0);"
            "INSERT INTO callers(user, name, node, iface, at) VALUES(11, 'Ann', 1, 'telnet', "
            "CAST(strftime('%s', 'now', 'localtime') AS INTEGER) - 3600);"
            "INSERT INTO areas(id, name, readlevel, writelevel, echotag, sort) VALUES(77, 'The "
            "league', 90, 100, 'ovleague', 999);"
            "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
            "VALUES(77, 0, 'Orvik league', 'All', 'Scores from Far', 'Orvik league 1\nBBS: Far "
            "Board|1:2/3\nS|quiz|Zed|40\n', 0)");
        ASSERT_TRUE(db.ok);
    }
    // The echo is written in lower case here and in the area, while the log and the page show it
    // in capitals. With hour at 0 the day's post is due whatever time the test runs.
    WriteMinimalIni(dir.path, {{"http_port", http}}, "[league]\necho = ovleague\nhour = 0\n");
    server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    ASSERT_TRUE(WaitForLogLine(dir.path, "league: posted 1 scores to OVLEAGUE", 10000));
    const std::string base = "http://127.0.0.1:" + std::to_string(http);
    std::string page;
    // The page may trail the log line a little, so it's fetched up to 50 times, 100 ms apart,
    // until Ann is in it.
    for (int i = 0; i < 50 && page.find("Ann") == std::string::npos; ++i) {
        page = ShellOutput("curl -s --max-time 10 '" + base + "/league'");
        if (page.find("Ann") == std::string::npos) SleepMs(100);
    }
    // Zed's 40 points put him above Ann's 2, so a remote score and a local one are ranked in one
    // table.
    EXPECT_NE(page.find("<tr><td>1</td><td>Zed</td><td class=dim>Far Board</td><td "
                        "class=n>40</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr class=new><td>2</td><td>Ann</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("in the echo OVLEAGUE"), std::string::npos);
    {
        BoardDb db(dir.path, true);
        // The % stands for the board's name. Nothing follows the bar, since this board has no
        // FidoNet address set, unlike Far Board with its 1:2/3.
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE msgid = 'league-out' AND area = "
                         "77 AND body LIKE 'Orvik league 1\nBBS: %|\nS|quiz|Ann|2\n'"),
                  1);
    }
    const std::string stats = ShellOutput("curl -s --max-time 10 '" + base + "/stats'");
    EXPECT_NE(stats.find("<h2>Calls a day</h2><svg"), std::string::npos);
    EXPECT_NE(ShellOutput("curl -s --max-time 10 '" + base + "/orvlink'")
                  .find(" isn't linked to other BBSes."),
              std::string::npos);
    ASSERT_EQ(StopServer(server), 0);

    // A restart the same day reads on and does not post again.
    server = StartServer(dir.path);
    // Third start in the same log: the one that made the database, the first with the league, and
    // this one.
    ASSERT_TRUE(WaitForLogCount(dir.path, "is up:", 3, kBoardUpMs));
    EXPECT_NE(ShellOutput("curl -s --max-time 10 '" + base + "/league'").find("Ann"),
              std::string::npos);
    {
        BoardDb db(dir.path, true);
        // Still one post of its own: the day's post is remembered across the restart and not sent
        // twice.
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE msgid = 'league-out'"), 1);
    }
    if (BrowserReady()) {
        const BrowserRun run = RunBrowserScript("figures.mjs", {base});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("figures checks passed"), std::string::npos) << run.output;
    } else {
        // A missing browser counts as a failure and not as a skip, but the test goes on so the
        // server is still stopped.
        ADD_FAILURE() << "node, npm or chromium missing";
    }
    EXPECT_EQ(StopServer(server), 0);
}

}  // namespace
