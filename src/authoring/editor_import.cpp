// ImportOnlineEditorLink: base64url six-bit groups back into 7-bit cells.
#include "authoring/editor_import.h"

#include "core/text.h"

namespace {
int AlphabetValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    // The caller skips such characters without touching its bits, so padding or line breaks do no
    // harm.
    return -1;
}
}  // namespace

bool ImportOnlineEditorLink(std::string_view link, TeletextPage& page) {
    std::string_view text = link;
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) text = text.substr(hash + 1);
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        const int64_t language = LeadingInteger(text.substr(0, colon));
        // A number above 6 becomes 0, and a negative result leaves the page's language alone.
        if (language >= 0) page.language = language > 6 ? 0 : language;
    }
    if (colon != std::string_view::npos) {
        text = text.substr(colon + 1);
        const size_t next = text.find(':');
        if (next != std::string_view::npos) text = text.substr(0, next);
    }
    for (int i = 0; i < kPageCells; ++i) SetCell(page, i / kPageColumns, i % kPageColumns, 0x20);
    uint32_t bits = 0;
    int waiting = 0;
    int64_t cells = 0;
    for (char c : text) {
        const int v = AlphabetValue(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        waiting += 6;
        // At most 6 bits are left over from before, so one character brings at most 12 and
        // completes at most one cell. Two characters give 12 bits: one cell of 7, with 5 kept.
        if (waiting >= 7) {
            waiting -= 7;
            const int code = static_cast<int>((bits >> waiting) & 0x7F);
            // Cells past the page's end are counted but not stored.
            if (cells < kPageCells) SetCell(page, cells / kPageColumns, cells % kPageColumns, code);
            ++cells;
            bits &= (1u << waiting) - 1;
        }
    }
    // That takes at least 1120 valid characters, as 1120 * 6 = 960 * 7.
    return cells >= 960;
}
