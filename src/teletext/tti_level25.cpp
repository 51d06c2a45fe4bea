// The Level 2.5 lines of a .tti file: X/28/0 format 1 and X/28/4 colour data, X/27/4 page links
// and X/26 triplets, read from a subpage's kept lines and written back from its fields.
#include <algorithm>
#include <map>

#include "teletext/enhancements.h"
#include "teletext/tti_file.h"

namespace {

// Translates between the raw OL lines a subpage keeps and its colour, panel, link and triplet
// fields. ApplyKeptLines reads lines into fields; WriteEnhancementLines rebuilds the X/26 and
// X/28/0 lines from fields and carries the rest over; SetLevel25Link changes a line and its field
// together. Each line is a run of characters holding six bits apiece, and the decoder and encoder
// must agree on the bit positions in that stream.
constexpr int kForegroundBase[8] = {0, 0, 0, 8, 8, 16, 16, 16};
// The two tables are read as pairs by the same three-bit value: 3 means foreground base 8 and
// background base 8. EncodeX28Line searches for the pair, so each pair must stay unique.
constexpr int kBackgroundBase[8] = {0, 8, 16, 8, 16, 8, 16, 24};

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The 39 six-bit values after the 7-character prefix; a missing character counts as 0.
void SixBitValues(const std::string& line, uint8_t (&w)[39]) {
    for (size_t i = 0; i < 39; ++i) {
        const size_t at = 7 + i;
        w[i] = at < line.size() ? static_cast<uint8_t>(line[at] & 0x3F) : 0;
    }
}

// Reads a field that may cross characters, lowest bit first: bit 220 is bit 4 of w[36], so a
// five-bit field there ends in bit 2 of w[37]. The array ends at bit 233.
int Bits(const uint8_t (&w)[39], int first, int count) {
    int v = 0;
    for (int k = 0; k < count; ++k) {
        const int n = first + k;
        v |= ((w[n / 6] >> (n % 6)) & 1) << k;
    }
    return v;
}

// Only sets bits and never clears them, so the array must start as zeros and each field be written
// once.
void PutBits(uint8_t (&w)[39], int first, int count, int value) {
    for (int k = 0; k < count; ++k) {
        const int n = first + k;
        if ((value >> k) & 1) w[n / 6] |= static_cast<uint8_t>(1 << (n % 6));
    }
}

// Colour-map entry e of the stream from bit 28 + 12 (e - base): red, green, blue, LSB first.
int32_t StreamColour(const uint8_t (&w)[39], int at) {
    const int r = Bits(w, at, 4), g = Bits(w, at + 4, 4), b = Bits(w, at + 8, 4);
    return r << 8 | g << 4 | b;
}

// Magazine 8 is held as 0 in three bits, so page 0x8FF gives 0.
int Magazine3(int64_t page) {
    return static_cast<int>((page >> 8) & 7);
}

// "_" and "|" carry 15 as units and tens, which ApplyKeptLines reads as no link.
std::string NullLinkGroup(int k) {
    return std::string{static_cast<char>(0x44 + k), '_', '|', '|', '\x7F', '\x7F'};
}

}  // namespace

void SetSidePanelColumns(TeletextPage& page) {
    page.leftPanelColumns = 0;
    page.rightPanelColumns = 0;
    if (!(page.panelFlags & 4)) return;
    // The two panels share 16 columns: with both on, a count of 5 gives 5 left and 11 right. A
    // count of 0 means 16 for a left panel alone, but none on the left when the right panel is on
    // too.
    const int64_t a = (page.panelFlags >> 3) & 15;
    if (page.panelFlags & 1) page.leftPanelColumns = (a == 0 && !(page.panelFlags & 2)) ? 16 : a;
    if (page.panelFlags & 2) page.rightPanelColumns = 16 - a;
}

void DecodeX28Format1(TeletextPage& page, const uint8_t (&w)[39]) {
    // Sixteen entries of 12 bits from bit 28 end at bit 219, just before the screen colour.
    for (int e = 16; e < 32; ++e)
        page.clut[static_cast<size_t>(e)] = StreamColour(w, 28 + 12 * (e - 16));
    page.blackBackgroundSubstitution = Bits(w, 230, 1);
    const int remap = Bits(w, 231, 3);
    page.foregroundClutBase = kForegroundBase[remap];
    page.backgroundClutBase = kBackgroundBase[remap];
    const int rowColour = Bits(w, 225, 5);
    page.defaultRowColour = rowColour;
    page.rowColours.fill(rowColour);
    const int screen = Bits(w, 220, 5);
    page.screenColour = screen;
    // Must follow the fill above, or the default row colour would overwrite row 0. Screen colour 0
    // leaves row 0 at the default.
    if (screen != 0) page.rowColours[0] = screen;
    page.panelFlags = Bits(w, 21, 7);
    SetSidePanelColumns(page);
    page.level25 = 1;
}

void CollectX26Triplets(TeletextPage& page) {
    page.triplets.clear();
    for (const std::string& line : page.keptLines) {
        if (!StartsWith(line, "OL,26,") || line.size() < 7) continue;
        const unsigned char dc = static_cast<unsigned char>(line[6]);
        if (dc < 0x40 || (dc & 0x3F) > 15) continue;
        const uint32_t d = dc & 0x3F;
        for (uint32_t i = 0; i < 13; ++i) {
            const size_t at = 7 + 3 * i;
            // A line cut short gives only its complete triplets.
            if (at + 3 > line.size()) break;
            const uint32_t a = line[at] & 0x3F, b = line[at + 1] & 0x3F, c = line[at + 2] & 0x3F;
            // This is the filler WriteEnhancementLines puts in unused places, so it is not kept as
            // a triplet.
            if (a == 0x29 && b == 0x1E && c == 0) continue;
            // The position sits above the 18 data bits, so the sort restores sending order
            // whatever the order of the lines: designation 1, place 2 is position 15.
            page.triplets.push_back((d * 13 + i) << 18 | c << 12 | b << 6 | a);
        }
    }
    std::sort(page.triplets.begin(), page.triplets.end());
}

void ApplyKeptLines(TeletextPage& page) {
    ResetPageAttributes(page);
    uint8_t w[39];
    for (const std::string& line : page.keptLines) {
        if (!StartsWith(line, "OL,28,") || line.size() < 7) continue;
        const int d = line[6] & 0x3F;
        if (d != 0 && d != 4) continue;
        SixBitValues(line, w);
        if (d == 4) {
            for (int e = 0; e < 16; ++e)
                page.clut[static_cast<size_t>(e)] = StreamColour(w, 28 + 12 * e);
            page.level25 = 1;
        } else {
            DecodeX28Format1(page, w);
        }
    }
    // Cleared first, so a page without an X/27/4 line ends up with no links.
    page.drcsPage = page.gdrcsPage = page.popPage = page.gpopPage = 0;
    for (const std::string& line : page.keptLines) {
        // Four groups of six characters after the seven-character prefix need 31.
        if (!StartsWith(line, "OL,27,") || line.size() < 31 || (line[6] & 0x3F) != 4) continue;
        SixBitValues(line, w);
        int64_t* fields[4] = {&page.gpopPage, &page.popPage, &page.gdrcsPage, &page.drcsPage};
        for (int k = 0; k < 4; ++k) {
            const int second = w[6 * k + 1], third = w[6 * k + 2];
            const int units = second & 15, tens = (third >> 2) & 15;
            if (units == 15 && tens == 15) {
                *fields[k] = 0;
                continue;
            }
            // The magazine is stored as its difference from the page's own: on a page in magazine
            // 1, a stored 2 gives 2 ^ 1 = 3. A result of 0 is magazine 8.
            const int relative = ((second >> 5) & 1) | ((third & 3) << 1);
            int magazine = relative ^ Magazine3(page.page);
            if (magazine == 0) magazine = 8;
            *fields[k] = magazine * 0x100 + tens * 16 + units;
        }
    }
    CollectX26Triplets(page);
    ApplyEnhancements(page);
}

std::string EncodeX28Line(const TeletextPage& page) {
    uint8_t w[39] = {};
    PutBits(w, 7, 3, static_cast<int>(page.language & 7));
    PutBits(w, 17, 4, 15);
    PutBits(w, 21, 7, static_cast<int>(page.panelFlags & 127));
    for (int e = 16; e < 32; ++e) {
        const int32_t v = page.clut[static_cast<size_t>(e)];
        const int at = 28 + 12 * (e - 16);
        PutBits(w, at, 4, (v >> 8) & 15);
        PutBits(w, at + 4, 4, (v >> 4) & 15);
        PutBits(w, at + 8, 4, v & 15);
    }
    PutBits(w, 220, 5, static_cast<int>(page.screenColour & 31));
    PutBits(w, 225, 5, static_cast<int>(page.defaultRowColour & 31));
    PutBits(w, 230, 1, page.blackBackgroundSubstitution ? 1 : 0);
    // A pair of bases that isn't in the tables is written as remap 0.
    int remap = 0;
    for (int r = 0; r < 8; ++r)
        if (kForegroundBase[r] == page.foregroundClutBase &&
            kBackgroundBase[r] == page.backgroundClutBase)
            remap = r;
    PutBits(w, 231, 3, remap);
    std::string line = "OL,28,";
    line += '\x40';
    for (uint8_t v : w) line += static_cast<char>(0x40 + v);
    return line;
}

void WriteEnhancementLines(TeletextPage& page) {
    std::vector<std::string> setAside;
    for (const std::string& line : page.keptLines) {
        // These lines are rebuilt from the fields below, so the old copies must go or the page
        // would hold both. X/28/4 and X/27 lines pass through unchanged.
        if (StartsWith(line, "OL,26,")) continue;
        if (line.size() >= 7 && StartsWith(line, "OL,28,") && line[6] == '\x40') continue;
        setAside.push_back(line);
    }
    page.keptLines.clear();
    if (page.level25 == 1 || page.language != 0) page.keptLines.push_back(EncodeX28Line(page));
    std::map<uint32_t, uint32_t> byPosition;  // a later triplet at the same position wins
    for (uint32_t t : page.triplets) {
        const uint32_t position = t >> 18;
        // Sixteen lines of 13 triplets give 208 places; a triplet beyond them has no line to go on
        // and is dropped.
        if (position < 208) byPosition[position] = t & 0x3FFFF;
    }
    for (uint32_t d = 0; d < 16; ++d) {
        bool any = false;
        for (uint32_t i = 0; i < 13; ++i) any = any || byPosition.count(d * 13 + i);
        if (!any) continue;
        std::string line = "OL,26,";
        line += static_cast<char>(0x40 + d);
        for (uint32_t i = 0; i < 13; ++i) {
            auto it = byPosition.find(d * 13 + i);
            // A triplet's position is told by its place in the line, so gaps need a filler to keep
            // later ones in place.
            if (it == byPosition.end()) {
                line += "\x69\x5E\x40";
                continue;
            }
            const uint32_t t = it->second;
            line += static_cast<char>(0x40 + (t & 0x3F));
            line += static_cast<char>(0x40 + ((t >> 6) & 0x3F));
            line += static_cast<char>(0x40 + ((t >> 12) & 0x3F));
        }
        page.keptLines.push_back(line);
    }
    for (std::string& line : setAside) page.keptLines.push_back(std::move(line));
    page.enhancementLinesStale = 0;
}

void SetLevel25Link(TeletextPage& page, int k, int64_t number) {
    if (k < 0 || k > 3) return;
    std::string* line = nullptr;
    // The search runs to the end and takes the last match, because ApplyKeptLines lets later lines
    // override earlier ones.
    for (std::string& kept : page.keptLines)
        if (kept.size() >= 7 && StartsWith(kept, "OL,27,") && kept[6] == 'D') line = &kept;
    if (line == nullptr) {
        // Four empty groups and 15 zero values make up the 39 characters after the prefix.
        std::string made = "OL,27,D";
        for (int g = 0; g < 4; ++g) made += NullLinkGroup(g);
        made += std::string(15, '\x40');
        page.keptLines.push_back(made);
        line = &page.keptLines.back();
    }
    std::string group = NullLinkGroup(k);
    if (number != 0) {
        // On page 0x100 a link to 0x345 has relative 2, tens 4 and units 5, written as "U" and
        // "Q"; ApplyKeptLines turns these back into 0x345.
        const int relative = Magazine3(number) ^ Magazine3(page.page);
        const int tens = static_cast<int>((number >> 4) & 15),
                  units = static_cast<int>(number & 15);
        group = std::string{static_cast<char>(0x40 + 4 + k),
                            static_cast<char>(0x40 + units + 0x10 + 0x20 * (relative & 1)),
                            static_cast<char>(0x40 + (relative >> 1) + 4 * tens),
                            '|',
                            '\x7F',
                            '\x7F'};
    }
    const size_t at = 7 + 6 * static_cast<size_t>(k);
    // A shorter line is padded with zero values so that the whole group can be replaced in place.
    if (line->size() < at + 6) line->resize(at + 6, '\x40');
    line->replace(at, 6, group);
    int64_t* fields[4] = {&page.gpopPage, &page.popPage, &page.gdrcsPage, &page.drcsPage};
    *fields[k] = number;
}
