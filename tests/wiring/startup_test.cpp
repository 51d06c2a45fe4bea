// The command line, the console choice and the main loop's pass.
#include "wiring/startup.h"

#include <gtest/gtest.h>

#include <csignal>

#include "core/console_screen.h"
#include "core/database.h"
#include "core/server_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "wiring/main_loop.h"

// Startup decisions are checked first, then the running loop. The parsing, path, usage text and
// console choice tests feed fixed inputs to functions and compare the results, mostly row by row.
// The signal test and the loop tests work through state the whole process shares, such as
// QuitRequested and FiveSecondJobsLastMs, so they call ResetStartupState before and after. The
// loop tests also replace the event source and the sleep with fakes, and most set the tick by
// hand, so that polls and waits can be counted exactly.
TEST(Startup, ReadsTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool help;
        int mode;
        std::string ini, tool;
        std::vector<std::string> toolArgs;
        std::string bad = "";
    };
    // Mode 0 means neither console option was given, 1 is -console and 2 is -noconsole; the last
    // one given wins, as does the last ini path. A tool counts only as the first argument and then
    // takes all the rest unparsed, even "-h". Found later, it ends the parsing: "x.ini -install
    // y.ini -console" keeps x.ini and mode 0.
    const Case cases[] = {
        {{}, false, 0, "orvik.ini", "", {}},
        {{"-noconsole", "a/b.ini"}, false, 2, "a/b.ini", "", {}},
        {{"a/b.ini", "-noconsole"}, false, 2, "a/b.ini", "", {}},
        {{"one.ini", "two.ini"}, false, 0, "two.ini", "", {}},
        {{"-console", "-noconsole", "-console"}, false, 1, "orvik.ini", "", {}},
        {{"x.ini", "-install", "y.ini", "-console"}, false, 0, "x.ini", "", {}},
        {{"-hatch", "ORV", "f.zip", "a file"},
         false,
         0,
         "orvik.ini",
         "-hatch",
         {"ORV", "f.zip", "a file"}},
        {{"-hatch", "-h"}, false, 0, "orvik.ini", "-hatch", {"-h"}},
        {{"-console", "/?"}, true, 1, "orvik.ini", "", {}},
        {{"x.ini", "-import", "--help"}, false, 0, "x.ini", "", {}},
        {{"--help", "-import"}, true, 0, "orvik.ini", "", {}},
        // A mistyped option is never an ini's name; after a misplaced tool all is ignored.
        {{"-bogus"}, false, 0, "orvik.ini", "", {}, "-bogus"},
        {{"x.ini", "-Console", "y.ini"}, false, 0, "x.ini", "", {}, "-Console"},
        {{"-noconsole", "-"}, false, 2, "orvik.ini", "", {}, "-"},
        {{"-bogus", "-h"}, false, 0, "orvik.ini", "", {}, "-bogus"},
        {{"x.ini", "-font", "-bogus"}, false, 0, "x.ini", "", {}},
        {{"-font", "-bogus"}, false, 0, "orvik.ini", "-font", {"-bogus"}},
    };
    for (const auto& c : cases) {
        CommandLine cl = ParseCommandLine(c.args);
        std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(cl.help, c.help) << where;
        // With help asked for, the row's other values are not compared, so the mode 1 in the
        // "-console /?" row is not checked.
        if (c.help) continue;
        EXPECT_EQ(cl.consoleMode, c.mode) << where;
        EXPECT_EQ(cl.iniPath, c.ini) << where;
        EXPECT_EQ(cl.tool, c.tool) << where;
        EXPECT_EQ(cl.toolArgs, c.toolArgs) << where;
        EXPECT_EQ(cl.badOption, c.bad) << where;
    }
}

// The separator stays on the result, so a file name can be appended directly. Both kinds of slash
// count, and the later one decides: "a\b/c.ini" gives "a\b/".
TEST(Startup, FolderPartEndsWithTheLastSeparator) {
    EXPECT_EQ(FolderPart("orvik.ini"), "");
    EXPECT_EQ(FolderPart("board/orvik.ini"), "board/");
    EXPECT_EQ(FolderPart("/srv/bbs/my.ini"), "/srv/bbs/");
    EXPECT_EQ(FolderPart("C:\\bbs\\orvik.ini"), "C:\\bbs\\");
    EXPECT_EQ(FolderPart("a\\b/c.ini"), "a\\b/");
    EXPECT_EQ(FolderPart("/orvik.ini"), "/");
}

TEST(Startup, UsageTextKeepsItsColumns) {
    const auto& lines = UsageLines();
    // Fatal on purpose: the loops below index up to 15 and would read past the end of a shorter
    // list.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Orvik 1.1.0 - a teletext, videotex and BBS hybrid server, written in C++");
    // Options from column 8, descriptions from column 41, long options' descriptions on a
    // line of their own.
    for (size_t i : {2, 3, 5, 7, 8, 10, 11, 12, 13, 15})
        EXPECT_EQ(lines[i].rfind("       orvik -", 0), 0u) << lines[i];
    // Column 41 is index 40, so index 39 must be the blank before it. The size check comes first
    // and is fatal because both indexes are read after it.
    for (size_t i : {1, 2, 3, 7, 10, 11, 12, 15}) {
        ASSERT_GT(lines[i].size(), 41u) << lines[i];
        EXPECT_EQ(lines[i][39], ' ') << lines[i];
        EXPECT_NE(lines[i][40], ' ') << lines[i];
    }
    for (size_t i : {4, 6, 9, 14}) {
        EXPECT_EQ(lines[i].rfind(std::string(40, ' '), 0), 0u) << lines[i];
        EXPECT_NE(lines[i][40], ' ') << lines[i];
    }
}

// Modes 1 and 2 override the ini's value. Mode 0 needs the whole word "yes" in any case, so "yes "
// with its trailing blank does not count.
TEST(Startup, ConsoleScreenOnlyForYesOrTheOption) {
    struct Case {
        int mode;
        std::string value;
        bool on;
    };
    const Case cases[] = {{0, "yes", true},  {0, "YES", true},   {0, "Yes", true}, {0, "on", false},
                          {0, "", false},    {0, "yes ", false}, {1, "no", true},  {1, "", true},
                          {2, "yes", false}, {2, "YES", false},  {0, "no", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ConsoleScreenWanted(c.mode, c.value), c.on) << c.mode << " '" << c.value << "'";
}

TEST(Startup, AnUnreadableUsersTableIsNotAFreshBoard) {
    // With no database open the count fails; the first-run hint must not follow from that.
    EXPECT_FALSE(HasNoLocalUsers());
}

TEST(Startup, QuitSignalsSetTheFlagAndBrokenPipesAreIgnored) {
    ResetStartupState();
    InstallSignalHandlers();
    // Under its default action this signal would end the test program here. It goes first, while
    // the flag is still clear, to show that it doesn't ask for a quit.
    std::raise(SIGPIPE);
    EXPECT_FALSE(QuitRequested.load());
    std::raise(SIGTERM);
    EXPECT_TRUE(QuitRequested.load());
    // Cleared so that the next check proves SIGINT's own effect and not what SIGTERM left.
    QuitRequested.store(false);
    std::raise(SIGINT);
    EXPECT_TRUE(QuitRequested.load());
    // The handlers belong to the whole process; with the defaults back, Ctrl+C ends the test
    // program again during later tests.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    ResetStartupState();
}

namespace {

int pendingEvents = 0;
// Counts each call, including those that find no event.
int polls = 0;
std::vector<int> sleeps;

// Hands out one closed-socket event per pending count, then an untouched SocketEvent, which the
// loop takes as nothing waiting.
SocketEvent FakeEvent() {
    ++polls;
    SocketEvent ev;
    if (pendingEvents > 0) {
        --pendingEvents;
        ev.kind = kSocketClosed;
        ev.connection = 0;
    }
    return ev;
}
// Notes the wait and returns at once, so the tests can compare durations without spending them.
void FakeSleep(int ms) {
    sleeps.push_back(ms);
}

struct MainLoopTest : ::testing::Test {
    void SetUp() override {
        ResetStartupState();
        LoopHooks.nextEvent = FakeEvent;
        LoopHooks.sleep = FakeSleep;
        pendingEvents = polls = 0;
        sleeps.clear();
    }
    void TearDown() override {
        ResetStartupState();
        SetTestTickMs(-1);
    }
};

}  // namespace

TEST_F(MainLoopTest, AFloodIsTaken501APassAndAPassThatTookEveryEventWaits) {
    SetTestTickMs(1000);
    pendingEvents = 600;
    MainLoopPass();
    EXPECT_EQ(polls, 501);  // the 501st event is taken, the 502nd waits
    EXPECT_EQ(pendingEvents, 99);
    EXPECT_TRUE(sleeps.empty());  // stopped at the bound: more may wait, go on at once
    MainLoopPass();
    EXPECT_EQ(polls, 501 + 100);  // 99 events and the poll that found none
    EXPECT_EQ(pendingEvents, 0);
    // Every event taken: until the services' one-second bound, the nearest timer here (a
    // socket ready meanwhile ends the real wait at once).
    EXPECT_EQ(sleeps, std::vector<int>{1000});
    MainLoopPass();  // idle
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000}));
    // The five-second jobs (last run at 1000) fall due at 6001, before the bound.
    SetTestTickMs(5500);
    // At 5500 the jobs are 6001 - 5500 = 501 ms away, nearer than the 1000 ms bound, so the wait
    // shrinks to that.
    MainLoopPass();
    EXPECT_EQ(sleeps, (std::vector<int>{1000, 1000, 501}));
}

// The limit is strict: at 6000 exactly 5000 ms have passed since 1000 and nothing runs; at 6001 it
// is 5001 and the stored time moves on.
TEST_F(MainLoopTest, FiveSecondJobsRunInTheFirstPassThenAfterMoreThanFiveSeconds) {
    SetTestTickMs(1000);
    MainLoopPass();
    EXPECT_EQ(FiveSecondJobsLastMs, 1000);
    SetTestTickMs(6000);
    MainLoopPass();
    EXPECT_EQ(FiveSecondJobsLastMs, 1000);
    SetTestTickMs(6001);
    MainLoopPass();
    EXPECT_EQ(FiveSecondJobsLastMs, 6001);
}

// The flag is looked at after a pass, not before, so even a quit requested beforehand gets one
// full pass: one poll that finds nothing, then one wait.
TEST_F(MainLoopTest, TheLoopEndsAfterThePassThatFindsQuitRequested) {
    QuitRequested.store(true);
    MainLoop();
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(sleeps.size(), 1u);
}
