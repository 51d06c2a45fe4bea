// The two clocks every part of the server uses: a millisecond tick that only grows (intervals,
// time-outs) and "now" in local seconds (Unix time plus the local zone's offset), the form every
// stored, compared or formatted time takes. Tests can pin either clock.
#pragma once
#include <cstdint>

// Milliseconds since an arbitrary start; never goes back.
int64_t TickMs();
// The same tick in microseconds, for budgets finer than a millisecond (a pinned tick pins it).
int64_t TickUs();
// Seconds since 1970 on the local wall clock (UTC + the local offset at that moment).
int64_t NowSeconds();
// The local zone's offset from UTC in seconds at the given Unix time.
int64_t LocalOffsetSeconds(int64_t unixSeconds);
// Local seconds to Unix seconds (for the few places that need UTC).
int64_t LocalToUtcSeconds(int64_t localSeconds);

// Broken-down local seconds (no zone conversion: the value is already local).
struct LocalTime {
    int year, month, day, hour, minute, second, weekday, yearDay;  // weekday 0 = Sunday
};
LocalTime SplitLocalSeconds(int64_t localSeconds);
// The inverse of SplitLocalSeconds for a calendar date and time.
int64_t MakeLocalSeconds(int year, int month, int day, int hour, int minute, int second);

// Test hooks: a value >= 0 pins the clock; -1 releases it.
void SetTestTickMs(int64_t tick);
void SetTestNowSeconds(int64_t now);
void SleepMs(int ms);
