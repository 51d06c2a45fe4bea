// Charts drawn by the server with no script: bar charts and the calls heat map as inline SVG,
// horizontal bar tables as HTML. Colours are the callers' own constants, written unchanged;
// labels are escaped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "" when there are no values.
std::string BarChartSvg(const std::vector<int64_t>& values, const std::vector<std::string>& labels,
                        int64_t width, int64_t height, const std::string& colour);
// Calls of the last 90 days by weekday and hour.
std::string CallsHeatMapSvg();
// Rows of (label, number) from the query (no parameters) as a bar table.
std::string QueryBarTable(const std::string& sql, const std::string& colour);
std::string BarTableHtml(const std::vector<std::string>& labels, const std::vector<int64_t>& values,
                         const std::string& colour);
