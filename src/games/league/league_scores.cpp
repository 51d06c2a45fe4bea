// This board's best players of the nine league games, as the daily post carries them.
#include <string>
#include <vector>

#include "core/database.h"
#include "games/league/league.h"

namespace {

// Collects this board's best players for the daily league post. Each game has one row in a table
// that names the database table it depends on and a query giving names and scores.
// CollectLeagueScores goes through the rows in order, skips games whose table is absent, and wraps
// each query so that the same filter, order and limit apply to all of them.
struct GameScoreQuery {
    // Must be spelt as in LeagueGameKey, in lower case, because ReadLeaguePost lowers the key and
    // the league table is searched by it.
    const char* game;
    const char* table;  // the game's own table: a game not installed here has none
    // The name must come first and the score second, and the score must be called s, since the
    // outer query filters and sorts by that name.
    const char* sql;    // (name, s) pairs
};

// In LeagueGameKey order.
const GameScoreQuery kScoreQueries[] = {
    {"zuravirad", "star_players",
     "SELECT name, credits + holds * 500 + fighters * 100 + ore * 25 + org * 45 + equ * 70 + "
     "shields * 50 + colonists * 20 + (CASE ship WHEN 2 THEN 45000 WHEN 3 THEN 95000 ELSE 0 END) "
     "AS s FROM star_players"},
    {"kingdoms", "realm_players",
     "SELECT name, land * 40 + (farms + markets + barracks + towers) * 120 + soldiers * 8 + "
     "peasants + gold / 20 + food / 50 AS s FROM realm_players"},
    {"varidada", "wyrm_players", "SELECT name, xp AS s FROM wyrm_players"},
    {"quiz", "quiz_answers", "SELECT name, SUM(ok) AS s FROM quiz_answers GROUP BY user"},
    {"daruvived", "scores",
     "SELECT name, MAX(score) AS s FROM scores WHERE game = 'daruvived' GROUP BY user"},
    {"gridrunners", "scores",
     "SELECT name, COUNT(*) AS s FROM scores WHERE game = 'cycles' GROUP BY user"},
    {"hangman", "scores",
     "SELECT name, COUNT(*) AS s FROM scores WHERE game = 'hangman' GROUP BY user"},
    {"chess", "chess_games",
     "SELECT u.handle AS name, COUNT(*) AS s FROM chess_games g JOIN users u ON u.id = g.winner "
     "WHERE g.kind = 'chess' AND g.winner > 0 GROUP BY g.winner"},
    {"draughts", "chess_games",
     "SELECT u.handle AS name, COUNT(*) AS s FROM chess_games g JOIN users u ON u.id = g.winner "
     "WHERE g.kind = 'draughts' AND g.winner > 0 GROUP BY g.winner"},
};

// Asks SQLite's own list of tables, so a game that isn't there is passed over without running a
// query that would fail.
bool TableExists(const char* table) {
    return QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = :t",
                    {{":t", std::string(table)}}) > 0;
}

}  // namespace

void CollectLeagueScores(std::vector<LeagueScore>& out) {
    out.clear();
    for (const GameScoreQuery& q : kScoreQueries) {
        if (!TableExists(q.table)) continue;
        // Scores of 0 or less are left out, so a quiz player with no right answer isn't posted. At
        // most ten rows a game remain, which keeps the post short.
        for (const SqlRow& row : QueryRows(std::string("SELECT * FROM (") + q.sql +
                                           ") WHERE s > 0 ORDER BY s DESC LIMIT 10"))
            out.push_back({q.game, row.Text(0), row.Int(1)});
    }
}
