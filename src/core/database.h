// The one SQLite connection (WAL, foreign keys on, a short busy time-out) and the small query
// layer every subsystem uses. Values from outside always travel as bound named parameters
// (":u", ":h" ...). A write of several statements goes through one SqlSavepoint, so that a
// failure anywhere, the commit included, leaves nothing half-written and the connection outside
// any transaction. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;
// Named parameters, e.g. {{":u", int64_t{5}}, {":h", handle}}.
using SqlParams = std::vector<std::pair<std::string, SqlValue>>;

// One result row; columns by index or by name. Missing or NULL reads as 0 / "".
struct SqlRow {
    std::vector<std::string> names;
    std::vector<SqlValue> values;
    int64_t Int(size_t i) const;
    int64_t Int(std::string_view name) const;
    std::string Text(size_t i) const;
    std::string Text(std::string_view name) const;
    bool IsNull(size_t i) const;
};

// Opens <data_dir>orvik.db, makes and migrates the schema, seeds it. False after printing why
// ("Orvik: can't open " + path + ": " + the library's error): a file that is no database, or
// can't be read or migrated, is closed as it was found. A database (or folder) that can't be
// written is logged, and the board runs on.
bool OpenDatabase();
// Opens a database at an explicit path (tests use ":memory:" or a temp file). A file made here
// is the owner's only (0600), and so are its -wal and -shm, which take the file's mode; an
// older file open to others is made owner-only.
bool OpenDatabaseAt(const std::string& path);
// Checkpoints the write-ahead log into the database file (truncating the log) and closes, so
// the file alone holds every row. Safe to call when nothing is open.
void CloseDatabase();
bool DatabaseIsOpen();
// How long a statement waits for another process's lock before it fails. Short: the wait
// holds the whole main loop.
inline constexpr int kBusyTimeoutMs = 250;
// How much of the database file is read through a memory mapping (the rest through pread).
inline constexpr int64_t kDatabaseMapBytes = 256LL * 1024 * 1024;
// Whether the statement's text is kept prepared now (for tests of the cache).
bool IsStatementCached(std::string_view sql);

// Runs a statement, or several separated by ";", with the parameters bound. Logs
// "database: <error> in <first 80 chars>" and gives false on failure.
bool ExecSql(std::string_view sql, const SqlParams& params = {});
// ExecSql without the log line, for steps whose failure is expected (adding a column that a
// database may have already).
bool TryExecSql(std::string_view sql, const SqlParams& params = {});
// Rows of one statement (empty on failure, which is logged like ExecSql).
// The library's text for the last failed call on the connection (after TryExecSql).
std::string LastSqlErrorText();
std::vector<SqlRow> QueryRows(std::string_view sql, const SqlParams& params = {});
std::optional<SqlRow> QueryRow(std::string_view sql, const SqlParams& params = {});
// The rows of one statement as a JSON array of objects, one member per column named by the
// column or its alias, in column order: numbers as numbers, text as strings, blobs as their
// Base64 text, NULL as null. False (out empty) on failure, which is logged like QueryRows.
bool QueryRowsAsJson(std::string_view sql, std::string& out);
int64_t QueryInt(std::string_view sql, const SqlParams& params = {}, int64_t def = 0);
// A count for a screen or a page: the first column of the first row as text, empty when the
// query fails rather than a made-up 0.
std::string QueryCountText(std::string_view sql, const SqlParams& params = {});
std::string QueryText(std::string_view sql, const SqlParams& params = {},
                      const std::string& def = "");
int64_t LastInsertId();
// Rows inserted, changed or deleted on the connection since it opened (triggers' rows too): a
// page built from the database is still right while this stays the same.
int64_t DatabaseChangeCount();
// The open database's file path; empty when none is open or it is in memory.
std::string DatabaseFilePath();
// The same for the rows of the messages table alone (a message stored, edited or deleted; an
// open or close of the database counts too): a total of messages is still right while it stays.
int64_t MessageRowChangeCount();
// The ids of the message rows inserted since the count was `since` (rolled back ones too), when
// inserts are all that changed the table since then and they are still remembered; else false.
bool MessageInsertsSince(int64_t since, std::vector<int64_t>& ids);
int64_t ChangedRows();
// True while the connection is inside a transaction (the library's autocommit is off).
bool InTransaction();

// A write of several statements as one unit: when made, BEGIN IMMEDIATE (or a SAVEPOINT
// inside a transaction already open), and the commit (or RELEASE) on Commit. The caller runs
// no step unless Begun(), checks each step and calls Commit only when all went well. A failed
// RELEASE, or leaving the scope without Commit, rolls the unit back; when it was the outermost
// transaction the connection is then outside any transaction, whatever the library did on its own
// (a full disk or a lock may have ended or kept the transaction). Nests in a caller's transaction
// or another SqlSavepoint; the name is one written in the program.
class SqlSavepoint {
  public:
    explicit SqlSavepoint(const char* name);
    ~SqlSavepoint();
    SqlSavepoint(const SqlSavepoint&) = delete;
    SqlSavepoint& operator=(const SqlSavepoint&) = delete;
    // False when the unit could not even begin (a lock held past the time-out): then the caller
    // must write nothing, as it would not be part of any unit.
    bool Begun() const { return open_; }
    // True when every row since the start is in the database (or in the enclosing
    // transaction); false, rolled back, otherwise.
    bool Commit();
    void Rollback();

  private:
    std::string name_;
    bool open_ = false;
    bool outermost_ = false;
    size_t queued_ = 0;  // AfterCommit actions queued before this savepoint began
};
// Runs the action once the write in progress is in the database: at once when no SqlSavepoint
// is open, else when the outermost one commits; never when it rolls back. For what a write
// tells others (notices, log lines), so nobody hears of rows that were then taken back.
void AfterCommit(std::function<void()> action);
// Set when the full-text table msgsearch could be made.
extern bool FtsAvailable;

// Ids per counted block of area_blocks, as a shift: the schema's triggers and the message
// base's counts use this one value.
constexpr int kMessageBlockBits = 12;
// The schema steps OpenDatabase runs after the connection is open, in this order.
void CreateBaseTables();
void SeedDatabase();
void CreateFollowTables();
void CreateBadgeTables();
void CreateModerationTables();

// Shared user and counter queries. A users row in column order; timeday is the date
// (yyyy-mm-dd) that timeused counts for. net (a visitor from a linked board) comes last.
struct UserRow {
    int64_t id = 0;
    std::string handle, pass, realname, location, email;
    int64_t level = 0, created = 0, lastcall = 0, calls = 0, posts = 0, uploads = 0, downloads = 0;
    std::string timeday;
    int64_t timeused = 0;
    int64_t charset = 0, colour = 1, hotkeys = 1, expert = 0, baud = 0, fse = 1, colours = 0;
    std::string signature;
    int64_t theme = 0, plain = 0;
    int64_t net = 0;
};
int64_t UserIdByHandle(const std::string& handle);
std::string HandleByUserId(int64_t id);
// The column must be one of the users table's own integer columns; others are refused.
bool SetUserInt(int64_t id, const std::string& column, int64_t value);
bool AddToUserInt(int64_t id, const std::string& column, int64_t amount);
// Sets one text column of a user (handle, pass, realname, location, email, timeday,
// signature); other columns are refused.
bool SetUserField(int64_t id, const std::string& column, const std::string& text);
std::string StatValue(const std::string& key, const std::string& def);
bool SetStat(const std::string& key, const std::string& value);
bool AddToStat(const std::string& key, int64_t amount);
bool AddUserStat(int64_t user, const std::string& key, int64_t amount);
int64_t CountUnseenAlerts(int64_t user);
// True when the users table holds no local account (net = 0). False when it can't be read.
bool HasNoLocalUsers();
bool LoadUserRow(int64_t id, UserRow& out);
