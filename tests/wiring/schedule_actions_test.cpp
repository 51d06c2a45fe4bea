// The scheduler and backups on a pinned clock and the wired board: running late or skipping,
// the actions' results, and backups that never lose an earlier file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/backup.h"
#include "core/database.h"
#include "core/log.h"
#include "core/scheduler.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/node_harness.h"
#include "support/schedule_lines.h"
#include "support/temp_db.h"

namespace {

// Scheduler events, settings and the log are shared by the whole process, so each test starts from
// a reset scheduler, a fresh database in its own temporary folder and an empty log. Tests then
// either let Pass find what is due or run one event directly, and read the outcome from the log,
// the event or the database.
class SchedulerTest : public ::testing::Test {
  protected:
    NodeHarness harness;
    TempDb temp;
    void SetUp() override {
        ResetScheduler();
        ASSERT_TRUE(temp.Open());
        BoardSettings.backup_folder = temp.dir.string() + "/backups/";
        // Emptied after the database is opened, so lines logged while opening it don't upset tests
        // that count every line.
        ConsoleLogRing.clear();
    }
    void TearDown() override {
        ResetScheduler();
        // Pass leaves the test tick set for the whole process; without this the next test would
        // start with this one's tick.
        SetTestTickMs(-1);
    }
    // Two clocks move here: the wall clock jumps to the given second and decides what is due,
    // while the tick goes on by six seconds. The harness must advance first, because its new tick
    // is then copied to the platform clock.
    void Pass(int64_t now) {
        SetTestNowSeconds(now);
        harness.Advance(6000);
        SetTestTickMs(harness.tick);
        RunScheduler();
    }
    static int Count(const std::string& text) {
        int n = 0;
        for (const auto& l : CaughtLog::Lines())
            if (l == text) ++n;
        return n;
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the settings are read from it.
    void ReadIni(const std::string& schedule) {
        const std::string ini = temp.dir.string() + "/orvik.ini";
        std::ofstream(ini) << "[schedule]\n" << schedule;
        BoardSettings.iniPath = ini;
        ReadScheduleConfig();
    }
};

TEST_F(SchedulerTest, LateEventsRunWithinTheHourAndAreSkippedAfterIt) {
    const std::string ran = "schedule: e (vacuum): done";
    struct Case {
        int64_t lastRun, now;
        int runs;
    } const cases[] = {
        {At(1, 3, 30) - 7 * 86400, At(1, 4, 10), 1},  // down at 03:30, up 40 minutes late
        {At(1, 3, 30) - 7 * 86400, At(1, 4, 31), 0},  // more than an hour late: skipped
        {0, At(1, 4, 10), 0},                         // never run: first due next Sunday
    };
    for (const Case& c : cases) {
        ResetScheduler();
        ConsoleLogRing.clear();
        ScheduleEvents.push_back(Event("03:30, sun, vacuum, "));
        // A last run a week back makes this Sunday's 03:30 the next one due. At 04:10 it is 40
        // minutes late and runs; at 04:31 it is 61 minutes late and is passed over.
        ScheduleEvents[0].lastRun = c.lastRun;
        Pass(c.now);
        EXPECT_EQ(Count(ran), c.runs) << c.now;
        // Whatever happened, nothing more is due this week.
        Pass(c.now + 600);
        EXPECT_EQ(Count(ran), c.runs) << c.now;
        // Run, skipped or never run before, the event's last run is moved up to about now. That is
        // what keeps the second pass, ten minutes later, from taking it up.
        EXPECT_GE(ScheduleEvents[0].lastRun, c.now - 60);
    }
}

TEST_F(SchedulerTest, AnEventOfThisMinuteRunsOnceAcrossARestart) {
    // Twenty seconds into the event's own minute, which must still count as on time.
    const int64_t now = At(3, 10, 15) + 20;
    SetTestNowSeconds(now);
    ReadIni("event1 = :15, hourly, message, Hello\nbad = 03:30, vacuum\n");
    ASSERT_EQ(ScheduleEvents.size(), 1u);
    EXPECT_EQ(Count("schedule: 1 event"), 1);
    Node& member = harness.Open();
    member.userId = 5;
    member.handle = "Ann";
    member.step = kStepLine;
    Node& guest = harness.Open();
    // At the same step as the member, so what keeps the message from this caller is not the step
    // but the missing log-on.
    guest.step = kStepLine;
    Pass(now);
    EXPECT_EQ(Count("schedule: event1 (message): said: Hello"), 1);
    EXPECT_NE(NodeHarness::Pending(member).find("** Hello **"), std::string::npos);
    EXPECT_EQ(NodeHarness::Pending(guest).find("Hello"), std::string::npos);
    // The time of the run is stored in the database in seconds, under the event's name, so it
    // outlasts the scheduler's memory.
    EXPECT_EQ(StatValue("sched.event1", ""), std::to_string(now));

    ResetScheduler();  // a restart later in the same hour
    ReadIni("event1 = :15, hourly, message, Hello\n");
    // This is 10:35:20, before the next quarter past. The log was not cleared, so the count of one
    // covers both lives of the scheduler.
    Pass(now + 1200);
    EXPECT_EQ(Count("schedule: event1 (message): said: Hello"), 1);
}

TEST_F(SchedulerTest, ActionsGiveTheirResults) {
    const std::string folder = temp.dir.string() + "/";
    struct Case {
        const char* line;
        std::string result;
    } const cases[] = {
        {"03:30, fido, ", "FidoNet isn't on"}, {"03:30, feeds, ", "0 feeds fetching"},
        {"03:30, inserter, ", "made"},         {"03:30, league, ", "no league ([league] echo)"},
        {"03:30, pages, ", "14 pages"},        {"03:30, vacuum, ", "done"},
        {"03:30, badges, ", "0 new badges"},   {"03:30, run, ", "couldn't start "},
    };
    for (const Case& c : cases) {
        // RunScheduleEvent acts at once whatever the clock says, and the text it returns is also
        // kept in lastResult. With an empty argument, "run" has no command to name, so its result
        // ends in a space.
        ScheduleEvent e = Event(c.line);
        EXPECT_EQ(RunScheduleEvent(e), c.result) << c.line;
        EXPECT_EQ(e.lastResult, c.result);
    }

    // Two file names show that the command is split into separate arguments; passed as one, they
    // could not give two files.
    ScheduleEvent run = Event("03:30, run, /usr/bin/touch " + folder + "one " + folder + "two");
    EXPECT_EQ(RunScheduleEvent(run), "started /usr/bin/touch " + folder + "one " + folder + "two");
    // The action only starts the program and does not wait for it, so the files are polled for up
    // to two seconds.
    for (int i = 0; i < 200 && !(PathExists(folder + "one") && PathExists(folder + "two")); ++i)
        SleepMs(10);
    EXPECT_TRUE(PathExists(folder + "one") && PathExists(folder + "two"));
    // The ended child has to be collected, or it would stay a zombie and be there for a later test
    // to reap.
    for (int i = 0; i < 200 && ReapChildProcesses() == 0; ++i) SleepMs(10);
}

TEST_F(SchedulerTest, LogoffLeavesSysopsOn) {
    Node& sysop = harness.Open();
    sysop.level = 100;
    Node& co = harness.Open();
    co.level = 90;
    Node& atLogin = harness.Open();
    // Level 90 is not enough to stay on, and a caller who hasn't logged in goes too, which makes
    // two.
    ScheduleEvent e = Event("03:30, logoff, Closing time");
    EXPECT_EQ(RunScheduleEvent(e), "2 logged off");
    EXPECT_FALSE(sysop.hangingUp);
    EXPECT_TRUE(co.hangingUp && atLogin.hangingUp);
}

class BackupTest : public SchedulerTest {
  protected:
    std::string Folder() const { return BoardSettings.backup_folder; }
    // Opens the file through its own read-only connection, apart from the board's. Every failure
    // gives an empty string, which no expected value equals. The text is copied before finalize,
    // which frees it; finalize accepts a null statement, and the handle has to be closed even when
    // opening failed.
    static std::string Check(const std::string& path, const char* sql) {
        sqlite3* db = nullptr;
        std::string out;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    // Only the permission bits are compared; -1 for a missing file can't equal any real mode.
    static int Mode(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }
};

TEST_F(BackupTest, MakesAnOwnerOnlyCopyAndKeepsTheNewest) {
    SetTestNowSeconds(At(5, 4, 0));
    // Three old copies and today's make four, so the two oldest go. The text file doesn't have a
    // backup's name and must neither be removed nor count as one of the two.
    BoardSettings.backup_keep = 2;
    ASSERT_TRUE(MakeFolders(Folder()));
    for (const char* old : {"orvik-2026-03-01.db", "orvik-2026-03-02.db", "orvik-2026-03-03.db"})
        WriteWholeFile(Folder() + old, "x");
    WriteWholeFile(Folder() + "notes.txt", "kept");
    ExecSql("INSERT INTO users(handle, pass) VALUES('Ann', 'x')");

    const std::string path = BackupDatabase();
    EXPECT_EQ(path, Folder() + "orvik-2026-03-05.db");
    EXPECT_EQ(Check(path, "pragma integrity_check"), "ok");
    EXPECT_EQ(Check(path, "SELECT COUNT(*) FROM users"),
              std::to_string(QueryInt("SELECT COUNT(*) FROM users")));
    EXPECT_EQ(Mode(path), 0600);
    EXPECT_EQ(
        ListFolder(Folder(), "*"),
        (std::vector<std::string>{"notes.txt", "orvik-2026-03-03.db", "orvik-2026-03-05.db"}));
    ASSERT_EQ(CaughtLog::Lines().size(), 1u);
    // rfind from position 0 is a test of the start of the line; what follows the bracket is left
    // open.
    EXPECT_EQ(CaughtLog::Lines()[0].rfind("backup: " + path + " (", 0), 0u);

    EXPECT_EQ(BackupDatabase(), path);  // the same day again: still one file for it
    EXPECT_EQ(ListFolder(Folder(), "orvik-*.db").size(), 2u);
}

TEST_F(BackupTest, AFailedBackupLosesNothing) {
    SetTestNowSeconds(At(5, 4, 0));
    BoardSettings.backup_folder = temp.dir.string() + "/fresh/";
    const std::string first = BackupDatabase();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(Mode(temp.dir.string() + "/fresh"), 0700);
    // The clock stays on the same day, so the next backup would have this very file as its target;
    // its size shows whether a failed attempt touched it.
    const int64_t size = FileSize(first);

    // The copy's own name taken by a folder with something in it: the vacuum can't write.
    ASSERT_TRUE(MakeFolders(Folder() + kPartialBackupName + "/x"));
    ExecSql("INSERT INTO users(handle, pass) VALUES('Late', 'x')");
    EXPECT_EQ(BackupDatabase(), "");
    EXPECT_EQ(FileSize(first), size);
    EXPECT_EQ(Check(first, "pragma integrity_check"), "ok");
    EXPECT_EQ(CaughtLog::Lines().back().rfind("backup: it failed (", 0), 0u);

    // A folder whose name is taken by a plain file.
    BoardSettings.backup_folder = temp.dir.string() + "/plain/";
    WriteWholeFile(temp.dir.string() + "/plain", "file");
    EXPECT_EQ(BackupDatabase(), "");
    EXPECT_EQ(CaughtLog::Lines().back(),
              "backup: it failed (can't make the folder " + BoardSettings.backup_folder + ")");
}

TEST_F(BackupTest, TheDailyBackupComesOnceADateInItsHour) {
    BoardSettings.backup_hour = 4;
    // 03:59 is too early, 04:00 makes the copy and 04:30 finds the date done. On the 6th, 05:00 is
    // past the hour and makes none, so 04:01 still can.
    for (int64_t t : {At(5, 3, 59), At(5, 4, 0), At(5, 4, 30), At(6, 5, 0), At(6, 4, 1)}) {
        SetTestNowSeconds(t);
        CheckDailyBackup();
    }
    EXPECT_EQ(ListFolder(Folder(), "orvik-*.db"),
              (std::vector<std::string>{"orvik-2026-03-05.db", "orvik-2026-03-06.db"}));
    // A second backup on one date would reuse the same file name and not show in the folder, so
    // the log lines are counted as well.
    int made = 0;
    for (const auto& l : CaughtLog::Lines()) made += l.rfind("backup: ", 0) == 0;
    EXPECT_EQ(made, 2);
    // A new date at the old hour would be due; the negative hour turns the daily backup off.
    BoardSettings.backup_hour = -1;
    SetTestNowSeconds(At(7, 4, 0));
    CheckDailyBackup();
    EXPECT_EQ(ListFolder(Folder(), "orvik-*.db").size(), 2u);
}
}  // namespace
