// A handle on a test board's database, <folder>/data/orvik.db, beside the running server (WAL
// lets both work at once) or after it stopped: reads for the checks, and the rows a test seeds
// before callers come. Every value is a bound parameter.
//
//   BoardDb db(board.dir.path);
//   EXPECT_EQ(db.Int("SELECT COUNT(*) FROM mail"), 1);
//   db.User(11, "Alice", 50);   // password kCallerPassword
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

// The password every test caller joins or is seeded with.
extern const char* const kCallerPassword;

struct BoardDb {
    sqlite3* db = nullptr;
    bool ok = true;  // false once any call here failed (and reported it)
    explicit BoardDb(const std::string& folder, bool readOnly = false);
    ~BoardDb();
    BoardDb(const BoardDb&) = delete;
    BoardDb& operator=(const BoardDb&) = delete;

    // The first column of the first row; the fallback (and a reported failure) when there is
    // no row or the query fails.
    int64_t Int(const std::string& sql, int64_t fallback = -1);
    std::string Text(const std::string& sql);
    // Every row, each column as text ("" for NULL); a last row holding "error: ..." when the
    // query fails (not reported: the rows are compared).
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    bool Exec(const std::string& sql);

    // Seeding: a user with the password hashed as the board does, an area described as
    // "About <name>", and a message to All posted an hour ago.
    bool User(int64_t id, const std::string& handle, int64_t level,
              const std::string& password = kCallerPassword);
    bool Area(int64_t id, const std::string& name, int64_t sort);
    bool Message(int64_t id, int64_t area, int64_t fromuser, const std::string& from,
                 const std::string& subject, const std::string& body, int64_t replyto = 0);
};

// The rows of a query on the board's database opened read-only for just this query.
std::vector<std::vector<std::string>> QueryBoardDb(const std::string& folder,
                                                   const std::string& sql);
// The first column of the first row, or "".
std::string QueryBoardValue(const std::string& folder, const std::string& sql);
