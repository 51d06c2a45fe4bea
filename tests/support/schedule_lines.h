// What the scheduler's tests share: local seconds on a pinned March 2026, and an event read from
// a [schedule] line.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/scheduler.h"
#include "platform/clock.h"

// 2026-03-01 is a Sunday.
inline int64_t At(int day, int hour, int minute) {
    return MakeLocalSeconds(2026, 3, day, hour, minute, 0);
}

inline ScheduleEvent Event(const std::string& line) {
    ScheduleEvent e;
    EXPECT_TRUE(ParseScheduleLine("e", line, e)) << line;
    return e;
}
