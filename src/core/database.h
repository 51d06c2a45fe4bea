// The one SQLite connection (WAL, foreign keys on) and the small query layer every subsystem
// uses. Values from outside always travel as bound named parameters (":u", ":h" ...).
// Main thread only.
#pragma once
#include <cstdint>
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

// Opens <data_dir>orvik.db, makes and migrates the schema, seeds it. False after printing why.
bool OpenDatabase();
// Opens a database at an explicit path (tests use ":memory:" or a temp file).
bool OpenDatabaseAt(const std::string& path);
void CloseDatabase();
bool DatabaseIsOpen();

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
int64_t QueryInt(std::string_view sql, const SqlParams& params = {}, int64_t def = 0);
std::string QueryText(std::string_view sql, const SqlParams& params = {},
                      const std::string& def = "");
int64_t LastInsertId();
int64_t ChangedRows();
// Set when the full-text table msgsearch could be made.
extern bool FtsAvailable;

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
bool LoadUserRow(int64_t id, UserRow& out);
