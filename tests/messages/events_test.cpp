// The events calendar: typed days and times, the list, adding and deleting.
#include "messages/events.h"

#include <gmock/gmock.h>

#include "community_fixture.h"

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs a table of typed days, setting the clock before each row, so that relative words and dates
// without a year have one right answer. An empty result means the text was refused. Dates are read
// day first: "5-1" is 5 January, which on 19 December 2026 has gone by, so it becomes 2027-01-05.
TEST(ParseEventDay, TypedDaysAgainstAPinnedClock) {
    struct Case {
        int64_t now;
        const char* typed;
        const char* day;
    };
    const int64_t sat = MakeLocalSeconds(2026, 12, 19, 12, 0, 0);
    // One day after sat. The same "19/12" typed on both days shows where the year turns: today's
    // own date still means this year, yesterday's means the next.
    const int64_t sunday = MakeLocalSeconds(2026, 12, 20, 12, 0, 0);
    const Case cases[] = {
        {sat, "today", "2026-12-19"},
        {sat, " Tomorrow ", "2026-12-20"},
        {sat, "sat", "2026-12-26"},  // today's weekday is a week away
        {sat, "SATURDAY", "2026-12-26"},
        {sat, "mon", "2026-12-21"},
        {sat, "sun", "2026-12-20"},
        {sat, "fr", ""},  // two letters name no weekday
        {sat, "19/12", "2026-12-19"},
        {sunday, "19/12", "2027-12-19"},  // already past this year
        {sat, "19.12.26", "2026-12-19"},
        {sat, "5-1", "2027-01-05"},
        {sat, "29/2/2028", "2028-02-29"},
        {sat, "29/2/2027", ""},
        {sat, "2026-02-31", ""},
        {sat, "31/2", ""},
        {sat, "2027-03-04", "2027-03-04"},
        {sat, "1/1/2101", ""},
        {sat, "13/13", ""},
        {sat, "", ""},
        {sat, "soon", ""},
    };
    for (const auto& c : cases) {
        SetTestNowSeconds(c.now);
        EXPECT_EQ(ParseEventDay(c.typed), c.day) << c.typed;
    }
    // This test has no fixture to clean up after it, so the pinned clock is given up here;
    // otherwise the last row's Saturday would carry over into the next test in the process.
    SetTestNowSeconds(-1);
}

TEST(ParseEventTime, HoursAndMinutes) {
    struct Case {
        const char* typed;
        bool ok;
        const char* time;
    };
    const Case cases[] = {
        {"7.5", true, "07:05"},    {"19", true, "19:00"},   {"", true, ""},
        {" 9:30 ", true, "09:30"}, {"0:00", true, "00:00"}, {"23:59", true, "23:59"},
        {"24:00", false, ""},      {"12:60", false, ""},    {"-1", false, ""},
    };
    for (const auto& c : cases) {
        // Starts as "x" so that an accepted empty input has to clear the string, not just leave it
        // alone.
        std::string out = "x";
        EXPECT_EQ(ParseEventTime(c.typed, out), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(out, c.time) << c.typed;
        }
    }
}

TEST_F(CommunityTest, AnEventIsAddedStepByStepListedUnderItsDayAndNoticed) {
    Node& ann = Member("ann", 20);
    Node& bob = Member("bob", 20);
    GoToState(ann, kStateEvents);
    EXPECT_THAT(Screen(ann), HasSubstr("Nothing planned yet."));
    Key(ann, "a");
    // Neither answer moves the question on: the next line typed is still taken as a day.
    Line(ann, "yesterday");
    Line(ann, "1/1/2020");
    EXPECT_THAT(Screen(ann), HasSubstr("That isn't a day to come."));
    Line(ann, "tomorrow");
    Line(ann, "25:00");
    EXPECT_THAT(Screen(ann), HasSubstr("Hours and minutes, like 19:30:"));
    Line(ann, "19:30");
    // The bell character and the outer spaces must not reach the table: the title is stored as
    // "Quiz night".
    Line(ann, "  Quiz\x07 night ");
    // Reads away what Bob's node has shown so far, before the last answer stores the event and
    // sends the notice checked below.
    Screen(bob);
    Line(ann, "The Crown");
    EXPECT_EQ(QueryText("SELECT day || ' ' || time || ' ' || title || '/' || place || '/' || name "
                        "FROM events"),
              "2026-12-20 19:30 Quiz night/The Crown/ann");
    EXPECT_THAT(Logged(), Contains(HasSubstr("node " + std::to_string(ann.number) +
                                             ": ann added an event: Quiz night")));
    EXPECT_THAT(Screen(bob), HasSubstr("** ann added to the calendar: Quiz night **"));

    // An untimed event of the same day sorts first; a past event is not listed.
    ASSERT_TRUE(
        ExecSql("INSERT INTO events(day, time, title, place, user, name, made) VALUES"
                "('2026-12-20', '', 'Market', '', 2, 'bob', 0),"
                "('2026-12-18', '', 'Gone', '', 2, 'bob', 0),"
                "('2026-12-24', '08:00', 'Carols', '', 2, 'bob', 0)"));
    GoToState(ann, kStateEvents);
    const std::string s = Screen(ann);
    // The numbers run on across the days, since the delete question takes them. An empty place
    // leaves out the " at " part.
    EXPECT_THAT(s, HasSubstr("Sun 20 Dec 2026\n  1        Market (bob)\n  2  19:30 Quiz night at "
                             "The Crown (ann)\n\nThu 24 Dec 2026\n  3  08:00 Carols (bob)\n"));
    EXPECT_THAT(s, Not(HasSubstr("Gone")));
    EXPECT_THAT(s, HasSubstr("Also on teletext page 185"));
    // The table holds four rows, but evs counts the three listed; 'Gone' is dated the day before
    // the fixture's today.
    EXPECT_EQ(Var(ann, "evs"), "3");
}

TEST_F(CommunityTest, OnlyTheAdderOrASysopDeletesAnEvent) {
    Node& ann = Member("ann", 20);
    Node& bob = Member("bob", 20);
    Node& sys = Member("sys", 90);
    ASSERT_TRUE(
        ExecSql("INSERT INTO events(day, time, title, place, user, name, made) "
                "VALUES('2026-12-21', '', 'Walk', '', :u, 'ann', 0)",
                {{":u", ann.userId}}));
    GoToState(bob, kStateEvents);
    Key(bob, "D");
    Line(bob, "7");  // beyond the list: back to the calendar without a word
    EXPECT_EQ(bob.state, kStateEvents);
    EXPECT_THAT(Screen(bob), Not(HasSubstr("Only who")));
    // The wrong number ended the question, so D is needed again.
    Key(bob, "D");
    Line(bob, "1");
    EXPECT_THAT(Screen(bob), HasSubstr("Only who added it (or a sysop) can take it away."));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);

    // Sys did not add the event, so the level of 90 alone has to allow this.
    GoToState(sys, kStateEvents);
    Key(sys, "D");
    Line(sys, "1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 0);
    EXPECT_EQ(sys.state, kStateEvents);
}

TEST_F(CommunityTest, AGuestSeesTheCalendarAndCannotAdd) {
    Node& g = Guest();
    GoToState(g, kStateEvents);
    EXPECT_THAT(Screen(g), HasSubstr("Press a key"));
    EXPECT_EQ(g.state, 0);
    // Here the key only answers "Press a key" and leads to the main menu; it is not taken as the
    // add command.
    Key(g, "A");
    EXPECT_EQ(g.state, kStateMainMenu);
    HandleEventsInput(g, "A");  // even if the key reached the calendar itself
    EXPECT_EQ(g.state, kStateMainMenu);
}
