// Bar charts, the heat map of calls and bar tables.
#include "web/charts.h"

#include <algorithm>
#include <cstdio>

#include "core/database.h"
#include "platform/clock.h"
#include "web/call_counts.h"
#include "web/site_page.h"

namespace {

std::string OneDecimal(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string TwoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// The largest value is searched from 1 upwards, so the result can be divided by: an empty list, or
// one of zeros, gives 1.
int64_t MaxAtLeastOne(const std::vector<int64_t>& values) {
    int64_t max = 1;
    for (int64_t v : values) max = std::max(max, v);
    return max;
}

}  // namespace

std::string BarChartSvg(const std::vector<int64_t>& values, const std::vector<std::string>& labels,
                        int64_t width, int64_t height, const std::string& colour) {
    if (values.empty()) return "";
    const auto n = static_cast<int64_t>(values.size());
    const int64_t max = MaxAtLeastOne(values);
    // The plot starts 26 pixels in, beside the figure of the highest value, and 4 are left on the
    // right. At width 630, 24 values get a step of 25 and bars 23 wide, as each bar gives up a
    // pixel on either side.
    const double step = static_cast<double>(width - 30) / static_cast<double>(n);
    // Keeps the labels under the bars to ten at most: 24 values give 3, so bars 0, 3, 6 and on to
    // 21 are labelled. The added 1 also keeps the remainder test below from dividing by zero when
    // there are fewer than ten values.
    const int64_t every = n / 10 + 1;
    std::string out = "<svg width=" + std::to_string(width) +
                      " height=" + std::to_string(height + 34) +
                      " style='background:#111;border:1px solid #333'><text x=4 y=14 fill=#888 "
                      "font-size=11>" +
                      std::to_string(max) + "</text>";
    for (int64_t i = 0; i < n; ++i) {
        const int64_t v = values[static_cast<size_t>(i)];
        // The labels may be fewer than the values: a bar past their end is still drawn, with an
        // empty label.
        const std::string label = static_cast<size_t>(i) < labels.size()
                                      ? EscapeForHtml(labels[static_cast<size_t>(i)])
                                      : "";
        // Multiplied before dividing, since these are integers: 3 of a maximum of 7 at height 100
        // gives 42, where 3 / 7 first would give 0.
        const int64_t h = height * v / max;
        // SVG counts y downwards, so a bar begins higher up the taller it is, and all of them end
        // at height + 6. The title element is the text a browser shows when the pointer rests on
        // the bar.
        out += "<rect x=" + OneDecimal(26 + static_cast<double>(i) * step + 1) +
               " y=" + std::to_string(height - h + 6) + " width=" + OneDecimal(step - 2) +
               " height=" + std::to_string(h) + " fill='" + colour + "'><title>" + label + ": " +
               std::to_string(v) + "</title></rect>";
        if (i % every == 0)
            out += "<text x=" + OneDecimal(26 + static_cast<double>(i) * step) +
                   " y=" + std::to_string(height + 24) + " fill=#888 font-size=10>" + label +
                   "</text>";
    }
    return out + "</svg>";
}

std::string CallsHeatMapSvg() {
    int64_t grid[7][24] = {};
    // Stored times are the board's local clock already: no further zone shift. The kept hourly
    // counts from the first hour of the 90 days, less that hour's calls before the window;
    // calls stamped after now (a clock set back) still count, by their own weekday and hour.
    const int64_t from = NowSeconds() - 90 * 86400;
    const int64_t first = HourStart(from);
    // The calls before the window come in as a negative count on its first hour, and the grouping
    // adds both rows up. With a window opening at 10:20, 7 calls kept for 10:00 and 2 of them
    // before 10:20, that hour counts 5.
    for (const SqlRow& row :
         QueryRows("SELECT hour, SUM(n) FROM (SELECT hour, n FROM call_hours WHERE hour >= :h "
                   "UNION ALL SELECT :h, -COUNT(*) FROM callers WHERE at >= :h AND at < :from) "
                   "GROUP BY hour",
                   {{":h", first}, {":from", from}})) {
        const int64_t hour = row.Int(0);
        // Rounds down for times before 1970 too, where plain division would round towards zero.
        // Hour -3600 gives day -1, and from it hour 23 below; day 0 would give hour -1, outside
        // the grid.
        const int64_t day = hour >= 0 ? hour / 86400 : (hour - 86399) / 86400;
        // Day 0 gives 4, Thursday in a week that starts on Sunday. The second remainder brings
        // negative days into 0 to 6: day -5 gives -1, then 6, a Saturday.
        const int64_t d = ((day + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
        const int64_t h = (hour - day * 86400) / 3600;
        grid[d][h] += row.Int(1);
    }
    // Starts at 1 so that a grid without calls can still be divided by it.
    int64_t max = 1;
    for (const auto& day : grid)
        for (int64_t c : day) max = std::max(max, c);
    static const char* const kShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kLong[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};
    std::string out =
        "<svg class=chart width=640 height=190 style='background:#111;border:1px solid #333'>";
    for (int d = 0; d < 7; ++d) {
        out += "<text x=6 y=" + std::to_string(d * 22 + 30) + ">" + kShort[d] + "</text>";
        for (int h = 0; h < 24; ++h) {
            // The busiest cell gets 255 and the others their share of it, so the colours compare
            // hours within this chart only. No calls gives rgb(0,20,30), still visible on the
            // background, and the busiest hour rgb(63,147,255).
            const int64_t level = grid[d][h] * 255 / max;
            out += "<rect x=" + std::to_string(h * 24 + 44) + " y=" + std::to_string(d * 22 + 16) +
                   " width=22 height=20 fill='rgb(" + std::to_string(level / 4) + "," +
                   std::to_string(level / 2 + 20) + "," +
                   std::to_string(level < 30 ? level + 30 : level) + ")'><title>" + kLong[d] + " " +
                   TwoDigits(h) + ":00: " + std::to_string(grid[d][h]) + "</title></rect>";
        }
    }
    for (int h = 0; h < 24; h += 3)
        out += "<text x=" + std::to_string(h * 24 + 46) + " y=182>" + TwoDigits(h) + "</text>";
    return out + "</svg>";
}

std::string BarTableHtml(const std::vector<std::string>& labels, const std::vector<int64_t>& values,
                         const std::string& colour) {
    const int64_t max = MaxAtLeastOne(values);
    std::string out = "<table>";
    // Stops at the shorter of the two lists. A bar is 1 pixel wide for zero and 201 for the
    // largest value, which fits the cell of 220.
    for (size_t i = 0; i < labels.size() && i < values.size(); ++i)
        out += "<tr><td>" + EscapeForHtml(labels[i]) +
               "<td style='width:220px'><div style='background:" + colour +
               ";height:12px;width:" + std::to_string(values[i] * 200 / max + 1) +
               "px'></div><td class=n>" + std::to_string(values[i]);
    return out + "</table>";
}

// The first column is taken as the label and the second as the number, and rows keep the query's
// order. The query has to limit its own rows, as nothing is cut here.
std::string QueryBarTable(const std::string& sql, const std::string& colour) {
    std::vector<std::string> labels;
    std::vector<int64_t> values;
    for (const SqlRow& row : QueryRows(sql)) {
        labels.push_back(row.Text(0));
        values.push_back(row.Int(1));
    }
    if (labels.empty()) return "<p class=dim>Nobody yet.</p>";
    return BarTableHtml(labels, values, colour);
}
