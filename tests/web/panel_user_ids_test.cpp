// User ids are never handed out twice: an old database's users table is rebuilt once with an
// AUTOINCREMENT key, keeping every row, id and constraint.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/database.h"
#include "support/temp_db.h"

namespace {

TEST(UserIds, AnOldUsersTableIsRebuiltKeepingEveryRow) {
    TempDb temp;
    ASSERT_FALSE(temp.dir.empty());
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &old), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old,
                           "CREATE TABLE users (id INTEGER PRIMARY KEY, handle TEXT UNIQUE COLLATE "
                           "NOCASE, pass TEXT, level INTEGER DEFAULT 20, created INTEGER);"
                           "INSERT INTO users(id, handle, pass, level) VALUES(1, 'Ann', 'h1', 100),"
                           "(2, 'Bob', 'h2', 50), (7, 'Cyd', 'h7', 20);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(old);

    for (int start = 0; start < 2; ++start) {  // the second start finds nothing to do
        ASSERT_TRUE(temp.Open());
        EXPECT_NE(
            QueryText("SELECT sql FROM sqlite_master WHERE name = 'users'").find("AUTOINCREMENT"),
            std::string::npos);
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 3);
        EXPECT_EQ(QueryText("SELECT handle || pass || level FROM users WHERE id = 7"), "Cydh720");
        // Columns added since the old shape are there too.
        EXPECT_EQ(QueryInt("SELECT net FROM users WHERE id = 2", {}, -1), 0);
        EXPECT_FALSE(TryExecSql("INSERT INTO users(handle) VALUES('ANN')"));
        CloseDatabase();
    }
    ASSERT_TRUE(temp.Open());
    ASSERT_TRUE(ExecSql("DELETE FROM users WHERE id = 7"));
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle) VALUES('Dee')"));
    EXPECT_EQ(LastInsertId(), 8);
}

TEST(UserIds, ANewDatabaseNeverGivesADeletedIdAgain) {
    TempDb temp;
    ASSERT_TRUE(temp.Open());
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle) VALUES('a'), ('b')"));
    const int64_t last = QueryInt("SELECT MAX(id) FROM users");
    ASSERT_TRUE(ExecSql("DELETE FROM users WHERE id = :id", {{":id", last}}));
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle) VALUES('c')"));
    EXPECT_EQ(LastInsertId(), last + 1);
}

}  // namespace
