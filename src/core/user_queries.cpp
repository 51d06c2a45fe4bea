// The shared queries over users, stats, ustats and alerts. Column names come only from the
// fixed lists below; every value is a bound parameter.
#include <charconv>
#include <string>

#include "core/database.h"
#include "core/log.h"

namespace {
// Reads and writes user fields, board-wide counters, per-user counters and alert counts through
// the database helpers. The setters for users build their UPDATE around a column name, which SQL
// can't take as a bound parameter, so Allowed must pass the name first. Integer and text columns
// have separate lists, and a new column can be set here only once it is in the right one.
// LoadUserRow reads a whole user at once.
const char* const kUserIntColumns[] = {"level",   "created",   "lastcall", "calls",   "posts",
                                       "uploads", "downloads", "timeused", "charset", "colour",
                                       "hotkeys", "expert",    "baud",     "fse",     "colours",
                                       "theme",   "plain",     "net"};
const char* const kUserTextColumns[] = {"handle", "pass",    "realname", "location",
                                        "email",  "timeday", "signature"};

// Compares the exact spelling, so "Level" is refused where "level" passes. A refusal is logged and
// makes the setter return false before any SQL runs.
template <size_t N>
bool Allowed(const char* const (&list)[N], const std::string& column) {
    for (const char* c : list) {
        if (column == c) return true;
    }
    LogLine("database: refused users column " + column);
    return false;
}
}  // namespace

// The closing 0 is the fallback result, so callers must take 0 as no user; AddUserStat treats the
// same id as a guest.
int64_t UserIdByHandle(const std::string& handle) {
    return QueryInt("SELECT id FROM users WHERE handle = :h", {{":h", handle}}, 0);
}

std::string HandleByUserId(int64_t id) {
    std::optional<SqlRow> row = QueryRow("SELECT handle FROM users WHERE id = :id", {{":id", id}});
    return row ? row->Text(size_t{0}) : "?";
}

bool SetUserInt(int64_t id, const std::string& column, int64_t value) {
    if (!Allowed(kUserIntColumns, column)) return false;
    return ExecSql("UPDATE users SET " + column + " = :v WHERE id = :id",
                   {{":v", value}, {":id", id}});
}

// The sum is made inside the UPDATE, so no value is read out first and written back stale. A
// negative amount subtracts.
bool AddToUserInt(int64_t id, const std::string& column, int64_t amount) {
    if (!Allowed(kUserIntColumns, column)) return false;
    return ExecSql("UPDATE users SET " + column + " = " + column + " + :v WHERE id = :id",
                   {{":v", amount}, {":id", id}});
}

bool SetUserField(int64_t id, const std::string& column, const std::string& text) {
    if (!Allowed(kUserTextColumns, column)) return false;
    return ExecSql("UPDATE users SET " + column + " = :v WHERE id = :id",
                   {{":v", text}, {":id", id}});
}

// The default stands in only for a missing row; a stored empty value comes back as it is.
std::string StatValue(const std::string& key, const std::string& def) {
    std::optional<SqlRow> row = QueryRow("SELECT value FROM stats WHERE key = :k", {{":k", key}});
    return row ? row->Text(size_t{0}) : def;
}

bool SetStat(const std::string& key, const std::string& value) {
    return ExecSql(
        "INSERT INTO stats(key, value) VALUES(:k, :v) ON CONFLICT(key) DO UPDATE SET value = :v",
        {{":k", key}, {":v", value}});
}

// Stats are stored as text, so the sum is made here and not in SQL. A missing key starts from "0":
// adding 5 stores "5". Leading digits count, so "12abc" plus 1 stores "13".
bool AddToStat(const std::string& key, int64_t amount) {
    const std::string text = StatValue(key, "0");
    int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);  // not a number: from 0
    // Wrap rather than overflow; a counter this large is already meaningless.
    int64_t sum =
        static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(amount));
    return SetStat(key, std::to_string(sum));
}

// The first call for a user and key inserts the amount itself, and later ones add to it. The
// upsert needs a unique key over user and key together.
bool AddUserStat(int64_t user, const std::string& key, int64_t amount) {
    if (user == 0) return true;  // guests keep no counters
    return ExecSql(
        "INSERT INTO ustats(user, key, n) VALUES(:u, :k, :n) "
        "ON CONFLICT(user, key) DO UPDATE SET n = n + :n",
        {{":u", user}, {":k", key}, {":n", amount}});
}

int64_t CountUnseenAlerts(int64_t user) {
    return QueryInt("SELECT COUNT(*) FROM alerts WHERE user = :u AND seen = 0", {{":u", user}}, 0);
}

bool HasNoLocalUsers() {
    // A failed query gives -1: an unreadable users table must not look like a fresh board,
    // since that opens the first-run set-up.
    return QueryInt("SELECT COUNT(*) FROM users WHERE net = 0", {}, -1) == 0;
}

// Fields are fetched by name, so the column order of the table doesn't matter. The row is built in
// a local and moved at the end, which leaves out untouched when the id isn't found.
bool LoadUserRow(int64_t id, UserRow& out) {
    std::optional<SqlRow> found = QueryRow("SELECT * FROM users WHERE id = :id", {{":id", id}});
    if (!found) return false;
    const SqlRow& r = *found;
    UserRow u;
    u.id = r.Int("id");
    u.handle = r.Text("handle");
    u.pass = r.Text("pass");
    u.realname = r.Text("realname");
    u.location = r.Text("location");
    u.email = r.Text("email");
    u.level = r.Int("level");
    u.created = r.Int("created");
    u.lastcall = r.Int("lastcall");
    u.calls = r.Int("calls");
    u.posts = r.Int("posts");
    u.uploads = r.Int("uploads");
    u.downloads = r.Int("downloads");
    u.timeday = r.Text("timeday");
    u.timeused = r.Int("timeused");
    u.charset = r.Int("charset");
    u.colour = r.Int("colour");
    u.hotkeys = r.Int("hotkeys");
    u.expert = r.Int("expert");
    u.baud = r.Int("baud");
    u.fse = r.Int("fse");
    u.colours = r.Int("colours");
    u.signature = r.Text("signature");
    u.theme = r.Int("theme");
    u.plain = r.Int("plain");
    u.net = r.Int("net");
    out = std::move(u);
    return true;
}
