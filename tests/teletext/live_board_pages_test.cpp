// The live pages drawn from the board's rows, cell by cell on the built page with seeded rows
// and a pinned clock: news, latest messages, the wall, who is on, last callers, polls, the
// calendar, the chat subtitles, and the quiz and league pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "games/league/league.h"
#include "messages/search.h"
#include "messages/teleconference.h"
#include "platform/clock.h"
#include "teletext/live_draw.h"
#include "teletext/live_fixture.h"
#include "teletext/live_pages.h"

namespace {

// Saturday 19 December 2026, noon.
const int64_t kNow = MakeLocalSeconds(2026, 12, 19, 12, 0, 0);

// The tests seed rows straight into the board's tables, have BuildLivePage draw into the inherited
// page p, and compare its cells with the rows, columns and colour codes expected. The clock is
// pinned to kNow, so that ages such as "5m" and the calendar's first day don't depend on when the
// tests run. Messages and polls are emptied last in SetUp, after the database and the quiz and
// league are set up, so a test starts with only the rows it adds.
struct LiveBoardPagesTest : LivePagesTest {
    void SetUp() override {
        LivePagesTest::SetUp();
        SetTestNowSeconds(kNow);
        BoardSettings.name = "Test Board";
        SetUpQuizAndLeague();
        ASSERT_TRUE(ExecSql("DELETE FROM messages; DELETE FROM polls; DELETE FROM pollopts"));
    }
    // Nodes and the lobby lines are globals outside the database, so the next test's fresh
    // database wouldn't clear them. The base teardown then empties the page store and unpins the
    // clock.
    void TearDown() override {
        for (Node& n : Nodes) n = Node{};
        RecentLobbyLines.clear();
        SetTestTickMs(-1);
        LivePagesTest::TearDown();
    }
    // The row goes in by plain SQL with sender 0, so posted can be set to any age against kNow. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void Post(int64_t area, const std::string& subject, const std::string& from, int64_t posted,
              const std::string& body = "") {
        ASSERT_TRUE(
            ExecSql("INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
                    "VALUES(:a, 0, :f, :s, :b, :p)",
                    {{":a", area}, {":f", from}, {":s", subject}, {":b", body}, {":p", posted}}));
    }
    // Makes a poll with one option per entry of votes, the entry being the number of votes that
    // option gets, and returns the poll's id. The checks are EXPECT because ASSERT can't be used
    // in a function that returns a value.
    int64_t Poll(const std::string& question, const std::vector<int64_t>& votes) {
        EXPECT_TRUE(ExecSql("INSERT INTO polls(question, createdby, created) VALUES(:q, 'x', 0)",
                            {{":q", question}}));
        // The id must be read here: the option inserts below would replace it as the last one.
        int64_t poll = LastInsertId();
        int64_t user = 1;
        for (size_t i = 0; i < votes.size(); ++i) {
            EXPECT_TRUE(ExecSql("INSERT INTO pollopts(poll, text) VALUES(:p, :t)",
                                {{":p", poll}, {":t", "Option " + std::to_string(i + 1)}}));
            int64_t opt = LastInsertId();
            // The user number runs on across the options, so no user votes twice in a poll: {12,
            // 6, 3, 0, 1, 9} uses users 1 to 31.
            for (int64_t v = 0; v < votes[i]; ++v)
                EXPECT_TRUE(ExecSql("INSERT INTO votes(poll, user, opt) VALUES(:p, :u, :o)",
                                    {{":p", poll}, {":u", user++}, {":o", opt}}));
        }
        return poll;
    }
    // The day is written as year-month-day and the time as hours:minutes; an empty time makes an
    // untimed event and an empty place one without a place row.
    void Event(const std::string& day, const std::string& time, const std::string& title,
               const std::string& place) {
        ASSERT_TRUE(
            ExecSql("INSERT INTO events(day, time, title, place, user, name, made) "
                    "VALUES(:d, :t, :ti, :pl, 1, 'a', 0)",
                    {{":d", day}, {":t", time}, {":ti", title}, {":pl", place}}));
    }
    // Both ends are included, so RowsBlank(3, 21) looks at 19 rows.
    bool RowsBlank(int from, int to) const {
        for (int r = from; r <= to; ++r)
            if (!RowBlank(r)) return false;
        return true;
    }
};

// The index counts as a subpage of its own, so the count is 1 and not 0 without stories. The hint
// in row 22 is drawn even then.
TEST_F(LiveBoardPagesTest, NewsWithoutStoriesIsTheIndexAlone) {
    EXPECT_EQ(LiveSubpageCount(0x150), 1);
    BuildLivePage(0x150, 0, p);
    EXPECT_EQ(p.description, "News");
    ExpectBand(1, 7, "TEST BOARD NEWS");
    EXPECT_TRUE(RowsBlank(3, 21));
    ExpectColoured(22, 0, 2, "Stories follow on the next pages");
    ExpectFastext({0x151, 0x160, 0x100, 0x102}, {"Latest", "Wall", "Index", "Pages"});
}

// The seven stories share one posted time, so the order expected here, story 7 first, rests on the
// order they were inserted in.
TEST_F(LiveBoardPagesTest, NewsIndexesTheSixNewestStoriesAndGivesEachASubpage) {
    const int64_t posted = MakeLocalSeconds(2026, 3, 7, 9, 0, 0);
    for (int i = 1; i <= 7; ++i)
        Post(1, "Story " + std::to_string(i) + std::string(40, 'x'), "Writer with a long name here",
             posted, "Body of story " + std::to_string(i) + ", long enough to wrap onto two rows.");
    // The index and six stories make 7; the oldest, story 1, gets neither an index entry nor a
    // subpage.
    EXPECT_EQ(LiveSubpageCount(0x150), 7);
    BuildLivePage(0x150, 0, p);
    for (int k = 1; k <= 6; ++k) {
        // An entry takes three rows: subject, date with writer, and a blank one. The six start at
        // rows 4, 7, 10, 13, 16 and 19.
        const int r = 4 + 3 * (k - 1);
        // The newest comes first: k = 1 is story 7 and k = 6 is story 2. "Story 7" is 7
        // characters, so 25 of the 40 x's survive the cut to 32.
        std::string subject =
            ("Story " + std::to_string(8 - k) + std::string(40, 'x')).substr(0, 32);
        ExpectColoured(r, 0, 6, subject);
        EXPECT_EQ(GetCell(p, r, 33), ' ') << "cut at 32";
        // The number printed beside the entry runs from 152 for the newest to 157 for the sixth.
        ExpectColoured(r, 34, 3, "15" + std::to_string(k + 1));
        // The writer's name is cut to 20 characters; the space at the end of the expected text
        // checks that nothing follows the cut.
        ExpectColoured(r + 1, 1, 7, "07/03 Writer with a long n ");
    }
    EXPECT_TRUE(RowBlank(21));
    BuildLivePage(0x150, 1, p);  // the newest story
    ExpectColoured(4, 0, 3, ("Story 7" + std::string(40, 'x')).substr(0, 38));
    ExpectColoured(5, 0, 6, "07/03/2026 by Writer with a long name");
    // The first row holds 36 characters. Adding " onto" would make 41, more than the 39 cells left
    // after the colour code, so the word moves down.
    ExpectColoured(7, 0, 7, "Body of story 7, long enough to wrap");
    ExpectColoured(8, 0, 7, "onto two rows.");
    ExpectFastext({0x151, 0x160, 0x100, 0x102}, {"Latest", "Wall", "Index", "Pages"});
    // A story gone since the count: band and fastext only.
    BuildLivePage(0x150, 9, p);
    // p still held story 7 from the build before, so blank rows also show that the old cells were
    // cleared.
    EXPECT_TRUE(RowsBlank(3, 23));
    // A negative subpage is handled like one past the end.
    BuildLivePage(0x150, -1, p);
    EXPECT_TRUE(RowsBlank(3, 23));
}

// The story is first found while area 1 is open, so the zero hits further down come from closing
// the area and not from a search that never worked.
TEST_F(LiveBoardPagesTest, NewsOfAClosedAreaShowsNoStoryAndPageSearchFindsNone) {
    Post(1, "Secret plans", "Sysop", kNow);
    std::vector<std::string> hits;
    EXPECT_EQ(SearchPages("secret", 10, hits, 10), 2);  // 150 and 151
    // Each statement closes the area in a different way. The second puts the read level back to
    // 10, so on that pass the group alone has to keep the story out.
    for (const char* closing : {"UPDATE areas SET readlevel = 50 WHERE id = 1",
                                "UPDATE areas SET readlevel = 10, rgroup = 'staff' WHERE id = 1"}) {
        ASSERT_TRUE(ExecSql(closing));
        EXPECT_EQ(LiveSubpageCount(0x150), 1) << closing;
        BuildLivePage(0x150, 0, p);
        EXPECT_TRUE(RowsBlank(3, 21)) << closing;
        // Subpage 1 was the story while the area was open, so asking for it directly must give
        // nothing either.
        BuildLivePage(0x150, 1, p);
        EXPECT_TRUE(RowsBlank(3, 23)) << closing;
        EXPECT_EQ(SearchPages("secret", 10, hits, 10), 0) << closing;
        // The same search with 100 in place of 10 must find nothing either.
        EXPECT_EQ(SearchPages("secret", 100, hits, 10), 0) << closing;
    }
}

// One area is closed by its level and one by its group. Their messages are newer than the open
// one, so if either leaked it would take row 4 and push the open subject down.
TEST_F(LiveBoardPagesTest, LatestMessagesLeaveOutAreasAGuestCannotRead) {
    ASSERT_TRUE(ExecSql("INSERT INTO areas(id, name, readlevel) VALUES(40, 'Closed', 50)"));
    ASSERT_TRUE(
        ExecSql("INSERT INTO areas(id, name, readlevel, rgroup) "
                "VALUES(41, 'Group only', 10, 'club')"));
    // Same read level as area 41 but no group, so the group is the only thing that shuts 41 out.
    ASSERT_TRUE(
        ExecSql("INSERT INTO areas(id, name, readlevel) "
                "VALUES(42, 'An area with a long name', 10)"));
    Post(42, "Open subject", "A writer whose name is long", kNow - 300);
    Post(40, "Hidden subject", "x", kNow);
    Post(41, "Club subject", "x", kNow);
    BuildLivePage(0x151, 0, p);
    ExpectBand(4, 6, "Latest messages");
    ExpectColoured(4, 0, 3, "Open subject");
    // The name is cut to 16 characters, columns 2 to 17, which ends it right before the area's
    // colour code in column 18.
    ExpectColoured(5, 1, 7, "A writer whose n");
    ExpectColoured(5, 18, 6, "An area with a");
    // 300 seconds before the pinned clock.
    ExpectColoured(5, 33, 2, "5m");
    EXPECT_TRUE(RowsBlank(6, 23));
    ExpectFastext({0x150, 0x160, 0x100, 0x170}, {"News", "Wall", "Index", "Who"});
}

// All ten lines have the same posted time, so their order follows the inserts. The first line
// drops off and the wall starts with writer 2.
TEST_F(LiveBoardPagesTest, WallShowsTheLastNineOldestFirstWithTheViewdataLink) {
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(ExecSql("INSERT INTO oneliners(user, name, text, posted) VALUES(1, :n, :t, 0)",
                            {{":n", "Writer " + std::to_string(i)},
                             {":t", "Line " + std::to_string(i) + " " + std::string(50, 'w')}}));
    BuildLivePage(0x160, 0, p);
    EXPECT_EQ(p.description, "The oneliners wall");
    ExpectBand(5, 7, "The Wall");
    // Two rows a line: k = 1 fills rows 4 and 5, k = 9 rows 20 and 21.
    for (int k = 1; k <= 9; ++k) {
        ExpectColoured(2 * k + 2, 0, 3, "Writer " + std::to_string(k + 1));
        ExpectColoured(2 * k + 3, 0, 7, "Line " + std::to_string(k + 1) + " ");
        EXPECT_EQ(GetCell(p, 2 * k + 3, 8 + (k == 9)),
                  ' ');  // the long word went to a row not shown
    }
    ExpectColoured(23, 0, 6, "Viewdata: key 1 to write on the wall");
    EXPECT_EQ(p.links[1], 0x161);
    ExpectFastext({0x150, 0x170, 0x100, 0x180}, {"News", "Who", "Index", "Polls"});
    // With responses off, both the hint and the link behind key 1 must go; building into the same
    // p shows that the earlier link doesn't linger.
    BoardSettings.responses = 0;
    BuildLivePage(0x160, 0, p);
    EXPECT_TRUE(RowBlank(23));
    EXPECT_EQ(p.links[1], 0);
}

// Eighteen callers fit in rows 4 to 21. Nodes 19 and 20 have no row of their own but still count
// in the total of row 22.
TEST_F(LiveBoardPagesTest, WhoIsOnListsArrivingCallersAndStopsAtRow21) {
    BoardSettings.max_nodes = 24;
    SetTestTickMs(10'000'000);
    for (int n = 1; n <= 20; ++n) {
        Nodes[n].inUse = 1;
        // Node 2 is in use without a handle, which the page shows as "(arriving)".
        Nodes[n].handle = n == 2 ? "" : "Caller number " + std::to_string(n) + " with a long name";
        Nodes[n].iface = "telnet-ssl";
        // Time online is measured on the millisecond tick and not the wall clock, hence the pinned
        // tick: 125 minutes back reads "2h 05m".
        Nodes[n].connectedMs = 10'000'000 - 125 * 60'000;
    }
    BuildLivePage(0x170, 0, p);
    ExpectBand(2, 4, "Who's online");
    ExpectColoured(4, 0, 3, " 1");
    // The handle is cut to 18 characters and the interface name to 8, each ending ahead of the
    // next column.
    ExpectColoured(4, 4, 7, "Caller number 1 wi ");
    ExpectColoured(4, 24, 6, "telnet-s");
    ExpectColoured(4, 33, 2, "2h 05m");
    ExpectColoured(5, 4, 7, "(arriving)");
    ExpectColoured(21, 0, 3, "18");
    ExpectColoured(22, 0, 7, "20 of 24 nodes in use");
    ExpectFastext({0x171, 0x160, 0x100, 0x190}, {"Callers", "Wall", "Index", "Stats"});
}

// Rows 4 to 20 hold 17 callers, so the oldest of the 18 is left out and row 20 shows caller 2.
// Caller 18 called three hours before noon and each earlier one a minute sooner, which puts caller
// 2 sixteen minutes before 09:00, at 08:44.
TEST_F(LiveBoardPagesTest, LastCallersNewestFirst) {
    for (int i = 1; i <= 18; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO callers(user, name, node, iface, at) "
                    "VALUES(1, :n, 1, 'web-terminal', :at)",
                    {{":n", "Caller " + std::to_string(i) + std::string(20, 'z')},
                     {":at", kNow - 3 * 3600 - (18 - i) * 60}}));
    BuildLivePage(0x171, 0, p);
    ExpectBand(6, 4, "Last callers");
    ExpectColoured(4, 0, 7, ("Caller 18" + std::string(20, 'z')).substr(0, 18));
    ExpectColoured(4, 20, 6, "web-term");
    ExpectColoured(4, 29, 3, "09:00");
    ExpectColoured(4, 35, 2, "3h");
    ExpectColoured(20, 0, 7, "Caller 2z");
    ExpectColoured(20, 29, 3, "08:44");
    EXPECT_TRUE(RowsBlank(21, 23));
    ExpectFastext({0x170, 0x190, 0x100, 0x160}, {"Who", "Stats", "Index", "Wall"});
}

// The newest poll is subpage 0, and the one made first is subpage 1.
TEST_F(LiveBoardPagesTest, PollBarsSharesAndTheFiveOptionsThatFit) {
    Poll("An older poll", {0, 0});
    Poll("Which one?", {12, 6, 3, 0, 1, 9});
    EXPECT_EQ(LiveSubpageCount(0x180), 2);
    BuildLivePage(0x180, 0, p);
    EXPECT_EQ(p.description, "The voting booth");
    ExpectBand(3, 4, "Voting booth");
    ExpectColoured(4, 0, 6, "Which one?");
    const int64_t votes[5] = {12, 6, 3, 0, 1};
    // Shares are rounded down: 12 of 31 is 38.7 and shows as 38, 3 of 31 is 9.7 and shows as 9.
    const char* shares[5] = {" 38%", " 19%", "  9%", "  0%", "  3%"};  // of 31
    for (int d = 1; d <= 5; ++d) {
        // Each option takes a text row, a bar row and a blank one. The fifth starts at row 19 and
        // ends at 21; a sixth would run into the total in row 22.
        const int r = 7 + 3 * (d - 1);
        ExpectColoured(r, 0, 7, "Option " + std::to_string(d));
        // The count is right-aligned in four cells; this padding is right for counts below 100.
        ExpectColoured(r, 26, 3,
                       std::string(votes[d - 1] >= 10 ? 2 : 3, ' ') + std::to_string(votes[d - 1]));
        ExpectColoured(r, 31, 2, shares[d - 1]);
        // Bar length in half cells, scaled so that the leader's 12 votes fill 72 halves, or 36
        // cells. Three votes give 18 halves, so 9 cells. With these votes every length is even, so
        // the half cell 0x35 isn't reached here.
        const int64_t half = votes[d - 1] * 72 / 12;
        // The mosaic colour code runs from 0x12 for the first option to 0x16 for the fifth.
        EXPECT_EQ(GetCell(p, r + 1, 0), 0x10 + d % 7 + 1) << d;
        for (int64_t c = 1; c <= half / 2; ++c) EXPECT_EQ(GetCell(p, r + 1, c), 0x7F) << d;
        EXPECT_EQ(GetCell(p, r + 1, half / 2 + 1), half % 2 ? 0x35 : ' ') << d;
        EXPECT_TRUE(RowBlank(r + 2));
    }
    EXPECT_EQ(GetCell(p, 8, 36), 0x7F);  // the leader's bar: 36 cells
    // The total includes the 9 votes of the sixth option, though it isn't drawn: the five shown
    // add up to 22.
    ExpectColoured(22, 0, 6, "31 votes. Vote at the BBS: V");
    ExpectFastext({0x160, 0x190, 0x100, 0x150}, {"Wall", "Stats", "Index", "News"});

    BuildLivePage(0x180, 1, p);  // no votes: zero counts, no shares, bare bars
    ExpectColoured(7, 26, 3, "   0");
    // An option without votes shows 0% when others have some, but its share stays blank when the
    // whole poll has none.
    EXPECT_EQ(Text(7, 31, 5), "     ");
    EXPECT_EQ(GetCell(p, 8, 0), 0x12);
    EXPECT_EQ(GetCell(p, 8, 1), ' ');
    ExpectColoured(22, 0, 6, "0 votes. Vote at the BBS: V");
}

TEST_F(LiveBoardPagesTest, NoOpenPollSaysSo) {
    // Poll runs while the arguments are built, so the poll and its vote exist before the update
    // closes it.
    ASSERT_TRUE(
        ExecSql("UPDATE polls SET closed = 1 WHERE id = :p", {{":p", Poll("Closed", {1})}}));
    // The count stays at 1 with no open poll, so there is still a subpage to carry the message.
    EXPECT_EQ(LiveSubpageCount(0x180), 1);
    BuildLivePage(0x180, 0, p);
    ExpectColoured(5, 0, 7, "No polls are open just now.");
    EXPECT_TRUE(RowBlank(22));
    ExpectFastext({0x160, 0x190, 0x100, 0x150}, {"Wall", "Stats", "Index", "News"});
}

TEST_F(LiveBoardPagesTest, CalendarGroupsByDayAndEndsWhenADayWouldStartPastRow21) {
    BuildLivePage(0x185, 0, p);
    ExpectBand(5, 7, "What's on");
    ExpectColoured(3, 0, 6, "Meet-ups and events from the BBS's cale");  // cut at the edge
    ExpectColoured(5, 0, 7, "Nothing planned yet: add an event with");
    ExpectColoured(6, 0, 7, "A at the BBS's main menu.");

    Event("2026-12-18", "10:00", "Yesterday's, not shown", "");
    // An event without a time stands first in its day. It has no place either, so it takes a
    // single row.
    Event("2026-12-19", "", "Untimed", "");
    Event("2026-12-19", "19:30", "A meet-up with a title long enough to wrap", "The Pub");
    // A day with one event takes four rows: heading, title, place and a blank one. After the 19th
    // the days start at rows 11, 15 and 19, so only three of these seven fit.
    for (int d = 21; d <= 27; ++d)
        Event("2026-12-" + std::to_string(d), "08:00", "Day " + std::to_string(d), "Hall");
    BuildLivePage(0x185, 0, p);
    ExpectColoured(5, 0, 3, "Sat 19 Dec");
    // Six spaces stand where "19:30 " would be, which keeps the titles lined up.
    ExpectColoured(6, 0, 7, "      Untimed");
    // The time and its space leave 33 cells for the title. "A meet-up with a title long" is 27,
    // and " enough" would make it 34.
    ExpectColoured(7, 0, 7, "19:30 A meet-up with a title long");
    ExpectColoured(8, 6, 7, "enough to wrap");
    ExpectColoured(9, 6, 6, "The Pub");
    EXPECT_TRUE(RowBlank(10));
    ExpectColoured(11, 0, 3, "Mon 21 Dec");
    ExpectColoured(12, 0, 7, "08:00 Day 21");
    ExpectColoured(13, 6, 6, "Hall");
    ExpectColoured(15, 0, 3, "Tue 22 Dec");
    ExpectColoured(19, 0, 3, "Wed 23 Dec");
    ExpectColoured(21, 6, 6, "Hall");
    EXPECT_TRUE(RowsBlank(22, 23));  // Thursday would start on row 23
    ExpectFastext({0x100, 0x150, 0x170, 0x160}, {"Index", "News", "Who's on", "The wall"});
}

// Without recent lines the page explains itself in rows 12 and 13. As soon as there are some, the
// explanation must go.
TEST_F(LiveBoardPagesTest, SubtitlesBoxTheRecentLobbyLinesNewestAtTheBottom) {
    BuildLivePage(0x888, 0, p);
    EXPECT_EQ(p.cycleSeconds, 2);
    ExpectColoured(2, 1, 7, "888");
    ExpectColoured(12, 6, 7, "The chat's lobby is");
    ExpectColoured(13, 6, 7, "subtitled here, as it's said.");

    // The ages lie on both sides of the time limit: 121 seconds is too old, 119 is still shown.
    // Carol's line also checks that the pipe colour codes are taken out of the text.
    RecentLobbyLines = {{"old", "too old", kNow - 121},
                        {"carol", "|14hello |03there", kNow - 119},
                        {"", "no name", kNow - 5},
                        {"Bob", "a line long enough to be wrapped onto two rows", kNow}};
    BuildLivePage(0x888, 0, p);
    EXPECT_TRUE(RowBlank(12));
    // The expected boxes are two rows apart because their text is double height, filling upwards
    // from row 22.
    struct Box {
        int row;
        std::string text;
        int colour;
    };
    // "b" is 98: 98 mod 6 + 1 = 3; "c" is 99: 4, shown as white.
    // Wrapping is word by word to 34 columns: "Bob: a line long enough to be" fits in 34.
    const Box expected[] = {{22, "wrapped onto two rows", 3},
                            {20, "Bob: a line long enough to be", 3},
                            {18, ": no name", 7},
                            {16, "carol: hello there", 7}};
    for (const Box& b : expected) {
        const int length = static_cast<int>(b.text.size());
        // Six control cells go around the text: two start-box codes, double height, the colour,
        // and two end-box codes. So the left margin is (40 - 6 - length) / 2: for 21 characters it
        // is 6, with the text in columns 10 to 30.
        const int d = (34 - length) / 2;
        EXPECT_EQ(GetCell(p, b.row, d), 0x0B) << b.text;
        EXPECT_EQ(GetCell(p, b.row, d + 1), 0x0B) << b.text;
        EXPECT_EQ(GetCell(p, b.row, d + 2), 0x0D) << b.text;
        ExpectColoured(b.row, d + 3, b.colour, b.text);
        EXPECT_EQ(GetCell(p, b.row, d + 4 + length), 0x0A) << b.text;
        EXPECT_EQ(GetCell(p, b.row, d + 5 + length), 0x0A) << b.text;
    }
    // Row 14 is where the line that is too old would have stood.
    EXPECT_TRUE(RowsBlank(3, 15));
    EXPECT_EQ(p.fastext, (std::array<int64_t, 6>{}));
    EXPECT_TRUE(RowBlank(24));
}

// With no questions the quiz page carries no fastext at all, while the empty league page keeps its
// four links.
TEST_F(LiveBoardPagesTest, QuizAndLeaguePagesWithoutData) {
    BuildLivePage(0x410, 0, p);
    EXPECT_EQ(p.description, "The daily quiz");
    ExpectBand(5, 7, "The daily quiz");
    ExpectColoured(5, 1, 7, "There are no questions yet.");
    EXPECT_TRUE(RowBlank(24));
    EXPECT_EQ(p.fastext, (std::array<int64_t, 6>{}));

    BuildLivePage(0x420, 0, p);
    ExpectBand(4, 3, "The league");
    ExpectColoured(5, 1, 7, "No scores yet.");
    ExpectFastext({0x410, 0x411, 0x100, 0x400}, {"Quiz", "Scores", "Index", "Quiz"});
}

TEST_F(LiveBoardPagesTest, QuizScoresThisMonthAndAllTime) {
    struct Answer {
        const char* day;
        int64_t user;
        const char* name;
        int64_t ok, at;
    };
    // Bob and Alice both have two right answers in December. Bob's come at 5 and 30 and Alice's at
    // 10 and 20, so it's the first answer that settles the tie, not the last. Bob's November
    // answer counts for all time only, which makes his 3 there.
    const Answer answers[] = {
        {"2026-12-01", 1, "Alice in Wonderland", 1, 10},
        {"2026-12-02", 1, "Alice in Wonderland", 1, 20},
        {"2026-12-01", 2, "Bob", 1, 5},
        {"2026-12-02", 2, "Bob", 1, 30},
        {"2026-11-05", 2, "Bob", 1, 1},
        {"2026-12-03", 3, "Carol", 0, 2},
    };
    for (const Answer& a : answers)
        ASSERT_TRUE(
            ExecSql("INSERT INTO quiz_answers(day, user, name, pick, ok, at) "
                    "VALUES(:d, :u, :n, 0, :ok, :at)",
                    {{":d", std::string(a.day)},
                     {":u", a.user},
                     {":n", std::string(a.name)},
                     {":ok", a.ok},
                     {":at", a.at}}));
    BuildLivePage(0x411, 0, p);
    ExpectBand(5, 7, "Quiz scores");
    ExpectColoured(3, 1, 6, "This month");
    ExpectColoured(3, 22, 6, "All time");
    // This month Bob and Alice tie on 2: Bob answered first.
    ExpectColoured(5, 1, 7, "Bob");
    ExpectColoured(5, 16, 3, "  2");
    // Names are cut to 14 characters in the left table and to 12 in the right one, where the
    // score's colour code stands in column 35.
    ExpectColoured(6, 1, 7, "Alice in Wonde");
    ExpectColoured(7, 1, 7, "Carol");
    // Someone whose only answer was wrong is still listed, with 0.
    ExpectColoured(7, 16, 3, "  0");
    ExpectColoured(5, 22, 7, "Bob");
    ExpectColoured(5, 35, 3, "  3");
    ExpectColoured(6, 22, 7, "Alice in Won");
    ExpectFastext({0x410, 0x420, 0x100, 0x400}, {"Quiz", "League", "Index", "Quiz"});
}

TEST_F(LiveBoardPagesTest, LeagueShowsTheBestTwoOfEachGameInOrder) {
    struct Row {
        const char *game, *player, *bbs;
        int64_t score;
    };
    // Hangman is inserted first but shown second, so the order of the games doesn't come from the
    // rows. "Low" is only third in its game, and "nogame" isn't a game the page shows, so neither
    // appears, whatever the score.
    const Row rows[] = {{"hangman", "Hank", "Other Board", 7},
                        {"zuravirad", "Zed", "A board with a long name", 123456789},
                        {"zuravirad", "Amy with a long name", "Here", 50},
                        {"zuravirad", "Low", "Here", 1},
                        {"nogame", "Nobody", "Here", 99}};
    for (const Row& r : rows)
        ASSERT_TRUE(
            ExecSql("INSERT INTO league(bbs, addr, game, player, score, at) "
                    "VALUES(:b, '', :g, :p, :s, 0)",
                    {{":b", std::string(r.bbs)},
                     {":g", std::string(r.game)},
                     {":p", std::string(r.player)},
                     {":s", r.score}}));
    BuildLivePage(0x420, 0, p);
    ExpectColoured(3, 0, 6, "Zuravirad (worth)");
    ExpectColoured(4, 1, 7, "Zed");
    ExpectColoured(4, 14, 2, "A board with a ");
    ExpectColoured(4, 30, 3, "123456789");
    ExpectColoured(5, 1, 7, "Amy with a l");
    // Scores are padded to 8 cells; the nine-digit one above runs on into the last column, 39.
    ExpectColoured(5, 30, 3, "      50");
    ExpectColoured(6, 0, 6, "Hangman (words guessed)");
    ExpectColoured(7, 1, 7, "Hank");
    EXPECT_TRUE(RowsBlank(8, 23));
}

}  // namespace
