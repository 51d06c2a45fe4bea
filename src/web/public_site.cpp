#include "web/public_site.h"

#include <cstdio>

#include "core/text.h"
#include "platform/clock.h"

bool PublicArea(std::string_view rgroup, int64_t readlevel) {
    return rgroup.empty() && readlevel <= 10;
}

std::string FileExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return "";
    return LowerAscii(name.substr(dot + 1));
}

std::string DayMonthYearText(int64_t t) {
    const LocalTime lt = SplitLocalSeconds(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", lt.day, lt.month, lt.year);
    return buf;
}
