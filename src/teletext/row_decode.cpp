// DecodeRow: spacing attributes (set-at and set-after), hold mosaics, conceal, national sets and
// the enhanced path with row colours, CLUT bases, per-column effect slots and side panels.
#include "teletext/row_decode.h"

#include <algorithm>

#include "teletext/charsets.h"
#include "teletext/page_store.h"

namespace {

// One column's slots of the enhancement list.
struct Slots {
    // In every slot -1 means no entry. The FromHere colours carry on into later columns, the Cell
    // ones colour this column alone.
    int fgFromHere = -1, fgCell = -1, bgFromHere = -1, bgCell = -1;
    int attribute = -1, font = -1;
    // A column holds one character replacement; a later entry of the list overwrites an earlier
    // one.
    int charKind = -1, charValue = 0;
};

// What carries over from one cell to the next while a row is decoded.
struct RowState {
    int64_t fg = 7, bg = 0;
    bool mosaic = false, separated = false, flash = false, doubleHeight = false;
    bool conceal = false, hold = false;
    // The last mosaic shown, repeated in control-code cells while hold is on.
    char32_t heldChar = 0x20;
    int64_t heldCode = 0;
    // The number 0-7 of the last colour code, without a CLUT base; the new-background code uses
    // it.
    int64_t remembered = 7;
    int fgOverride = -1, bgOverride = -1;
    int64_t style = 0;
};

// Resets the state at column 0 and again where each side panel starts. Separated mosaics, the held
// mosaic and the remembered colour survive, so they are saved before the assignment wipes them.
void StartRow(RowState& s, bool enhanced, const TeletextPage& page, int64_t rowColour) {
    const bool separated = s.separated;
    const char32_t heldChar = s.heldChar;
    const int64_t heldCode = s.heldCode, remembered = s.remembered;
    s = RowState{};
    s.fg = 7 + (enhanced ? page.foregroundClutBase : 0);
    s.bg = enhanced ? rowColour : 0;
    s.separated = separated;
    s.heldChar = heldChar;
    s.heldCode = heldCode;
    s.remembered = remembered;
}

char32_t MosaicChar(int mask, bool blocksOnly) {
    return blocksOnly ? MosaicToBlockChar(mask) : MosaicToSextantChar(mask);
}

}  // namespace

// One pass from left to right. In each cell the set-at codes change the state first, then the cell
// is written from it, then the set-after values take effect for the next cell. Moving a step
// across the write shifts its effect by one column.
int DecodeRow(const TeletextPage& page, int64_t row, DisplayCell* buffer, int count,
              bool blocksOnly, int level) {
    if (count <= 0 || buffer == nullptr) return 0;
    const int set = NationalSetIndex(page.language, page.region);
    const bool enhanced = level >= 2 && page.level25 != 0;
    // A row outside the table gets colour 0 instead of being looked up.
    const int64_t rowColour =
        (enhanced && row >= 0 && row < kPageRows) ? page.rowColours[static_cast<size_t>(row)] : 0;
    Slots slots[kRowBufferCells];
    if (enhanced) {
        for (uint32_t e : page.enhancements) {
            // Entry layout: bits 0-4 row, 5-11 column, 12-17 kind, 19-25 value, 26 one cell only.
            // 0x042A0143 is row 3, column 10, kind 0x20, value 5, one cell: foreground 5 at that
            // column alone.
            const int64_t eRow = e & 31, column = (e >> 5) & 127;
            const int kind = (e >> 12) & 63, value = (e >> 19) & 127;
            const bool oneCell = (e >> 26) & 1;
            // The column field can hold up to 127 but there are 72 slots, so larger columns are
            // dropped.
            if (eRow != row || column >= kRowBufferCells) continue;
            Slots& s = slots[column];
            if (kind == 0x20) {
                (oneCell ? s.fgCell : s.fgFromHere) = value & 31;
            } else if (kind == 0x23) {
                (oneCell ? s.bgCell : s.bgFromHere) = value & 31;
            } else if (kind == 0x2C) {
                s.attribute = value;
            } else if (kind == 0x2E) {
                s.font = value;
            } else {
                s.charKind = kind;
                s.charValue = value;
            }
        }
    }
    // A plain page ends at column 39 even when count is 72; the cells beyond are not written and
    // keep what they held.
    const int last = enhanced ? std::min(count, kRowBufferCells) - 1 : std::min(count, 40) - 1;
    RowState s;
    StartRow(s, enhanced, page, rowColour);
    for (int i = 0; i <= last; ++i) {
        int code = 0x20;
        if (i < 40) {
            code = GetCell(page, row, i);
        } else if (i == 40 || i == 56) {
            // Side panels have no codes in the page row. They start from a fresh state as spaces,
            // and only the enhancement list puts anything in them.
            StartRow(s, enhanced, page, rowColour);
        }
        // Set-after values wait for the next cell.
        int64_t nextFg = -1;
        // Starting from the current values means a cell without a code changes nothing when these
        // are copied back.
        bool nextMosaic = s.mosaic, nextFlash = s.flash, nextDouble = s.doubleHeight;
        bool releaseAfter = false, colourCode = false;
        if (code < 0x20) {
            if (code >= 0x01 && code <= 0x07) {
                nextFg = code + (enhanced ? page.foregroundClutBase : 0);
                nextMosaic = false;
                s.conceal = false;
                s.heldChar = 0x20;
                s.heldCode = 0;
                colourCode = true;
            } else if (code == 0x08) {
                nextFlash = true;
            } else if (code == 0x09) {
                // Steady is set-at, so both copies change; with s.flash alone, the copy at the end
                // of the cell would turn flashing on again.
                s.flash = nextFlash = false;
            } else if (code == 0x0C) {
                s.doubleHeight = nextDouble = false;
                s.heldChar = 0x20;
                s.heldCode = 0;
            } else if (code == 0x0D) {
                nextDouble = true;
                s.heldChar = 0x20;
                s.heldCode = 0;
            } else if (code >= 0x11 && code <= 0x17) {
                // The low three bits are the colour: 0x12 gives 2, or 10 with a CLUT base of 8.
                // The held mosaic is kept, so hold can bridge a change of mosaic colour.
                nextFg = (code & 7) + (enhanced ? page.foregroundClutBase : 0);
                nextMosaic = true;
                s.conceal = false;
                colourCode = true;
            } else if (code == 0x18) {
                s.conceal = true;
            } else if (code == 0x19) {
                s.separated = false;
            } else if (code == 0x1A) {
                s.separated = true;
            } else if (code == 0x1C) {
                // Black background is index 0 on a plain page. An enhanced page shows its row
                // colour there when substitution is on, otherwise the first entry of its
                // background CLUT.
                s.bg = !enhanced ? 0
                                 : (page.blackBackgroundSubstitution ? rowColour
                                                                     : page.backgroundClutBase);
                s.bgOverride = -1;
            } else if (code == 0x1D) {
                // New background takes the colour of the last colour code: after 0x01 it is 1, or
                // 17 with a background base of 16.
                s.bg = s.remembered + (enhanced ? page.backgroundClutBase : 0);
                s.bgOverride = -1;
            } else if (code == 0x1E) {
                s.hold = true;
            } else if (code == 0x1F) {
                // Release is set-after, so its own cell can still show the held mosaic.
                releaseAfter = true;
            }
        }
        const Slots& slot = slots[i];
        if (enhanced) {
            if (slot.fgFromHere >= 0) s.fgOverride = slot.fgFromHere;
            if (slot.bgFromHere >= 0) s.bgOverride = slot.bgFromHere;
            if (slot.attribute >= 0) {
                // Style bits are only ever added, so they last until the next StartRow.
                if (slot.attribute & 0x10) s.style |= 4;
                if (slot.attribute & 0x08) s.style |= 8;
            }
            if (slot.font >= 0) {
                if (slot.font & 0x02) s.style |= 1;
                if (slot.font & 0x04) s.style |= 2;
                if (slot.font & 0x01) s.style |= 16;
            }
        }
        DisplayCell& cell = buffer[i];
        cell = DisplayCell{};
        cell.foreground = s.fgOverride >= 0 ? s.fgOverride : s.fg;
        cell.background = s.bgOverride >= 0 ? s.bgOverride : s.bg;
        cell.flash = s.flash;
        cell.doubleHeight = s.doubleHeight;
        cell.conceal = s.conceal;
        cell.separated = s.separated;
        cell.mosaicMode = s.mosaic;
        cell.style = s.style;
        if (code < 0x20) {
            // s.mosaic is still the mode before this code, so a code that leaves mosaics can
            // itself be covered by a held one.
            if (s.hold && s.mosaic) {
                cell.character = s.heldChar;
                cell.mosaicCode = s.heldCode;
            } else {
                cell.character = 0x20;
            }
        } else if (!s.mosaic || (code >= 0x40 && code <= 0x5F)) {
            // Codes 0x40-0x5F are letters even in mosaic mode, and they leave the held mosaic
            // alone.
            cell.character = NationalCharToUnicode(code, set);
        } else {
            cell.character = MosaicChar(MosaicMask(code), blocksOnly);
            cell.mosaicCode = code;
            s.heldChar = static_cast<char32_t>(cell.character);
            s.heldCode = code;
        }
        if (enhanced) {
            // These change the finished cell and not the state, so the next column is unaffected.
            // The same goes for the replacements below: a mosaic placed by one is not held.
            if (slot.fgCell >= 0) cell.foreground = slot.fgCell;
            if (slot.bgCell >= 0) cell.background = slot.bgCell;
            const int v = slot.charValue;
            switch (slot.charKind) {
                case 0x21:
                    cell.character = MosaicChar(MosaicMask(v), blocksOnly);
                    cell.mosaicCode = v;
                    break;
                case 0x22:
                case 0x2B:
                    cell.character = G3CharToUnicode(v, blocksOnly);
                    cell.mosaicCode = 0;
                    break;
                case 0x29:
                    cell.character = NationalCharToUnicode(v, set);
                    cell.mosaicCode = 0;
                    break;
                case 0x2D:
                    cell.character = DrcsToDisplayChar(page, v, blocksOnly);
                    cell.mosaicCode = 0;
                    // Stored plus one, because 0 in the cell means no DRCS character.
                    cell.drcs = v + 1;
                    break;
                case 0x2F:
                    cell.character = G2CharToUnicode(v);
                    cell.mosaicCode = 0;
                    break;
                default:
                    if (slot.charKind >= 0x30 && slot.charKind <= 0x3F) {
                        // The value is the base character and the low four bits of the kind choose
                        // the mark: kind 0x32 adds mark 2.
                        cell.character = v;
                        cell.mosaicCode = 0;
                        cell.diacritic = DiacriticMark(slot.charKind & 15);
                    }
                    break;
            }
        }
        // End of the cell: a colour code ends the foreground override and is remembered.
        if (colourCode) {
            // Cleared only after the cell is written, so the override still colours the cell of
            // the code that ends it.
            s.fgOverride = -1;
            s.remembered = code & 7;
        }
        if (nextFg >= 0) s.fg = nextFg;
        s.mosaic = nextMosaic;
        s.flash = nextFlash;
        s.doubleHeight = nextDouble;
        if (releaseAfter) s.hold = false;
    }
    return 0;
}

// Looks at the raw codes, so a later normal-height code in the row makes no difference.
bool RowHasDoubleHeight(const TeletextPage& page, int64_t row) {
    for (int c = 0; c < kPageColumns; ++c)
        if (GetCell(page, row, c) == 0x0D) return true;
    return false;
}

bool DrcsGlyph(const TeletextPage& page, int code, std::array<uint8_t, 20>& glyph) {
    const int64_t source = (code & 0x40) ? page.drcsPage : page.gdrcsPage;
    const int n = code & 0x3F;
    if (source == 0 || n >= 48) return false;
    const TeletextPage* drcs = FindSubpage(source, 0);
    if (drcs == nullptr) return false;
    // Glyphs lie two to a row from row 1, 20 columns each: number 5 is on row 3 from column 20,
    // and 47, the last, on row 24.
    const int row = n / 2 + 1, first = (n % 2) ? 20 : 0;
    for (int b = 0; b < 20; ++b)
        glyph[static_cast<size_t>(b)] = GetCell(*drcs, row, first + b) & 0x3F;
    return true;
}

char32_t DrcsToDisplayChar(const TeletextPage& page, int code, bool blocksOnly) {
    std::array<uint8_t, 20> glyph{};
    // A glyph that can't be found shows as the medium shade block.
    if (!DrcsGlyph(page, code, glyph)) return 0x2592;
    return DrcsCharToMosaic(glyph, blocksOnly);
}

char32_t DrcsCharToMosaic(const std::array<uint8_t, 20>& glyph, bool blocksOnly) {
    // The ten pixel rows are split 3, 4 and 3 over the mosaic's three bands; each band's left and
    // right half is one six-pixel byte per row.
    static constexpr int kBands[3][2] = {{0, 3}, {3, 7}, {7, 10}};
    int mask = 0;
    for (int band = 0; band < 3; ++band) {
        for (int side = 0; side < 2; ++side) {
            int set = 0, pixels = 0;
            for (int r = kBands[band][0]; r < kBands[band][1]; ++r) {
                const uint8_t byte = glyph[static_cast<size_t>(2 * r + side)];
                for (int bit = 0; bit < 6; ++bit) {
                    ++pixels;
                    set += (byte >> bit) & 1;
                }
            }
            // A block is lit when at least 40 percent of its pixels are: 8 of 18 in the outer
            // bands, 10 of 24 in the middle one. The middle right block is bit 3.
            if (set * 5 >= pixels * 2) mask |= 1 << (band * 2 + side);
        }
    }
    return MosaicChar(mask, blocksOnly);
}

uint32_t ClutToRgb(const TeletextPage& page, int64_t index) {
    const uint32_t v = static_cast<uint32_t>(page.clut[static_cast<size_t>(index & 31)]);
    const uint32_t r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
    // Multiplying by 17 stretches 0-15 to 0-255 exactly: 0xF80 becomes 0xFF8800.
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}
