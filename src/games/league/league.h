// The daily quiz's and the league's settings and tables, and the league of boards: boards that
// share one FidoNet echo post their best players of nine games there once a day, and every
// board reads the posts in that echo's area (its own included) into the league table.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct QuizLeagueSettingsData {
    std::string quizFile = "quiz.txt";
    std::string leagueEcho;  // upper case; empty: no league
    int64_t leagueHour = 3;
};
extern QuizLeagueSettingsData QuizLeagueSettings;

// Reads [quiz] and [league] (a missing file or section keeps the defaults) and makes the
// quiz_answers, league and chess_games tables when they are missing.
void SetUpQuizAndLeague();
struct LeagueRow {
    std::string player, bbs;
    int64_t score = 0;
};
// The nine games, in the order every list of the league takes them.
extern const std::array<const char*, 9> LeagueGameKey;
// One of this board's best players in a game.
struct LeagueScore {
    std::string game, player;
    int64_t score = 0;
};
// The display title of a league game key ("zuravirad" -> "Zuravirad (worth)"); an unknown key
// comes back as it is.
std::string LeagueGameTitle(const std::string& game);
// The best rows of a game, highest score first, at most limit of them (none when the query fails).
void LeagueRowsOfGame(const std::string& game, std::vector<LeagueRow>& out, int64_t limit);
// This board's ten best above 0 of each game, game by game in LeagueGameKey order.
void CollectLeagueScores(std::vector<LeagueScore>& out);
// The league area's id, the area made when missing; 0 while no echo is set.
int64_t LeagueAreaId();
// The text of a league post: "Orvik league 1", the "BBS: " line and one "S|" line a score.
std::string LeaguePostBody(const std::string& board, const std::string& address,
                           const std::vector<LeagueScore>& scores);
// One league post's body into the league table (a board's "BBS:" line replaces its rows); a
// body that isn't a league post changes nothing.
void ReadLeaguePost(const std::string& body);
// Reads the league area's messages after the last one read ("league_read").
void ReadLeaguePosts();
// The main-loop service: once a minute, the day's post from [league] hour on, then the reading.
void TickLeague();
// The tick of TickLeague's next minute check (far off while no echo is set).
int64_t LeagueNextDueMs();
// Forgets when the service last ran, so the next pass runs it (tests).
void ResetLeagueTick();
// Posts this board's best players to the league echo; false while no [league] echo is set.
bool PostLeagueScores();
