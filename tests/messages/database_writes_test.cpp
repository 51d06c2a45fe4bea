// Writes that must not be lost or half-kept: the savepoint unit and what waits for its commit,
// every multi-statement write on a full disk (a VFS whose writes fail) and behind another
// connection's lock, and the files the database leaves: owner-only, and whole after a close.
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "accounts/accounts.h"
#include "accounts/badges.h"
#include "core/database.h"
#include "core/log.h"
#include "messages/mail.h"
#include "messages/message_fixture.h"
#include "messages/posting.h"
#include "support/full_disk.h"
#include "terminal/bans.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Inserts a row into a table made for these tests.
bool Note(const std::string& text) {
    return ExecSql("INSERT INTO notes(text) VALUES(:t)", {{":t", text}});
}

class SqlSavepointTest : public MessageBaseTest {
  protected:
    void SetUp() override {
        MessageBaseTest::SetUp();
        ASSERT_TRUE(ExecSql("CREATE TABLE notes(text TEXT)"));
    }
    std::vector<std::string> Notes() {
        std::vector<std::string> out;
        for (const SqlRow& r : QueryRows("SELECT text FROM notes ORDER BY rowid"))
            out.push_back(r.Text(size_t{0}));
        return out;
    }
};

TEST_F(SqlSavepointTest, AnInnerUnitRollsBackAloneAndOnlyTheOutermostCommitTells) {
    std::vector<std::string> told;
    AfterCommit([&] { told.push_back("at once"); });
    EXPECT_EQ(told, std::vector<std::string>{"at once"});
    {
        SqlSavepoint outer("outer");
        ASSERT_TRUE(outer.Begun());
        ASSERT_TRUE(Note("kept"));
        AfterCommit([&] { told.push_back("outer"); });
        {
            SqlSavepoint inner("inner");
            ASSERT_TRUE(Note("dropped"));
            AfterCommit([&] { told.push_back("inner, rolled back"); });
        }  // left without Commit
        {
            SqlSavepoint inner("inner2");
            ASSERT_TRUE(Note("kept too"));
            AfterCommit([&] { told.push_back("inner, committed"); });
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_TRUE(InTransaction());
        EXPECT_EQ(told.size(), 1u) << "nothing is told before the outermost commit";
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_FALSE(InTransaction());
    EXPECT_EQ(Notes(), (std::vector<std::string>{"kept", "kept too"}));
    EXPECT_EQ(told, (std::vector<std::string>{"at once", "outer", "inner, committed"}));

    // A unit nested in a caller's own transaction leaves it open, and its rows in it.
    ASSERT_TRUE(ExecSql("BEGIN"));
    ASSERT_TRUE(Note("caller's"));
    {
        SqlSavepoint unit("unit");
        ASSERT_TRUE(Note("unit's"));
        unit.Rollback();
        EXPECT_FALSE(unit.Commit());
    }
    EXPECT_TRUE(InTransaction());
    ASSERT_TRUE(ExecSql("COMMIT"));
    EXPECT_THAT(Notes(), Contains("caller's"));
    EXPECT_THAT(Notes(), Not(Contains("unit's")));
}

// The writes a caller is told about, each of several statements or inside a unit.
struct Write {
    const char* what;
    std::function<bool()> run;
    const char* rows;  // what it adds to
};

class FullDiskTest : public MessageBaseTest {
  protected:
    FullDisk disk;  // before the database opens in SetUp
    int64_t area = 0, writer = 0;
    int serial = 0;
    void SetUp() override {
        MessageBaseTest::SetUp();
        LoadBadgeDefinitions();
        area = AddArea("General");
        writer = AddUser("Ann", 50);
    }
    void TearDown() override {
        disk.SetFull(false);
        MessageBaseTest::TearDown();
    }
    std::vector<Write> Writes() {
        return {
            {"a post",
             [&] { return StoreMessage(area, writer, "Ann", "All", "Hi", "text", 0) > 0; },
             "SELECT COUNT(*) FROM messages"},
            {"a call", [&] { return RecordCall(writer, "Ann", 1, "telnet"); },
             "SELECT COUNT(*) FROM callers"},
            {"an account",
             [&] {
                 return CreateUser("New" + std::to_string(++serial), "secret", "", 20,
                                   "127.0.0.1") > 0;
             },
             "SELECT COUNT(*) FROM users"},
            {"a mail", [&] { return StoreMail(writer, "Ann", writer, "S", "B", "") > 0; },
             "SELECT COUNT(*) FROM mail"},
            {"a ban", [&] { return BanAddress("10.9.8." + std::to_string(++serial), 5, "x"); },
             "SELECT COUNT(*) FROM bans"},
        };
    }
};

// The fault this guards: a failed commit used to leave the connection inside its transaction,
// so every later write was acknowledged and then lost at the stop.
TEST_F(FullDiskTest, AFailedWriteKeepsNothingAndTheNextOneIsStoredOnceThereIsSpace) {
    std::vector<int64_t> before;
    for (const Write& w : Writes()) before.push_back(Count(w.rows));
    for (const Write& w : Writes()) {
        SCOPED_TRACE(w.what);
        disk.SetFull(true);
        EXPECT_FALSE(w.run());
        EXPECT_FALSE(InTransaction());
        disk.SetFull(false);
        EXPECT_TRUE(w.run());
        EXPECT_FALSE(InTransaction());
    }
    // A post that could not be stored earned nothing and told nobody.
    const std::vector<std::string> logged = Logged();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "badge: Ann earned First words"), 1);

    CloseDatabase();
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    const std::vector<Write> writes = Writes();
    for (size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(Count(writes[i].rows), before[i] + 1) << writes[i].what;
    EXPECT_EQ(Count("SELECT posts FROM users WHERE handle = 'Ann'"), 1);
    EXPECT_EQ(StatValue("messages", ""), "1");
    EXPECT_EQ(StatValue("calls", ""), "1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM badges WHERE badge = 'first-post'"), 1);
    EXPECT_EQ(QueryText("PRAGMA integrity_check"), "ok");
}

TEST_F(FullDiskTest, TheFirstAccountIsMadeSysopOrNotMadeAtAll) {
    ASSERT_TRUE(ExecSql("DELETE FROM users"));
    disk.SetFull(true);
    EXPECT_EQ(CreateUser("First", "secret", "", 20, "127.0.0.1"), 0);
    disk.SetFull(false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM users"), 0);
    const int64_t id = CreateUser("First", "secret", "", 20, "127.0.0.1");
    ASSERT_GT(id, 0);
    EXPECT_EQ(Count("SELECT level FROM users WHERE id = " + std::to_string(id)), 100);
}

class BusyTest : public MessageBaseTest {
  protected:
    sqlite3* other = nullptr;
    int64_t area = 0, writer = 0;
    void SetUp() override {
        MessageBaseTest::SetUp();
        area = AddArea("General");
        writer = AddUser("Ann", 50);
        ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &other), SQLITE_OK);
    }
    void TearDown() override {
        sqlite3_close(other);
        MessageBaseTest::TearDown();
    }
    void Other(const char* sql) {
        ASSERT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
};

int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Another process (the sqlite3 shell) holds the write lock for the given time; back once it
// has it. The process id, to reap.
pid_t HoldInAnotherProcess(const std::string& db, const char* seconds) {
    const std::string sleep = std::string(".shell sleep ") + seconds;
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("sqlite3", "sqlite3", db.c_str(), "BEGIN EXCLUSIVE;", sleep.c_str(), "COMMIT;",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 200; ++i) {
        sqlite3* probe = nullptr;
        sqlite3_open(db.c_str(), &probe);
        const bool held =
            sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(probe);
        if (held) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
}

TEST_F(BusyTest, AWriteWaitsBrieflyForAnotherLockThenFailsAsAFailure) {
    // A lock let go within the time-out, by another process: the write waits and is stored.
    // (A unit that began without the write lock would first read the full-text table's set-up
    // and then be refused at once.)
    ASSERT_TRUE(SetStat("ftsBuilt", "1"));
    CloseDatabase();  // a fresh connection, which has not read the full-text table yet
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    const pid_t shell = HoldInAnotherProcess(temp.dbPath, "0.1");
    ASSERT_GT(shell, 0);
    EXPECT_GT(StoreMessage(area, writer, "Ann", "All", "Waited", "b", 0), 0);
    waitpid(shell, nullptr, 0);

    // A lock held on: the write gives up after the time-out (the loop waits that long, no
    // longer), says so, and the next one after the lock is gone is stored.
    Other("BEGIN EXCLUSIVE");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StoreMessage(area, writer, "Ann", "All", "Refused", "b", 0), 0);
    const int64_t waited = MsSince(start);
    EXPECT_GE(waited, kBusyTimeoutMs - 20);
    EXPECT_LT(waited, kBusyTimeoutMs + 1000);
    EXPECT_FALSE(InTransaction());
    EXPECT_THAT(Logged(), Contains(HasSubstr("database: database is locked in ")));
    Other("COMMIT");
    EXPECT_GT(StoreMessage(area, writer, "Ann", "All", "After", "b", 0), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages WHERE subject = 'Refused'"), 0);
    EXPECT_EQ(QueryInt("SELECT posts FROM users WHERE id = :u", {{":u", writer}}), 2);
}

class DatabaseFilesTest : public MessageBaseTest {};

TEST_F(DatabaseFilesTest, TheyAreOwnerOnlyAndACloseLeavesTheFileWhole) {
    const std::string db = temp.dbPath;
    for (const std::string& path : {db, db + "-wal", db + "-shm"})
        EXPECT_EQ(Mode(path), 0600u) << path;
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle, pass, created) VALUES('Ann', 'x', 0)"));
    CloseDatabase();
    EXPECT_FALSE(fs::exists(db + "-wal") && fs::file_size(db + "-wal") > 0);

    // The file alone, copied without its log, holds every table and row.
    const std::string copy = (dir / "copy.db").string();
    fs::copy_file(db, copy);
    sqlite3* c = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &c), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(c, "SELECT COUNT(*) FROM users WHERE handle = 'Ann'", -1, &s, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    sqlite3_close(c);

    // A file left open to others by an older version is made the owner's only.
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    ASSERT_TRUE(OpenDatabaseAt(db));
    EXPECT_EQ(Mode(db), 0600u);
}

}  // namespace
