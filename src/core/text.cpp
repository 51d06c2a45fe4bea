// Cleaning typed text and turning times, minutes and byte counts into the system's short words.
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/utf8.h"
#include "platform/clock.h"

std::string StripControlChars(std::string_view text) {
    // Printable ASCII alone (most log lines) is kept as it is, without decoding.
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // The C1 controls take two bytes in UTF-8 and their second byte also occurs inside ordinary
    // letters, so the test has to run on code points and not on bytes.
    for (char32_t c : DecodeUtf8(text)) {
        if (c < 32 || c == 127 || (c >= 0x80 && c <= 0x9F)) continue;
        AppendUtf8(out, c);
    }
    return out;
}

std::string TimeAgoText(int64_t t) {
    if (t == 0) return "never";
    int64_t d = 0;
    // A stored time far in the past must not overflow the difference.
    if (__builtin_sub_overflow(NowSeconds(), t, &d)) d = std::numeric_limits<int64_t>::max();
    // A time in the future gives a negative difference and ends here too.
    if (d < 60) return "now";
    if (d < 3600) return std::to_string(d / 60) + "m";
    // Days are tested before hours, so the last line only sees 3600 to 86399 seconds. Every
    // division drops the remainder: 7199 seconds is "1h", 90000 is "1d".
    if (d >= 86400) return std::to_string(d / 86400) + "d";
    return std::to_string(d / 3600) + "h";
}

std::string MinutesText(int64_t m) {
    // Negative minutes leave here as well, so the remainder below is 0 to 59 and its two digits
    // fit the buffer: 65 becomes "1h 05m".
    if (m < 60) return std::to_string(m) + "m";
    char mins[4];
    std::snprintf(mins, sizeof mins, "%02d", static_cast<int>(m % 60));
    return std::to_string(m / 60) + "h " + mins + "m";
}

std::string ByteSizeText(int64_t n) {
    if (n < 1024) return std::to_string(n) + "B";
    int64_t unit = 1024;
    const char* name = "K";
    if (n >= 1073741824) {
        unit = 1073741824;
        name = "G";
    } else if (n >= 1048576) {
        unit = 1048576;
        name = "M";
    }
    // Tenths rounded half up, in integers so no count is too big for the sum.
    int64_t tenths = n / unit * 10 + ((n % unit) * 10 + unit / 2) / unit;
    // For 1536 the unit is 1024: 1 * 10 + (5120 + 512) / 1024 = 15 tenths, written "1.5K".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + name;
}

std::string IsoDateTime(int64_t seconds, int offsetMinutes) {
    bool zone = offsetMinutes != kNoZoneOffset;
    // The offset is added before the split, so the date and hour come out as the zone's own, past
    // midnight if need be. It is widened to 64 bits before the sum.
    LocalTime lt =
        SplitLocalSeconds(zone ? seconds + 60 * static_cast<int64_t>(offsetMinutes) : seconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", lt.year, lt.month, lt.day,
                  lt.hour, lt.minute, lt.second);
    std::string out = buf;
    if (!zone) return out;
    if (offsetMinutes == 0) return out + "Z";
    // The sign is written on its own and the parts come from the absolute value; otherwise both
    // would carry a minus. -330 gives 5 and 30, so "-05:30".
    int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offsetMinutes < 0 ? '-' : '+', a / 60, a % 60);
    return out + buf;
}

std::string TrimSpaces(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return std::string(text.substr(b, e - b));
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so none can be taken for a letter
// here.
std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so replacing "a" with "aa" ends. An empty from
    // would match at every position and the loop would never finish.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

char32_t LowerCodePoint(char32_t c) {
    if (c < 0x80) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    // U+00D7 is the multiplication sign, which sits among the capitals but has no lower case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // This has to come before the range test below, which would turn U+0130 into U+0131, the
    // dotless i.
    if (c == 0x130) return U'i';  // capital I with dot
    // Capitals are even here and their small letters follow them: 0x100 becomes 0x101, and an odd
    // code is already lower case.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    // In these two runs the capitals are the odd codes, so 0x139 becomes 0x13A and even codes
    // stay.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;  // capital Y with diaeresis
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c == 0x1E9E) return 0xDF;  // capital sharp s
    if (c == 0x212A) return U'k';  // Kelvin sign
    if (c == 0x212B) return 0xE5;  // Angstrom sign
    return c;
}

int64_t TypedNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int base = 10;
    bool negative = false;
    if (i < text.size()) {
        const char c = text[i];
        // Either a sign or a base mark is taken, not both: in "-$10" the "$" isn't a digit, so the
        // result is 0.
        if (c == '-' || c == '+') {
            negative = c == '-';
            ++i;
        } else if (c == '$' || c == '%') {
            base = c == '$' ? 16 : 2;
            ++i;
        }
    }
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // A digit too high for the base ends the number as a letter would: "%102" reads as binary
        // 10, which is 2.
        if (digit < 0 || digit >= base) break;
        // Tested before multiplying, since signed overflow is undefined. The value never passes
        // INT64_MAX, so the negation at the end can't overflow either.
        if (value > (INT64_MAX - digit) / base) break;
        value = value * base + digit;
    }
    return negative ? -value : value;
}

int64_t LeadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    // A "$" or "%" is not a sign here: no digits follow it as far as decimal reading goes.
    if (i < text.size() && (text[i] == '$' || text[i] == '%')) return 0;
    // The whole text is handed over, as TypedNumber skips the spaces again; with the base marks
    // ruled out above it can only read decimal.
    return TypedNumber(text);
}

std::vector<std::string> SplitLines(std::string_view text) {
    // Only the line feed is cut, so lines ending in CR LF keep their CR.
    return SplitAt(text, '\n');
}

std::vector<std::string> SplitAt(std::string_view text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(sep, start);
        // The last piece is added before the return, even when empty: "a,,b," gives "a", "", "b"
        // and "".
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<std::string> SplitWords(std::string_view text, char sep) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == sep) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != sep) ++i;
        // After a trailing run of separators start is already at the end of the text, and this
        // test keeps an empty word out.
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

int WeekdayNumber(std::string_view text) {
    static constexpr std::string_view kNames[] = {"sunday",   "monday", "tuesday", "wednesday",
                                                  "thursday", "friday", "saturday"};
    // Three letters are enough to tell the seven names apart, so at most one can match; "t" or "s"
    // would fit two.
    if (text.size() < 3) return -1;
    const std::string lower = LowerAscii(text);
    // substr stops at the end of the name, so a longer text such as "mondays" is compared with the
    // whole "monday" and fails.
    for (int day = 0; day < 7; ++day)
        if (kNames[day].substr(0, lower.size()) == lower) return day;
    return -1;
}

std::string PluralWord(int64_t n, std::string_view one, std::string_view many) {
    // Zero and negative counts take the plural.
    if (n == 1) return std::string(one);
    return many.empty() ? std::string(one) + "s" : std::string(many);
}

std::string CountedText(int64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + PluralWord(n, one, many);
}
