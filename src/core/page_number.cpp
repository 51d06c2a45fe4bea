// Page-number text in both directions.
#include "core/page_number.h"

#include <cstdio>

#include "core/text.h"

std::string PageNumberText(int page) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(page));
    return std::string(buf, 3);
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

int ParsePageNumber(std::string_view text) {
    const std::string digits = TrimSpaces(text);
    if (digits.size() != 3) return -1;
    int value = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value >= 0x100 && value <= 0x8FF ? value : -1;
}
