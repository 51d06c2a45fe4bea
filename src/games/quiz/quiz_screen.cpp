// States 96 and 97 of the daily quiz (see quiz_screen.h).
#include "games/quiz/quiz_screen.h"

#include <cstdio>
#include <optional>

#include "core/database.h"
#include "core/screen_states.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/league/league.h"
#include "games/quiz/quiz_days.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// One screen serves both before and after the answer. ShowDailyQuiz looks for the caller's row of
// today: without one it shows the plain choices, leaves the right index in "quizRight" and prompts
// for a key. HandleQuizAnswerInput judges the key against that variable, stores the row and goes
// back to kStateQuiz, where the row is now found and the result is shown.
constexpr const char* kLetters[] = {"A", "B", "C", "D"};

std::string DayMonthYear(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", t.day, t.month, t.year);
    return text;
}

// Without an answer all four lines look the same, so nothing gives the right one away. With the
// right index 2 and a pick of 0, A is printed in colour 12 with "<- you", C in colour 10, and B
// and D stay plain.
void AnswerLines(Node& node, const QuizQuestion& q, const std::optional<SqlRow>& answer) {
    const int64_t pick = answer ? answer->Int(0) : -1;
    for (int64_t i = 0; i < 4; ++i) {
        const std::string letter = kLetters[i];
        const std::string& text = q.answers[static_cast<size_t>(i)];
        if (answer && i == q.right)
            PrintLine(node, "|10  " + letter + "  " + text + (i == pick ? "  <- you" : ""));
        else if (answer && i == pick)
            PrintLine(node, "|12  " + letter + "  " + text + "  <- you");
        else
            PrintLine(node, "|14  " + letter + "|07  " + text);
    }
    SendNewLine(node);
}
}  // namespace

void ShowDailyQuiz(Node& node) {
    ShowTitleBar(node, "The daily quiz");
    const int64_t now = NowSeconds();
    // The day comes from the same reading of the clock as the date printed below, so the two can't
    // fall on different sides of midnight.
    const int64_t day = QuizDayNumber(now);
    QuizQuestion q;
    if (!QuizQuestionOfDay(day, q)) {
        PrintLine(node, "|07There are no questions: the sysop's quiz file (" +
                            QuizLeagueSettings.quizFile + ") is empty.");
        PressAKey(node, kStateDoors);
        return;
    }
    // Answers are stored by user id, so a guest is turned away before any look-up and never
    // reaches the prompt.
    if (node.userId == 0) {
        PrintLine(node, "|07The quiz is for members: join, and come back.");
        PressAKey(node, kStateDoors);
        return;
    }
    const std::string today = QuizDayDate(day);
    const std::optional<SqlRow> answer =
        QueryRow("SELECT pick, ok FROM quiz_answers WHERE day = :d AND user = :u",
                 {{":d", today}, {":u", node.userId}});
    PrintLine(node, "|08" + DayMonthYear(now) +
                        ": one question a day, one go at it. A right answer is a point.");
    SendNewLine(node);
    PrintLine(node, "|15" + q.question);
    SendNewLine(node);
    AnswerLines(node, q, answer);
    QuizQuestion yesterday;
    // This look-up may read the quiz file again, so its result is tested too, even though today's
    // question was found.
    if (QuizQuestionOfDay(day - 1, yesterday)) {
        // "Yesterday: " takes 11 columns, so on an 80-column screen the question gets 68 and the
        // line ends at column 79.
        PrintLine(node, "|08Yesterday: " + FirstChars(yesterday.question, node.cols - 12));
        PrintLine(node, "|08  The answer was |07" +
                            yesterday.answers[static_cast<size_t>(yesterday.right)]);
    }
    // Each ok is 1 or 0, so the sum counts the right answers. SUM over no rows is NULL, which
    // COALESCE turns into 0 for a member who has not answered yet.
    const int64_t points = QueryInt("SELECT COALESCE(SUM(ok), 0) FROM quiz_answers WHERE user = :u",
                                    {{":u", node.userId}});
    // Unlike the points, this count and the next cover all members who answered today, not just
    // the caller.
    const int64_t answered =
        QueryInt("SELECT COUNT(*) FROM quiz_answers WHERE day = :d", {{":d", today}});
    const int64_t right =
        QueryInt("SELECT COUNT(*) FROM quiz_answers WHERE day = :d AND ok = 1", {{":d", today}});
    PrintLine(node, "|08Your points: |15" + std::to_string(points) + "|08   Answered today: |15" +
                        std::to_string(answered) + "|08, right |15" + std::to_string(right) +
                        "|08   Scores: teletext page 411");
    SendNewLine(node);
    if (!answer) {
        node.vars["quizRight"] = std::to_string(q.right);
        ShowPrompt(node, "|07Your answer, |15A|07-|15D|07 (Enter: later) |08» |15",
                   kStateQuizAnswer);
        return;
    }
    PrintLine(node, answer->Int(1) == 1 ? "|10You got it! |07A new question tomorrow."
                                        : "|12Not today. |07A new question tomorrow.");
    PressAKey(node, kStateDoors);
}

void HandleQuizAnswerInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    // The length is tested before the first character is read, so an empty input from Enter leaves
    // for the menu here.
    if (k.size() != 1 || k[0] < 'A' || k[0] > 'D' || node.userId == 0) {
        GoToState(node, kStateDoors);
        return;
    }
    // Gives the same 0-based index that "quizRight" holds: "C" becomes 2.
    const int64_t pick = k[0] - 'A';
    // OR IGNORE leaves the stored row as it is when the new one would break a uniqueness rule of
    // the table, so a second answer then changes nothing.
    ExecSql(
        "INSERT OR IGNORE INTO quiz_answers(day, user, name, pick, ok, at) "
        "VALUES(:d, :u, :n, :p, :ok, :now)",
        {{":d", QuizDayDate(QuizDayNumber(-1))},
         {":u", node.userId},
         {":n", node.handle},
         {":p", pick},
         {":ok", int64_t{pick == VarInt(node, "quizRight") ? 1 : 0}},
         {":now", NowSeconds()}});
    GoToState(node, kStateQuiz);
}
