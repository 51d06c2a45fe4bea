// The rules the public pages, the feeds and the API share: which message areas are public and
// the day/month/year form of stored times. Pure functions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A message area is public when it has no read group and a guest (level 10) may read it.
// The SQL form for an areas table named "a"; every public query uses this one text.
inline constexpr const char* kPublicAreaSql = "a.rgroup = '' AND a.readlevel <= 10";
bool PublicArea(std::string_view rgroup, int64_t readlevel);

// A stored time as "dd/mm/yyyy", its fields as stored (no zone); the reader's DateTimeText
// gives "dd/mm/yyyy hh:ii".
std::string DayMonthYearText(int64_t t);
