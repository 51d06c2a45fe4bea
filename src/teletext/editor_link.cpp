// OnlineEditorLink: 7000 bits of cells, most significant first, in 1167 base64url characters.
#include "teletext/editor_link.h"

namespace {
// Builds the link by streaming the cells row by row through a small bit buffer that gives up six
// bits at a time.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

std::string OnlineEditorLink(const TeletextPage& page) {
    std::string link = kOnlineEditorAddress;
    link += static_cast<char>('0' + (page.language & 7));
    link += ':';
    uint32_t bits = 0;
    int waiting = 0;
    for (int i = 0; i < kPageCells; ++i) {
        bits = (bits << 7) |
               static_cast<uint32_t>(GetCell(page, i / kPageColumns, i % kPageColumns) & 0x7F);
        waiting += 7;
        while (waiting >= 6) {
            waiting -= 6;
            link += kAlphabet[(bits >> waiting) & 63];
        }
        // Keeps only the bits not yet written, five at most.
        bits &= (1u << waiting) - 1;
    }
    // 7000 bits make 1166 full groups and 4 left over, padded here with two zeros.
    if (waiting > 0) link += kAlphabet[(bits << (6 - waiting)) & 63];
    return link;
}
