// Figures of the calls log read from the calls kept by clock hour and way in (`call_hours`,
// kept by triggers on `callers`), so the public and the sysop's numbers pages read some
// thousand rows instead of every call.
#pragma once
#include <cstdint>
#include <vector>

#include "core/database.h"

// (way in, calls) since the second `from`, busiest first, at most `limit` rows.
std::vector<SqlRow> WaysInSince(int64_t from, int64_t limit);
// Every call stored, by the hour of the day of the board's clock: 24 counts, 00 first.
std::vector<int64_t> CallsByHourOfDay();
// The first second of the clock hour holding `at`.
int64_t HourStart(int64_t at);
