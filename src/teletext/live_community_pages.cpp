// The community's live pages: the open polls with their bars (180), the events calendar (185)
// and the lobby chat as boxed subtitles (888).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/teleconference.h"
#include "platform/clock.h"
#include "teletext/live_builders.h"
#include "teletext/live_draw.h"
#include "terminal/output.h"

namespace {

// Lays out three pages whose content varies in length, so the work is mostly in fitting rows.
// Polls take one subpage each and scale their bars to the leading option; the calendar fills
// downwards and stops when the rows run out; the subtitles fill upwards from the bottom with the
// newest line lowest. The first two read the database, the last the lobby's recent lines, and each
// has a notice for when there is nothing to show.
constexpr int kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;
constexpr const char* kWeekdays = "SunMonTueWedThuFriSat";
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int64_t kSubtitleSeconds = 120;
constexpr int kSubtitleWidth = 34;

// "Sat 19 Dec" of a stored "yyyy-mm-dd"; the text as stored when it is no such date.
std::string DayHeading(const std::string& day) {
    // The range checks come before the lookup because the month indexes the packed name string:
    // month 12 reads three characters at offset 33, the last in it.
    int y = 0, m = 0, d = 0;
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 ||
        m > 12 || d < 1 || d > 31)
        return day;
    LocalTime t = SplitLocalSeconds(MakeLocalSeconds(y, m, d, 0, 0, 0));
    return std::string(kWeekdays + 3 * t.weekday, 3) + " " + std::to_string(d) + " " +
           std::string(kMonths + 3 * (m - 1), 3);
}

// The speaker's subtitle colour from the first letter of the name; blue is too dark on black.
int SpeakerColour(const std::string& who) {
    std::u32string name = DecodeUtf8(who);
    if (name.empty()) return kWhite;
    // The remainder gives colours 1 to 6, the same for a name on each call whatever the case of
    // its first letter. 'a' is 97, remainder 1, so green; 'c' is 99, remainder 3, so blue, which
    // becomes white.
    int colour = static_cast<int>(LowerCodePoint(name[0]) % 6) + 1;
    return colour == kBlue ? kWhite : colour;
}

}  // namespace

// Uses the same condition as BuildPollPage, where subpage 0 is the newest open poll. The result is
// 0 when none is open, though the page still has its notice to show.
int64_t OpenPollCount() {
    return QueryInt("SELECT COUNT(*) FROM polls WHERE closed = 0");
}

void BuildPollPage(int64_t subpage, TeletextPage& p) {
    WriteTitleBand(p, 1, kYellow, kBlue, "Voting booth");
    std::vector<SqlRow> polls =
        QueryRows("SELECT id, question FROM polls WHERE closed = 0 ORDER BY id DESC");
    if (subpage >= 0 && subpage < static_cast<int64_t>(polls.size())) {
        const SqlRow& poll = polls[subpage];
        WrapTextToRows(p, 4, 5, kCyan, poll.Text(1), 38);
        std::vector<SqlRow> tally = QueryRows(
            "SELECT o.text, (SELECT COUNT(*) FROM votes v WHERE v.opt = o.id) AS votes FROM "
            "pollopts o WHERE o.poll = :p ORDER BY o.id",
            {{":p", poll.Int(0)}});
        // The largest starts at 1, not 0, so that a poll without votes can still be divided by it
        // below.
        int64_t total = 0, largest = 1;
        for (const SqlRow& option : tally) {
            total += option.Int(1);
            largest = std::max(largest, option.Int(1));
        }
        int64_t d = 1;
        for (const SqlRow& option : tally) {
            // Options start at rows 7, 10, 13, 16 and 19; a sixth would fall on row 22, where the
            // total stands, so it is not drawn. Its votes still count in the total and the
            // percentages.
            int64_t r = 7 + 3 * (d - 1);
            if (r >= 22) break;
            int64_t votes = option.Int(1);
            WriteColouredText(p, r, 0, kWhite, FirstChars(option.Text(0), 24));
            WriteColouredText(p, r, 26, kYellow, PaddedNumber(votes, 4));
            // Without votes there is no percentage to work out. The division rounds down, so three
            // equal options show 33% each and do not add up to 100.
            if (total != 0)
                WriteColouredText(p, r, 31, kGreen, PaddedNumber(votes * 100 / total, 3) + "%");
            // Lengths are in half cells: the leading option gets 72, or 36 full blocks, and one
            // with 3 votes against 8 gets 27, or 13 blocks and a half. The remainder keeps the
            // colour within 1 to 7.
            DrawMosaicBar(p, r + 1, 0, static_cast<int>(d % 7) + 1, votes * 72 / largest);
            ++d;
        }
        WriteColouredText(p, 22, 0, kCyan, std::to_string(total) + " votes. Vote at the BBS: V");
    } else if (polls.empty()) {
        WriteColouredText(p, 5, 0, kWhite, "No polls are open just now.");
    }
    SetFastextRow(p, 0x160, 0x190, 0x100, 0x150, {"Wall", "Stats", "Index", "News"});
}

void BuildCalendarPage(TeletextPage& p) {
    WriteTitleBand(p, 1, kMagenta, kWhite, "What's on");
    WriteColouredText(p, 3, 0, kCyan, "Meet-ups and events from the BBS's calendar");
    LocalTime t = SplitLocalSeconds(NowSeconds());
    // Zero-padded to the stored form, so that comparing the texts in the query also compares the
    // dates. Today's events stay listed all day.
    const std::string today =
        std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day);
    std::vector<SqlRow> events = QueryRows(
        "SELECT day, time, title, place FROM events WHERE day >= :d ORDER BY day, time LIMIT 16",
        {{":d", today}});
    int64_t row = 5;
    bool written = false;
    std::string lastDay;
    for (const SqlRow& event : events) {
        if (row >= 23) break;
        const std::string day = event.Text(0);
        if (!written || day != lastDay) {
            if (row != 5) ++row;  // an empty row between days
            // A heading needs a row below it for its first event, so 21 is the last row it may
            // take.
            if (row > 21) break;
            WriteColouredText(p, row++, 0, kYellow, DayHeading(day));
            lastDay = day;
            written = true;
        }
        const std::string time = event.Text(1);
        std::string wrapped = WrapText(event.Text(2), 32, "\n");
        std::vector<std::string> lines = SplitLines(wrapped);
        // An event with an empty title still gets a line, which carries its time.
        if (lines.empty()) lines.push_back("");
        for (size_t i = 0; i < lines.size() && row <= 22; ++i) {
            // Continuation lines put their colour code at column 6 and text from 7, which lines up
            // with the title after a five-character time and a space. Five spaces stand in for a
            // missing time to keep that alignment.
            if (i == 0)
                WriteColouredText(p, row++, 0, kWhite,
                                  (time.empty() ? std::string(5, ' ') : time) + " " + lines[0]);
            else if (!lines[i].empty())
                WriteColouredText(p, row++, 6, kWhite, lines[i]);
        }
        const std::string place = event.Text(3);
        if (!place.empty() && row <= 22)
            WriteColouredText(p, row++, 6, kCyan, FirstChars(place, 32));
    }
    // The first event always gets its heading, so this means the query returned nothing.
    if (!written) {
        WriteColouredText(p, 5, 0, kWhite, "Nothing planned yet: add an event with");
        WriteColouredText(p, 6, 0, kWhite, "A at the BBS's main menu.");
    }
    SetFastextRow(p, 0x100, 0x150, 0x170, 0x160, {"Index", "News", "Who's on", "The wall"});
}

void BuildSubtitlesPage(TeletextPage& p) {
    WriteColouredText(p, 2, 1, kWhite, "888");
    const int64_t now = NowSeconds();
    int64_t n = 22;
    bool placed = false;
    // Walks from the newest line back, placing text at rows 22, 20 and so on up to 4, which is at
    // most ten lines.
    for (auto line = RecentLobbyLines.rbegin(); line != RecentLobbyLines.rend() && n >= 4; ++line) {
        // Stopping here, not skipping, relies on the lobby lines being kept in time order.
        if (now - line->time >= kSubtitleSeconds) break;
        // The lobby keeps the speaker's pipe colours; on the page they would show as text.
        std::string said = line->who + ": " + StripColourCodes(line->text);
        std::vector<std::string> lines = SplitLines(WrapText(said, kSubtitleWidth, "\n"));
        const int colour = SpeakerColour(line->who);
        // Wrapped lines are taken last first, because the page fills upwards and the message must
        // still read downwards.
        for (auto w = lines.rbegin(); w != lines.rend() && n >= 4; ++w) {
            if (w->empty()) continue;
            const int64_t length = static_cast<int64_t>(Utf8Length(*w));
            // Centres the line with its six control cells. At the full 34 characters d is 0, the
            // text takes columns 4 to 37 and the end codes 38 and 39, so kSubtitleWidth cannot
            // grow without losing cells. With 10 characters d is 12 and the text starts at 16.
            const int64_t d = (kSubtitleWidth - length) / 2;
            SetCell(p, n, d, kCodeStartBox);
            SetCell(p, n, d + 1, kCodeStartBox);
            SetCell(p, n, d + 2, kCodeDoubleHeight);
            WriteColouredText(p, n, d + 3, colour, *w);
            SetCell(p, n, d + 4 + length, kCodeEndBox);
            SetCell(p, n, d + 5 + length, kCodeEndBox);
            // Double height also covers the row beneath, so lines are two rows apart.
            n -= 2;
            placed = true;
        }
    }
    if (!placed) {
        WriteColouredText(p, 12, 6, kWhite, "The chat's lobby is");
        WriteColouredText(p, 13, 6, kWhite, "subtitled here, as it's said.");
    }
}
