// The base schema: every table made with CREATE TABLE IF NOT EXISTS and brought up to date by
// adding the later columns, whose failure only means the column is there already. The same
// steps make a new database and migrate an old one, at every start.
#include <string>

#include "core/database.h"
#include "core/log.h"
#include "core/text.h"

namespace {
const char* const kFirstGroup =
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, handle TEXT UNIQUE "
    "COLLATE "
    "NOCASE, pass TEXT, realname TEXT DEFAULT '', location TEXT DEFAULT '', email TEXT DEFAULT "
    "'', level INTEGER DEFAULT 20, created INTEGER, lastcall INTEGER DEFAULT 0, calls INTEGER "
    "DEFAULT 0, posts INTEGER DEFAULT 0, uploads INTEGER DEFAULT 0, downloads INTEGER DEFAULT 0, "
    "timeday TEXT DEFAULT '', timeused INTEGER DEFAULT 0, charset INTEGER DEFAULT 0, colour "
    "INTEGER DEFAULT 1, hotkeys INTEGER DEFAULT 1, expert INTEGER DEFAULT 0, baud INTEGER "
    "DEFAULT 0, signature TEXT DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS areas (id INTEGER PRIMARY KEY, name TEXT, description TEXT "
    "DEFAULT '', readlevel INTEGER DEFAULT 10, writelevel INTEGER DEFAULT 20, sort INTEGER "
    "DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, area INTEGER, fromuser "
    "INTEGER, fromname TEXT, toname TEXT DEFAULT 'All', subject TEXT, body TEXT, posted INTEGER, "
    "replyto INTEGER DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS messages_area ON messages(area, id);"
    // The reader counts a message's replies, the badges count a writer's reactions on every
    // post and a guest's new scan takes the last week; without these each reads the whole table.
    "CREATE INDEX IF NOT EXISTS messages_replyto ON messages(replyto);"
    "CREATE INDEX IF NOT EXISTS messages_fromuser ON messages(fromuser);"
    "CREATE INDEX IF NOT EXISTS messages_posted ON messages(posted);"
    "CREATE TABLE IF NOT EXISTS lastread (user INTEGER, area INTEGER, msgid INTEGER, PRIMARY "
    "KEY(user, area));"
    "CREATE TABLE IF NOT EXISTS mail (id INTEGER PRIMARY KEY, fromuser INTEGER, fromname TEXT, "
    "touser INTEGER, subject TEXT, body TEXT, sent INTEGER, isread INTEGER DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS mail_to ON mail(touser, id);"
    "CREATE TABLE IF NOT EXISTS oneliners (id INTEGER PRIMARY KEY, user INTEGER, name TEXT, "
    "text TEXT, posted INTEGER);"
    "CREATE TABLE IF NOT EXISTS polls (id INTEGER PRIMARY KEY, question TEXT, createdby TEXT, "
    "created INTEGER, closed INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS pollopts (id INTEGER PRIMARY KEY, poll INTEGER, text TEXT);"
    "CREATE TABLE IF NOT EXISTS votes (poll INTEGER, user INTEGER, opt INTEGER, PRIMARY "
    "KEY(poll, user));"
    "CREATE TABLE IF NOT EXISTS callers (id INTEGER PRIMARY KEY, user INTEGER, name TEXT, node "
    "INTEGER, iface TEXT, at INTEGER);"
    // The console counts today's calls every two seconds; without it that reads every call.
    "CREATE INDEX IF NOT EXISTS callers_at ON callers(at);"
    "CREATE TABLE IF NOT EXISTS fileareas (id INTEGER PRIMARY KEY, name TEXT, folder TEXT, "
    "description TEXT DEFAULT '', dllevel INTEGER DEFAULT 10, ullevel INTEGER DEFAULT 20);"
    "CREATE TABLE IF NOT EXISTS files (id INTEGER PRIMARY KEY, area INTEGER, name TEXT, size "
    "INTEGER, description TEXT DEFAULT '', uploader TEXT DEFAULT '', uploaded INTEGER, downloads "
    "INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS scores (game TEXT, user INTEGER, name TEXT, score INTEGER, at "
    "INTEGER);"
    "CREATE TABLE IF NOT EXISTS stats (key TEXT PRIMARY KEY, value TEXT);";

const char* const kSecondGroup =
    "CREATE TABLE IF NOT EXISTS wyrm_players (user INTEGER PRIMARY KEY, name TEXT, level "
    "INTEGER, xp INTEGER, hp INTEGER, maxhp INTEGER, str INTEGER, def INTEGER, gold INTEGER, "
    "bank INTEGER, weapon INTEGER, armour INTEGER, fights INTEGER, pfights INTEGER, day TEXT, "
    "alive INTEGER, atinn INTEGER, kills INTEGER, wins INTEGER, lastplay INTEGER);"
    "CREATE INDEX IF NOT EXISTS wyrm_players_rank ON wyrm_players(wins, level, xp);"
    "CREATE INDEX IF NOT EXISTS scores_game_at ON scores(game, at);"
    "CREATE TABLE IF NOT EXISTS bans (ip TEXT PRIMARY KEY, until INTEGER, reason TEXT, made "
    "INTEGER);"
    "CREATE TABLE IF NOT EXISTS sshkeys (id INTEGER PRIMARY KEY, user INTEGER, key TEXT UNIQUE, "
    "comment TEXT, added INTEGER);"
    "CREATE TABLE IF NOT EXISTS reactions (msg INTEGER, user INTEGER, kind INTEGER, PRIMARY "
    "KEY(msg, user));"
    "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, day TEXT, time TEXT, title TEXT, "
    "place TEXT, user INTEGER, name TEXT, made INTEGER);"
    "CREATE TABLE IF NOT EXISTS wyrm_news (id INTEGER PRIMARY KEY, at INTEGER, text TEXT);"
    "CREATE TABLE IF NOT EXISTS star_sectors (id INTEGER PRIMARY KEY, warps TEXT, port TEXT, ore "
    "INTEGER, org INTEGER, equ INTEGER, maxore INTEGER, maxorg INTEGER, maxequ INTEGER, planet "
    "TEXT DEFAULT '', powner INTEGER DEFAULT 0, pcash INTEGER DEFAULT 0, pfighters INTEGER "
    "DEFAULT 0, fighters INTEGER DEFAULT 0, fowner INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS star_players (user INTEGER PRIMARY KEY, name TEXT, sector "
    "INTEGER, credits INTEGER, holds INTEGER, ore INTEGER, org INTEGER, equ INTEGER, fighters "
    "INTEGER, turns INTEGER, day TEXT, alive INTEGER, kills INTEGER, deaths INTEGER, lastplay "
    "INTEGER, prev INTEGER);"
    "CREATE TABLE IF NOT EXISTS star_news (id INTEGER PRIMARY KEY, at INTEGER, text TEXT);"
    "CREATE TABLE IF NOT EXISTS fidodupes (msgid TEXT PRIMARY KEY, at INTEGER);"
    "CREATE TABLE IF NOT EXISTS netmail_out (id INTEGER PRIMARY KEY, fromuser INTEGER, fromname "
    "TEXT, toname TEXT, toaddr TEXT, subject TEXT, body TEXT, made INTEGER, sent INTEGER DEFAULT "
    "0);";

// Adds one column the silent way: a failure means the column exists already.
void AddColumn(const char* table, const char* definition) {
    TryExecSql(std::string("ALTER TABLE ") + table + " ADD COLUMN " + definition);
}

struct LaterColumn {
    const char* table;
    const char* definition;
};

const LaterColumn kFirstGroupColumns[] = {
    {"users", "fse INTEGER DEFAULT 1"},
    {"users", "colours INTEGER DEFAULT 0"},
    {"users", "theme INTEGER DEFAULT 0"},
    {"users", "plain INTEGER DEFAULT 0"},
    // Read by the core (the user list, the first-run check) though the board link adds it too.
    {"users", "net INTEGER DEFAULT 0"},
    {"areas", "echotag TEXT DEFAULT ''"},
    {"messages", "msgid TEXT DEFAULT ''"},
    {"messages", "exported INTEGER DEFAULT 0"},
    {"mail", "replyaddr TEXT DEFAULT ''"},
};

const LaterColumn kSecondGroupColumns[] = {
    {"netmail_out", "via TEXT DEFAULT ''"},          {"netmail_out", "delivered INTEGER DEFAULT 0"},
    {"netmail_out", "nocrash INTEGER DEFAULT 0"},    {"wyrm_players", "charm INTEGER DEFAULT 0"},
    {"star_players", "shields INTEGER DEFAULT 0"},   {"star_players", "ship INTEGER DEFAULT 1"},
    {"star_players", "colonists INTEGER DEFAULT 0"}, {"star_players", "corp TEXT DEFAULT ''"},
    {"star_sectors", "colonists INTEGER DEFAULT 0"}, {"star_sectors", "pore INTEGER DEFAULT 0"},
    {"star_sectors", "porg INTEGER DEFAULT 0"},      {"star_sectors", "pequ INTEGER DEFAULT 0"},
};

// Fills a table of kept counts from the rows already stored, once per database (builtKey in
// stats marks it done). All or nothing: a half-filled table would give wrong counts until the
// next start.
void FillKeptCountsOnce(const std::string& table, const char* builtKey, const std::string& fill) {
    if (!StatValue(builtKey, "").empty()) return;
    if (!ExecSql("SAVEPOINT " + table)) return;
    const bool filled = ExecSql("DELETE FROM " + table) && ExecSql(fill) && SetStat(builtKey, "1");
    if (!filled) ExecSql("ROLLBACK TO " + table);
    ExecSql("RELEASE " + table);
}

// The message counts by area and id block (see CountAreaMessages): kept by triggers, so every
// writer of messages (posting, approval, deletes, imports, the sqlite3 shell) keeps them right
// inside its own statement, and filled once from the messages already stored.
void CreateMessageCountTables() {
    const std::string block = "id >> " + std::to_string(kMessageBlockBits);
    // A message without an area is in no area's count.
    const std::string add = "INSERT INTO area_blocks(area, block, n) SELECT new.area, new." +
                            block +
                            ", 1 WHERE new.area IS NOT NULL ON CONFLICT(area, block) DO UPDATE "
                            "SET n = n + 1;";
    const std::string drop =
        "UPDATE area_blocks SET n = n - 1 WHERE area = old.area AND block = old." + block +
        "; DELETE FROM area_blocks WHERE area = old.area AND block = old." + block + " AND n <= 0;";
    ExecSql(
        // Kept in key order, so a sum over an area's blocks reads them in place.
        "CREATE TABLE IF NOT EXISTS area_blocks (area INTEGER, block INTEGER, n INTEGER, PRIMARY "
        "KEY(area, block)) WITHOUT ROWID;"
        "CREATE TRIGGER IF NOT EXISTS area_blocks_ai AFTER INSERT ON messages BEGIN " +
        add +
        " END;"
        "CREATE TRIGGER IF NOT EXISTS area_blocks_ad AFTER DELETE ON messages BEGIN " +
        drop +
        " END;"
        // A message moved to another area (or id) leaves one block and joins another.
        "CREATE TRIGGER IF NOT EXISTS area_blocks_au AFTER UPDATE OF area, id ON messages WHEN "
        "old.area IS NOT new.area OR old.id IS NOT new.id BEGIN " +
        drop + " " + add + " END;");
    FillKeptCountsOnce("area_blocks", "areaBlocksBuilt",
                       "INSERT INTO area_blocks(area, block, n) SELECT area, " + block +
                           ", COUNT(*) FROM messages WHERE area IS NOT NULL GROUP BY area, " +
                           block);
}
// The calls by clock hour and way in, kept by triggers like the message counts: the public
// figures (the heat map of 90 days, the ways in of 30) read some thousand rows of it instead of
// every call. An hour is its first second; a call without a way in counts under ''.
void CreateCallCountTables() {
    const char* const hour = "(%1.at - ((%1.at % 3600) + 3600) % 3600)";
    auto of = [&](const char* row) {
        std::string text = hour;
        ReplaceAll(text, "%1", row);
        return text;
    };
    const std::string add = "INSERT INTO call_hours(hour, iface, n) SELECT " + of("new") +
                            ", COALESCE(new.iface, ''), 1 WHERE new.at IS NOT NULL ON "
                            "CONFLICT(hour, iface) DO UPDATE SET n = n + 1;";
    const std::string drop = "UPDATE call_hours SET n = n - 1 WHERE hour = " + of("old") +
                             " AND iface = COALESCE(old.iface, ''); DELETE FROM call_hours "
                             "WHERE hour = " +
                             of("old") + " AND iface = COALESCE(old.iface, '') AND n <= 0;";
    ExecSql(
        "CREATE TABLE IF NOT EXISTS call_hours (hour INTEGER, iface TEXT, n INTEGER, PRIMARY "
        "KEY(hour, iface)) WITHOUT ROWID;"
        "CREATE TRIGGER IF NOT EXISTS call_hours_ai AFTER INSERT ON callers BEGIN " +
        add +
        " END;"
        "CREATE TRIGGER IF NOT EXISTS call_hours_ad AFTER DELETE ON callers BEGIN " +
        drop +
        " END;"
        "CREATE TRIGGER IF NOT EXISTS call_hours_au AFTER UPDATE OF at, iface ON callers WHEN "
        "old.at IS NOT new.at OR old.iface IS NOT new.iface BEGIN " +
        drop + " " + add + " END;");
    FillKeptCountsOnce("call_hours", "callHoursBuilt",
                       "INSERT INTO call_hours(hour, iface, n) SELECT " + of("callers") +
                           " AS h, COALESCE(iface, '') AS i, COUNT(*) FROM callers WHERE at IS "
                           "NOT NULL GROUP BY h, i");
}
// A users table of the older shape gave a deleted highest id to the next account, which then
// inherited the rows that still name it (groups, badges, games, sessions). Rebuilt once with an
// AUTOINCREMENT key, every row and id kept, so no id is ever handed out twice.
void MakeUserIdsUnique() {
    const std::string shape =
        QueryText("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'users'");
    if (shape.empty() || shape.find("AUTOINCREMENT") != std::string::npos) return;
    const size_t open = shape.find('(');
    const std::string key = "id INTEGER PRIMARY KEY";
    const size_t at = shape.find(key, open);
    if (open == std::string::npos || at == std::string::npos) {
        LogLine("database: the users table has a shape this version can't rebuild");
        return;
    }
    std::string rebuilt = shape;
    rebuilt.insert(at + key.size(), " AUTOINCREMENT");
    rebuilt.replace(0, open, "CREATE TABLE users_rebuilt ");
    SqlSavepoint unit("users_rebuild");
    if (!unit.Begun()) return;
    const bool copied = TryExecSql("DROP TABLE IF EXISTS users_rebuilt") && ExecSql(rebuilt) &&
                        ExecSql("INSERT INTO users_rebuilt SELECT * FROM users") &&
                        ExecSql("DROP TABLE users") &&
                        ExecSql("ALTER TABLE users_rebuilt RENAME TO users");
    if (copied) unit.Commit();
}
}  // namespace

void CreateBaseTables() {
    ExecSql(kFirstGroup);
    for (const LaterColumn& c : kFirstGroupColumns) AddColumn(c.table, c.definition);
    MakeUserIdsUnique();
    CreateMessageCountTables();
    CreateCallCountTables();
    ExecSql(kSecondGroup);
    for (const LaterColumn& c : kSecondGroupColumns) AddColumn(c.table, c.definition);
    ExecSql(
        "CREATE TABLE IF NOT EXISTS star_corps (name TEXT PRIMARY KEY COLLATE NOCASE, pass TEXT, "
        "founder INTEGER, made INTEGER)");
    ExecSql(
        "CREATE TABLE IF NOT EXISTS star_raiders (id INTEGER PRIMARY KEY, name TEXT, sector "
        "INTEGER, fighters INTEGER)");
    AddColumn("wyrm_players", "flirted TEXT DEFAULT ''");
}

void CreateFollowTables() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS follows (user INTEGER, kind TEXT, target INTEGER, made "
        "INTEGER, PRIMARY KEY(user, kind, target));"
        "CREATE TABLE IF NOT EXISTS alerts (id INTEGER PRIMARY KEY, user INTEGER, msg INTEGER, "
        "why TEXT, made INTEGER, seen INTEGER DEFAULT 0);"
        "CREATE INDEX IF NOT EXISTS alerts_user ON alerts(user, seen);"
        // A post whose later followers are still to be alerted, and the last one done.
        "CREATE TABLE IF NOT EXISTS alert_queue (msg INTEGER PRIMARY KEY, after INTEGER);"
        "CREATE INDEX IF NOT EXISTS follows_target ON follows(kind, target)");
    if (!TryExecSql("CREATE VIRTUAL TABLE IF NOT EXISTS msgsearch USING fts5(subject, body, "
                    "fromname, content='messages', content_rowid='id', tokenize='unicode61 "
                    "remove_diacritics 2')")) {
        LogLine("search: this SQLite has no FTS5: messages are searched word by word");
        return;
    }
    FtsAvailable = true;
    ExecSql(
        "CREATE TRIGGER IF NOT EXISTS msgsearch_ai AFTER INSERT ON messages BEGIN "
        "INSERT INTO msgsearch(rowid, subject, body, fromname) VALUES (new.id, new.subject, "
        "new.body, new.fromname); END;"
        "CREATE TRIGGER IF NOT EXISTS msgsearch_ad AFTER DELETE ON messages BEGIN "
        "INSERT INTO msgsearch(msgsearch, rowid, subject, body, fromname) VALUES ('delete', "
        "old.id, old.subject, old.body, old.fromname); END;"
        "CREATE TRIGGER IF NOT EXISTS msgsearch_au AFTER UPDATE OF subject, body, fromname ON "
        "messages BEGIN "
        "INSERT INTO msgsearch(msgsearch, rowid, subject, body, fromname) VALUES ('delete', "
        "old.id, old.subject, old.body, old.fromname); "
        "INSERT INTO msgsearch(rowid, subject, body, fromname) VALUES (new.id, new.subject, "
        "new.body, new.fromname); END;");
    if (StatValue("ftsBuilt", "").empty()) {
        // Messages written before the index existed are indexed once per database.
        if (ExecSql("INSERT INTO msgsearch(msgsearch) VALUES('rebuild')")) SetStat("ftsBuilt", "1");
    }
}

void CreateBadgeTables() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS badges (user INTEGER, badge TEXT, made INTEGER, PRIMARY "
        "KEY(user, badge));"
        "CREATE TABLE IF NOT EXISTS ustats (user INTEGER, key TEXT, n INTEGER DEFAULT 0, PRIMARY "
        "KEY(user, key))");
}

void CreateModerationTables() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS heldposts (id INTEGER PRIMARY KEY, area INTEGER, fromuser "
        "INTEGER, fromname TEXT, toname TEXT, subject TEXT, body TEXT, posted INTEGER, replyto "
        "INTEGER, reason TEXT);"
        "CREATE TABLE IF NOT EXISTS usergroups (user INTEGER, grp TEXT COLLATE NOCASE, PRIMARY "
        "KEY(user, grp));"
        "CREATE TABLE IF NOT EXISTS groups (name TEXT PRIMARY KEY COLLATE NOCASE, description "
        "TEXT DEFAULT '')");
    AddColumn("areas", "moderated INTEGER DEFAULT 0");
    AddColumn("areas", "rgroup TEXT DEFAULT ''");
    AddColumn("areas", "wgroup TEXT DEFAULT ''");
}
