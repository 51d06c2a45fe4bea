// FidoNet's text forms: message dates, CR-ended texts, MSGID serials, the kludge texts of this
// board, SEEN-BY and PATH node lists, and decoding the strings of a received packet.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "fidonet/packet.h"
#include "platform/clock.h"
#include "terminal/charset.h"

namespace {

// Converts between the board's own values and the text FidoNet messages carry, in both directions.
// Node lists pass through the padded keys of NetNodeKey: ExpandNetNodeList turns received text
// into keys, and SeenByLines sorts keys and writes them out in short form. Bad input gives a
// usable result instead of an error: an impossible date becomes the current time, an invalid UTF-8
// byte the replacement character. The MSGID counter is the only state that changes, and it is
// touched only under MsgidLock.
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
uint32_t msgidCounter = 0;

std::string TwoDigits(int64_t n) {
    char b[24];
    std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(n));
    return b;
}

bool IsLeap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int64_t DaysInMonth(int64_t y, int64_t m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

// Writes a fixed layout such as "05 Mar 24  09:07:00", with two spaces before the time;
// ParseFidoDate relies on these columns.
std::string FidoDateText(int64_t time) {
    const LocalTime t = SplitLocalSeconds(time);
    return TwoDigits(t.day) + " " + std::string(kMonths + (t.month - 1) * 3, 3) + " " +
           TwoDigits(t.year % 100) + "  " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" +
           TwoDigits(t.second);
}

int64_t ParseFidoDate(std::string_view text) {
    auto part = [&](size_t from, size_t count) {
        // substr throws when it starts past the end, so a text cut short gives empty parts here
        // instead.
        return from < text.size() ? text.substr(from, count) : std::string_view();
    };
    const int64_t day = LeadingInteger(part(0, 2));
    const std::string_view mon = part(3, 3);
    // Without the length check an empty part would be found at position 0 and read as January.
    const size_t at = mon.size() == 3 ? std::string_view(kMonths).find(mon) : std::string::npos;
    // Each name takes three letters: "Mar" is found at 6, and (6 + 3) / 3 is month 3.
    const int64_t month = at == std::string::npos ? 0 : (static_cast<int64_t>(at) + 1 + 2) / 3;
    int64_t year = LeadingInteger(part(7, 2));
    // Two-digit years cover 1980 to 2079: 80 becomes 1980 and 79 becomes 2079.
    year += year >= 80 ? 1900 : 2000;
    std::vector<std::string> hms;
    std::string rest(part(10, std::string::npos));
    size_t start = 0;
    for (;;) {
        size_t colon = rest.find(':', start);
        hms.push_back(TrimSpaces(rest.substr(start, colon - start)));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // A time without seconds still gets a third, empty part, so the indexing below stays in range.
    hms.resize(std::max<size_t>(hms.size(), 3));
    const int64_t h = LeadingInteger(hms[0]), mi = LeadingInteger(hms[1]),
                  s = LeadingInteger(hms[2]);
    // Month 0 must be tested first, since DaysInMonth would index its table at -1 with it.
    if (month == 0 || day <= 0 || day > DaysInMonth(year, month) || h < 0 || h > 23 || mi < 0 ||
        mi > 59 || s < 0 || s > 59)
        return NowSeconds();
    return MakeLocalSeconds(int(year), int(month), int(day), int(h), int(mi), int(s));
}

// Line ends pass through LF so that a CR belonging to a pair and a stray one can be told apart.
// Closing blank lines go and exactly one CR ends the text: "a\r\nb\n\n" becomes "a\rb\r", and an
// empty text becomes a single CR.
std::string FidoBodyText(std::string_view text) {
    std::string lf;
    lf.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                lf += '\n';
                ++i;
            }
            continue;  // a lone CR disappears
        }
        lf += text[i];
    }
    while (!lf.empty() && lf.back() == '\n') lf.pop_back();
    std::replace(lf.begin(), lf.end(), '\n', '\r');
    lf += '\r';
    return lf;
}

std::string NextMsgidSerial() {
    uint32_t value;
    {
        std::lock_guard<std::mutex> hold(MsgidLock);
        // Zero means not started yet. Starting from the clock keeps a restarted board from
        // counting again from 1 and repeating its serials.
        if (msgidCounter == 0) msgidCounter = static_cast<uint32_t>(NowSeconds());
        value = ++msgidCounter;
    }
    char b[16];
    std::snprintf(b, sizeof b, "%08x", value);
    return b;
}

void ResetMsgidSerial() {
    std::lock_guard<std::mutex> hold(MsgidLock);
    msgidCounter = 0;
}

// Padding makes text order equal number order: 1/9 becomes "00001/00009" and sorts before
// "00001/00010". A number longer than five digits keeps its first five.
std::string NetNodeKey(int64_t net, int64_t node) {
    auto five = [](int64_t n) {
        char b[32];
        std::snprintf(b, sizeof b, "%05lld", static_cast<long long>(n));
        return std::string(b).substr(0, 5);
    };
    return five(net) + "/" + five(node);
}

std::string SeenByLines(std::vector<std::string>& list) {
    // Sorts the caller's own list, which brings nodes of one net together so the net is written
    // once: 1/5, 1/10 and 2/1 give " 1/5 10 2/1".
    std::stable_sort(list.begin(), list.end());
    std::string out, line;
    int64_t prevNet = -1;
    for (const std::string& key : list) {
        const size_t slash = key.find('/');
        const int64_t net = LeadingInteger(key.substr(0, slash));
        const int64_t node = slash == std::string::npos ? 0 : LeadingInteger(key.substr(slash + 1));
        const std::string full = std::to_string(net) + "/" + std::to_string(node);
        std::string token = net == prevNet ? std::to_string(node) : full;
        // The space before the token isn't counted, so a line holds up to 71 characters after the
        // 8 of "SEEN-BY:", 79 in all.
        if (line.size() + token.size() > 70) {
            out += "SEEN-BY:" + line + "\r";
            line.clear();
            // A new line can't lean on the net named in the line before, so its first node is
            // written in full.
            token = full;
        }
        line += " " + token;
        prevNet = net;
    }
    if (!line.empty()) out += "SEEN-BY:" + line + "\r";
    return out;
}

// Appends without clearing the list or dropping duplicates, so several lines can be gathered into
// one list.
void ExpandNetNodeList(std::string_view text, std::vector<std::string>& list) {
    int64_t net = -1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string_view::npos) space = text.size();
        std::string piece = TrimSpaces(text.substr(start, space - start));
        start = space + 1;
        if (piece.empty()) continue;
        const size_t slash = piece.find('/');
        if (slash != std::string::npos) {
            net = FidoNumber(std::string_view(piece).substr(0, slash));
            piece = piece.substr(slash + 1);
            piece = piece.substr(0, piece.find('/'));
        }
        // A bare number takes the net of the last piece that had a slash; numbers before the first
        // net are dropped.
        if (net >= 0) list.push_back(NetNodeKey(net, FidoNumber(piece)));
    }
}

std::string FidoPidText() {
    return std::string("Orvik ") + kSoftwareVersion;
}

std::string FidoTearLine() {
    return "--- " + FidoPidText();
}

std::string TzutcText() {
    const int64_t utc = LocalToUtcSeconds(NowSeconds());
    int64_t minutes = LocalOffsetSeconds(utc);
    // Rounds to the nearest minute alike on both sides of zero, as integer division cuts toward
    // zero: -12600 seconds gives -210 minutes, written "-0330". East of UTC no plus sign is
    // written.
    minutes = minutes >= 0 ? (minutes + 30) / 60 : -((-minutes + 30) / 60);
    const bool west = minutes < 0;
    if (west) minutes = -minutes;
    return (west ? "-" : "") + TwoDigits(minutes / 60) + TwoDigits(minutes % 60);
}

// The two modes treat zero bytes differently: UTF-8 text ends at the first one, while CP437 text
// skips them and reads on to count.
std::string DecodeFidoBytes(const uint8_t* bytes, int64_t count, bool utf8) {
    if (count < 1) return "";
    std::string out;
    if (utf8) {
        int64_t n = 0;
        while (n < count && bytes[n] != 0) ++n;
        // Invalid sequences become the replacement character, one per bad byte.
        for (int64_t i = 0; i < n;) {
            const uint8_t b = bytes[i];
            // The number of continuation bytes the lead byte calls for. C0, C1 and anything above
            // F4 can't begin a valid character and get -1.
            int64_t more = b < 0x80                 ? 0
                           : b >= 0xC2 && b <= 0xDF ? 1
                           : b >= 0xE0 && b <= 0xEF ? 2
                           : b >= 0xF0 && b <= 0xF4 ? 3
                                                    : -1;
            bool ok = more >= 0;
            char32_t c = more > 0 ? char32_t(b & (0x3F >> more)) : char32_t(b);
            for (int64_t k = 1; ok && k <= more; ++k) {
                if (i + k >= n || (bytes[i + k] & 0xC0) != 0x80)
                    ok = false;
                else
                    c = (c << 6) | (bytes[i + k] & 0x3F);
            }
            // Refuses characters written longer than needed, surrogate halves and values beyond
            // U+10FFFF. Two-byte forms need no test, since a lead of C2 or more already gives at
            // least U+0080.
            if (ok && ((more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                       (more == 3 && (c < 0x10000 || c > 0x10FFFF))))
                ok = false;
            if (!ok) {
                AppendUtf8(out, 0xFFFD);
                // Only one byte is passed over, so a good character after a broken sequence
                // survives: C3 41 gives the replacement character and then "A".
                ++i;
                continue;
            }
            AppendUtf8(out, c);
            i += more + 1;
        }
        return out;
    }
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        if (b == 0) continue;
        // Codes below 32 stay control characters, so the CRs that end lines aren't turned into
        // CP437 symbols.
        AppendUtf8(out, b < 32 ? char32_t(b) : Cp437ToUnicode(b));
    }
    return out;
}
