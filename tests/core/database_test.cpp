/*
 * Exercises the SQLite layer on real files, from opening, seeding and upgrading a database to
 * queries, user and counter helpers, the statement cache and the background checkpoint. The
 * fixture fixes the clock but opens nothing, so a test can first put an older file in place or
 * watch an open fail. Functions under test share one global connection, and results are mostly
 * read back through it; two tests use a raw sqlite3 handle instead, one to make an old file and
 * one to read the file after the close. The log is part of the contract: tests expect either
 * silence or a definite number of lines, and clear the ring before the part they judge.
 */
#include "core/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "core/database_checkpoint.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {
// Each test gets its own folder; log lines are caught in the console ring.
class DatabaseTest : public ::testing::Test {
  protected:
    // Must stay the first member: dir and path are copied from it, and members are initialised in
    // the order of their declaration.
    TempDb temp;
    const fs::path dir = temp.dir;
    const std::string path = temp.dbPath;

    // The clock is fixed so that times written by the seeding can be compared exactly with
    // NowSeconds().
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        SetTestNowSeconds(MakeLocalSeconds(2026, 5, 6, 7, 8, 9));
    }
    // Log lines so far, without their time of day.
    static std::vector<std::string> Logged() { return CaughtLog::Lines(); }
    void ClearLog() { ConsoleLogRing.clear(); }
    // Uses EXPECT rather than ASSERT because gtest's fatal checks can't stand in a function that
    // returns a value. The id is read straight after the insert, before another insert can change
    // it.
    int64_t AddUser(const std::string& handle) {
        EXPECT_TRUE(ExecSql("INSERT INTO users(handle, pass, created) VALUES(:h, 'x', :now)",
                            {{":h", handle}, {":now", NowSeconds()}}));
        return LastInsertId();
    }
};

std::vector<std::string> Strings(const std::vector<SqlRow>& rows) {
    std::vector<std::string> out;
    for (const SqlRow& r : rows) out.push_back(r.Text(size_t{0}));
    return out;
}

TEST_F(DatabaseTest, FreshOpenMakesTheSchemaInWalModeAndSeedsIt) {
    ASSERT_TRUE(OpenDatabase());  // <data_dir>orvik.db
    EXPECT_TRUE(fs::exists(path));
    // WAL mode is stored in the database file, but SQLite keeps foreign_keys for each connection,
    // so the layer has to switch it on at every open.
    EXPECT_EQ(QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(QueryInt("PRAGMA foreign_keys"), 1);
    std::vector<std::string> tables =
        Strings(QueryRows("SELECT name FROM sqlite_master WHERE type = 'table'"));
    // Only looks for the tables it names. An exact comparison would also meet the helper tables
    // SQLite makes for the full-text index.
    for (const char* t :
         {"users",       "areas",      "messages",     "lastread",     "mail",      "oneliners",
          "polls",       "pollopts",   "votes",        "callers",      "fileareas", "files",
          "scores",      "stats",      "wyrm_players", "bans",         "sshkeys",   "reactions",
          "events",      "wyrm_news",  "star_sectors", "star_players", "star_news", "fidodupes",
          "netmail_out", "star_corps", "star_raiders", "follows",      "alerts",    "msgsearch",
          "badges",      "ustats",     "heldposts",    "usergroups",   "groups"}) {
        EXPECT_NE(std::find(tables.begin(), tables.end(), t), tables.end()) << t;
    }
    EXPECT_EQ(Strings(QueryRows("SELECT name FROM areas ORDER BY sort")),
              (std::vector<std::string>{"News", "General", "Retro Computing", "C++ Programming",
                                        "Teletext & Videotex"}));
    EXPECT_EQ(QueryInt("SELECT writelevel FROM areas WHERE name = 'News'"), 90);
    auto welcome = QueryRow("SELECT * FROM messages");
    ASSERT_TRUE(welcome);
    // The area is found by name, so the check doesn't depend on which id News was given.
    EXPECT_EQ(welcome->Int("area"), QueryInt("SELECT id FROM areas WHERE name = 'News'"));
    EXPECT_EQ(welcome->Text("fromname"), "Sysop");
    EXPECT_EQ(welcome->Text("toname"), "All");
    EXPECT_EQ(welcome->Text("subject"), "Welcome to Orvik");
    EXPECT_EQ(welcome->Int("posted"), NowSeconds());
    EXPECT_EQ(welcome->Text("body"),
              "Orvik is a teletext, videotex and BBS hybrid, written in the C++ language.\n"
              "Read the message areas, try the teletext pages (T at the main menu), and\n"
              "say hello in General.");
    EXPECT_EQ(QueryText("SELECT question FROM polls"), "Best 8-bit computer?");
    EXPECT_EQ(Strings(QueryRows("SELECT o.text FROM pollopts o JOIN polls p ON p.id = o.poll "
                                "ORDER BY o.id")),
              (std::vector<std::string>{"ZX Spectrum", "Commodore 64", "BBC Micro", "Amstrad CPC",
                                        "Atari 800"}));
    // The full-text index covers the seeded message and follows new ones.
    ASSERT_TRUE(FtsAvailable);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM msgsearch WHERE msgsearch MATCH 'hybrid'"), 1);
    ExecSql(
        "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
        "VALUES(2, 1, 'Ann', 'Zebras', 'striped', 0)");
    // The row went in through plain SQL with no separate index call, so a match shows that the
    // index keeps up with inserts by itself.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM msgsearch WHERE msgsearch MATCH 'striped'"), 1);
    EXPECT_EQ(StatValue("ftsBuilt", ""), "1");
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

TEST_F(DatabaseTest, SecondOpenKeepsEveryRowAndLogsNothing) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    const int64_t id = AddUser("Ann");
    SetStat("calls", "12");
    // Cleared before the close, so the silence checked below covers both the close and the second
    // open.
    ClearLog();
    CloseDatabase();
    ASSERT_TRUE(OpenDatabaseAt(path));
    EXPECT_TRUE(Logged().empty()) << Logged().front();
    EXPECT_EQ(HandleByUserId(id), "Ann");
    EXPECT_EQ(StatValue("calls", ""), "12");
    // The counts equal those of a fresh file: a second seeding would have doubled them, to 10
    // areas and 2 messages for instance.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas"), 5);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM polls"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM pollopts"), 5);
}

TEST_F(DatabaseTest, OpeningAnOlderDatabaseAddsTheLaterColumns) {
    // Builds the old file by hand. Its users table lacks fse, colours, theme, plain and net, its
    // areas lack echotag, moderated and rgroup, its messages lack msgid and exported, and there
    // are no poll tables and no search index.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE users (id INTEGER PRIMARY KEY, handle TEXT UNIQUE COLLATE "
                           "NOCASE, pass TEXT, realname TEXT DEFAULT '', location TEXT DEFAULT "
                           "'', email TEXT DEFAULT '', level INTEGER DEFAULT 20, created INTEGER, "
                           "lastcall INTEGER DEFAULT 0, calls INTEGER DEFAULT 0, posts INTEGER "
                           "DEFAULT 0, uploads INTEGER DEFAULT 0, downloads INTEGER DEFAULT 0, "
                           "timeday TEXT DEFAULT '', timeused INTEGER DEFAULT 0, charset INTEGER "
                           "DEFAULT 0, colour INTEGER DEFAULT 1, hotkeys INTEGER DEFAULT 1, "
                           "expert INTEGER DEFAULT 0, baud INTEGER DEFAULT 0, signature TEXT "
                           "DEFAULT '');"
                           "INSERT INTO users(handle, pass, level, created, timeday, timeused) "
                           "VALUES('Sysop', 'h', 100, 5, '2026-05-06', 17);"
                           "CREATE TABLE areas (id INTEGER PRIMARY KEY, name TEXT, description "
                           "TEXT DEFAULT '', readlevel INTEGER DEFAULT 10, writelevel INTEGER "
                           "DEFAULT 20, sort INTEGER DEFAULT 0);"
                           "INSERT INTO areas(name) VALUES('Old area');"
                           "CREATE TABLE messages (id INTEGER PRIMARY KEY, area INTEGER, fromuser "
                           "INTEGER, fromname TEXT, toname TEXT DEFAULT 'All', subject TEXT, body "
                           "TEXT, posted INTEGER, replyto INTEGER DEFAULT 0);"
                           "INSERT INTO messages(area, fromname, subject, body) "
                           "VALUES(1, 'Bo', 'Old', 'written before the index');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    ASSERT_TRUE(OpenDatabaseAt(path));
    EXPECT_TRUE(Logged().empty()) << Logged().front();
    UserRow u;
    // The first row of an INTEGER PRIMARY KEY table gets id 1, so this is the Sysop inserted
    // above.
    ASSERT_TRUE(LoadUserRow(1, u));
    EXPECT_EQ(u.handle, "Sysop");
    EXPECT_EQ(u.level, 100);
    EXPECT_EQ(u.timeday, "2026-05-06");
    EXPECT_EQ(u.timeused, 17);
    // These five columns didn't exist when the row was written, so the values are the defaults of
    // the added columns: 1 for fse, 0 for the rest. The older values above must come through
    // unchanged.
    EXPECT_EQ(u.fse, 1);
    EXPECT_EQ(u.colours, 0);
    EXPECT_EQ(u.theme, 0);
    EXPECT_EQ(u.plain, 0);
    EXPECT_EQ(u.net, 0);
    EXPECT_EQ(u.colour, 1);
    // In SQL, joining text with NULL gives NULL. Getting "|0|" therefore also proves that the
    // added columns hold empty text and 0 rather than NULL.
    EXPECT_EQ(QueryText("SELECT echotag || '|' || moderated || '|' || rgroup FROM areas"), "|0|");
    EXPECT_EQ(QueryText("SELECT msgid || '|' || exported FROM messages"), "|0");
    // An area existed, so no seed areas; the poll table was new, so it is seeded.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM pollopts"), 5);
    // Messages from before the index exist are indexed once.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM msgsearch WHERE msgsearch MATCH 'index'"), 1);
}

TEST_F(DatabaseTest, EmptiedSeedTablesAreSeededAgainConsistently) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    // Rows that refer to others are deleted before the rows they refer to: messages before areas,
    // options before polls.
    ExecSql("DELETE FROM messages; DELETE FROM areas; DELETE FROM pollopts; DELETE FROM polls");
    CloseDatabase();
    ASSERT_TRUE(OpenDatabaseAt(path));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas"), 5);
    // The joins check the links and not just the numbers of rows: a new message with the id of a
    // deleted area, or options with an old poll id, would drop out of the count.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages m JOIN areas a ON a.id = m.area "
                       "WHERE a.name = 'News'"),
              1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM pollopts o JOIN polls p ON p.id = o.poll"), 5);
}

TEST_F(DatabaseTest, AFailedStatementLogsItsErrorAndFirst80Characters) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    ClearLog();
    // 90 code points, some of them two bytes long: the cut counts characters.
    const std::string sql = "SELECT nosuch FROM users WHERE handle = '" + std::string(20, 'a') +
                            "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(26, 'b') + "'";
    // The same failure reaches the caller in three forms: false, no rows, and the caller's own
    // default of -7. Each call logs one line.
    EXPECT_FALSE(ExecSql(sql));
    EXPECT_TRUE(QueryRows(sql).empty());
    EXPECT_EQ(QueryInt(sql, {}, -7), -7);
    // The part that is kept is 41 + 20 + 3 + 16 = 80 characters but 83 bytes. A cut at 80 bytes
    // would leave only 13 of the b's.
    const std::string head = "SELECT nosuch FROM users WHERE handle = '" + std::string(20, 'a') +
                             "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(16, 'b');
    const std::string expected = "database: no such column: nosuch in " + head;
    EXPECT_EQ(Logged(), (std::vector<std::string>{expected, expected, expected}));
    // A failing statement inside a longer text stops it there and is logged too.
    ClearLog();
    EXPECT_FALSE(
        ExecSql("INSERT INTO stats(key, value) VALUES('a', '1'); INSERT INTO nosuch "
                "VALUES(1); INSERT INTO stats(key, value) VALUES('b', '2')"));
    // The statements run one by one without a transaction around them, so the first insert stays
    // although the second fails, and the third never runs.
    EXPECT_EQ(StatValue("a", ""), "1");
    EXPECT_EQ(StatValue("b", "none"), "none");
    ASSERT_EQ(Logged().size(), 1u);
    // A search that may only match at position 0 is a prefix test. The line quotes the start of
    // the whole text, not the statement that failed.
    EXPECT_EQ(Logged()[0].rfind("database: no such table: nosuch in INSERT INTO stats", 0), 0u);
}

TEST_F(DatabaseTest, NamedParametersAndRowReading) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    // One parameter list serves every statement of a text; unused names are ignored.
    EXPECT_TRUE(
        ExecSql("INSERT INTO scores(game, user, name, score, at) VALUES(:g, 1, :n, :s, 0);"
                "INSERT INTO scores(game, user, name, score, at) VALUES(:g, 2, NULL, :s, 1)",
                {{":g", std::string("guess")},
                 {":n", std::string("Robert'); DROP TABLE users; --")},
                 {":s", int64_t{42}},
                 {":unused", 1.5}}));
    // Two rows went in, but the count is that of the last statement alone.
    EXPECT_EQ(ChangedRows(), 1);
    auto rows = QueryRows("SELECT name, score, at FROM scores WHERE game = :g ORDER BY at",
                          {{":g", std::string("guess")}});
    ASSERT_EQ(rows.size(), 2u);
    // The value was bound, not pasted into the SQL, so its quote and semicolon are plain
    // characters.
    EXPECT_EQ(rows[0].Text("name"), "Robert'); DROP TABLE users; --");
    EXPECT_EQ(rows[0].Int("score"), 42);
    EXPECT_EQ(rows[0].Text("score"), "42");
    // IsNull is what tells a NULL apart: Text gives "" and Int gives 0 for it, and Int gives 0 for
    // an unknown column too.
    EXPECT_TRUE(rows[1].IsNull(0));
    EXPECT_EQ(rows[1].Text("name"), "");
    EXPECT_EQ(rows[1].Int("name"), 0);
    EXPECT_EQ(rows[1].Int("no such column"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);  // the table is still there
    EXPECT_FALSE(QueryRow("SELECT * FROM scores WHERE game = 'none'"));
    EXPECT_EQ(QueryText("SELECT name FROM scores WHERE game = 'none'", {}, "def"), "def");
    // More distinct statements than the cache holds, then the first ones again.
    for (int round = 0; round < 2; ++round) {
        // Each number makes a different SQL text and so a statement of its own. The second round
        // meets statements that were either kept or dropped, and both must give 1 + i.
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(QueryInt("SELECT :x + " + std::to_string(i), {{":x", int64_t{1}}}), i + 1);
        }
    }
    EXPECT_TRUE(Logged().empty()) << Logged().front();
}

// SQL can't take a column name as a bound parameter, so the name ends up in the statement's text
// and has to match a list first.
TEST_F(DatabaseTest, UserColumnsComeOnlyFromTheAllowList) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    const int64_t id = AddUser("Sysop");
    ClearLog();
    EXPECT_TRUE(SetUserInt(id, "level", 90));
    EXPECT_TRUE(AddToUserInt(id, "posts", 3));
    EXPECT_TRUE(AddToUserInt(id, "posts", 2));
    EXPECT_TRUE(SetUserField(id, "realname", "O'Brien \"Bob\""));
    // Lambdas that capture nothing convert to plain function pointers, which lets three functions
    // with different parameters share one table.
    struct Refused {
        bool (*call)(int64_t, const std::string&);
        const char* column;
    };
    // The lists differ by function: SetUserInt accepts "level" above, while SetUserField refuses
    // it. Upper case doesn't get past the check either, though SQLite itself ignores case in
    // column names.
    const Refused refused[] = {
        {[](int64_t u, const std::string& c) { return SetUserInt(u, c, 100); },
         "level = 100, handle"},
        {[](int64_t u, const std::string& c) { return SetUserInt(u, c, 1); }, "handle"},
        {[](int64_t u, const std::string& c) { return SetUserInt(u, c, 1); }, "id"},
        {[](int64_t u, const std::string& c) { return AddToUserInt(u, c, 1); }, "posts; --"},
        {[](int64_t u, const std::string& c) { return SetUserField(u, c, "x"); }, "level"},
        {[](int64_t u, const std::string& c) { return SetUserField(u, c, "x"); }, "LEVEL"},
    };
    for (const Refused& r : refused) EXPECT_FALSE(r.call(id, r.column)) << r.column;
    // One line for each refusal; the accepted calls logged nothing.
    EXPECT_EQ(Logged().size(), std::size(refused));
    UserRow u;
    ASSERT_TRUE(LoadUserRow(id, u));
    // Still 90: the refused attempt to set 100 left no trace. The two additions to posts give 3 +
    // 2 = 5.
    EXPECT_EQ(u.level, 90);
    EXPECT_EQ(u.posts, 5);
    EXPECT_EQ(u.realname, "O'Brien \"Bob\"");
    EXPECT_EQ(u.handle, "Sysop");
    EXPECT_EQ(u.id, id);
}

TEST_F(DatabaseTest, UserLookups) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    const int64_t id = AddUser("Sysop");
    EXPECT_EQ(UserIdByHandle("SYSOP"), id);
    EXPECT_EQ(UserIdByHandle("sysop"), id);
    // 0 stands for "no such user", which works because the ids SQLite hands out here start at 1.
    EXPECT_EQ(UserIdByHandle("nobody"), 0);
    EXPECT_EQ(HandleByUserId(id), "Sysop");
    // An unknown id gives a "?" that can be shown as it is, so callers that print a handle need no
    // check of their own.
    EXPECT_EQ(HandleByUserId(id + 1), "?");
    UserRow u;
    EXPECT_FALSE(LoadUserRow(id + 1, u));
}

TEST_F(DatabaseTest, StatsUserStatsAndAlerts) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    EXPECT_EQ(StatValue("visits", "none"), "none");
    EXPECT_TRUE(AddToStat("visits", 3));  // a missing key starts from 0
    EXPECT_TRUE(AddToStat("visits", -1));
    EXPECT_EQ(StatValue("visits", ""), "2");
    EXPECT_TRUE(SetStat("motd", "hello"));
    EXPECT_TRUE(SetStat("motd", "again"));
    EXPECT_EQ(StatValue("motd", ""), "again");
    // SetStat replaces the value while AddToStat counts on from it; text that isn't a number
    // counts as 0, so "again" plus 4 becomes "4".
    EXPECT_TRUE(AddToStat("motd", 4));  // not a number: counts from 0
    EXPECT_EQ(StatValue("motd", ""), "4");

    // User 0 is accepted and reported as a success, but no row is written.
    EXPECT_TRUE(AddUserStat(0, "posts", 1));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM ustats"), 0);
    EXPECT_TRUE(AddUserStat(7, "posts", 1));
    EXPECT_TRUE(AddUserStat(7, "posts", 4));
    EXPECT_TRUE(AddUserStat(8, "posts", 2));
    // The counter belongs to a user and key together: 1 + 4 = 5 for user 7, while user 8 keeps 2.
    EXPECT_EQ(QueryInt("SELECT n FROM ustats WHERE user = 7 AND key = 'posts'"), 5);
    EXPECT_EQ(QueryInt("SELECT n FROM ustats WHERE user = 8 AND key = 'posts'"), 2);

    EXPECT_EQ(CountUnseenAlerts(7), 0);
    ExecSql(
        "INSERT INTO alerts(user, msg, why, made) VALUES(7, 1, 'reply', 0), (7, 2, 'reply', 0),"
        " (8, 3, 'follow', 0)");
    // Leaves user 7 with one of two alerts unseen. The inserts didn't set seen, so a new alert
    // counts as unseen by default.
    ExecSql("UPDATE alerts SET seen = 1 WHERE msg = 2");
    EXPECT_EQ(CountUnseenAlerts(7), 1);
    EXPECT_EQ(CountUnseenAlerts(8), 1);
}

TEST_F(DatabaseTest, AFileThatCannotBeOpenedIsReportedOnTheConsole) {
    // SQLite creates a missing file but not missing folders, so this open has to fail.
    const std::string bad = (dir / "no" / "such" / "folder" / "orvik.db").string();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(OpenDatabaseAt(bad));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_EQ(out.rfind("Orvik: can't open " + bad + ": ", 0), 0u) << out;
    EXPECT_FALSE(DatabaseIsOpen());
    // With no database open, calls give their usual failure values instead of crashing.
    EXPECT_FALSE(ExecSql("SELECT 1"));
    EXPECT_EQ(HandleByUserId(1), "?");
}
}  // namespace

TEST_F(DatabaseTest, HotStatementsStayPreparedPastManyOthersAndTheFileIsMapped) {
    ASSERT_TRUE(OpenDatabase());
    EXPECT_EQ(QueryInt("PRAGMA mmap_size"), kDatabaseMapBytes);
    // A negative cache_size is in KiB, so -65536 or lower means a page cache of at least 64 MiB.
    EXPECT_LE(QueryInt("PRAGMA cache_size"), -65536);
    // The value is a parameter, so one text, and with it one cached statement, serves every use.
    // The answer is 1 because only the seeded welcome message exists.
    const std::string hot = "SELECT COUNT(*) FROM messages WHERE area >= :a";
    EXPECT_EQ(QueryInt(hot, {{":a", int64_t{0}}}), 1);
    // Hundreds of one-off statements between uses of the hot one: the least recently used go,
    // the hot one stays, and every answer is still right.
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(QueryInt("SELECT " + std::to_string(i)), i);
        // The last use of the hot statement comes at i = 550, with 49 newer ones after it. Being
        // used again is what keeps it, since it was prepared before all 600 others.
        if (i % 50 == 0) {
            EXPECT_EQ(QueryInt(hot, {{":a", int64_t{0}}}), 1);
        }
    }
    EXPECT_TRUE(IsStatementCached(hot));
    EXPECT_FALSE(IsStatementCached("SELECT 0"));
    EXPECT_TRUE(IsStatementCached("SELECT 599"));
    CloseDatabase();
    // A prepared statement belongs to its connection, so the cache has to be emptied when the
    // database closes.
    EXPECT_FALSE(IsStatementCached(hot));
}

namespace {
// The log is copied into the file by the checkpoint thread, not by the commits: once the log
// passes its length the file grows to hold the rows while the loop's connection goes on, and
// what was committed is there after the close. A rolled-back unit changes none of that.
TEST_F(DatabaseTest, TheLogIsCheckpointedOffTheCommittingThread) {
    ASSERT_TRUE(OpenDatabaseAt(path));
    ASSERT_TRUE(ExecSql("CREATE TABLE bulk(b BLOB)"));
    {
        // A unit rolled back leaves the checkpoints to the thread all the same.
        SqlSavepoint unit("bulk_taken_back");
        // Nothing commits the unit, so the end of the block rolls it back and the row x'01' must
        // not be counted at the end.
        ASSERT_TRUE(unit.Begun());
        ASSERT_TRUE(ExecSql("INSERT INTO bulk VALUES(x'01')"));
    }
    const auto fileBytes = [&] { return static_cast<int64_t>(fs::file_size(path)); };
    // In WAL mode commits go to the log beside the database, so the main file grows only when a
    // checkpoint copies pages into it. Its size now is the base for judging that growth.
    const int64_t before = fileBytes();
    const long done = BackgroundCheckpointsDone();
    const int rows = kCheckpointPages + 200;  // about a page each
    for (int i = 0; i < rows; ++i)
        ASSERT_TRUE(ExecSql("INSERT INTO bulk VALUES(randomblob(4000))"));
    bool copied = false;
    // The copying happens on another thread, so the test polls every 20 ms for up to about 15
    // seconds. It wants both a finished checkpoint and real growth, as a checkpoint may finish
    // having copied only part of the log. 3000 bytes a page leaves room below the 4000 written for
    // each row.
    for (int waited = 0; waited < 15000 && !copied; waited += 20) {
        copied = BackgroundCheckpointsDone() > done &&
                 fileBytes() > before + int64_t{kCheckpointPages} * 3000;
        if (!copied) SleepMs(20);
    }
    EXPECT_TRUE(copied) << "file " << fileBytes() << " bytes, " << BackgroundCheckpointsDone()
                        << " checkpoints";
    // Committed after the copy was seen, so this row shows that the connection still writes and
    // that the close loses nothing.
    ASSERT_TRUE(ExecSql("INSERT INTO bulk VALUES(x'00')"));
    CloseDatabase();
    sqlite3* db = nullptr;
    // Reads through a separate read-only connection after the close, so the count comes from what
    // is on disk and not from anything the layer still holds.
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM bulk", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // All the bulk rows plus the one written after the checkpoint; the rolled-back row would have
    // made it rows + 2.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), rows + 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}
}  // namespace
