// The games' live pages: the daily quiz (410), its scores (411) and the league of boards (420).
#include <string>
#include <vector>

#include "core/database.h"
#include "core/utf8.h"
#include "games/league/league.h"
#include "games/quiz/quiz_days.h"
#include "platform/clock.h"
#include "teletext/live_builders.h"
#include "teletext/live_draw.h"

namespace {

// Lays out three pages about the board's games on a record that BuildLivePage has already cleared.
// The quiz page gets its questions from the quiz module and its answer counts from the database,
// the scores page runs two ranking queries side by side, and the league page stacks a short block
// per game. Nothing is kept between calls, so the figures are as fresh as the last build.
constexpr int kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

// Returns the count as text so callers can join it into a sentence. The day number goes through
// QuizDayDate first because the table is searched by date.
std::string AnswerCount(int64_t day, bool rightOnly) {
    return std::to_string(
        QueryInt(rightOnly ? "SELECT COUNT(*) FROM quiz_answers WHERE day = :d AND ok = 1"
                           : "SELECT COUNT(*) FROM quiz_answers WHERE day = :d",
                 {{":d", QuizDayDate(day)}}));
}

// The query must give the name first and the sum second. Both callers limit it to 15 rows, which
// fill rows 5 to 19; a larger limit would run further down the page.
void ScoreList(const char* sql, const SqlParams& params, int64_t nameColumn, int64_t nameWidth,
               int64_t sumColumn, TeletextPage& p) {
    int64_t r = 5;
    for (const SqlRow& row : QueryRows(sql, params)) {
        WriteColouredText(p, r, nameColumn, kWhite, FirstChars(row.Text(0), nameWidth));
        WriteColouredText(p, r, sumColumn, kYellow, PaddedNumber(row.Int(1), 3));
        ++r;
    }
}

}  // namespace

void BuildQuizPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kMagenta, kWhite, "The daily quiz");
    const int64_t now = NowSeconds();
    const int64_t day = QuizDayNumber(now);
    QuizQuestion today;
    if (!QuizQuestionOfDay(day, today)) {
        WriteColouredText(p, 5, 1, kWhite, "There are no questions yet.");
        return;
    }
    WriteColouredText(p, 3, 1, kCyan, DayMonthText(now, true) + ": today's question");
    int64_t r = WrapTextToRows(p, 5, 10, kWhite, today.question, 37) + 1;
    static constexpr const char* kLetters[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; ++i, ++r) {
        WriteColouredText(p, r, 1, kYellow, kLetters[i]);
        WriteColouredText(p, r, 3, kWhite, FirstChars(today.answers[i], 35));
    }
    ++r;
    WriteColouredText(p, r, 1, kGreen, "Answer on the BBS: Doors & games, Q.");
    WriteColouredText(p, r + 1, 1, kGreen, AnswerCount(day, false) + " have answered so far.");
    QuizQuestion yesterday;
    // Without a question for the day before, this block is left out and the rest of the page
    // stands.
    if (QuizQuestionOfDay(day - 1, yesterday)) {
        WriteColouredText(p, 18, 1, kCyan, "Yesterday's answer");
        WrapTextToRows(p, 19, 20, kWhite, yesterday.question, 37);
        // The remainder keeps the index at 0 to 3 whatever number is stored: 4 gives 0, and -1
        // becomes a huge unsigned value that gives 3.
        const std::string& right = yesterday.answers[static_cast<size_t>(yesterday.right) % 4];
        WriteColouredText(p, 21, 1, kYellow,
                          FirstChars(right, 26) + " (" + AnswerCount(day - 1, true) + " right)");
    }
    SetFastextRow(p, 0x411, 0x420, 0x100, 0x400, {"Scores", "League", "Index", "Quiz"});
}

void BuildQuizScoresPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kMagenta, kWhite, "Quiz scores");
    WriteColouredText(p, 3, 1, kCyan, "This month");
    WriteColouredText(p, 3, 22, kCyan, "All time");
    LocalTime t = SplitLocalSeconds(NowSeconds());
    // A prefix pattern for the month: March 2031 gives "2031-03%", which matches the dates that
    // start that way.
    const std::string month = std::to_string(t.year) + "-" + TwoDigits(t.month) + "%";
    // Grouping by user, not name, keeps two people with the same name apart. Equal sums are
    // ordered by the lowest "at" among the counted answers.
    ScoreList(
        "SELECT name, SUM(ok) AS s FROM quiz_answers WHERE day LIKE :m GROUP BY user ORDER BY s "
        "DESC, MIN(at) LIMIT 15",
        {{":m", month}}, 1, 14, 16, p);
    ScoreList(
        "SELECT name, SUM(ok) AS s FROM quiz_answers GROUP BY user ORDER BY s DESC, MIN(at) "
        "LIMIT 15",
        {}, 22, 12, 35, p);
    SetFastextRow(p, 0x410, 0x420, 0x100, 0x400, {"Quiz", "League", "Index", "Quiz"});
}

void BuildLeaguePage(TeletextPage& p) {
    WriteTitleBand(p, 1, kBlue, kYellow, "The league");
    int64_t row = 3;
    bool written = false;
    std::vector<LeagueRow> rows;
    for (const char* game : LeagueGameKey) {
        // A heading needs a row for at least one score below it: on row 20 the score fits on row
        // 21, the last one used here, but a heading on row 21 would stand alone.
        if (row > 20) break;
        LeagueRowsOfGame(game, rows, 2);
        if (rows.empty()) continue;
        WriteColouredText(p, row++, 0, kCyan, LeagueGameTitle(game));
        written = true;
        for (const LeagueRow& league : rows) {
            if (row >= 22) break;
            WriteColouredText(p, row, 1, kWhite, FirstChars(league.player, 12));
            WriteColouredText(p, row, 14, kGreen, FirstChars(league.bbs, 15));
            WriteColouredText(p, row, 30, kYellow, PaddedNumber(league.score, 8));
            ++row;
        }
    }
    if (!written) WriteColouredText(p, 5, 1, kWhite, "No scores yet.");
    SetFastextRow(p, 0x410, 0x411, 0x100, 0x400, {"Quiz", "Scores", "Index", "Quiz"});
}
