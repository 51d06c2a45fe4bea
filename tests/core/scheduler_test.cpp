// The scheduler's engine on a pinned clock: reading [schedule] lines, due times and days. Its
// passes, the actions' results and the backups run on the wired board
// (tests/wiring/schedule_actions_test.cpp).
#include "core/scheduler.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "platform/clock.h"
#include "support/schedule_lines.h"
#include "support/temp_db.h"

namespace {

// The first field is the time, and the first action word after it ends the days. The fields
// between become the days, in lower case and joined by commas without spaces. What follows the
// action is the text, which keeps its own commas but loses the spaces at its ends.
TEST(ScheduleLines, FieldsDaysAndText) {
    struct Case {
        const char* line;
        bool kept;
        const char* time;
        const char* days;
        const char* action;
        const char* text;
    } const cases[] = {
        {"03:30, sun, vacuum", true, "03:30", "sun", "vacuum", ""},
        {"03:30, vacuum", false, "", "", "", ""},  // one comma: ignored
        {"03:30, vacuum, x", true, "03:30", "", "vacuum", "x"},
        {" 03:30 , Mon, wed ,FRI, backup", true, "03:30", "mon,wed,fri", "backup", ""},
        {" 03:30 , Mon, wed ,FRI, backup,", true, "03:30", "mon,wed,fri", "backup", ""},
        {"23:55, sat, message, Down soon, back by six, promise ", true, "23:55", "sat", "message",
         "Down soon, back by six, promise"},
        {":15, mon, badges, ", true, ":15", "mon", "badges", ""},
        {"03:30, sun, nothing, here", false, "", "", "", ""},
        {"03:30, sun, RUN, /bin/true a b", true, "03:30", "sun", "run", "/bin/true a b"},
    };
    for (const Case& c : cases) {
        ScheduleEvent e;
        // This is an ASSERT because the fields compared below mean nothing when the line was
        // judged wrongly.
        ASSERT_EQ(ParseScheduleLine("e", c.line, e), c.kept) << c.line;
        if (!c.kept) continue;
        EXPECT_EQ(e.time, c.time) << c.line;
        EXPECT_EQ(e.days, c.days) << c.line;
        EXPECT_EQ(e.action, c.action) << c.line;
        EXPECT_EQ(e.text, c.text) << c.line;
    }
}

// The due time is strictly later than the given one: a daily 03:30 event asked at 03:30 is due the
// next day. Day 1 is a Sunday, so day 6 is a Friday and day 9 a Monday. The result 0 means never.
TEST(ScheduleTimes, NextDueTimeAndDays) {
    struct Case {
        const char* line;
        int64_t after, due;
    } const cases[] = {
        {"03:30, sun, vacuum, ", At(1, 4, 10) - 7 * 86400, At(1, 3, 30)},
        {"03:30, sun, vacuum, ", At(1, 4, 10), At(8, 3, 30)},
        {"03:30, daily, vacuum, ", At(1, 3, 29), At(1, 3, 30)},
        {"03:30, daily, vacuum, ", At(1, 3, 30), At(2, 3, 30)},
        {"03:30, weekdays, vacuum, ", At(6, 4, 0), At(9, 3, 30)},  // Friday to Monday
        {"03:30, weekends, vacuum, ", At(2, 4, 0), At(7, 3, 30)},
        {":15, mon, badges, ", At(3, 10, 20), At(3, 11, 15)},  // Tuesday: days don't count
        {":15, mon, badges, ", At(3, 10, 14), At(3, 10, 15)},
        {"10:00, hourly, badges, ", At(3, 10, 20), At(3, 11, 0)},
        {"03:30, sunday, vacuum, ", At(1, 0, 0), 0},  // a misspelt day is never due
        {"25:00, daily, vacuum, ", At(1, 0, 0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NextDueTime(Event(c.line), c.after), c.due) << c.line;

    // Day 1 is a Sunday, day 3 a Tuesday and day 7 a Saturday; a list matches when one of its days
    // does.
    const ScheduleEvent list = Event("03:30, tue,thu, vacuum, ");
    EXPECT_FALSE(DayMatches(list, At(1, 12, 0)));
    EXPECT_TRUE(DayMatches(list, At(3, 12, 0)));
    EXPECT_TRUE(DayMatches(Event("03:30, weekends, vacuum, "), At(7, 12, 0)));
    EXPECT_FALSE(DayMatches(Event("03:30, weekdays, vacuum, "), At(7, 12, 0)));
}
// On the foundation alone nothing has set the subsystems' words: they answer so, and are kept
// as run; the engine's own words need no wiring.
TEST(ScheduleActions, AWordNeverSetAnswersNotSetUp) {
    // Running an event stores its time as a statistic, so a database must be open first.
    TempDb temp;
    ASSERT_TRUE(temp.Open());
    for (const char* line :
         {"03:30, fido, ", "03:30, message, Hello", "03:30, logoff, Bye", "03:30, feeds, ",
          "03:30, pages, ", "03:30, inserter, ", "03:30, badges, ", "03:30, league, "}) {
        ScheduleEvent e = Event(line);
        EXPECT_EQ(RunScheduleEvent(e), "not set up") << line;
        EXPECT_EQ(e.lastResult, "not set up") << line;
        // The time of the run is stored even though nothing was done, under "sched." and the
        // event's name, as the same number that is in lastRun.
        EXPECT_EQ(StatValue("sched.e", ""), std::to_string(e.lastRun)) << line;
    }
    ScheduleEvent vacuum = Event("03:30, vacuum, ");
    // Vacuum is one of the engine's own words, so it succeeds with no action set.
    EXPECT_EQ(RunScheduleEvent(vacuum), "done");

    // A word that isn't an action is refused, while null for a known word, as below, is accepted
    // and unsets it.
    EXPECT_FALSE(SetScheduleAction("nothing", nullptr));
    ASSERT_TRUE(
        SetScheduleAction("feeds", [](const ScheduleEvent& e) { return "set: " + e.text; }));
    ScheduleEvent feeds = Event("03:30, feeds, now");
    EXPECT_EQ(RunScheduleEvent(feeds), "set: now");
    // Unsetting also keeps the lambda from answering for tests that run later in the same process.
    ASSERT_TRUE(SetScheduleAction("feeds", nullptr));
    EXPECT_EQ(RunScheduleEvent(feeds), "not set up");
}
}  // namespace
