// schedule.txt: reading the rules, the days and times they hold, and applying them to the store.
#include "teletext/schedule.h"

#include <set>

#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

// Keeps the rules of schedule.txt in file order and puts the pages of those now in force into
// PageStore. ApplySchedule and ScheduleSignature both start with ReadScheduleFile, which parses
// again only when the file's signature has changed. ApplySchedule then swaps a page's records for
// those of the rule's file, while ScheduleSignature sums up file and rules in force as text that
// can be compared to notice a change.
std::vector<ScheduleRule> DisplayScheduleRules;

namespace {
std::string rememberedFile = "\x01";  // never a real signature, so the first read happens

// A missing file has a signature of its own, so deleting schedule.txt also triggers a read, which
// drops the old rules.
std::string ScheduleFileSignature() {
    const std::string path = BoardSettings.pages_dir + "schedule.txt";
    const FileFacts facts = StatFile(path);
    if (!facts.exists) return "none";
    return std::to_string(facts.modifiedNanos) + ":" + std::to_string(facts.size);
}
}  // namespace

void ResetDisplaySchedule() {
    DisplayScheduleRules.clear();
    // Without this the signature would still match and the cleared rules would not be read again.
    rememberedFile = "\x01";
}

// Bit n of the result is weekday n, so 127 is the whole week. Unknown day names are skipped, and a
// list with no known day gives 0, a rule that is never in force.
int64_t ParseScheduleDays(std::string_view text) {
    const std::string t = LowerAscii(TrimSpaces(text));
    if (t.empty() || t == "*") return 127;
    int64_t mask = 0;
    for (const std::string& item : SplitAt(t, ',')) {
        const size_t dash = item.find('-');
        const std::string first = item.substr(0, dash).substr(0, 3);
        const std::string second =
            dash == std::string::npos ? std::string() : item.substr(dash + 1).substr(0, 3);
        int j = WeekdayNumber(first);
        if (j < 0) continue;
        int end = WeekdayNumber(second);
        // A single day, or a range with an unknown end, covers just its first day.
        if (end < 0) end = j;
        for (;;) {
            // The day is set before the end test, so both ends are included, and the step wraps
            // round the week: 5 to 1 sets 5, 6, 0 and 1, mask 99.
            mask |= int64_t{1} << j;
            if (j == end) break;
            j = (j + 1) % 7;
        }
    }
    return mask;
}

// Minutes since midnight: "18:30" gives 1110. Text without a colon gives -1.
int64_t ParseScheduleTime(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return -1;
    return LeadingInteger(text.substr(0, colon)) * 60 + LeadingInteger(text.substr(colon + 1));
}

void ReadScheduleFile() {
    const std::string signature = ScheduleFileSignature();
    if (signature == rememberedFile) return;
    // Taken before the file is read, so a change made during the read shows up as a new signature
    // next time.
    rememberedFile = signature;
    DisplayScheduleRules.clear();
    std::vector<std::string> lines;
    ReadTextLines(BoardSettings.pages_dir + "schedule.txt", lines);
    for (std::string line : lines) {
        for (char& c : line)
            if (c == '\t') c = ' ';
        line = TrimSpaces(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        // Runs of spaces shrink to one, as the split would otherwise yield empty fields and shift
        // the rest.
        for (size_t at; (at = line.find("  ")) != std::string::npos;) line.erase(at, 1);
        const std::vector<std::string> fields = SplitAt(line, ' ');
        if (fields.size() < 4) continue;
        const int page = ParsePageNumber(fields[0]);
        if (page < 0) continue;
        ScheduleRule rule;
        rule.page = page;
        rule.days = ParseScheduleDays(fields[1]);
        if (fields[2] == "*") {
            // A negative start marks a rule for the whole day.
            rule.fromMinute = -1;
            rule.toMinute = 0;
        } else {
            const size_t dash = fields[2].find('-');
            rule.fromMinute = ParseScheduleTime(fields[2].substr(0, dash));
            // Without a dash the end is -1, below any start, so "18:00" runs from 18:00 to
            // midnight.
            rule.toMinute =
                dash == std::string::npos ? -1 : ParseScheduleTime(fields[2].substr(dash + 1));
        }
        rule.file = fields[3];
        rule.cycleSeconds = fields.size() > 4 ? LeadingInteger(fields[4]) : 0;
        DisplayScheduleRules.push_back(rule);
    }
    if (!DisplayScheduleRules.empty())
        LogLine("teletext: " + std::to_string(DisplayScheduleRules.size()) + " rules in schedule.txt");
}

bool RuleInForce(const ScheduleRule& rule) {
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    const int64_t now = t.hour * 60 + t.minute;
    auto dayOn = [&rule](int day) { return ((rule.days >> day) & 1) != 0; };
    if (rule.fromMinute < 0) return dayOn(t.weekday);
    // The end minute is not included, so a rule whose start and end are equal is never in force.
    if (rule.toMinute >= rule.fromMinute)
        return dayOn(t.weekday) && rule.fromMinute <= now && now < rule.toMinute;
    if (now >= rule.fromMinute) return dayOn(t.weekday);
    // Past midnight the rule belongs to the day it began: with 22:00-02:00, at 01:00 yesterday's
    // bit is tested. Adding 6 modulo 7 steps back one day.
    if (now < rule.toMinute) return dayOn((t.weekday + 6) % 7);
    return false;
}

void ApplySchedule() {
    ReadScheduleFile();
    std::set<int64_t> handled;
    for (const ScheduleRule& rule : DisplayScheduleRules) {
        // The first rule in force for a page wins; later ones for it are passed over.
        if (handled.count(rule.page) || !RuleInForce(rule)) continue;
        handled.insert(rule.page);
        std::erase_if(PageStore, [&rule](const TeletextPage& p) { return p.page == rule.page; });
        if (LowerAscii(rule.file) == "off") continue;
        // The file's records are appended, so all from this index on belong to the rule.
        const size_t first = PageStore.size();
        if (ReadTtiFile(BoardSettings.pages_dir + rule.file) == 0)
            LogLine("teletext: schedule.txt: can't read " + rule.file);
        int64_t subpage = 0;
        for (size_t i = first; i < PageStore.size(); ++i) {
            // Whatever numbers the file gives, its records become subpages 0, 1, 2 of the rule's
            // page.
            PageStore[i].page = rule.page;
            PageStore[i].subpage = subpage++;
            if (rule.cycleSeconds > 0) PageStore[i].cycleSeconds = rule.cycleSeconds;
        }
    }
    // The new records sit at the end of the store, so its order by page number has to be restored.
    SortPageStore();
}

std::string ScheduleSignature() {
    ReadScheduleFile();
    std::string signature = rememberedFile + "|";
    // Rules 0 and 2 in force add "0,2,", so the text changes when a rule starts or ends even if
    // the file does not.
    for (size_t i = 0; i < DisplayScheduleRules.size(); ++i)
        if (RuleInForce(DisplayScheduleRules[i])) signature += std::to_string(i) + ",";
    return signature;
}
