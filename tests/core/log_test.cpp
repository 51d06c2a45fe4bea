/*
 * Drives the log through a faked clock and compares the files it leaves, byte for byte. A line
 * goes to orvik.log, and to a ring in memory when that is switched on. The first line of a new day
 * moves the old file to logs/ under its date and purges old dated logs. Tests set the clock before
 * they open the log, then move it forward to bring on the day change. The clock, the settings, the
 * ring and the log itself are global state.
 */
#include "core/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/console_screen.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {
// A file that can't be opened reads as "", so an empty result doesn't tell a missing file from an
// empty one.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Doesn't create folders and reports no failure, so a test has to make logs/ before it writes
// there.
void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

class LogTest : public ::testing::Test {
  protected:
    TempDb temp{/*ringLog=*/false};
    // Copied from temp, so it must stay declared after it: members are initialised in the order of
    // declaration.
    const fs::path dir = temp.dir;

    // With an empty dir the paths below would become relative, and the tests would write and
    // delete in the working folder.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    fs::path LogFile() const { return dir / "orvik.log"; }
    fs::path Dated(const std::string& date) const {
        return dir / "logs" / ("orvik-" + date + ".log");
    }
};

TEST_F(LogTest, WritesStampedLinesEndedByCrLf) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 5, 6, 7));
    OpenLogFile();
    LogLine("node 1: hello");
    LogLine("second");
    EXPECT_EQ(ReadAll(LogFile()),
              "2026-03-04 05:06:07 node 1: hello\r\n2026-03-04 05:06:07 second\r\n");
}

TEST_F(LogTest, StripsControlCharactersFromTheText) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 5, 6, 7));
    OpenLogFile();
    // CR LF would forge a second line; ESC, DEL, C1 (CSI as U+009B) and bad UTF-8 go too.
    LogLine("user a\r\n2026-01-01 00:00:00 fake\x1b[2J\x7f\xc2\x9b\xff tab\tend \xc3\xa9");
    EXPECT_EQ(ReadAll(LogFile()),
              "2026-03-04 05:06:07 user a2026-01-01 00:00:00 fake[2J tabend \xc3\xa9\r\n");
}

TEST_F(LogTest, FirstLineOfANewDayMovesYesterdaysFile) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 16, 23, 59, 59));
    OpenLogFile();
    LogLine("late");
    // Two seconds later but another date. Nothing happens at midnight itself; the move comes with
    // the next LogLine.
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 0, 0, 1));
    LogLine("early");
    EXPECT_EQ(ReadAll(Dated("2026-12-16")), "2026-12-16 23:59:59 late\r\n");
    EXPECT_EQ(ReadAll(LogFile()), "2026-12-17 00:00:01 early\r\n");
}

// The log names callers and their addresses: it, the dated logs and their folder are the
// owner's only, also when an older version left the file open to others.
TEST_F(LogTest, TheLogAndTheDatedLogsAreTheOwnersOnly) {
    auto mode = [](const fs::path& p) {
        struct stat st {};
        // A file that can't be examined gives 0, which matches neither 0600 nor 0700, so a missing
        // file fails the checks.
        return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    WriteAll(LogFile(), "");
    // Set outright, because the mode a new file gets depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(chmod(LogFile().c_str(), 0644), 0);
    SetTestNowSeconds(MakeLocalSeconds(2028, 2, 28, 23, 0, 0));
    OpenLogFile();
    // Opening alone narrows the mode of an existing file, before any line is written.
    EXPECT_EQ(mode(LogFile()), 0600u);
    LogLine("late");
    // 2028 is a leap year, so the day after 28 February is the 29th.
    SetTestNowSeconds(MakeLocalSeconds(2028, 2, 29, 1, 0, 0));
    LogLine("next day");
    EXPECT_EQ(mode(dir / "logs"), 0700u);
    EXPECT_EQ(mode(Dated("2028-02-28")), 0600u);
    EXPECT_EQ(mode(LogFile()), 0600u);
    EXPECT_EQ(ReadAll(LogFile()), "2028-02-29 01:00:00 next day\r\n");
}

TEST_F(LogTest, AppendsToAnExistingDatedLog) {
    fs::create_directories(dir / "logs");
    // A log of that date is there already, so the move has to add to it; a plain rename would lose
    // the "before" line.
    WriteAll(Dated("2026-12-16"), "2026-12-16 01:00:00 before\r\n");
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 16, 22, 0, 0));
    OpenLogFile();
    LogLine("late");
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 8, 0, 0));
    LogLine("next");
    EXPECT_EQ(ReadAll(Dated("2026-12-16")),
              "2026-12-16 01:00:00 before\r\n2026-12-16 22:00:00 late\r\n");
    EXPECT_EQ(ReadAll(LogFile()), "2026-12-17 08:00:00 next\r\n");
}

TEST_F(LogTest, AFileLeftFromAnEarlierDayMovesUnderItsOwnDate) {
    WriteAll(LogFile(), "old line\r\n");
    const int64_t changedUnix = 1700000000;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // and not passed as a bare number.
    fs::last_write_time(LogFile(), std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                       std::chrono::seconds(changedUnix))));
    // The date is the one the system reports for the file (a faked clock may shift it).
    const int64_t changedLocal = FileModifiedAt(LogFile().string());
    // The date isn't written out because it depends on the time zone: the same instant can fall on
    // two different local days.
    const std::string oldDate = LogDateText(changedLocal);
    // Three days on, 259200 seconds, is another date whatever the time of day was.
    SetTestNowSeconds(changedLocal + 3 * 86400);
    OpenLogFile();
    LogLine("first after start");
    EXPECT_EQ(ReadAll(Dated(oldDate)), "old line\r\n");
    EXPECT_EQ(ReadAll(LogFile()), LogStampText(changedLocal + 3 * 86400) + "first after start\r\n");
}

TEST_F(LogTest, PurgesDatedLogsOlderThanLogDays) {
    struct Case {
        int logDays;
        bool oldGone;
    };
    for (Case c : {Case{30, true}, Case{0, false}}) {
        SCOPED_TRACE(c.logDays);
        // The second round needs a log that has forgotten the file and the day of the first,
        // before those files are deleted.
        ResetLogForTests();
        fs::remove_all(dir / "logs");
        fs::remove(LogFile());
        fs::create_directories(dir / "logs");
        // The first two names lie on either side of the limit. The other three each break the
        // pattern in one way, no date, another ending or another prefix, and must survive however
        // old they look.
        for (const char* name : {"orvik-2026-11-16.log", "orvik-2026-11-17.log", "orvik-notes.log",
                                 "orvik-2020-01-01.txt", "other-2020-01-01.log"})
            WriteAll(dir / "logs" / name, "x\r\n");
        BoardSettings.log_days = c.logDays;
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, 16, 12, 0, 0));
        OpenLogFile();
        LogLine("a");
        // Thirty days before 17 December is 17 November, so that log is just kept and the one of
        // the 16th, now 31 days old, goes. A log_days of 0 keeps everything.
        SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 0, 0, 0));
        LogLine("b");
        EXPECT_EQ(fs::exists(dir / "logs/orvik-2026-11-16.log"), !c.oldGone);
        EXPECT_TRUE(fs::exists(dir / "logs/orvik-2026-11-17.log"));
        EXPECT_TRUE(fs::exists(dir / "logs/orvik-notes.log"));
        EXPECT_TRUE(fs::exists(dir / "logs/orvik-2020-01-01.txt"));
        EXPECT_TRUE(fs::exists(dir / "logs/other-2020-01-01.log"));
        EXPECT_TRUE(fs::exists(Dated("2026-12-16")));
    }
}

TEST_F(LogTest, AFailedMoveKeepsTheDaysLinesAndGoesOnAppending) {
    // A plain file takes the name of the folder, so creating the folder fails and the move with
    // it.
    WriteAll(dir / "logs", "not a folder");  // the dated logs can't be made
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 16, 23, 0, 0));
    OpenLogFile();
    LogLine("kept");
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 1, 0, 0));
    LogLine("after");
    EXPECT_EQ(ReadAll(LogFile()), "2026-12-16 23:00:00 kept\r\n2026-12-17 01:00:00 after\r\n");
    // The date moved on: the next line of the same day doesn't try again.
    LogLine("more");
    EXPECT_EQ(
        ReadAll(LogFile()),
        "2026-12-16 23:00:00 kept\r\n2026-12-17 01:00:00 after\r\n2026-12-17 01:00:00 more\r\n");
}

TEST_F(LogTest, WithoutAFileLinesStillReachTheRing) {
    // The parent folder is missing as well, so orvik.log can't be created there.
    BoardSettings.data_dir = (dir / "missing" / "deeper").string() + "/";
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 2, 3, 4, 5));
    ConsoleRingOn = true;
    OpenLogFile();
    LogLine("nowhere to write");
    ASSERT_EQ(ConsoleLogRing.size(), 1u);
    EXPECT_EQ(ConsoleLogRing.back(), "03:04:05 nowhere to write");
}

TEST_F(LogTest, RingHoldsTheLast300LinesWithoutDates) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 2, 3, 4, 5));
    // With the ring off a line neither enters it nor raises the changed flag. No log file is
    // opened in this test, as the ring doesn't need one.
    LogLine("ring off: not kept");
    EXPECT_TRUE(ConsoleLogRing.empty());
    EXPECT_FALSE(ConsoleLogChanged.load());
    ConsoleRingOn = true;
    for (int i = 1; i <= 301; ++i) LogLine("line " + std::to_string(i));
    ASSERT_EQ(ConsoleLogRing.size(), kConsoleLogRingMax);
    EXPECT_EQ(ConsoleLogRing.front(), "03:04:05 line 2");
    EXPECT_EQ(ConsoleLogRing.back(), "03:04:05 line 301");
    EXPECT_TRUE(ConsoleLogChanged.load());
}

TEST_F(LogTest, TheConsoleScreenTakesLogLinesIntoTheRing) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 2, 3, 4, 5));
    OpenLogFile();
    ConsoleEcho = true;
    // Switches echo off and the ring on by itself; the test never sets ConsoleRingOn.
    MarkConsoleScreenOn();
    LogLine("node 1: on the screen");
    // Not echoed onto the terminal the screen owns, but kept for the screen to draw.
    EXPECT_FALSE(ConsoleEcho);
    ASSERT_EQ(ConsoleLogRing.size(), 1u);
    EXPECT_EQ(ConsoleLogRing.back(), "03:04:05 node 1: on the screen");
    EXPECT_TRUE(ConsoleLogChanged.load());
    EXPECT_EQ(ReadAll(LogFile()), "2026-01-02 03:04:05 node 1: on the screen\r\n");
    // A global flag, put back so that it doesn't carry over into the tests that follow.
    ConsoleScreenOn = false;
}

TEST_F(LogTest, LinesFromTwoThreadsNeverInterleave) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 2, 3, 4, 5));
    OpenLogFile();
    auto writer = [](char tag) {
        for (int i = 0; i < 200; ++i) LogLine(std::string(40, tag));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::istringstream lines(ReadAll(LogFile()));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // The clock stands still, so just two whole lines are possible and any mixture of threads
        // shows. getline drops the LF but leaves the CR, hence the "\r".
        const bool ok = line == "2026-01-02 03:04:05 " + std::string(40, 'a') + "\r" ||
                        line == "2026-01-02 03:04:05 " + std::string(40, 'b') + "\r";
        EXPECT_TRUE(ok) << line;
    }
    // Two threads of 200 lines each. Which thread's line comes first is left open.
    EXPECT_EQ(count, 400);
}

// While the main loop runs, a pass's lines wait in memory and go in one write: none is lost,
// they keep their order (from any thread), a new day's first line still moves the old file
// with all of the old day's lines in it, and turning gathering off writes what waits.
TEST_F(LogTest, GatheredLinesAreWrittenInOrderByTheFlush) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 16, 23, 59, 58));
    OpenLogFile();
    GatherLogLines(true);
    LogLine("one");
    // Joined at once, so the worker's line is sure to stand between "one" and whatever follows.
    std::thread([] { LogLine("two, from a worker"); }).join();
    EXPECT_EQ(ReadAll(LogFile()), "");
    FlushLog();
    EXPECT_EQ(ReadAll(LogFile()),
              "2026-12-16 23:59:58 one\r\n2026-12-16 23:59:58 two, from a worker\r\n");

    // Still waits in memory when "four" brings the new day, so it must be written to the old file
    // before that file is moved.
    LogLine("three");
    SetTestNowSeconds(MakeLocalSeconds(2026, 12, 17, 0, 0, 1));
    LogLine("four");
    LogLine("five");
    EXPECT_EQ(ReadAll(Dated("2026-12-16")),
              "2026-12-16 23:59:58 one\r\n2026-12-16 23:59:58 two, from a worker\r\n"
              "2026-12-16 23:59:58 three\r\n");
    // No FlushLog is called for "four" and "five"; this call alone has to bring them to the file.
    GatherLogLines(false);
    EXPECT_EQ(ReadAll(LogFile()), "2026-12-17 00:00:01 four\r\n2026-12-17 00:00:01 five\r\n");
    LogLine("six");  // at once again
    EXPECT_EQ(ReadAll(LogFile()),
              "2026-12-17 00:00:01 four\r\n2026-12-17 00:00:01 five\r\n"
              "2026-12-17 00:00:01 six\r\n");
}
}  // namespace
