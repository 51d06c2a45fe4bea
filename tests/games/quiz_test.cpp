// The daily quiz: the question file, which question and right place a day gets, the reload
// after 300 s, and states 96 and 97 played through a node against a scratch database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>

#include "core/database.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "games/league/league.h"
#include "games/quiz/quiz_days.h"
#include "games/quiz/quiz_screen.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "teletext/live_pages.h"
#include "teletext/page.h"

namespace {

// Each test gets its own database and question file. The loaded questions and the settings outlive
// a test, so both ends of the fixture forget the questions and TearDown puts the settings back.
class QuizTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string file;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        BoardSettings.iniPath = (temp.dir / "none.ini").string();
        SetUpQuizAndLeague();
        file = (temp.dir / "quiz.txt").string();
        QuizLeagueSettings.quizFile = file;
        // Without this the first load could still serve the questions of an earlier test, since a
        // loaded list is kept for 300 s.
        ForgetQuizQuestions();
    }
    void TearDown() override {
        QuizLeagueSettings = QuizLeagueSettingsData{};
        ForgetQuizQuestions();
        SetTestNowSeconds(-1);
    }
    // n questions "Qi" with the right answer "Ri" and wrong ones "Wi1".."Wi3".
    void WriteQuestions(int n) const {
        // Opening the stream empties the file first, so a second call replaces the questions, and
        // n = 0 leaves a file with no lines.
        std::ofstream out(file);
        for (int i = 0; i < n; ++i)
            out << "Q" << i << "|R" << i << "|W" << i << "1|W" << i << "2|W" << i << "3\n";
    }
    // User id 0 makes a guest of level 10; any other id is a member called Ann, whatever the id.
    // ANSI is off, so the tests can search the output as plain text.
    Node& Caller(NodeHarness& h, int64_t userId) {
        Node& node = h.Open(kConnRaw);
        node.userId = userId;
        node.handle = userId ? "Ann" : "Guest";
        node.level = userId ? 50 : 10;
        node.ansi = 0;
        return node;
    }
    static int64_t Answers() { return QueryInt("SELECT COUNT(*) FROM quiz_answers"); }
};

// A line needs five fields to be kept, but a field may be empty: "Q|R||B|" passes because its last
// bar still opens a fifth field, while "Q|R|A|B" has four and is refused. Fields after the fifth
// are dropped, and a carriage return at the end goes with the trimming.
TEST(QuizFile, LinesAreTrimmedSkippedOrCutToFiveFields) {
    struct Case {
        const char* line;
        bool kept;
        const char *question, *right, *wrong3;
    } cases[] = {
        {"  Capital of France? | Paris |Lyon| Nice |Lille  ", true, "Capital of France?", "Paris",
         "Lille"},
        {"Q|R|A|B|C|extra|more", true, "Q", "R", "C"},
        {"Q|R|A|B|C\r", true, "Q", "R", "C"},
        {"# Q|R|A|B|C", false, "", "", ""},
        {"   ", false, "", "", ""},
        {"Q|R|A|B", false, "", "", ""},
        {"Q|R||B|", true, "Q", "R", ""},
    };
    for (const Case& c : cases) {
        QuizFileEntry e;
        ASSERT_EQ(ParseQuizLine(c.line, e), c.kept) << c.line;
        // A refused line promises nothing about the entry, so its fields aren't looked at.
        if (!c.kept) continue;
        EXPECT_EQ(e.question, c.question);
        EXPECT_EQ(e.right, c.right);
        EXPECT_EQ(e.wrong3, c.wrong3);
    }
    // The step from one day's question to the next must share no factor with the number of
    // questions, or some would never come up. With 7 questions a step of 7 would stick on one, and
    // 8 is the next that works.
    EXPECT_EQ(GreatestCommonDivisor(7, 14), 7);
    EXPECT_EQ(GreatestCommonDivisor(8, 7), 1);
    EXPECT_EQ(GreatestCommonDivisor(-12, 18), 6);
}

// With ten questions the step is 7, so the question is (7 x day + 3) mod 10: day 2 gives 17 mod 10
// = 7. The right places in the table fit (3 x day + 1) mod 4: day 2 gives 7 mod 4 = 3, which is D.
// Both remainders must come out positive before day 0: day -1 gives -4 mod 10 = 6 and -2 mod 4 =
// 2.
TEST_F(QuizTest, TheDayAloneChoosesTheQuestionAndTheRightPlace) {
    WriteQuestions(10);
    struct Case {
        int64_t day;
        int question;
        int64_t right;
    } cases[] = {{0, 3, 1}, {1, 0, 0}, {2, 7, 3}, {3, 4, 2}, {-1, 6, 2}, {-10, 3, 3}};
    for (const Case& c : cases) {
        QuizQuestion q;
        ASSERT_TRUE(QuizQuestionOfDay(c.day, q)) << c.day;
        const std::string i = std::to_string(c.question);
        EXPECT_EQ(q.question, "Q" + i) << c.day;
        EXPECT_EQ(q.right, c.right) << c.day;
        // The right answer at its place, the wrong ones in their order around it.
        for (int64_t place = 0, w = 1; place < 4; ++place)
            EXPECT_EQ(q.answers[static_cast<size_t>(place)],
                      place == c.right ? "R" + i : "W" + i + std::to_string(w++))
                << c.day;
    }
    // Every question once in each run of ten days.
    std::set<std::string> seen;
    // 7 and 10 share no factor, so ten days in a row, from whichever day they start, meet ten
    // different questions.
    for (int64_t d = 20; d < 30; ++d) {
        QuizQuestion q;
        QuizQuestionOfDay(d, q);
        seen.insert(q.question);
    }
    EXPECT_EQ(seen.size(), 10u);

    WriteQuestions(7);
    // The ten questions already loaded would answer for the new file until this drops them.
    ForgetQuizQuestions();
    QuizQuestion q;
    ASSERT_TRUE(QuizQuestionOfDay(1, q));
    EXPECT_EQ(q.question, "Q4");  // k is 8: (1 x 8 + 3) mod 7

    WriteQuestions(0);
    ForgetQuizQuestions();
    EXPECT_FALSE(QuizQuestionOfDay(0, q));
}

// The age of the list counts from its last reading, not from the change to the file. The reading
// at t0 + 300 starts a new wait, so the removal is looked for at t0 + 600. Nothing is forgotten by
// hand here, as that would hide the wait.
TEST_F(QuizTest, AnEditedFileIsReadAgainOnlyOnce300SecondsHavePassed) {
    const int64_t t0 = MakeLocalSeconds(2026, 6, 1, 12, 0, 0);
    SetTestNowSeconds(t0);
    WriteQuestions(3);
    EXPECT_EQ(LoadQuizQuestions(), 3);
    WriteQuestions(5);
    SetTestNowSeconds(t0 + 299);
    EXPECT_EQ(LoadQuizQuestions(), 3);
    SetTestNowSeconds(t0 + 300);
    EXPECT_EQ(LoadQuizQuestions(), 5);
    std::remove(file.c_str());
    SetTestNowSeconds(t0 + 600);
    EXPECT_EQ(LoadQuizQuestions(), 0);  // a missing file: no questions
}

TEST(QuizDayNumbers, RunOnWithoutAGapOrARepeatAcrossDaylightSavingChanges) {
    const char* old = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer hold it once setenv has
    // run.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/London", 1);
    tzset();
    // Hour by hour through 2026 in UTC, each instant on the London clock.
    const int64_t start = 1767225600;  // 2026-01-01 00:00 UTC, midnight in London too
    // QuizDayNumber takes seconds on the local clock, so the zone's offset at that instant is
    // added to the UTC time first.
    int64_t last = QuizDayNumber(start + LocalOffsetSeconds(start));
    EXPECT_EQ(last, 0);
    int64_t days = 1;
    for (int64_t t = start; t < start + 366 * 86400; t += 1800) {
        const int64_t d = QuizDayNumber(t + LocalOffsetSeconds(t));
        // A day number may stay or go up by one. A step back or a jump would repeat or skip a
        // question when the clocks change.
        ASSERT_TRUE(d == last || d == last + 1) << t;
        if (d != last) ++days;
        last = d;
    }
    EXPECT_EQ(days, 366);                      // 2026's 365 days and 2027-01-01
    EXPECT_EQ(QuizDayDate(88), "2026-03-30");  // the day after the clocks went forward
    EXPECT_EQ(QuizDayDate(297), "2026-10-25");
    // The zone belongs to the whole process, so later tests would run on London time. A TZ that
    // wasn't set before is removed, as an empty one is not the same as none.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// No file has been written yet, and a missing one gets the same line as an empty one. The guest is
// tried with questions loaded, so the refusal comes from the user id and not from an empty list.
TEST_F(QuizTest, GuestsAndAnEmptyFileGetTheirLines) {
    NodeHarness h;
    Node& member = Caller(h, 7);
    GoToState(member, kStateQuiz);
    EXPECT_NE(NodeHarness::Pending(member).find("There are no questions: the sysop's quiz file (" +
                                                file + ") is empty."),
              std::string::npos);
    EXPECT_EQ(member.state, 0);  // a key leads to the games menu
    EXPECT_EQ(Var(member, "next"), std::to_string(kStateDoors));

    WriteQuestions(4);
    ForgetQuizQuestions();
    Node& guest = Caller(h, 0);
    GoToState(guest, kStateQuiz);
    EXPECT_NE(NodeHarness::Pending(guest).find("The quiz is for members: join, and come back."),
              std::string::npos);
    h.Input(guest, "A");
    EXPECT_EQ(Answers(), 0);
}

// Ann's row from yesterday gives her one point before she answers, and Bob's row makes today's
// count 1 with 1 right. Ann's wrong answer then raises the answered count to 2 and leaves her
// points and the right count alone.
TEST_F(QuizTest, OneAnswerADayMarkedOnTheScreenAndCounted) {
    WriteQuestions(10);
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 1, 9, 0, 0));  // day 0: Q3, B right
    // Yesterday's right answer stood at C (day -1 is question 6).
    ASSERT_TRUE(ExecSql(
        "INSERT INTO quiz_answers(day, user, name, pick, ok, at) VALUES('2025-12-30', 7, 'Ann', "
        "0, 1, 0), ('2026-01-01', 8, 'Bob', 1, 1, 0)"));
    NodeHarness h;
    Node& node = Caller(h, 7);
    GoToState(node, kStateQuiz);
    std::string shown = NodeHarness::Pending(node);
    for (const char* line :
         {"01/01/2026: one question a day, one go at it.", "Q3", "  A  W31", "  B  R3", "  C  W32",
          "Yesterday: Q6", "  The answer was R6", "Your points: 1   Answered today: 1, right 1"})
        EXPECT_NE(shown.find(line), std::string::npos) << line;
    // Nothing may be marked while the question is still open.
    EXPECT_EQ(shown.find("<- you"), std::string::npos);
    ASSERT_EQ(node.state, kStateQuizAnswer);
    EXPECT_EQ(Var(node, "quizRight"), "1");

    h.Input(node, "ENTER");  // later: nothing stored
    EXPECT_EQ(node.state, kStateDoors);
    EXPECT_EQ(Answers(), 2);

    // Leaving with ENTER used nothing up, so the same day's question is asked again. The small c
    // counts as C, stored as pick 2 with ok 0.
    GoToState(node, kStateQuiz);
    h.Input(node, "c");
    shown = NodeHarness::Pending(node);
    EXPECT_NE(shown.find("  B  R3\r\n"), std::string::npos);
    EXPECT_NE(shown.find("  C  W32  <- you"), std::string::npos);
    EXPECT_NE(shown.find("Not today. A new question tomorrow."), std::string::npos);
    EXPECT_NE(shown.find("Your points: 1   Answered today: 2, right 1"), std::string::npos);
    EXPECT_EQ(QueryText("SELECT day || name || pick || ok FROM quiz_answers WHERE user = 7 AND "
                        "day = '2026-01-01'"),
              "2026-01-01Ann20");

    // A second node of the same member, shown the prompt before the first answered.
    Node& other = Caller(h, 7);
    // The prompt's state is set by hand, since going through the quiz state would show this member
    // the result. B is the right answer, yet the first row must stand: its ok stays 0 and the
    // count stays 3.
    other.vars["quizRight"] = "1";
    other.state = kStateQuizAnswer;
    h.Input(other, "B");
    EXPECT_EQ(QueryInt("SELECT ok FROM quiz_answers WHERE user = 7 AND day = '2026-01-01'"), 0);
    EXPECT_EQ(Answers(), 3);

    // Bob has already answered today, so entering the quiz shows him his marked result without
    // asking.
    Node& bob = Caller(h, 8);
    GoToState(bob, kStateQuiz);
    shown = NodeHarness::Pending(bob);
    EXPECT_NE(shown.find("  B  R3  <- you"), std::string::npos);
    EXPECT_NE(shown.find("You got it! A new question tomorrow."), std::string::npos);
}

TEST_F(QuizTest, TeletextPage410AsksTheSameQuestion) {
    std::ofstream(file) << "Which river runs through Rome?|Tiber|Po|Arno|Adige\n"
                           "What is the largest ocean?|Pacific|Atlantic|Indian|Arctic\n";
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 2, 9, 0, 0));  // day 1: (7 + 3) mod 2 = 0
    NodeHarness h;
    Node& node = Caller(h, 7);
    GoToState(node, kStateQuiz);
    const std::string shown = NodeHarness::Pending(node);
    TeletextPage p;
    BuildLivePage(0x410, 0, p);
    std::string cells;
    // The page's cells hold control codes and other bytes beside the text. Each becomes a single
    // space, so positions stay as they are and the text can be searched.
    for (char c : p.cells) cells += (c >= 32 && c < 127) ? c : ' ';
    QuizQuestion q;
    ASSERT_TRUE(QuizQuestionOfDay(1, q));
    EXPECT_EQ(q.question, "Which river runs through Rome?");
    EXPECT_EQ(q.answers[0], "Tiber");  // day 1 puts the right answer at A
    EXPECT_NE(shown.find(q.question), std::string::npos);
    EXPECT_NE(cells.find(q.question), std::string::npos);
    // Both places must show the same four answers; their order on the page isn't checked here.
    for (const std::string& a : q.answers) {
        EXPECT_NE(shown.find(a), std::string::npos) << a;
        EXPECT_NE(cells.find(a), std::string::npos) << a;
    }
}

}  // namespace
