// The best-ten list and the score rows of scores.h.
#include "games/menu/scores.h"

#include <cstdio>

#include "core/database.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {
// Results of different games share one table and are told apart by the game key given on writing
// and on reading. AddScoreRow stores the name beside the user id, so the best-ten list needs no
// look-up of accounts. RightAligned pads its numbers to a width but never cuts them, so a long
// number pushes the rest of its line to the right.
std::string RightAligned(int64_t n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}
}  // namespace

bool AddScoreRow(const std::string& game, int64_t user, const std::string& name, int64_t score) {
    if (user == 0) return false;
    return ExecSql(
        "INSERT INTO scores(game, user, name, score, at) VALUES(:g, :u, :n, :s, :now)",
        {{":g", game}, {":u", user}, {":n", name}, {":s", score}, {":now", NowSeconds()}});
}

void ShowBestScores(Node& node, const std::string& game, const std::string& title) {
    // Rows are not grouped by user, so one member can hold several of the ten places.
    const auto rows =
        QueryRows("SELECT name, score, at FROM scores WHERE game = :g ORDER BY score, at LIMIT 10",
                  {{":g", game}});
    PrintLine(node, "|11" + title);
    int64_t i = 0;
    for (const SqlRow& row : rows) {
        const LocalTime t = SplitLocalSeconds(row.Int(2));
        char date[32];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.day, t.month, t.year);
        // The rank goes up before it is printed, so the first row shows 1, padded to "  1".
        PrintLine(node, "|15" + RightAligned(++i, 3) + ". |14" + FitChars(row.Text(0), 20) +
                            " |07" + RightAligned(row.Int(1), 3) + " guesses  |08" + date);
    }
    if (rows.empty()) PrintLine(node, "|07  Nobody has played yet.");
}

// The query must give the name as its first column and the number as its second; it runs with no
// bound values.
void PrintRoomScoreRows(Node& node, const std::string& sql) {
    const auto rows = QueryRows(sql);
    for (const SqlRow& row : rows)
        PrintLine(node, "  |14" + FitChars(row.Text(0), 20) + "|07" + std::to_string(row.Int(1)));
    if (rows.empty()) PrintLine(node, "|08  Nobody yet.");
}
