// ANSI pictures as sixel (see ansi_display_sixel.h). The layout walks the bytes once over three
// W x M grids (character, foreground, background); a cell whose character is 0 was never
// written. Positions are always pulled back into the grid, so malformed data never fails.
#include "authoring/ansi_display_sixel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/picture_palette.h"
#include "teletext/sixel.h"

// Turns the bytes of an ANSI picture into one sixel image in two passes. The first feeds text and
// CSI sequences to a Layout, which follows cursor and colours as a terminal would and records each
// character with its resolved palette indexes. The second paints those cells into the shared
// canvas, background first and glyph pixels over it, and sends the result. Glyph rows are decoded
// from hex text once, so LoadGlyphTable must run before the table is read.
std::array<std::array<uint8_t, 16>, 256> Glyph8x16Table{};

const std::array<uint32_t, 16> AnsiPicturePalette = {
    0x000000, 0xaa0000, 0x00aa00, 0xaa5500, 0x0000aa, 0xaa00aa, 0x00aaaa, 0xaaaaaa,
    0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff};

namespace {

bool GlyphsLoaded = false;

// A character that is no hex digit counts as 0, so it gives blank pixels, not an error.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The leading whole number of a parameter text; 0 when there is none.
int LeadingValue(const std::string& text, size_t from = 0) {
    int v = 0;
    // The cap keeps v * 10 well inside an int however many digits the file holds: twenty nines end
    // as 100000.
    for (size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min(v * 10 + (text[i] - '0'), 100000);
    return v;
}

// Filled by position in AnsiFileToSixel, so width, maxRows, ice and the three grids must stay
// first and in this order.
struct Layout {
    int width, maxRows;
    bool ice;
    std::vector<uint8_t> chars, fgs, bgs;
    int row = 0, column = 0, savedRow = 0, savedColumn = 0, rowsUsed = 0;
    int fg = 7, bg = 0;
    bool bold = false, blink = false, reverse = false;

    size_t Cell(int r, int c) const { return static_cast<size_t>(r) * width + c; }

    void Sgr(const std::string& params) {
        size_t start = 0;
        while (true) {
            size_t semi = params.find(';', start);
            // For the last parameter semi is npos; the huge count that results is cut by substr to
            // the rest of the text.
            const int v = LeadingValue(params.substr(start, semi - start));
            // An empty parameter reads as 0 too, so a bare ESC[m resets everything.
            if (v == 0) {
                fg = 7;
                bg = 0;
                bold = blink = reverse = false;
            } else if (v == 1) {
                bold = true;
            } else if (v == 5 || v == 6) {
                blink = true;
            } else if (v == 7) {
                reverse = true;
            } else if (v == 22) {
                bold = false;
            } else if (v == 25) {
                blink = false;
            } else if (v == 27) {
                reverse = false;
            } else if (v >= 30 && v <= 37) {
                fg = v - 30;
            } else if (v == 39) {
                fg = 7;
            } else if (v >= 40 && v <= 47) {
                bg = v - 40;
            } else if (v == 49) {
                bg = 0;
            } else if (v >= 90 && v <= 97) {
                // The bright codes reuse the bold flag: 91 stores 1 plus bold, which Put turns
                // into index 9.
                fg = v - 90;
                bold = true;
            } else if (v >= 100 && v <= 107) {
                bg = v - 100;
                blink = true;
            }
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
    }

    void Csi(const std::string& params, uint8_t final) {
        // A missing or zero count moves by one, as terminals do. Erase and positioning read the
        // parameters again, because there 0 and 1 are not the same thing or a second number
        // follows.
        const int n = std::max(1, LeadingValue(params));
        switch (final) {
            case 'm':
                Sgr(params);
                break;
            case 'A':
                row = std::max(0, row - n);
                break;
            case 'B':
                row += n;
                break;
            case 'C':
                column = std::min(width - 1, column + n);
                break;
            case 'D':
                column = std::max(0, column - n);
                break;
            case 'H':
            case 'f': {
                const size_t semi = params.find(';');
                // File positions count from 1 and the grid from 0: 5;10 becomes row 4, column 9,
                // and a missing or zero value becomes 0.
                row = std::max(1, LeadingValue(params)) - 1;
                column =
                    semi == std::string::npos ? 0 : std::max(1, LeadingValue(params, semi + 1)) - 1;
                break;
            }
            case 's':
                savedRow = row;
                savedColumn = column;
                break;
            case 'u':
                row = savedRow;
                column = savedColumn;
                break;
            case 'J':
                if (LeadingValue(params) == 2) {
                    // The foregrounds can stay, because a cell whose character is 0 is painted
                    // with its background alone.
                    std::fill(chars.begin(), chars.end(), 0);
                    std::fill(bgs.begin(), bgs.end(), 0);
                    row = column = 0;
                }
                break;
            default:
                break;
        }
    }

    void Put(uint8_t b) {
        // Moves down, absolute positions and tabs can leave the cursor outside the grid, so this
        // test must come before the cell is indexed.
        if (row < maxRows && column < width) {
            // Brightness is added before the swap, so reverse carries it along: bold 7 on 1 is 15
            // on 1, and reversed 1 on 15. Without iCE colours blink changes nothing, as the image
            // is still.
            int f = fg + (bold ? 8 : 0);
            int g = bg + (blink && ice ? 8 : 0);
            if (reverse) std::swap(f, g);
            const size_t at = Cell(row, column);
            chars[at] = b;
            fgs[at] = static_cast<uint8_t>(f);
            bgs[at] = static_cast<uint8_t>(g);
            rowsUsed = std::max(rowsUsed, row + 1);
        }
        if (++column >= width) {
            column = 0;
            ++row;
        }
    }
};

}  // namespace

void LoadGlyphTable() {
    if (GlyphsLoaded) return;
    for (size_t code = 0; code < 256; ++code) {
        const char* hex = Glyph8x16Source[code];
        // Two digits make one pixel row: "7e" is 7 * 16 + 14 = 126. Each source text must
        // therefore hold at least 32 characters.
        for (size_t r = 0; r < 16; ++r)
            Glyph8x16Table[code][r] =
                static_cast<uint8_t>(HexValue(hex[2 * r]) * 16 + HexValue(hex[2 * r + 1]));
    }
    GlyphsLoaded = true;
}

int AnsiFileToSixel(Node& node, const uint8_t* bytes, size_t length, int maxRows) {
    LoadGlyphTable();
    if (maxRows <= 0 || (bytes == nullptr && length > 0)) return 0;
    int width = 80;
    bool ice = false;
    if (length >= 128) {
        const uint8_t* sauce = bytes + length - 128;
        if (std::equal(sauce, sauce + 5, reinterpret_cast<const uint8_t*>("SAUCE"))) {
            ice = (sauce[105] & 1) != 0;
            // The width is stored low byte first: 0x84 0x00 is 132. Outside 40 to 160 it stays 80,
            // which also bounds the size of the grids.
            const int info1 = sauce[96] | (sauce[97] << 8);
            if (sauce[94] == 1 && info1 >= 40 && info1 <= 160) width = info1;
        }
    }
    const uint8_t* sub = std::find(bytes, bytes + length, uint8_t{0x1A});
    const size_t end = static_cast<size_t>(sub - bytes);

    Layout g{width, maxRows, ice, {}, {}, {}};
    const size_t cells = static_cast<size_t>(width) * maxRows;
    g.chars.assign(cells, 0);
    g.fgs.assign(cells, 0);
    g.bgs.assign(cells, 0);
    size_t i = 0;
    // Stops as soon as the cursor drops below the last row, even if later bytes would move it up
    // again.
    while (i < end && g.row < maxRows) {
        const uint8_t b = bytes[i];
        if (b == 0x1B && i + 1 < end && bytes[i + 1] == '[') {
            // Parameters run up to the first byte of 0x40 or more, which is the final byte that
            // picks the action.
            size_t k = i + 2;
            while (k < end && bytes[k] < 0x40) ++k;
            if (k >= end) break;  // cut off by the end: nothing more to draw
            g.Csi(std::string(reinterpret_cast<const char*>(bytes) + i + 2, k - i - 2), bytes[k]);
            i = k + 1;
            continue;
        }
        if (b == '\r') {
            g.column = 0;
        } else if (b == '\n') {
            ++g.row;
            g.column = 0;
        } else if (b == '\t') {
            // No wrap here: past the edge, the next character wraps as at the right edge.
            g.column = g.column / 8 * 8 + 8;
        } else {
            g.Put(b);
        }
        ++i;
    }
    if (g.rowsUsed == 0) return 0;

    // The canvas palette is shared with other pictures, so it is set anew for each one; the
    // indexes stored in the grids refer to these 16 entries.
    for (size_t c = 0; c < 16; ++c) PicturePalette[c] = AnsiPicturePalette[c];
    ResetPictureCanvas(width * 8, g.rowsUsed * 16);
    for (int r = 0; r < g.rowsUsed; ++r) {
        for (int c = 0; c < width; ++c) {
            const size_t at = g.Cell(r, c);
            FillPixels(c * 8, r * 16, 8, 16, g.bgs[at]);
            const uint8_t ch = g.chars[at];
            // Blank cells still got their background above, so coloured spaces show.
            if (ch == 0 || ch == 32) continue;
            const auto& glyph = Glyph8x16Table[ch];
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    if (glyph[static_cast<size_t>(y)] & (0x80 >> x))
                        FillPixels(c * 8 + x, r * 16 + y, 1, 1, g.fgs[at]);
        }
    }
    SendSixel(node, nullptr);
    return g.rowsUsed;
}
