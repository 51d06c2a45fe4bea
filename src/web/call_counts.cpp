// The calls log's figures from the kept hourly counts (see call_counts.h).
#include "web/call_counts.h"

int64_t HourStart(int64_t at) {
    return at - ((at % 3600) + 3600) % 3600;
}

std::vector<SqlRow> WaysInSince(int64_t from, int64_t limit) {
    // The window's first hour is counted whole, less its calls before the window opened.
    return QueryRows(
        "SELECT iface, SUM(n) AS n FROM (SELECT iface, n FROM call_hours WHERE hour >= :h UNION "
        "ALL SELECT COALESCE(iface, ''), -COUNT(*) FROM callers WHERE at >= :h AND at < :from "
        "GROUP BY 1) GROUP BY iface HAVING n > 0 ORDER BY n DESC LIMIT :limit",
        {{":h", HourStart(from)}, {":from", from}, {":limit", limit}});
}

std::vector<int64_t> CallsByHourOfDay() {
    std::vector<int64_t> hours(24, 0);
    for (const SqlRow& row :
         QueryRows("SELECT ((hour % 86400) + 86400) % 86400 / 3600, SUM(n) FROM call_hours GROUP "
                   "BY 1")) {
        const int64_t h = row.Int(0);
        if (h >= 0 && h < 24) hours[static_cast<size_t>(h)] += row.Int(1);
    }
    return hours;
}
