// Page-number text in both directions.
#include "core/page_number.h"

#include <cstdio>

#include "core/text.h"

std::string PageNumberText(int page) {
    // The usual three digits without a formatted print: a full inserter run writes tens of
    // thousands of page numbers.
    if (page >= 0 && page <= 0xFFF) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        return {kHex[(page >> 8) & 15], kHex[(page >> 4) & 15], kHex[page & 15]};
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(page));
    return std::string(buf, 3);
}

int ParsePageNumber(std::string_view text) {
    const std::string digits = TrimSpaces(text);
    if (digits.size() != 3) return -1;
    int value = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value >= 0x100 && value <= 0x8FF ? value : -1;
}
