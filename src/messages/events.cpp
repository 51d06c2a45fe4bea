// The events calendar: list, the four steps of adding an event, deleting one.
#include "messages/events.h"

#include <cstdio>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Three letters a day with no separator, Sunday first, so the name of weekday w starts at 3 * w:
// Saturday is 6 and starts at 18.
constexpr const char* kDayShort = "SunMonTueWedThuFriSat";
constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int64_t kMaxListed = 40;
constexpr int64_t kDeleteAnyLevel = 90;

// The zero padding lets days be compared as plain text, in the SQL "day >= :today" as well as in
// "day < TodayText()": "2026-09-05" sorts before "2026-12-19", while "2026-9-5" would sort after
// it.
std::string DateText(int year, int month, int day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string DateOf(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    return DateText(t.year, t.month, t.day);
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// month must already be 1 to 12, since it indexes kDays directly. February 2028 has 29 days,
// February 2100 has 28, as a century is leap only when 400 divides it.
int64_t DaysInMonth(int64_t year, int64_t month) {
    static constexpr int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The month test has to stand before DaysInMonth: && stops at the first false part, so month 0 or
// 13 never reaches the array. 31 April passes the first day test and fails the last.
bool ValidDate(int64_t year, int64_t month, int64_t day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2000 && year <= 2100 &&
           day <= DaysInMonth(year, month);
}

// substr throws when the start lies beyond the end; the test turns a field missing from a short
// text into an empty one.
std::string Field(const std::string& text, size_t from, size_t count) {
    return from < text.size() ? text.substr(from, count) : std::string();
}

// "|14Sat 19 Dec 2026" for "2026-12-19".
std::string DayHeading(const std::string& day) {
    const int64_t y = LeadingInteger(Field(day, 0, 4));
    const int64_t m = LeadingInteger(Field(day, 5, 2));
    const int64_t d = LeadingInteger(Field(day, 8, 2));
    // Keeps kMonthShort[m - 1] inside the array; a stored day without a usable month and day is
    // shown as it is.
    if (m < 1 || m > 12 || d < 1 || d > 31) return "|14" + day;
    const LocalTime t = SplitLocalSeconds(
        MakeLocalSeconds(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), 12, 0, 0));
    return "|14" + std::string(kDayShort + 3 * t.weekday, 3) + " " + std::to_string(d) + " " +
           kMonthShort[m - 1] + " " + std::to_string(y);
}

bool IsCancel(const std::string& line) {
    return line == "\x1b";
}

// Control characters go first, so spaces that stood behind one at either end are trimmed as well.
std::string CleanLine(const std::string& line) {
    return TrimSpaces(StripControlChars(line));
}
}  // namespace

std::string TodayText() {
    return DateOf(NowSeconds());
}

std::string ParseEventDay(const std::string& typed) {
    const std::string text = LowerAscii(TrimSpaces(typed));
    const int64_t now = NowSeconds();
    if (text == "today") return DateOf(now);
    if (text == "tomorrow") return DateOf(now + 86400);
    if (const int wd = WeekdayNumber(text); wd >= 0) {
        // Days until the named weekday, kept from going negative by the + 7: on a Wednesday (3),
        // "mon" (1) gives (1 - 3 + 7) % 7 = 5. Today's own weekday gives 0, which becomes a full
        // week ahead.
        int64_t ahead = (wd - SplitLocalSeconds(now).weekday + 7) % 7;
        if (ahead == 0) ahead = 7;
        return DateOf(now + ahead * 86400);
    }
    int64_t year = 0, month = 0, day = 0;
    if (text.size() >= 5 && text[4] == '-') {
        year = LeadingInteger(Field(text, 0, 4));
        month = LeadingInteger(Field(text, 5, 2));
        day = LeadingInteger(Field(text, 8, 2));
    } else {
        std::string t = text;
        for (char& c : t)
            if (c == '.' || c == '-') c = '/';
        int64_t parts[3] = {0, 0, 0};
        size_t start = 0;
        // start equals the length after a trailing slash, as in "19/12/"; substr then gives an
        // empty part rather than throwing.
        for (int i = 0; i < 3 && start <= t.size(); ++i) {
            const size_t slash = t.find('/', start);
            parts[i] = LeadingInteger(
                t.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        day = parts[0];
        month = parts[1];
        year = parts[2];
        // Year 0 means none was typed, and the next such day is taken. The day is compared at its
        // last second, so today still counts: on 20 December 2026, "20/12" stays in 2026 and
        // "19/12" becomes 2027-12-19.
        if (year == 0) {
            year = SplitLocalSeconds(now).year;
            if (month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                MakeLocalSeconds(static_cast<int>(year), static_cast<int>(month),
                                 static_cast<int>(day), 23, 59, 59) < now)
                ++year;
        } else if (year < 100) {
            year += 2000;
        }
    }
    if (!ValidDate(year, month, day)) return "";
    return DateText(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

bool ParseEventTime(const std::string& typed, std::string& out) {
    std::string text = TrimSpaces(typed);
    // out is also "" after a refused time, so only the return value tells that from an empty line.
    out.clear();
    if (text.empty()) return true;
    for (char& c : text)
        if (c == '.') c = ':';
    const size_t colon = text.find(':');
    // Without a colon substr takes the whole text: "19" becomes 19:00 and "1930" is refused as
    // 1930 hours. Minutes are read as a plain number, so "7.5" is 07:05.
    const int64_t hours = LeadingInteger(text.substr(0, colon));
    const int64_t minutes = colon == std::string::npos ? 0 : LeadingInteger(text.substr(colon + 1));
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return false;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(hours), static_cast<int>(minutes));
    out = buf;
    return true;
}

void ShowEvents(Node& node) {
    ShowTitleBar(node, "What's on");
    // An event without a time holds "" in that column, which sorts before "09:00", so it comes
    // first in its day.
    const auto rows = QueryRows(
        "SELECT id, day, time, title, place, name, user FROM events WHERE day >= :today "
        "ORDER BY day, time LIMIT :n",
        {{":today", TodayText()}, {":n", kMaxListed}});
    std::string lastDay;
    int64_t n = 0;
    for (const auto& r : rows) {
        ++n;
        // The number on screen is just a position in this list, so the row's id and adder are kept
        // under it for HandleEventDeleteInput, as in "12|5". Entries of a longer earlier list stay
        // behind; "evs" keeps them out of reach.
        node.vars["ev" + std::to_string(n)] =
            std::to_string(r.Int(0)) + "|" + std::to_string(r.Int(6));
        const std::string day = r.Text(1);
        if (n == 1 || day != lastDay) {
            if (n > 1) SendNewLine(node);
            PrintLine(node, DayHeading(day));
            lastDay = day;
        }
        std::string line = "|08" + RightAligned(std::to_string(n), 3) + "  |15" +
                           LeftAligned(r.Text(2), 6) + "|11" + SafeWrittenText(r.Text(3));
        if (!r.Text(4).empty()) line += "|07 at " + SafeWrittenText(r.Text(4));
        line += " |08(" + SafeWrittenText(r.Text(5)) + ")";
        PrintLine(node, line);
    }
    node.vars["evs"] = std::to_string(n);
    if (n == 0) PrintLine(node, "|07Nothing planned yet.");
    SendNewLine(node);
    PrintLine(node, "|08Also on teletext page |15185|08 and the website's front page.");
    if (node.userId == 0) {
        PressAKey(node, kStateMainMenu);
        return;
    }
    ShowPrompt(node,
               "|08[|15A|08]|07dd an event  |08[|15D|08]|07elete one  |08[|15Q|08]|07uit |08» "
               "|07",
               kStateEvents);
}

void HandleEventsInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "A" && node.userId != 0) {
        SendNewLine(node);
        SendNewLine(node);
        PrintLine(node, "|08A date like |0719/12|08, |07saturday|08 or |07tomorrow|08.");
        AskLine(node, "|07When? |15", kStateEventsDay, 12, "");
    } else if (k == "D" && node.userId != 0) {
        SendNewLine(node);
        AskLine(node, "|07Delete which number? |15", kStateEventsDelete, 3, "");
    } else {
        GoToState(node, kStateMainMenu);
    }
}

void HandleEventDayInput(Node& node, const std::string& line) {
    if (TrimSpaces(line).empty() || IsCancel(line)) {
        GoToState(node, kStateEvents);
        return;
    }
    const std::string day = ParseEventDay(line);
    // Both are zero-padded dates, so < compares them by date, and today itself is accepted. A
    // refusal asks again in the same state.
    if (day.empty() || day < TodayText()) {
        AskLine(node, "|12That isn't a day to come. |07When? |15", kStateEventsDay, 12, "");
        return;
    }
    node.vars["evDay"] = day;
    AskLine(node, "|07What time (like 19:30; Enter for none)? |15", kStateEventsTime, 5, "");
}

void HandleEventTimeInput(Node& node, const std::string& line) {
    // Escape leaves, while an empty line is a valid answer that goes on with no time.
    if (IsCancel(line)) {
        GoToState(node, kStateEvents);
        return;
    }
    std::string time;
    if (!ParseEventTime(line, time)) {
        AskLine(node, "|12Hours and minutes, like 19:30: |15", kStateEventsTime, 5, "");
        return;
    }
    node.vars["evTime"] = time;
    AskLine(node, "|07What is it? |15", kStateEventsTitle, 50, "");
}

void HandleEventTitleInput(Node& node, const std::string& line) {
    const std::string title = CleanLine(line);
    // Unlike the time and the place, the title is required, so an empty answer leaves just as
    // Escape does.
    if (title.empty() || IsCancel(line)) {
        GoToState(node, kStateEvents);
        return;
    }
    node.vars["evTitle"] = title;
    AskLine(node, "|07Where (Enter for nowhere in particular)? |15", kStateEventsPlace, 40, "");
}

void HandleEventPlaceInput(Node& node, const std::string& line) {
    if (!IsCancel(line) && node.userId != 0 && !Var(node, "evDay").empty()) {
        const std::string title = Var(node, "evTitle");
        const bool stored = ExecSql(
            "INSERT INTO events(day, time, title, place, user, name, made) "
            "VALUES(:d, :t, :ti, :p, :u, :n, :now)",
            {{":d", Var(node, "evDay")},
             {":t", Var(node, "evTime")},
             {":ti", title},
             {":p", CleanLine(line)},
             {":u", node.userId},
             {":n", node.handle},
             {":now", NowSeconds()}});
        // The log line and the notice wait for the insert's result, so an event that was not
        // stored is not announced.
        if (stored) {
            LogLine("node " + std::to_string(node.number) + ": " + node.handle +
                    " added an event: " + title);
            NotifyAll(
                "|13** " + node.handle + " added to the calendar: " + WrittenText(title) + " **",
                node.number);
        }
    }
    // Reached after a save, a failed insert and Escape alike, so these answers don't carry over
    // into the next event.
    node.vars.erase("evDay");
    node.vars.erase("evTime");
    node.vars.erase("evTitle");
    GoToState(node, kStateEvents);
}

void HandleEventDeleteInput(Node& node, const std::string& line) {
    const int64_t n = LeadingInteger(line);
    if (n <= 0 || n > VarInt(node, "evs")) {
        GoToState(node, kStateEvents);
        return;
    }
    const std::string entry = Var(node, "ev" + std::to_string(n));
    const size_t bar = entry.find('|');
    const int64_t id = LeadingInteger(entry);
    // For "12|5" the id is 12 and the adder 5. An entry without a bar gets adder 0, which matches
    // nobody because the test below also wants a nonzero userId.
    const int64_t adder = bar == std::string::npos ? 0 : LeadingInteger(entry.substr(bar + 1));
    if ((node.userId != 0 && adder == node.userId) || node.level >= kDeleteAnyLevel) {
        ExecSql("DELETE FROM events WHERE id = :id", {{":id", id}});
        GoToState(node, kStateEvents);
        return;
    }
    PrintLine(node, "|12Only who added it (or a sysop) can take it away.");
    PressAKey(node, kStateEvents);
}
