// Read and write rights: levels, groups (exact for reading, any case for writing) and level 100.
#include "messages/rights.h"

#include "message_fixture.h"

namespace {
using RightsTest = MessageBaseTest;

TEST_F(RightsTest, LevelsAndGroupsDecideReadingAndWriting) {
    const int64_t ann = AddUser("Ann", 50);
    const int64_t bob = AddUser("Bob", 50);
    Join(ann, "crew");
    const int64_t open = AddArea("Open", 10, 20);
    const int64_t high = AddArea("High", 60, 60);
    const int64_t crewRead = AddArea("CrewRead", 10, 20, 0, "Crew", "");
    const int64_t crewReadLower = AddArea("CrewReadLower", 10, 20, 0, "crew", "");
    const int64_t crewWrite = AddArea("CrewWrite", 10, 20, 0, "", "Crew");
    const int64_t missing = 999;

    struct Case {
        int64_t area, level, user;
        bool read, write;
    } const cases[] = {
        {open, 10, 0, true, false},  // a guest reads but is below the write level
        {open, 20, bob, true, true},
        {high, 50, ann, false, false},
        {high, 60, ann, true, true},
        {crewRead, 50, ann, false, false},  // rgroup compares exactly: "Crew" is not "crew"
        {crewReadLower, 50, ann, true, true},
        {crewReadLower, 50, bob, false, false},
        {crewWrite, 50, ann, true, true},  // wgroup compares without case
        {crewWrite, 50, bob, true, false},
        {crewWrite, 90, 0, true, false},  // user 0 is in no group
        {crewRead, 99, bob, false, false},
        {crewRead, 100, bob, true, true},  // level 100 passes every level and group
        {crewWrite, 100, 0, true, true},
        {high, 100, 0, true, true},
        {missing, 50, ann, false, false},
        {missing, 100, ann, false, false},  // a missing area takes no posts at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAreaVisible(c.area, c.level, c.user), c.read)
            << c.area << " level " << c.level << " user " << c.user;
        EXPECT_EQ(CanWriteArea(c.area, c.level, c.user), c.write)
            << c.area << " level " << c.level << " user " << c.user;
    }
}

TEST_F(RightsTest, InGroupIgnoresCaseAndEmptyGroupHoldsEverybody) {
    const int64_t ann = AddUser("Ann", 50);
    Join(ann, "crew");
    EXPECT_TRUE(InGroup(ann, "CREW"));
    EXPECT_TRUE(InGroup(ann, "crew"));
    EXPECT_FALSE(InGroup(ann, "crewmen"));
    EXPECT_TRUE(InGroup(0, ""));
    EXPECT_TRUE(InGroup(ann, ""));
    EXPECT_FALSE(InGroup(0, "crew"));
}

TEST_F(RightsTest, ReadClauseIsTheConditionTextWithIntegersOnly) {
    EXPECT_EQ(AreaReadClause(50, 7, "a"),
              "(a.readlevel <= 50 AND (a.rgroup = '' OR a.rgroup IN (SELECT grp FROM usergroups "
              "WHERE user = 7)))");
    EXPECT_EQ(AreaReadClause(100, 7, "a"), "1");
    EXPECT_EQ(AreaReadClause(-5, 0, "areas"),
              "(areas.readlevel <= -5 AND (areas.rgroup = '' OR areas.rgroup IN (SELECT grp FROM "
              "usergroups WHERE user = 0)))");
    // Anything but a plain name as alias makes a condition that holds for no row.
    EXPECT_EQ(AreaReadClause(50, 7, "a; DROP TABLE areas"), "0");
    EXPECT_EQ(AreaReadClause(50, 7, ""), "0");

    // The clause works inside a caller's own query.
    AddArea("Low", 10, 20);
    AddArea("High", 60, 60);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas x WHERE " + AreaReadClause(50, 0, "x")), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas x WHERE " + AreaReadClause(100, 0, "x")), 2);
}
}  // namespace
