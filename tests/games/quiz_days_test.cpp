// Quiz day numbers and their dates, and the league's game titles.
#include "games/quiz/quiz_days.h"

#include <gtest/gtest.h>

#include "games/league/league.h"
#include "platform/clock.h"

namespace {

// The number rounds down, not towards zero: 23:30 on 31 December 2025 is half an hour before day 0
// and must give -1. The 2028 case takes in a leap day: 365 + 365 + 31 + 29 = 790 for 1 March.
TEST(QuizDays, CountFromTheFirstOfJanuary2026OnTheLocalCalendar) {
    struct Case {
        int year, month, day, hour;
        int64_t number;
        const char* date;
    } cases[] = {
        {2026, 1, 1, 0, 0, "2026-01-01"},   {2026, 1, 1, 23, 0, "2026-01-01"},
        {2026, 1, 2, 0, 1, "2026-01-02"},   {2026, 12, 19, 12, 352, "2026-12-19"},
        {2028, 3, 1, 6, 790, "2028-03-01"}, {2025, 12, 31, 23, -1, "2025-12-31"},
    };
    for (const Case& c : cases) {
        int64_t at = MakeLocalSeconds(c.year, c.month, c.day, c.hour, 30, 0);
        EXPECT_EQ(QuizDayNumber(at), c.number) << c.date;
        EXPECT_EQ(QuizDayDate(c.number), c.date);
    }
    SetTestNowSeconds(MakeLocalSeconds(2026, 1, 3, 1, 0, 0));
    // A negative argument stands for the current time, here 01:00 on 3 January, so the answer is
    // day 2.
    EXPECT_EQ(QuizDayNumber(-1), 2);
    SetTestNowSeconds(-1);
    QuizQuestion q;
    EXPECT_FALSE(QuizQuestionOfDay(0, q));
}

// An id with no title of its own comes back unchanged, as pong does.
TEST(LeagueGameTitle, NamesTheNineGamesAndPassesOthersThrough) {
    EXPECT_EQ(LeagueGameTitle("zuravirad"), "Zuravirad (worth)");
    EXPECT_EQ(LeagueGameTitle("gridrunners"), "Zazi Rarirav (wins)");
    EXPECT_EQ(LeagueGameTitle("draughts"), "Draughts by mail (wins)");
    EXPECT_EQ(LeagueGameTitle("pong"), "pong");
}

}  // namespace
