// The display schedule (schedule.txt in the pages folder): rules that put another file's pages on
// a page number on chosen days and hours, or leave the number empty ("off"), read again whenever
// the file's time or size changes.
// Invariants: DisplayScheduleRules is in file order; it changes only in ReadScheduleFile. Main thread
// only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ScheduleRule {
    int64_t page = 0;
    int64_t days = 127;       // bit 0 Sunday .. bit 6 Saturday
    int64_t fromMinute = -1;  // -1 all day
    int64_t toMinute = 0;
    std::string file;  // under the pages folder, or "off"
    int64_t cycleSeconds = 0;
};

extern std::vector<ScheduleRule> DisplayScheduleRules;

void ReadScheduleFile();
int64_t ParseScheduleDays(std::string_view text);
int64_t ParseScheduleTime(std::string_view text);
// At the current local time.
bool RuleInForce(const ScheduleRule& rule);
// Puts the rules in force into the page store (and sorts it).
void ApplySchedule();
// The schedule file's time and size, then "|" and the positions of the rules in force now.
std::string ScheduleSignature();
// Forgets the rules and the remembered file signature (tests).
void ResetDisplaySchedule();
