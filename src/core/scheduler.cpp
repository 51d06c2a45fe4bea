// Reading [schedule], working out due times and running the eleven actions: backup, vacuum
// and run are the engine's own, the rest the wiring sets (SetScheduleAction).
#include "core/scheduler.h"

#include <algorithm>
#include <cstdio>

#include "core/backup.h"
#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/process.h"

// Turns configured lines into timed events and runs those whose time has come. ReadScheduleConfig
// fills ScheduleEvents through ParseScheduleLine; RunScheduler then asks NextDueTime for the first
// due time after an event's lastRun and hands it to RunScheduleEvent, which finds the function in
// the Actions table and moves lastRun on. Reading the config needs only the action words, but
// their functions must be set before an event falls due, or the run is spent on "not set up".
// CheckDailyBackup stands apart, with its own date mark.
std::vector<ScheduleEvent> ScheduleEvents;

namespace {
constexpr int64_t kPassEveryMs = 5000;
constexpr int64_t kHour = 3600, kDay = 86400;
// A weekly event whose time has passed today is next due at step 7 of the search, so eight days (0
// to 7) reach any weekday; the ninth is spare.
constexpr int kDaysSearched = 9;

bool schedulerRan = false;
int64_t lastPassMs = 0;
std::string lastBackupDate;

// "HH:MM" or ":MM" into its numbers; false when either is not a real hour or minute.
bool TimeFields(const std::string& time, int64_t& hour, int64_t& minute) {
    // Without a colon the whole text is the hour and the minute is 0, so "7" means 07:00.
    const size_t colon = time.find(':');
    hour = LeadingInteger(time.substr(0, colon));
    minute = colon == std::string::npos ? 0 : LeadingInteger(time.substr(colon + 1));
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

// A time as the ini should write it: one or two digits, ":", two digits (or ":MM" alone).
bool IsWrittenTime(const std::string& time) {
    const size_t colon = time.find(':');
    // The colon's place fixes the length: "7:30" has it at 1 and is 4 long, ":05" has it at 0 and
    // is 3 long. Ranges are left to TimeFields, so "25:00" passes here.
    if (colon == std::string::npos || colon > 2 || time.size() != colon + 3) return false;
    for (size_t i = 0; i < time.size(); ++i)
        if (i != colon && (time[i] < '0' || time[i] > '9')) return false;
    return true;
}

// One of the day words "sun" to "sat".
bool IsDayName(const std::string& word) {
    return word.size() == 3 && WeekdayNumber(word) >= 0;
}

// The result tells only whether the program started, not how it ended; RunScheduler reaps it
// later.
std::string RunProgram(const std::string& text) {
    const std::vector<std::string> argv = SplitWords(text, ' ');
    if (argv.empty() || StartProcess(argv) < 0)
        return "couldn't start " + (argv.empty() ? std::string() : argv[0]);
    return "started " + text;
}

std::string BackupAction(const ScheduleEvent&) {
    return BackupDatabase();
}

std::string VacuumAction(const ScheduleEvent&) {
    // SQLite refuses VACUUM inside an open transaction, so no savepoint may be open when this
    // runs.
    return ExecSql("VACUUM") ? "done" : "failed";
}

std::string RunAction(const ScheduleEvent& e) {
    return RunProgram(e.text);
}

// The action words and what each does; a word whose function was never set is "not set up".
struct ActionEntry {
    const char* word;
    ScheduleAction run;
};
ActionEntry Actions[] = {{"backup", BackupAction}, {"fido", nullptr},        {"message", nullptr},
                         {"logoff", nullptr},      {"vacuum", VacuumAction}, {"feeds", nullptr},
                         {"pages", nullptr},       {"inserter", nullptr},    {"badges", nullptr},
                         {"league", nullptr},      {"run", RunAction}};

// The entry is returned writable because SetScheduleAction puts its function there.
ActionEntry* FindAction(const std::string& word) {
    for (ActionEntry& a : Actions)
        if (word == a.word) return &a;
    return nullptr;
}

bool IsActionWord(const std::string& word) {
    return FindAction(word) != nullptr;
}

// "backup, fido, ... or run": the action words in the table's order.
std::string ActionWords() {
    std::string out;
    const size_t n = std::size(Actions);
    for (size_t i = 0; i < n; ++i)
        out += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + Actions[i].word;
    return out;
}

std::string DoAction(const ScheduleEvent& e) {
    const ActionEntry* a = FindAction(e.action);
    return a && a->run ? a->run(e) : "not set up";
}
}  // namespace

bool SetScheduleAction(const std::string& word, ScheduleAction action) {
    ActionEntry* a = FindAction(word);
    if (!a) return false;
    a->run = action;
    return true;
}

// The first action word after the time ends the day list, so "03:00, backup, x" has no days and
// runs daily with the text "x". On false, out may be untouched or partly filled.
bool ParseScheduleLine(const std::string& name, const std::string& value, ScheduleEvent& out) {
    std::vector<std::string> fields;
    std::vector<size_t> ends;  // the position of the comma after each field
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        fields.push_back(value.substr(start, comma - start));
        ends.push_back(comma);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() < 3) return false;
    out = ScheduleEvent{};
    out.name = name;
    out.time = TrimSpaces(fields[0]);
    for (size_t i = 1; i < fields.size(); ++i) {
        const std::string word = LowerAscii(TrimSpaces(fields[i]));
        if (IsActionWord(word)) {
            out.action = word;
            // Cut from the whole value, not from the split fields, so commas in the text survive:
            // "03:00, sun, run, prog a, b" gives "prog a, b".
            if (ends[i] != std::string::npos) out.text = TrimSpaces(value.substr(ends[i] + 1));
            break;
        }
        if (!out.days.empty()) out.days += ",";
        out.days += word;
    }
    return !out.action.empty();
}

std::string ScheduleLineProblem(const std::string& value) {
    ScheduleEvent e;
    if (std::count(value.begin(), value.end(), ',') < 2)
        return "it isn't time, days, action: the event is dropped";
    // The comma count has already passed, so a failure here can only mean a missing action word.
    if (!ParseScheduleLine("", value, e))
        return "it names no action (" + ActionWords() + "): the event is dropped";
    const std::string time = e.time.empty() ? "an empty time" : e.time;
    const bool everyHour = !e.time.empty() && e.time[0] == ':';
    int64_t hour = 0, minute = 0;
    if (!TimeFields(e.time, hour, minute))
        return time + " isn't a time of day (HH:MM, or :MM for every hour): the event never runs";
    if (!IsWrittenTime(e.time)) {
        char used[8];
        std::snprintf(used, sizeof used, "%02d:%02d", static_cast<int>(hour),
                      static_cast<int>(minute));
        // Skipping two characters drops the hour, which hourly events ignore: "07:05" is shown as
        // ":05".
        if (everyHour || e.days == "hourly")
            return time + " isn't HH:MM: it runs at " + (used + 2) + " every hour";
        return time + " isn't HH:MM: it runs at " + used;
    }
    const std::string& d = e.days;
    if (d.empty() || d == "daily" || d == "hourly" || d == "weekdays" || d == "weekends" ||
        everyHour)
        return "";
    std::string unknown;
    bool someDay = false;
    // Words such as "weekdays" count only when they stand alone, as in DayMatches: "weekdays,sat"
    // reports "weekdays" and runs on Saturdays only.
    for (const std::string& word : SplitAt(d, ',')) {
        if (word.empty()) continue;
        if (IsDayName(word))
            someDay = true;
        else if (unknown.empty())
            unknown = word;
    }
    if (unknown.empty()) return "";
    return unknown + " isn't a day (sun to sat, or daily, weekdays, weekends, hourly): " +
           (someDay ? "the event runs on its other days" : "the event never runs");
}

void ReadScheduleConfig() {
    ScheduleEvents.clear();
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("schedule")) {
            RewindIniKeys();
            while (NextIniKey()) {
                ScheduleEvent e;
                if (!ParseScheduleLine(IniKeyName(), IniKeyValue(), e)) continue;
                // The stat is keyed by the event's name, so a renamed event starts with no last
                // run.
                e.lastRun = LeadingInteger(StatValue("sched." + e.name, "0"));
                ScheduleEvents.push_back(e);
            }
        }
        CloseIni();
    }
    if (!ScheduleEvents.empty())
        LogLine("schedule: " + CountedText(static_cast<int64_t>(ScheduleEvents.size()), "event"));
}

bool DayMatches(const ScheduleEvent& event, int64_t localSeconds) {
    const std::string& d = event.days;
    if (d.empty() || d == "daily" || d == "hourly") return true;
    // Weekdays count from Sunday as 0 to Saturday as 6.
    const int weekday = SplitLocalSeconds(localSeconds).weekday;
    if (d == "weekdays") return weekday >= 1 && weekday <= 5;
    if (d == "weekends") return weekday == 0 || weekday == 6;
    for (const std::string& word : SplitAt(d, ','))
        if (word.size() == 3 && WeekdayNumber(word) == weekday) return true;
    return false;
}

int64_t NextDueTime(const ScheduleEvent& event, int64_t after) {
    int64_t hour = 0, minute = 0;
    // A time that names no real hour or minute is never due (the ini may say 25:00).
    if (!TimeFields(event.time, hour, minute)) return 0;
    if (event.days == "hourly" || (!event.time.empty() && event.time[0] == ':')) {
        // Only the minute matters here. With ":15" and 10:20 the candidate is 10:15, already past,
        // so 11:15 is returned; with ":30" it is 10:30.
        const int64_t candidate = after - (after % kHour) + minute * 60;
        return candidate > after ? candidate : candidate + kHour;
    }
    for (int i = 0; i < kDaysSearched; ++i) {
        // The remainder is taken from local seconds, so the day starts at local midnight.
        const int64_t candidate = after - (after % kDay) + i * kDay + hour * kHour + minute * 60;
        if (candidate > after && DayMatches(event, candidate)) return candidate;
    }
    return 0;
}

// The event is still written to after its action returns, so an action must not rebuild
// ScheduleEvents.
std::string RunScheduleEvent(ScheduleEvent& event) {
    const std::string result = DoAction(event);
    // Noted after the action and whatever its result, so a failed run waits for the next due time
    // instead of being retried on the next pass.
    event.lastRun = NowSeconds();
    event.lastResult = result;
    SetStat("sched." + event.name, std::to_string(event.lastRun));
    LogLine("schedule: " + event.name + " (" + event.action + "): " + result);
    return result;
}

void RunScheduler() {
    ReapChildProcesses();
    const int64_t tick = TickMs();
    // The flag lets the first pass through at once, whatever the tick count is.
    if (schedulerRan && tick - lastPassMs < kPassEveryMs) return;
    schedulerRan = true;
    lastPassMs = tick;
    const int64_t now = NowSeconds();
    for (ScheduleEvent& e : ScheduleEvents) {
        // An event with no recorded run looks back one minute, so one due just before this pass
        // still runs and older times are ignored.
        if (e.lastRun == 0) e.lastRun = now - 60;
        const int64_t due = NextDueTime(e, e.lastRun);
        if (due == 0 || due > now) continue;
        // Lateness in real seconds: local seconds jump an hour at a daylight-saving change,
        // which would otherwise skip an event due in the hour the clocks leave out.
        if (LocalToUtcSeconds(now) - LocalToUtcSeconds(due) >= kHour) {
            // Changed in memory only, as the stat records real runs; the next due time is then
            // sought from now.
            e.lastRun = now;
            continue;
        }
        RunScheduleEvent(e);
    }
}

void CheckDailyBackup() {
    // A negative hour turns the daily backup off.
    if (BoardSettings.backup_hour < 0) return;
    const int64_t now = NowSeconds();
    const std::string today = LogDateText(now);
    if (today == lastBackupDate || SplitLocalSeconds(now).hour != BoardSettings.backup_hour) return;
    // Marked before the backup starts, so a failed one isn't tried again every few seconds for the
    // rest of the hour.
    lastBackupDate = today;
    BackupDatabase();
}

// The functions in the Actions table and the stored last runs stay as they are.
void ResetScheduler() {
    ScheduleEvents.clear();
    schedulerRan = false;
    lastPassMs = 0;
    lastBackupDate.clear();
}
