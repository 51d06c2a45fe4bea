// The one SQLite connection and the query layer over it: statements are owned by RAII handles,
// parameters are bound by name, and single statements are kept prepared in a small cache keyed
// by their text (the cache is emptied when full and when the connection closes). Cached
// statements are reset after every use, so none holds a transaction open between calls.
#include "core/database.h"

#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "core/database_checkpoint.h"
#include "core/database_open.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/crypto.h"
#include "platform/files.h"

bool FtsAvailable = false;

namespace {
sqlite3* Db = nullptr;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Prepared single statements by their text. Every user resets them when done (StmtUse). When
// full, the statement unused the longest goes, so the hot ones (posting, reading, the scans,
// the menus' counts, log-on) stay prepared however many others the screens run between them.
constexpr size_t kStatementCacheMax = 256;
struct CachedStmt {
    StmtPtr stmt;
    uint64_t lastUse = 0;
};
std::unordered_map<std::string, CachedStmt> StatementCache;
uint64_t StatementUses = 0;
// Rows of the messages table inserted, changed or deleted since the process started (rolled
// back ones too), and one for each open and close, so it never repeats a value.
int64_t MessageRowChanges = 0;

// The latest message rows inserted (the change count each made, its id), and the latest count
// made by anything else (an edit, a delete, an open or close): kept counts catch up on inserts.
std::vector<std::pair<int64_t, int64_t>> MessageInserts;
int64_t LastMessageRewrite = 0;
constexpr size_t kKeptMessageInserts = 512;

void CountMessageRowChange(void*, int op, const char*, const char* table, sqlite3_int64 rowid) {
    if (table[0] != 'm' || std::string_view(table) != "messages") return;
    ++MessageRowChanges;
    if (op != SQLITE_INSERT) {
        LastMessageRewrite = MessageRowChanges;
        return;
    }
    if (MessageInserts.size() >= kKeptMessageInserts)
        MessageInserts.erase(MessageInserts.begin(),
                             MessageInserts.begin() + kKeptMessageInserts / 2);
    MessageInserts.push_back({MessageRowChanges, rowid});
}

// Rows written by the connections closed before this one, and one for each of them, so the
// change count never repeats a value when the database is opened again.
int64_t ChangesOfEarlierConnections = 0;

void DropLeastRecentStatement() {
    auto oldest = StatementCache.begin();
    for (auto it = StatementCache.begin(); it != StatementCache.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    if (oldest != StatementCache.end()) StatementCache.erase(oldest);
}

// One use of a statement: binds the parameters and, on leaving, resets it and drops the
// bindings so a cached statement is ready for its next user.
struct StmtUse {
    sqlite3_stmt* stmt;
    explicit StmtUse(sqlite3_stmt* s) : stmt(s) {}
    ~StmtUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    StmtUse(const StmtUse&) = delete;
    StmtUse& operator=(const StmtUse&) = delete;
};

// The first 80 characters (code points, not bytes) of a statement, for the failure line.
std::string Head80(std::string_view sql) {
    size_t count = 0, i = 0;
    for (; i < sql.size(); ++i) {
        if ((static_cast<unsigned char>(sql[i]) & 0xC0) != 0x80) {
            if (count == 80) break;
            ++count;
        }
    }
    return std::string(sql.substr(0, i));
}

void LogFailure(std::string_view error, std::string_view sql) {
    LogLine("database: " + std::string(error) + " in " + Head80(sql));
}

// While OpenDatabaseAt makes and migrates the schema: the first failure that means the file
// itself can't be read or written, as opposed to a statement's own error (a column that is
// there already). It ends the start, so it is said once there, not logged for each statement.
bool WatchingSchema = false;
std::string SchemaFault;

// A statement failed on the open connection: noted while the schema is made, else logged
// unless quiet.
void StatementFailed(std::string_view sql, bool quiet) {
    if (WatchingSchema && IsDatabaseFileFault(sqlite3_extended_errcode(Db))) {
        if (SchemaFault.empty()) SchemaFault = sqlite3_errmsg(Db);
        return;
    }
    if (!quiet) LogFailure(sqlite3_errmsg(Db), sql);
}

bool BindAll(sqlite3_stmt* stmt, const SqlParams& params) {
    for (const auto& [rawName, value] : params) {
        std::string name = rawName;
        if (!name.empty() && name[0] != ':' && name[0] != '@' && name[0] != '$') name = ":" + name;
        int index = sqlite3_bind_parameter_index(stmt, name.c_str());
        if (index == 0) continue;  // not used by this statement of the text
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value)) {
            rc = sqlite3_bind_null(stmt, index);
        } else if (const int64_t* i = std::get_if<int64_t>(&value)) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const double* d = std::get_if<double>(&value)) {
            rc = sqlite3_bind_double(stmt, index, *d);
        } else {
            const std::string& t = std::get<std::string>(value);
            rc =
                sqlite3_bind_text64(stmt, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

bool OnlySpaceOrSemicolons(const char* p) {
    for (; *p; ++p) {
        if (*p != ';' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    }
    return true;
}

// The cached statement for a single-statement text, prepared on first use. Null on failure
// (error set in the connection) or when the text holds more than one statement (multi set).
sqlite3_stmt* CachedStatement(std::string_view sql, bool& multi) {
    multi = false;
    std::string key(sql);
    auto found = StatementCache.find(key);
    if (found != StatementCache.end()) {
        found->second.lastUse = ++StatementUses;
        return found->second.stmt.get();
    }
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(Db, key.c_str(), static_cast<int>(key.size()), &raw, &tail) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    StmtPtr stmt(raw);
    if (tail && !OnlySpaceOrSemicolons(tail)) {
        multi = true;
        return nullptr;
    }
    if (!stmt) return nullptr;  // only a comment or blanks
    if (StatementCache.size() >= kStatementCacheMax) DropLeastRecentStatement();
    CachedStmt entry{std::move(stmt), ++StatementUses};
    return StatementCache.emplace(std::move(key), std::move(entry)).first->second.stmt.get();
}

// Runs every statement of the text in turn, uncached.
bool RunAllStatements(std::string_view sql, const SqlParams& params, bool quiet) {
    std::string text(sql);
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(Db, p, static_cast<int>(end - p), &raw, &tail) != SQLITE_OK) {
            sqlite3_finalize(raw);
            StatementFailed(sql, quiet);
            return false;
        }
        StmtPtr stmt(raw);
        p = tail ? tail : end;
        if (!stmt) continue;
        if (!BindAll(stmt.get(), params)) {
            StatementFailed(sql, quiet);
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            StatementFailed(sql, quiet);
            return false;
        }
    }
    return true;
}

bool Exec(std::string_view sql, const SqlParams& params, bool quiet) {
    if (!Db) {
        if (!quiet) LogFailure("no database open", sql);
        return false;
    }
    bool multi = false;
    sqlite3_stmt* stmt = CachedStatement(sql, multi);
    if (multi) return RunAllStatements(sql, params, quiet);
    if (!stmt) {
        if (sqlite3_errcode(Db) == SQLITE_OK) return true;  // nothing to run
        StatementFailed(sql, quiet);
        return false;
    }
    StmtUse use(stmt);
    if (!BindAll(stmt, params)) {
        StatementFailed(sql, quiet);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        StatementFailed(sql, quiet);
        return false;
    }
    return true;
}

SqlValue ColumnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return int64_t{sqlite3_column_int64(stmt, i)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, i);
        case SQLITE_NULL:
            return nullptr;
        default: {
            const void* data = sqlite3_column_blob(stmt, i);
            int size = sqlite3_column_bytes(stmt, i);
            return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                        : std::string();
        }
    }
}

// Rows of one statement; at most `limit` rows are read (0: all). False on failure, logged.
bool Query(std::string_view sql, const SqlParams& params, size_t limit, std::vector<SqlRow>& out) {
    if (!Db) {
        LogFailure("no database open", sql);
        return false;
    }
    bool multi = false;
    sqlite3_stmt* stmt = CachedStatement(sql, multi);
    if (multi) {
        LogFailure("more than one statement", sql);
        return false;
    }
    if (!stmt) {
        if (sqlite3_errcode(Db) == SQLITE_OK) return true;
        StatementFailed(sql, false);
        return false;
    }
    StmtUse use(stmt);
    if (!BindAll(stmt, params)) {
        StatementFailed(sql, false);
        return false;
    }
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char* n = sqlite3_column_name(stmt, i);
        names.emplace_back(n ? n : "");
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        SqlRow row;
        row.names = names;
        for (int i = 0; i < columns; ++i) row.values.push_back(ColumnValue(stmt, i));
        out.push_back(std::move(row));
        if (limit && out.size() >= limit) return true;
    }
    if (rc != SQLITE_DONE) {
        StatementFailed(sql, false);
        return false;
    }
    return true;
}

int64_t TextToInt(const std::string& t) {
    // Like SQLite's own reading of text as a number: leading blanks, then digits.
    size_t i = t.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    if (t[i] == '+') ++i;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
    (void)ptr;
    if (ec == std::errc()) return v;
    double d = 0;
    if (std::sscanf(t.c_str() + i, "%lf", &d) == 1 && d > -9.2e18 && d < 9.2e18) {
        return static_cast<int64_t>(d);
    }
    return 0;
}

int FindColumn(const std::vector<std::string>& names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return static_cast<int>(i);
    }
    const std::string lower = LowerAscii(name);
    for (size_t i = 0; i < names.size(); ++i) {
        if (LowerAscii(names[i]) == lower) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

int64_t SqlRow::Int(size_t i) const {
    if (i >= values.size()) return 0;
    const SqlValue& v = values[i];
    if (const int64_t* n = std::get_if<int64_t>(&v)) return *n;
    if (const double* d = std::get_if<double>(&v)) {
        return (*d > -9.2e18 && *d < 9.2e18) ? static_cast<int64_t>(*d) : 0;
    }
    if (const std::string* t = std::get_if<std::string>(&v)) return TextToInt(*t);
    return 0;
}

int64_t SqlRow::Int(std::string_view name) const {
    int i = FindColumn(names, name);
    return i < 0 ? 0 : Int(static_cast<size_t>(i));
}

std::string SqlRow::Text(size_t i) const {
    if (i >= values.size()) return {};
    const SqlValue& v = values[i];
    if (const std::string* t = std::get_if<std::string>(&v)) return *t;
    if (const int64_t* n = std::get_if<int64_t>(&v)) return std::to_string(*n);
    if (const double* d = std::get_if<double>(&v)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    return {};
}

std::string SqlRow::Text(std::string_view name) const {
    int i = FindColumn(names, name);
    return i < 0 ? std::string() : Text(static_cast<size_t>(i));
}

bool SqlRow::IsNull(size_t i) const {
    return i >= values.size() || std::holds_alternative<std::nullptr_t>(values[i]);
}

namespace {
// SqlSavepoints open now, and what waits for the outermost one to commit.
int OpenSavepoints = 0;
std::vector<std::function<void()>> CommitActions;

// True when the board cannot write the file, or make its -wal and -shm beside it.
bool CannotWrite(sqlite3* db, const std::string& path) {
    if (path.empty() || path == ":memory:") return false;
    if (sqlite3_db_readonly(db, "main") == 1) return true;
    return !IsWritable(path) || !FolderOfFileWritable(path);
}

// The one console line of a failed open.
void SayCannotOpen(const std::string& path, const std::string& error) {
    std::printf("Orvik: can't open %s: %s\n", path.c_str(), error.c_str());
    std::fflush(stdout);
}
}  // namespace

bool OpenDatabase() {
    return OpenDatabaseAt(BoardSettings.data_dir + "orvik.db");
}

bool OpenDatabaseAt(const std::string& path) {
    CloseDatabase();
    FtsAvailable = false;
    // Upserts (ON CONFLICT ... DO UPDATE) need 3.24.
    if (sqlite3_initialize() != SQLITE_OK || sqlite3_libversion_number() < 3024000) {
        std::printf("Orvik needs SQLite (libsqlite3 on Linux; Windows 10 and 11 have it)\n");
        std::fflush(stdout);
        return false;
    }
    // Password hashes and private mail live here: the file is the owner's only, and the
    // library gives its -wal and -shm the file's own mode when it makes them.
    if (path != ":memory:") {
        if (!PathExists(path)) {
            CreatePrivateFile(path);
        } else {
            MakeOwnerOnly(path);
            MakeOwnerOnly(path + "-wal");
            MakeOwnerOnly(path + "-shm");
        }
    }
    std::string error;
    sqlite3* db = OpenReadableDatabase(path, error);
    if (!db) {
        SayCannotOpen(path, error);
        return false;
    }
    Db = db;
    LastMessageRewrite = ++MessageRowChanges;
    sqlite3_update_hook(Db, CountMessageRowChange, nullptr);
    if (CannotWrite(Db, path))
        LogLine("database: " + path + " is read-only: nothing will be saved");
    ExecSql("PRAGMA journal_mode = WAL");
    // In WAL mode NORMAL syncs at checkpoints, not at every commit: the loop no longer waits
    // for the disk on each save, and the file stays sound; a crash of the process loses
    // nothing, a power cut at most the last commits.
    ExecSql("PRAGMA synchronous = NORMAL");
    ExecSql("PRAGMA foreign_keys = ON");
    // Pages read straight from a mapping of the file instead of copied through pread, and a
    // page cache (64 MiB) that a search's pages survive other screens in. The mapped pages are
    // the file's, shared with the OS cache, not heap.
    ExecSql("PRAGMA mmap_size = " + std::to_string(kDatabaseMapBytes));
    ExecSql("PRAGMA cache_size = -65536");
    // Checkpoints (the only syncs) on their own thread, not inside a caller's commit.
    if (path != ":memory:" && QueryText("PRAGMA journal_mode") == "wal")
        StartBackgroundCheckpoints(Db, path);
    // A file the library can't read or write part-way through the schema ends the open: the
    // board would only run on without its tables. The steps are one transaction, so such a
    // file is left as it was found. (A read-only one can't begin it: its steps fail alone.)
    WatchingSchema = true;
    SchemaFault.clear();
    {
        SqlSavepoint schema("schema");
        for (void (*step)() : {CreateBaseTables, SeedDatabase, CreateFollowTables,
                               CreateBadgeTables, CreateModerationTables}) {
            if (!SchemaFault.empty()) break;
            step();
        }
        if (SchemaFault.empty() && schema.Begun()) schema.Commit();
    }
    WatchingSchema = false;
    if (!SchemaFault.empty()) {
        CloseDatabase();
        SayCannotOpen(path, SchemaFault);
        return false;
    }
    return true;
}

void CloseDatabase() {
    OpenSavepoints = 0;
    CommitActions.clear();
    if (!Db) {
        StatementCache.clear();
        return;
    }
    // A transaction left open would keep its rows out of the checkpoint: end it first.
    if (!sqlite3_get_autocommit(Db)) TryExecSql("ROLLBACK");
    StopBackgroundCheckpoints(Db);
    // Everything into the database file and the log emptied, so a copy of the file alone is
    // whole. Closing the last connection would checkpoint too, but not when another process
    // still has the file open; then the rows stay safe in the log.
    TryExecSql("PRAGMA wal_checkpoint(TRUNCATE)");
    StatementCache.clear();
    ChangesOfEarlierConnections += static_cast<int64_t>(sqlite3_total_changes64(Db)) + 1;
    if (sqlite3_close(Db) != SQLITE_OK) {
        LogLine(std::string("database: ") + sqlite3_errmsg(Db) + " at close");
        sqlite3_close_v2(Db);
    }
    Db = nullptr;
    LastMessageRewrite = ++MessageRowChanges;
}

int64_t MessageRowChangeCount() {
    return MessageRowChanges;
}

bool MessageInsertsSince(int64_t since, std::vector<int64_t>& ids) {
    ids.clear();
    if (LastMessageRewrite > since) return false;
    if (MessageRowChanges == since) return true;
    if (MessageInserts.empty() || MessageInserts.front().first > since + 1) return false;
    for (const auto& [at, id] : MessageInserts)
        if (at > since) ids.push_back(id);
    return true;
}

int64_t DatabaseChangeCount() {
    return ChangesOfEarlierConnections +
           (Db ? static_cast<int64_t>(sqlite3_total_changes64(Db)) : 0);
}

std::string DatabaseFilePath() {
    const char* path = Db ? sqlite3_db_filename(Db, "main") : nullptr;
    return path ? path : "";
}

bool IsStatementCached(std::string_view sql) {
    return StatementCache.count(std::string(sql)) != 0;
}

bool DatabaseIsOpen() {
    return Db != nullptr;
}

bool ExecSql(std::string_view sql, const SqlParams& params) {
    return Exec(sql, params, false);
}

bool TryExecSql(std::string_view sql, const SqlParams& params) {
    return Exec(sql, params, true);
}

bool QueryRowsAsJson(std::string_view sql, std::string& out) {
    out.clear();
    if (!Db) {
        LogFailure("no database open", sql);
        return false;
    }
    bool multi = false;
    sqlite3_stmt* stmt = CachedStatement(sql, multi);
    if (!stmt) {
        LogFailure(multi ? "more than one statement" : sqlite3_errmsg(Db), sql);
        return false;
    }
    StmtUse use(stmt);
    const int columns = sqlite3_column_count(stmt);
    std::vector<std::string> keys;
    for (int i = 0; i < columns; ++i) {
        const char* n = sqlite3_column_name(stmt, i);
        keys.push_back(QuoteJson(n ? n : "") + ":");
    }
    std::string rows = "[";
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows.size() > 1) rows += ',';
        rows += '{';
        for (int i = 0; i < columns; ++i) {
            if (i > 0) rows += ',';
            rows += keys[static_cast<size_t>(i)];
            const int type = sqlite3_column_type(stmt, i);
            if (type == SQLITE_INTEGER) {
                rows += std::to_string(sqlite3_column_int64(stmt, i));
            } else if (type == SQLITE_FLOAT) {
                const double d = sqlite3_column_double(stmt, i);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.17g", d);
                rows += d == d && d - d == 0 ? buf : "null";  // JSON has no NaN or infinity
            } else if (type == SQLITE_NULL) {
                rows += "null";
            } else {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
                const std::string_view bytes(data ? data : "",
                                             static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
                rows += QuoteJson(type == SQLITE_BLOB ? Base64Encode(bytes) : std::string(bytes));
            }
        }
        rows += '}';
    }
    if (rc != SQLITE_DONE) {
        LogFailure(sqlite3_errmsg(Db), sql);
        return false;
    }
    out = rows + "]";
    return true;
}

std::string LastSqlErrorText() {
    return Db ? sqlite3_errmsg(Db) : "the database isn't open";
}

std::vector<SqlRow> QueryRows(std::string_view sql, const SqlParams& params) {
    std::vector<SqlRow> rows;
    if (!Query(sql, params, 0, rows)) rows.clear();
    return rows;
}

std::optional<SqlRow> QueryRow(std::string_view sql, const SqlParams& params) {
    std::vector<SqlRow> rows;
    if (!Query(sql, params, 1, rows) || rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

int64_t QueryInt(std::string_view sql, const SqlParams& params, int64_t def) {
    std::optional<SqlRow> row = QueryRow(sql, params);
    if (!row || row->IsNull(0)) return def;
    return row->Int(size_t{0});
}

std::string QueryCountText(std::string_view sql, const SqlParams& params) {
    std::optional<SqlRow> row = QueryRow(sql, params);
    if (!row || row->values.empty()) return "";
    return std::to_string(row->Int(size_t{0}));
}

std::string QueryText(std::string_view sql, const SqlParams& params, const std::string& def) {
    std::optional<SqlRow> row = QueryRow(sql, params);
    if (!row || row->IsNull(0)) return def;
    return row->Text(size_t{0});
}

int64_t LastInsertId() {
    return Db ? sqlite3_last_insert_rowid(Db) : 0;
}

int64_t ChangedRows() {
    return Db ? sqlite3_changes64(Db) : 0;
}

bool InTransaction() {
    return Db && sqlite3_get_autocommit(Db) == 0;
}

SqlSavepoint::SqlSavepoint(const char* name) : name_(name) {
    outermost_ = !InTransaction();
    queued_ = CommitActions.size();
    // The outermost unit takes the write lock first, while it holds no read snapshot: only
    // then does the busy time-out wait for another process's lock. A deferred start would read
    // first (preparing a statement over the full-text table does) and then meet the lock with
    // a read open, which the library refuses at once.
    open_ = ExecSql(outermost_ ? "BEGIN IMMEDIATE" : "SAVEPOINT " + name_);
    if (open_) ++OpenSavepoints;
}

SqlSavepoint::~SqlSavepoint() {
    Rollback();
}

bool SqlSavepoint::Commit() {
    if (!open_) return false;
    if (!ExecSql(outermost_ ? "COMMIT" : "RELEASE " + name_)) {
        Rollback();
        return false;
    }
    open_ = false;
    if (--OpenSavepoints == 0) {
        std::vector<std::function<void()>> actions;
        actions.swap(CommitActions);
        for (auto& action : actions) action();
    }
    return true;
}

void SqlSavepoint::Rollback() {
    if (!open_) return;
    open_ = false;
    --OpenSavepoints;
    if (CommitActions.size() > queued_) CommitActions.resize(queued_);
    if (!Db) return;
    if (outermost_) {
        // A failed commit can leave the library inside a transaction that holds nothing any
        // more; every later write would then be acknowledged and never reach the disk.
        if (!sqlite3_get_autocommit(Db)) TryExecSql("ROLLBACK");
    } else {
        // Inside a caller's transaction only this unit goes. When the library has already
        // rolled everything back these fail quietly, and the caller's own commit reports it.
        TryExecSql("ROLLBACK TO " + name_);
        TryExecSql("RELEASE " + name_);
    }
}

void AfterCommit(std::function<void()> action) {
    if (OpenSavepoints == 0) {
        action();
        return;
    }
    CommitActions.push_back(std::move(action));
}
