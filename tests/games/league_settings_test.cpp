// The quiz and league settings and the tables made at start.
#include <gtest/gtest.h>

#include <fstream>

#include "core/database.h"
#include "core/ini.h"
#include "core/settings.h"
#include "games/league/league.h"
#include "support/temp_db.h"

// Runs the start-up twice on one database with two different ini files: the settings must follow
// the file each time, while the tables and their rows stay.
TEST(SetUpQuizAndLeague, ReadsTheSettingsAndMakesTheTablesOnce) {
    TempDb temp;
    ASSERT_TRUE(temp.Open());
    const std::string ini = (temp.dir / "orvik.ini").string();
    BoardSettings.iniPath = ini;
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(ini) << "[quiz]\nfile = q/today.txt\n[league]\necho =  ovleague  \nhour = 5\n";
    SetUpQuizAndLeague();
    EXPECT_EQ(QuizLeagueSettings.quizFile, "q/today.txt");
    // The echo tag is trimmed and put in capitals.
    EXPECT_EQ(QuizLeagueSettings.leagueEcho, "OVLEAGUE");
    EXPECT_EQ(QuizLeagueSettings.leagueHour, 5);
    ASSERT_TRUE(
        ExecSql("INSERT INTO league(bbs, game, player, score, at) VALUES('b', 'g', 'p', 1, 0);"
                "INSERT INTO quiz_answers(day, user, pick, ok, at) VALUES('d', 1, 1, 1, 0);"
                "INSERT INTO chess_games(kind, white, black) VALUES('chess', 1, 2)"));
    // Only the players were given, so this shows the defaults: status "play", no moves, winner 0.
    EXPECT_EQ(QueryText("SELECT status || moves || winner FROM chess_games"), "play0");

    // Opening the file again empties it, so the quiz file and the hour are gone and must go back
    // to their defaults rather than keep the first values.
    std::ofstream(ini) << "[league]\necho =    \n";
    SetUpQuizAndLeague();  // a second start keeps the rows
    EXPECT_EQ(QuizLeagueSettings.quizFile, "quiz.txt");
    EXPECT_EQ(QuizLeagueSettings.leagueEcho, "");
    EXPECT_EQ(QuizLeagueSettings.leagueHour, 3);
    // One row in each of the three tables.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM league") +
                  QueryInt("SELECT COUNT(*) FROM quiz_answers") +
                  QueryInt("SELECT COUNT(*) FROM chess_games"),
              3);
    // The settings are global and would otherwise reach the tests that run after this one.
    QuizLeagueSettings = QuizLeagueSettingsData{};
}

// Compares the whole section, comments included, so a change to its wording in the default ini has
// to be made here too.
TEST(SetUpQuizAndLeague, TheDefaultIniSaysWhatTheLeagueIs) {
    const std::string& text = DefaultConfigText();
    const std::string section =
        "[league]\n"
        "; a FidoNet echo the BBSes in a league share their game scores in: each\n"
        "; posts its best players once a day (after this hour), and reads the\n"
        "; others' into the league table (L in Doors & games, /league, page 420).\n"
        "; Link the echo as any other (areas in [fido.link.N]). Empty: no league.\n"
        "; echo = OVLEAGUE\n"
        "hour = 3\n";
    EXPECT_NE(text.find(section), std::string::npos);
}
