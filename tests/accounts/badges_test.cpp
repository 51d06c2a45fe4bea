/*
 * Runs the badge rules against a real database in a temp folder. Each test adds users, sets their
 * counters or call times, triggers the award directly or through the minute check, and then reads
 * the badge rows, the notices queued on the nodes and the log. The fixture pins the clock, so ages
 * and award times are exact, while the minute check is driven by the harness tick. One fixture
 * also moves the process to another time zone, to show that stored local times are not converted
 * again.
 */
#include "accounts/badges.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>

#include "accounts/accounts_fixture.h"
#include "accounts/badges_check.h"
#include "terminal/output.h"

namespace {
using BadgesTest = AccountsTest;

int64_t BadgeRows(int64_t user) {
    return QueryInt("SELECT COUNT(*) FROM badges WHERE user = :u", {{":u", user}});
}
// Compares with exactly 1, so a badge stored twice for the same user fails a positive check.
bool Holds(int64_t user, const std::string& key) {
    return QueryInt("SELECT COUNT(*) FROM badges WHERE user = :u AND badge = :b",
                    {{":u", user}, {":b", key}}) == 1;
}

TEST_F(BadgesTest, TheListHoldsTheTwentySixInOrderAndEveryTestRuns) {
    // An ASSERT, because front() and back() below must not be called on an empty list.
    ASSERT_EQ(BadgeDefs.size(), 26u);
    EXPECT_EQ(BadgeDefs.front().key, "first-post");
    EXPECT_EQ(BadgeDefs.back().key, "old-ways");
    // Every test is valid SQL over the made schema: nothing for a fresh user, nothing logged.
    const int64_t id = AddUser("Fresh");
    for (const BadgeDef& def : BadgeDefs) {
        // A row is expected even from a user who has earned nothing, so the verdict lies in the
        // row's value and not in its presence.
        auto row = QueryRow(def.test, {{":u", id}, {":now", now}});
        EXPECT_TRUE(row.has_value()) << def.key;
    }
    EXPECT_EQ(AwardBadges(id), 0);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(BadgeTitle("wall"), "Graffiti");
    // A key without a definition serves as its own title; the block test relies on this for a
    // badge that is no longer listed.
    EXPECT_EQ(BadgeTitle("no-such"), "no-such");
}

TEST_F(BadgesTest, ABadgeIsAwardedAndAnnouncedOnceOnEveryNodeOfTheUser) {
    const int64_t ann = AddUser("Ann", "posts = 1");
    Node& first = Caller(ann, "Ann");
    Node& second = Caller(ann, "Ann");
    Node& other = Caller(AddUser("Bob"), "Bob");

    // The result counts only new awards: the first call gives 1, the second finds the badge
    // already held and gives 0.
    EXPECT_EQ(AwardBadges(ann), 1);
    EXPECT_EQ(AwardBadges(ann), 0);

    EXPECT_EQ(BadgeRows(ann), 1);
    EXPECT_TRUE(Holds(ann, "first-post"));
    EXPECT_EQ(QueryInt("SELECT made FROM badges WHERE user = :u", {{":u", ann}}), now);
    // Notices are queued with their pipe colour codes still in them, so the comparison includes
    // the codes.
    const std::vector<std::string> notice = {
        "|14** A badge: |15First words|14 - you posted a message! **"};
    EXPECT_EQ(first.notices, notice);
    EXPECT_EQ(second.notices, notice);
    EXPECT_TRUE(other.notices.empty());
    EXPECT_EQ(Logged(), std::vector<std::string>{"badge: Ann earned First words"});
}

TEST_F(BadgesTest, SeveralBadgesAtOnceComeInTableOrderAndGuestsAreNeverTested) {
    // 25 posts meet both the first-post and the writer rule, and one upload adds the third badge.
    const int64_t ann = AddUser("Ann", "posts = 25, uploads = 1");
    Node& node = Caller(ann, "Ann");
    EXPECT_EQ(AwardBadges(ann), 3);
    EXPECT_EQ(Logged(),
              (std::vector<std::string>{"badge: Ann earned First words", "badge: Ann earned Writer",
                                        "badge: Ann earned Uploader"}));
    ASSERT_EQ(node.notices.size(), 3u);
    EXPECT_NE(node.notices[2].find("Uploader"), std::string::npos);

    // User 0 is a node without a login; it must neither earn a badge nor leave a row.
    EXPECT_EQ(AwardBadges(0), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM badges WHERE user = 0"), 0);
}

// Stored times are local seconds: the hour is read from them as they are, whatever the zone
// the process runs in.
class BadgeHoursTest : public AccountsTest {
  protected:
    std::string savedTz;
    // Kept apart from savedTz because a TZ that was unset must be unset again, not set to an empty
    // string.
    bool hadTz = false;
    void SetUp() override {
        if (const char* tz = getenv("TZ")) {
            hadTz = true;
            savedTz = tz;
        }
        // In POSIX notation JST-9 lies nine hours ahead of UTC. A rule that wrongly converted the
        // stored time would read 04:59 as 13:59 and miss the night owl; with the process in UTC
        // the same mistake would go unnoticed.
        setenv("TZ", "JST-9", 1);
        tzset();
        AccountsTest::SetUp();
    }
    void TearDown() override {
        AccountsTest::TearDown();
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library must read TZ again, or later tests in this process would keep the changed
        // zone.
        tzset();
    }
};

TEST_F(BadgeHoursTest, NightOwlAndEarlyBirdGoByTheStoredLocalHour) {
    struct Case {
        int hour, minute;
        // The cases sit on the edges: the owl's hours run from 0:00 to 4:59, the early bird's from
        // 5:00 to 6:59, and 7:00 earns neither.
        bool owl, bird;
    } cases[] = {{0, 0, true, false},   {4, 59, true, false},  {5, 0, false, true},
                 {6, 59, false, true},  {7, 0, false, false},  {23, 59, false, false},
                 {12, 0, false, false}, {15, 30, false, false}};
    for (const Case& c : cases) {
        // Each case has its own user, since a badge earned in one would still be held in the next.
        const int64_t id =
            AddUser("Caller" + std::to_string(c.hour) + "_" + std::to_string(c.minute));
        ASSERT_TRUE(ExecSql(
            "INSERT INTO callers(user, name, node, iface, at) VALUES(:u, 'x', 1, 'telnet', :at)",
            {{":u", id}, {":at", MakeLocalSeconds(2026, 3, 1, c.hour, c.minute, 0)}}));
        AwardBadges(id);
        EXPECT_EQ(Holds(id, "night-owl"), c.owl) << c.hour << ":" << c.minute;
        EXPECT_EQ(Holds(id, "early-bird"), c.bird) << c.hour << ":" << c.minute;
    }
}

TEST_F(BadgeHoursTest, VintageCountsAYearBackFromTheLocalNow) {
    const int64_t year = 365 * 86400;
    const int64_t justEnough = AddUser("Old", "created = " + std::to_string(now - year));
    // Created one second later, this account is 31,535,999 seconds old, one short of the
    // 31,536,000 that the rule asks for.
    const int64_t secondShort = AddUser("Nearly", "created = " + std::to_string(now - year + 1));
    AwardBadges(justEnough);
    AwardBadges(secondShort);
    EXPECT_TRUE(Holds(justEnough, "vintage"));
    EXPECT_FALSE(Holds(secondShort, "vintage"));
}

TEST_F(BadgesTest, TheMinuteCheckTestsOnlineUsersAtMostOnceAMinute) {
    const int64_t ann = AddUser("Ann", "posts = 1");
    const int64_t away = AddUser("Away", "posts = 1");
    Node& node = Caller(ann, "Ann");
    harness.Open();  // still logging in: user 0

    harness.SetTick(120000);
    RunBadgeCheck();
    EXPECT_TRUE(Holds(ann, "first-post"));
    EXPECT_FALSE(Holds(away, "first-post"));

    ASSERT_TRUE(SetUserInt(ann, "posts", 25));
    // 59,999 ms after the last check nothing is tested, so the 25 posts go unnoticed; at exactly
    // 60,000 ms the check runs again.
    harness.SetTick(120000 + 59999);
    RunBadgeCheck();
    EXPECT_FALSE(Holds(ann, "writer"));
    harness.SetTick(120000 + 60000);
    RunBadgeCheck();
    EXPECT_TRUE(Holds(ann, "writer"));
    // One notice for each of the two badges: the second check does not announce the first one
    // again.
    EXPECT_EQ(node.notices.size(), 2u);
}

TEST_F(BadgesTest, TheBlockShowsCountAndTitlesFourToALine) {
    const int64_t ann = AddUser("Ann");
    Node& node = Caller(ann, "Ann");
    ShowBadgesBlock(node, ann);
    EXPECT_EQ(Plain(NodeHarness::Pending(node)),
              "Badges      none yet: post, call, play, draw ...\r\n");

    // Empties the node's output, so that the next comparison sees only the second block.
    node.outLen = node.outSent = 0;
    // The award times rise with the index, and this order differs from the badge list's, so the
    // output shows that the block goes by time, oldest first. The undefined gone-badge is still
    // counted and shown by its key.
    const char* keys[] = {"wall", "first-post", "regular", "gone-badge", "writer"};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ExecSql("INSERT INTO badges(user, badge, made) VALUES(:u, :b, :m)",
                            {{":u", ann}, {":b", keys[i]}, {":m", now - 100 + i}}));
    ShowBadgesBlock(node, ann);
    EXPECT_EQ(Plain(NodeHarness::Pending(node)),
              "Badges      5 of 26\r\n"
              "            [Graffiti] [First words] [Regular] [gone-badge] \r\n"
              "            [Writer] \r\n");
    std::vector<BadgeRow> rows;
    EXPECT_EQ(LoadUserBadges(ann, rows), 5);
    EXPECT_EQ(rows.front().badge, "wall");
}
}  // namespace
