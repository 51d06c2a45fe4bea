/*
 * Decides whether a message area is open to guests, and writes a stored time as a zero-padded day,
 * month and year.
 */
#include "web/public_site.h"

#include <cstdio>

#include "core/node.h"
#include "platform/clock.h"

bool PublicArea(std::string_view rgroup, int64_t readlevel) {
    return rgroup.empty() && readlevel <= kLevelGuest;
}

std::string DayMonthYearText(int64_t t) {
    const LocalTime lt = SplitLocalSeconds(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", lt.day, lt.month, lt.year);
    return buf;
}
