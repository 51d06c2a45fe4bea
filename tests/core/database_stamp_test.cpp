// The database stamp: this process's writes and transactions show at once, another program's
// commits once kOtherCommitsLookMs have gone by, and a database opened again is never taken for
// the one before.
#include "core/database_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "core/database.h"
#include "platform/clock.h"
#include "support/temp_db.h"

namespace {

class DatabaseStampTest : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override {
        SetTestTickMs(50000);
        ASSERT_TRUE(temp.Open());
    }
    void OtherProgram(const std::string& sql) {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 2000);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
};

TEST_F(DatabaseStampTest, OwnWritesAtOnceOtherProgramsCommitsWithinTheLookInterval) {
    using StampOf = DatabaseStamp (*)();
    int64_t tick = 50000;
    for (StampOf now : {&DatabaseStampNow, &MessageRowsStampNow}) {
        SetTestTickMs(tick += kOtherCommitsLookMs);
        const DatabaseStamp start = now();
        ASSERT_TRUE(start.keepable);
        EXPECT_EQ(now(), start);

        ASSERT_TRUE(ExecSql("INSERT INTO messages(area, subject, body) VALUES(1, 's', 'b')"));
        const DatabaseStamp written = now();
        EXPECT_FALSE(written == start);

        ASSERT_TRUE(ExecSql("BEGIN"));
        EXPECT_FALSE(now().keepable);  // its rows may yet be taken back
        EXPECT_FALSE(now() == now());
        ASSERT_TRUE(ExecSql("ROLLBACK"));
        EXPECT_TRUE(now().keepable);

        // Another program's commit: the same stamp until the interval since the last look is
        // over, a new one from then on.
        const DatabaseStamp before = now();
        OtherProgram("INSERT INTO messages(area, subject, body) VALUES(1, 'o', 'b')");
        EXPECT_EQ(now(), before);
        SetTestTickMs(tick + kOtherCommitsLookMs - 1);
        EXPECT_EQ(now(), before);
        SetTestTickMs(tick += kOtherCommitsLookMs);
        const DatabaseStamp after = now();
        EXPECT_FALSE(after == before);
        EXPECT_EQ(now(), after);
        SetTestTickMs(tick += kOtherCommitsLookMs);
        EXPECT_EQ(now(), after);  // no commit since: kept
    }
}

// Between readings of the version a look compares the files with how they were; a commit by
// another program after they had been quiet for long must still show at the next look, also
// when it rewrites the log from its start (the log's size alone would not tell).
TEST_F(DatabaseStampTest, AnotherProgramsCommitShowsAfterTheFilesWereQuiet) {
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(ExecSql("INSERT INTO messages(area, subject, body) VALUES(1, 's', '" +
                            std::string(400, 'x') + "')"));
    OtherProgram("PRAGMA wal_checkpoint(RESTART)");
    auto ageFiles = [&] {
        const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        for (const std::string& path : {temp.dbPath, temp.dbPath + "-wal"})
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    int64_t tick = 60000;
    for (int round = 0; round < 3; ++round) {
        ageFiles();
        SetTestTickMs(tick += kOtherCommitsLookMs);
        const DatabaseStamp quiet = DatabaseStampNow();
        ASSERT_TRUE(quiet.keepable);
        SetTestTickMs(tick += kOtherCommitsLookMs);
        EXPECT_EQ(DatabaseStampNow(), quiet) << round;
        OtherProgram("INSERT INTO messages(area, subject, body) VALUES(1, 'o', 'b')");
        SetTestTickMs(tick + kOtherCommitsLookMs - 1);
        EXPECT_EQ(DatabaseStampNow(), quiet) << round;
        SetTestTickMs(tick += kOtherCommitsLookMs);
        EXPECT_FALSE(DatabaseStampNow() == quiet) << round;
    }
}

TEST_F(DatabaseStampTest, ADatabaseOpenedAgainHasAStampOfItsOwn) {
    const DatabaseStamp first = DatabaseStampNow();
    ASSERT_TRUE(first.keepable);
    CloseDatabase();
    EXPECT_FALSE(DatabaseStampNow().keepable);
    OtherProgram("INSERT INTO messages(area, subject, body) VALUES(1, 'o', 'b')");
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    // The same tick, no write of this process between: still a new stamp.
    EXPECT_FALSE(DatabaseStampNow() == first);
}

}  // namespace
