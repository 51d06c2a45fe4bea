// Read and write rights of message areas. A level of 100 or more reads and posts everywhere;
// below that an area needs its read (write) level and, when it names one, membership of its
// read (write) group. Every list of readable areas puts AreaReadClause into its own query, so
// a change of level or group counts from the next query on.
#pragma once
#include <cstdint>
#include <string>

// The SQL condition "may read" on the areas table under the given alias. Only the two integers
// are written into the text; an alias that is not a plain SQL name gives the condition "0".
std::string AreaReadClause(int64_t level, int64_t userId, const std::string& alias);
// The same condition with the level and the user as SQL expressions written in the program
// (bound parameters such as ":lv", or columns of the query such as "u.level").
std::string AreaReadClauseFor(const std::string& alias, const std::string& level,
                              const std::string& user);
bool IsAreaVisible(int64_t areaId, int64_t level, int64_t userId);
bool CanWriteArea(int64_t areaId, int64_t level, int64_t userId);
// An empty group holds everybody (user 0 too); otherwise user 0 is in no group. Group names
// compare without regard to case.
bool InGroup(int64_t userId, const std::string& group);
