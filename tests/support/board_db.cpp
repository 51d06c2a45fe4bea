// The test board's database handle (see board_db.h).
#include "support/board_db.h"

#include <gtest/gtest.h>

#include "accounts/passwords.h"

// A const at namespace scope is private to its file by default; the extern declaration in the
// header is what lets the tests link to this one.
const char* const kCallerPassword = "secret12";

namespace {

// One bound value: text, or an integer.
struct Bound {
    // Tells which of the two values below is the one to bind.
    bool isText;
    std::string text;
    int64_t number;
    // The constructors are implicit so that the seeding calls can mix strings and integers in one
    // braced list.
    Bound(const std::string& t) : isText(true), text(t), number(0) {}  // NOLINT: implicit
    Bound(const char* t) : isText(true), text(t), number(0) {}         // NOLINT: implicit
    // Pass an int64_t and not a literal 0, which would fit const char* equally well and not
    // compile.
    Bound(int64_t n) : isText(false), number(n) {}                     // NOLINT: implicit
};

// Runs one statement that returns no rows. Each step depends on done, so the first failure skips
// the rest and its error is the one reported. The values must stand in the order of the question
// marks.
bool Run(sqlite3* db, const char* sql, const std::vector<Bound>& values) {
    sqlite3_stmt* st = nullptr;
    bool done = db && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK;
    for (size_t i = 0; done && i < values.size(); ++i) {
        // SQLite counts parameters from 1.
        const int at = static_cast<int>(i) + 1;
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text. The length of -1 means it
        // ends at the first NUL.
        done = (values[i].isText
                    ? sqlite3_bind_text(st, at, values[i].text.c_str(), -1, SQLITE_TRANSIENT)
                    : sqlite3_bind_int64(st, at, values[i].number)) == SQLITE_OK;
    }
    done = done && sqlite3_step(st) == SQLITE_DONE;
    // The error text is read before sqlite3_finalize. Run reports the failure but can't reach the
    // handle's ok, so its callers clear that themselves.
    if (!done) ADD_FAILURE() << sql << ": " << (db ? sqlite3_errmsg(db) : "no database");
    sqlite3_finalize(st);
    return done;
}

}  // namespace

BoardDb::BoardDb(const std::string& folder, bool readOnly) {
    const std::string path = folder + "/data/orvik.db";
    // Neither mode creates a file, so the board must have made its database before this is opened.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "can't open " << path;
        // SQLite can hand back a handle even when opening fails, and it must still be closed. The
        // null left after it makes later calls report a failure and not use a closed handle.
        sqlite3_close(db);
        db = nullptr;
        ok = false;
        return;
    }
    // The server may hold a lock at this moment; this waits up to three seconds for it before a
    // call fails as busy.
    sqlite3_busy_timeout(db, 3000);
}

BoardDb::~BoardDb() {
    if (db) sqlite3_close(db);
}

int64_t BoardDb::Int(const std::string& sql, int64_t fallback) {
    sqlite3_stmt* st = nullptr;
    int64_t value = fallback;
    if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        // A NULL column is read as 0 and not as the fallback, as with SUM over no rows.
        value = sqlite3_column_int64(st, 0);
    } else {
        ADD_FAILURE() << "no row for: " << sql << " (" << (db ? sqlite3_errmsg(db) : "") << ")";
        ok = false;
    }
    sqlite3_finalize(st);
    return value;
}

std::string BoardDb::Text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string value;
    if (db && sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        // NULL gives "" without a failure. The text belongs to the statement, so it is copied
        // before the finalize below.
        if (t) value = reinterpret_cast<const char*>(t);
    } else {
        ADD_FAILURE() << "no row for: " << sql << " (" << (db ? sqlite3_errmsg(db) : "") << ")";
        ok = false;
    }
    sqlite3_finalize(st);
    return value;
}

std::vector<std::vector<std::string>> BoardDb::Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (!db) return {{"error: no database"}};
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        rows.push_back({std::string("error: ") + sqlite3_errmsg(db)});
        return rows;
    }
    int rc;
    // Any result but a row ends the loop. After an error halfway, the rows read so far stay, with
    // the error row behind them.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* text = sqlite3_column_text(st, i);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(row);
    }
    if (rc != SQLITE_DONE) rows.push_back({std::string("error: ") + sqlite3_errmsg(db)});
    sqlite3_finalize(st);
    return rows;
}

bool BoardDb::Exec(const std::string& sql) {
    char* error = nullptr;
    // Unlike the seeding calls, this may run several statements in one string; those before a
    // failing one have taken effect unless the string opens a transaction.
    const bool done = db && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    EXPECT_TRUE(done) << sql << ": " << (error ? error : "");
    // The message is allocated by SQLite and has to be freed by it; null is allowed.
    sqlite3_free(error);
    if (!done) ok = false;
    return done;
}

bool BoardDb::User(int64_t id, const std::string& handle, int64_t level,
                   const std::string& password) {
    const bool done = Run(db,
                          "INSERT INTO users(id, handle, pass, level, created) "
                          "VALUES(?, ?, ?, ?, 0)",
                          {id, handle, HashPassword(password), level});
    if (!done) ok = false;
    return done;
}

bool BoardDb::Area(int64_t id, const std::string& name, int64_t sort) {
    const bool done = Run(db, "INSERT INTO areas(id, name, description, sort) VALUES(?, ?, ?, ?)",
                          {id, name, "About " + name, sort});
    if (!done) ok = false;
    return done;
}

bool BoardDb::Message(int64_t id, int64_t area, int64_t fromuser, const std::string& from,
                      const std::string& subject, const std::string& body, int64_t replyto) {
    const bool done = Run(db,
                          "INSERT INTO messages(id, area, fromuser, fromname, toname, subject, "
                          "body, posted, replyto) VALUES(?, ?, ?, ?, 'All', ?, ?, "
                          "CAST(strftime('%s','now') AS INTEGER) - 3600, ?)",
                          {id, area, fromuser, from, subject, body, replyto});
    if (!done) ok = false;
    return done;
}

std::vector<std::vector<std::string>> QueryBoardDb(const std::string& folder,
                                                   const std::string& sql) {
    // If the database can't be opened, the constructor reports it and the result is a single row,
    // "error: no database".
    BoardDb db(folder, /*readOnly=*/true);
    return db.Rows(sql);
}

std::string QueryBoardValue(const std::string& folder, const std::string& sql) {
    auto rows = QueryBoardDb(folder, sql);
    // A failed query gives its "error: ..." text as the value, and "" can mean no row, a NULL or
    // an empty column.
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}
