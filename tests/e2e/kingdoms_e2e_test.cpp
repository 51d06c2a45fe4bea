// Kingdoms on the real board: three members on Debian's telnet client driven by pexpect
// (kingdoms_callers.py) found realms, pass months, build, attack and read the lists; then the
// rows the battle left are read back.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_caller.h"

namespace {
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

TEST(KingdomsE2e, RealmsMonthsAndABattleOverTelnet) {
    if (ShellOutput("{ /usr/bin/python3 -c 'import pexpect' && command -v telnet && "
                    "command -v sqlite3; } >/dev/null 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "python3-pexpect, telnet or sqlite3 missing (scripts/lib/deps.sh)";
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Ann", 50);
        db.User(12, "Bob", 50);
        db.User(13, "Carl", 50);
        // Bob's realm is past its protection; the chronicle is full of old lines.
        db.Exec(
            "INSERT INTO realm_players VALUES(12, 'Bob', 'Brigadoon', '2000-01-01', 30, 100, 800, "
            "3000, 1500, 100, 20, 5, 2, 2, 20, 3, 40, 0, 0)");
        db.Exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
            "INSERT INTO realm_news(id, at, text) SELECT i, 1700000000 + i, 'old line ' || i "
            "FROM n");
    }));
    int code = -1;
    const std::string out =
        ShellOutput("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/kingdoms_callers.py " +
                        std::to_string(board.port) + " " +
                        Quoted(board.dir.path + "/data/orvik.db") + " " + kCallerPassword + " 2>&1",
                    &code);
    ASSERT_EQ(code, 0) << out;

    BoardDb db(board.dir.path, true);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM realm_news"), 201);
    // The battle: a month and an attack spent, a win or a loss on each side.
    EXPECT_EQ(db.Text("SELECT played || ' ' || attacks || ' ' || turns || ' ' || (wins + losses) "
                      "FROM realm_players WHERE user = 11"),
              "41 2 29 1");
    const bool won = db.Int("SELECT wins FROM realm_players WHERE user = 11") == 1;
    EXPECT_EQ(db.Int("SELECT losses FROM realm_players WHERE user = 12"), won ? 1 : 0);
    EXPECT_EQ(db.Int("SELECT wins FROM realm_players WHERE user = 12"), won ? 0 : 1);
    EXPECT_EQ(db.Text("SELECT day FROM realm_players WHERE user = 12"), "2000-01-01");
    const auto mail = db.Rows("SELECT fromuser, fromname, touser, subject, isread FROM mail");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0],
              (std::vector<std::string>{
                  "0", "Kingdoms", "12",
                  won ? "Avalon has taken some of your land" : "You threw back Avalon", "0"}));
    // The battle's line, then Carl's crowning.
    const auto news = db.Rows("SELECT text FROM realm_news ORDER BY id DESC LIMIT 2");
    ASSERT_EQ(news.size(), 2u);
    EXPECT_EQ(news[0][0], "Carl was crowned in |CL|12Red.");
    EXPECT_EQ(news[1][0].find(won ? "Avalon (Ann) conquered "
                                  : "Brigadoon threw back an attack "
                                    "by Avalon (Ann)."),
              0u)
        << news[1][0];
    EXPECT_EQ(db.Text("SELECT realm FROM realm_players WHERE user = 13"), "|CL|12Red");
}
