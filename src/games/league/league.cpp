// The quiz and league settings and tables, the league area, the daily post and the service.
#include "games/league/league.h"

#include <limits>

#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_settings.h"
#include "messages/posting.h"
#include "platform/clock.h"

// Keeps the quiz and league settings and runs the league's daily work. SetUpQuizAndLeague fills
// the settings and makes the tables, and has to run before the service. TickLeague then works at
// most once a minute: it posts this board's scores when the day's post is due and reads new posts
// into the league table, which LeagueRowsOfGame serves to the screens. An empty leagueEcho turns
// the service off.
QuizLeagueSettingsData QuizLeagueSettings;

// A new game also needs a title in LeagueGameTitle and a query among the league scores; these
// lists are joined only by the spelling of the key.
const std::array<const char*, 9> LeagueGameKey = {"zuravirad", "kingdoms",  "varidada",
                                                  "quiz",      "daruvived", "gridrunners",
                                                  "hangman",   "chess",     "draughts"};

namespace {
constexpr int64_t kLeagueEveryMs = 60000;
int64_t LeagueLastRunMs = -1;  // -1: the first pass runs
}  // namespace

void SetUpQuizAndLeague() {
    // Starts from the defaults, so a second call doesn't keep values that have since left the ini
    // file.
    QuizLeagueSettings = QuizLeagueSettingsData{};
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("quiz")) QuizLeagueSettings.quizFile = IniString("file", "quiz.txt");
        if (SelectIniSection("league")) {
            // Upper case, because LeagueAreaId compares it with UPPER(echotag).
            QuizLeagueSettings.leagueEcho = UpperAscii(TrimSpaces(IniString("echo", "")));
            QuizLeagueSettings.leagueHour = IniInt("hour", 3);
        }
        CloseIni();
    }
    // The key on day and user in quiz_answers allows one answer per user a day.
    ExecSql(
        "CREATE TABLE IF NOT EXISTS quiz_answers (day TEXT, user INTEGER, name TEXT, pick "
        "INTEGER, ok INTEGER, at INTEGER, PRIMARY KEY(day, user));"
        "CREATE TABLE IF NOT EXISTS league (bbs TEXT, addr TEXT, game TEXT, player TEXT, score "
        "INTEGER, at INTEGER);"
        "CREATE TABLE IF NOT EXISTS chess_games (id INTEGER PRIMARY KEY, kind TEXT, white "
        "INTEGER, black INTEGER, board TEXT, turn INTEGER, moves TEXT DEFAULT '', status TEXT "
        "DEFAULT 'play', started INTEGER, last INTEGER, winner INTEGER DEFAULT 0)");
}

std::string LeagueGameTitle(const std::string& game) {
    static const struct {
        const char *key, *title;
    } kTitles[] = {{"zuravirad", "Zuravirad (worth)"},     {"kingdoms", "Kingdoms (worth)"},
                   {"hangman", "Hangman (words guessed)"}, {"varidada", "Varidada (experience)"},
                   {"quiz", "Daily quiz (points)"},        {"daruvived", "Daruvived (best score)"},
                   {"gridrunners", "Zazi Rarirav (wins)"}, {"chess", "Chess by mail (wins)"},
                   {"draughts", "Draughts by mail (wins)"}};
    for (const auto& t : kTitles)
        if (game == t.key) return t.title;
    return game;
}

void LeagueRowsOfGame(const std::string& game, std::vector<LeagueRow>& out, int64_t limit) {
    // Cleared first, so a caller can use one vector for game after game without old rows staying
    // in it.
    out.clear();
    for (const SqlRow& row : QueryRows(
             "SELECT player, bbs, score FROM league WHERE game = :g ORDER BY score DESC LIMIT :n",
             {{":g", game}, {":n", limit}}))
        out.push_back({row.Text(0), row.Text(1), row.Int(2)});
}

int64_t LeagueAreaId() {
    const std::string& echo = QuizLeagueSettings.leagueEcho;
    if (echo.empty()) return 0;
    // The match ignores case, and the lowest id wins if several areas carry the tag, so posting
    // and reading use the same area.
    const int64_t id = QueryInt(
        "SELECT id FROM areas WHERE UPPER(echotag) = :t ORDER BY id LIMIT 1", {{":t", echo}});
    if (id > 0) return id;
    if (!ExecSql("INSERT INTO areas(name, description, readlevel, writelevel, echotag, sort) "
                 "VALUES('The league', 'Game scores from the BBSes in the league', 90, 100, :t, "
                 "999)",
                 {{":t", echo}}))
        return 0;
    // The id of the area just inserted; no other insert may come between the two.
    return LastInsertId();
}

bool PostLeagueScores() {
    const int64_t area = LeagueAreaId();
    // Returns before the day is marked, so a later pass tries again when the area couldn't be
    // made.
    if (area == 0) return false;
    std::vector<LeagueScore> scores;
    CollectLeagueScores(scores);
    const std::string& name = BoardSettings.name;
    const int64_t id =
        StoreMessage(area, 0, "Orvik league", "All", "Scores from " + FirstChars(name, 50),
                     LeaguePostBody(name, FidoSettings.address, scores), 0);
    if (id > 0) ExecSql("UPDATE messages SET msgid = 'league-out' WHERE id = :id", {{":id", id}});
    // The day counts as posted once the post was tried, so a failing store isn't retried
    // every minute.
    SetStat("league_posted", LogDateText(NowSeconds()));
    LogLine("league: posted " + std::to_string(scores.size()) + " scores to " +
            QuizLeagueSettings.leagueEcho);
    return true;
}

void TickLeague() {
    if (QuizLeagueSettings.leagueEcho.empty()) return;
    const int64_t tick = TickMs();
    // The time is noted before the work, so the minute runs from the start of a pass, however long
    // it takes.
    if (LeagueLastRunMs >= 0 && tick - LeagueLastRunMs < kLeagueEveryMs) return;
    LeagueLastRunMs = tick;
    const int64_t now = NowSeconds();
    // Any hour from leagueHour on will do, so with hour 3 a board started at 10 still posts that
    // day. The stored date keeps it to once a day.
    if (StatValue("league_posted", "") != LogDateText(now) &&
        SplitLocalSeconds(now).hour >= QuizLeagueSettings.leagueHour)
        PostLeagueScores();
    // Reading comes after posting, so this board's own new post can reach the table in the same
    // pass.
    ReadLeaguePosts();
}

int64_t LeagueNextDueMs() {
    if (QuizLeagueSettings.leagueEcho.empty()) return std::numeric_limits<int64_t>::max();
    // Before the first run the service is due now; after a run at tick 120000 it is due at 180000.
    return LeagueLastRunMs < 0 ? TickMs() : LeagueLastRunMs + kLeagueEveryMs;
}

void ResetLeagueTick() {
    LeagueLastRunMs = -1;
}
