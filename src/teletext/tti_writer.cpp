// WriteTtiFile and WriteTtiFileWhole: subpages back into .tti lines, CR LF, written whole to a
// temporary file first so a cut-short write never leaves half a page file for the folder watch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/page_number.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

std::string Padded(int64_t n, size_t width) {
    std::string s = std::to_string(n);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s.substr(0, width);
}

void AppendSubpage(std::string& out, TeletextPage& rec, bool first) {
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    if (first) {
        line("DE," + rec.description);
        line("CT," + std::to_string(rec.cycleSeconds) + ",T");
    }
    const std::string number = PageNumberText(static_cast<int>(rec.page));
    line("PN," + number + Padded(rec.subpage + 1, 2));
    line("SC," + Padded(rec.subpage + 1, 4));
    char ps[8];
    std::snprintf(ps, sizeof ps, "%04X", TtiStatusWord(rec.language));
    line(std::string("PS,") + ps);
    if (rec.pageFunction != 0) line("PF," + std::to_string(rec.pageFunction));
    if (rec.region != 0) line("RE," + std::to_string(rec.region));
    if (rec.enhancementLinesStale) WriteEnhancementLines(rec);
    for (const std::string& kept : rec.keptLines) line(kept);
    for (int row = 1; row < kPageRows; ++row) {
        AppendTtiRowLine(out, rec, row);
    }
    std::string fl = "FL";
    for (int64_t link : rec.fastext)
        fl += "," + (link == 0 ? std::string("8FF") : PageNumberText(static_cast<int>(link)));
    line(fl);
    if (rec.accessLevel >= 1) line("AC," + std::to_string(rec.accessLevel));
    for (size_t i = 0; i < rec.links.size(); ++i)
        if (rec.links[i] != 0)
            line("RT," + std::to_string(i) + "," + PageNumberText(static_cast<int>(rec.links[i])));
}

}  // namespace

int TtiStatusWord(int64_t language) {
    return 0x8000 + 0x200 * static_cast<int>(language & 1) +
           0x100 * static_cast<int>((language >> 1) & 1) +
           0x80 * static_cast<int>((language >> 2) & 1);
}

namespace {

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;

// Eight cells as seven-bit codes.
uint64_t EightCodes(const char* cells) {
    uint64_t w;
    std::memcpy(&w, cells, 8);
    return w & kLow7;
}

// True when none of the eight seven-bit codes is below 32: adding 0x60 to each sets its top
// bit exactly then, and never carries into the next.
bool NoControlCodes(uint64_t codes) {
    return ((codes + 0x6060606060606060ULL) & kHigh) == kHigh;
}

}  // namespace

bool AppendTtiRowLine(std::string& out, const TeletextPage& page, int row) {
    if (row < 0 || row >= kPageRows || page.cells.size() != static_cast<size_t>(kPageCells))
        return false;
    const char* codes = page.cells.data() + row * kPageColumns;
    static_assert(kPageColumns % 8 == 0);
    bool blank = true;
    for (int c = 0; c < kPageColumns && blank; c += 8)
        blank = EightCodes(codes + c) == 0x2020202020202020ULL;
    if (blank) return false;
    // The line is made in a buffer of its longest size and appended once, eight cells at a time
    // where none of them is a control code: a page file is mostly these lines, and a full
    // inserter run writes tens of thousands of them.
    char line[8 + 2 * kPageColumns + 2 + 8];
    size_t n = 0;
    for (char c : {'O', 'L', ','}) line[n++] = c;
    if (row >= 10) line[n++] = static_cast<char>('0' + row / 10);
    line[n++] = static_cast<char>('0' + row % 10);
    line[n++] = ',';
    for (int c = 0; c < kPageColumns; c += 8) {
        const uint64_t eight = EightCodes(codes + c);
        if (NoControlCodes(eight)) {
            std::memcpy(line + n, &eight, 8);
            n += 8;
            continue;
        }
        // The runs between control codes copied eight bytes at a time (the buffer has room
        // past the line for that), each control code as ESC and the code plus 0x40.
        char bytes[16] = {};  // eight codes and room to copy eight from any of them
        std::memcpy(bytes, &eight, 8);
        uint64_t controls = ~(eight + 0x6060606060606060ULL) & kHigh;
        size_t from = 0;
        while (controls != 0) {
            const size_t at = static_cast<size_t>(__builtin_ctzll(controls)) / 8;
            std::memcpy(line + n, bytes + from, 8);
            n += at - from;
            line[n++] = '\x1B';
            line[n++] = static_cast<char>(bytes[at] + 0x40);
            from = at + 1;
            controls &= controls - 1;
        }
        std::memcpy(line + n, bytes + from, 8);
        n += 8 - from;
    }
    line[n++] = '\r';
    line[n++] = '\n';
    out.append(line, n);
    return true;
}

bool WriteTtiFile(int64_t number, const std::string& path) {
    std::string out;
    bool first = true;
    for (TeletextPage& rec : PageStore) {
        if (rec.page != number) continue;
        AppendSubpage(out, rec, first);
        first = false;
    }
    // The temporary name begins "." and ends ".tmp", which the "*.tti" listing never matches.
    return ReplaceFileWhole(path, out);
}

bool WriteTtiFileWhole(const std::string& path) {
    // Page numbers in the order the store first meets them, each with all its subpages.
    std::vector<int64_t> numbers;
    for (const TeletextPage& rec : PageStore)
        if (rec.sourceFile == path &&
            std::find(numbers.begin(), numbers.end(), rec.page) == numbers.end())
            numbers.push_back(rec.page);
    if (numbers.empty()) return false;
    std::string out;
    for (int64_t number : numbers) {
        bool first = true;
        for (TeletextPage& rec : PageStore) {
            if (rec.page != number || rec.sourceFile != path) continue;
            AppendSubpage(out, rec, first);
            first = false;
        }
    }
    return ReplaceFileWhole(path, out);
}
