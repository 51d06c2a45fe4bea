/*
 * Checks that local dates and seconds convert both ways and that the clocks can be pinned for
 * tests.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(Clock, SplitsAndMakesLocalSecondsBothWays) {
    struct Case {
        int y, mo, d, h, mi, s, wday;
    };
    // Weekdays count from 0 for Sunday, so 1 January 1970 gives 4, a Thursday. The second row is a
    // leap day.
    const Case cases[] = {{1970, 1, 1, 0, 0, 0, 4},
                          {2000, 2, 29, 23, 59, 59, 2},
                          {2026, 12, 18, 19, 24, 3, 5},
                          {1969, 12, 31, 12, 0, 0, 3}};
    for (const auto& c : cases) {
        int64_t t = MakeLocalSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s);
        LocalTime lt = SplitLocalSeconds(t);
        EXPECT_EQ(lt.year, c.y);
        EXPECT_EQ(lt.month, c.mo);
        EXPECT_EQ(lt.day, c.d);
        EXPECT_EQ(lt.hour, c.h);
        EXPECT_EQ(lt.minute, c.mi);
        EXPECT_EQ(lt.second, c.s);
        EXPECT_EQ(lt.weekday, c.wday);
    }
}

TEST(Clock, TestHooksPinTheClocks) {
    SetTestTickMs(1234);
    SetTestNowSeconds(99);
    EXPECT_EQ(TickMs(), 1234);
    EXPECT_EQ(NowSeconds(), 99);
    // Minus 1 lets the real clocks run again for later tests.
    SetTestTickMs(-1);
    SetTestNowSeconds(-1);
    EXPECT_GT(TickMs(), 0);
}
