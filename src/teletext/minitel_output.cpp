// Minitel Videotex output of teletext pages; see minitel_output.h.
#include "teletext/minitel_output.h"

#include "core/utf8.h"
#include "terminal/output.h"

namespace {

// Encodes decoded teletext cells as the byte codes of a Minitel. SendMinitelPage clears the screen
// and walks the rows, EncodeMinitelRow positions the cursor and hands each cell to MosaicCell or
// TextCell, and these send an attribute only when it differs from what the row has already sent.
// RowState holds that knowledge and starts anew with each row, straight after the cursor move.
// Each cell must move the cursor by exactly one column, or the rest of the row would be shifted.
constexpr uint8_t kEsc = 0x1B, kSo = 0x0E, kSi = 0x0F, kSs2 = 0x19, kUs = 0x1F;

struct G2Char {
    char32_t codePoint;
    uint8_t code, letter;  // letter 0: a symbol of its own; else accent code + letter
};
// An accented letter goes out as SS2, the accent and the plain letter: é is 0x19 0x42 0x65. A
// symbol stops after its code.
constexpr G2Char kG2Chars[] = {
    {U'£', 0x23, 0},    {U'←', 0x2C, 0},    {U'↑', 0x2D, 0},    {U'→', 0x2E, 0}, {U'↓', 0x2F, 0},
    {U'÷', 0x38, 0},    {U'¼', 0x3C, 0},    {U'½', 0x3D, 0},    {U'¾', 0x3E, 0}, {U'à', 0x41, 0x61},
    {U'è', 0x41, 0x65}, {U'é', 0x42, 0x65}, {U'ç', 0x4B, 0x63},
};

// What the row has told the terminal so far.
struct RowState {
    // The starting values must match the terminal's state after a cursor move: white on black,
    // with no other attributes. The background is kept twice because mosaics use a new one at
    // once, while text needs a space to bring it in.
    int64_t colour = 7, mosaicBackground = 0, textBackground = 0;
    bool flash = false, doubleHeight = false, separated = false, g1 = false;
};

void Esc(Node& node, int code) {
    PushByte(node, kEsc);
    PushByte(node, static_cast<uint8_t>(code));
}

void SetColour(Node& node, RowState& s, int64_t colour) {
    if (colour == s.colour) return;
    s.colour = colour;
    // The low three bits choose one of eight colours, giving codes 0x40 to 0x47.
    Esc(node, 0x40 + static_cast<int>(colour & 7));
}

void SetFlash(Node& node, RowState& s, bool flash) {
    if (flash == s.flash) return;
    s.flash = flash;
    Esc(node, flash ? 0x48 : 0x49);
}

// A G0 background takes effect at the next space, so it is only sent in front of one.
void TextSpace(Node& node, RowState& s, int64_t background) {
    // Both records must agree: after mosaics on background 1 the text background may still be 0,
    // so a space on 1 sends the code again.
    if (background != s.mosaicBackground || background != s.textBackground) {
        Esc(node, 0x50 + static_cast<int>(background & 7));
        s.mosaicBackground = s.textBackground = background;
    }
    PushByte(node, 0x20);
}

void MosaicCell(Node& node, RowState& s, const DisplayCell& c, bool reveal) {
    if (!s.g1) {
        PushByte(node, kSo);
        s.g1 = true;
    }
    if (c.background != s.mosaicBackground) {
        Esc(node, 0x50 + static_cast<int>(c.background & 7));
        s.mosaicBackground = c.background;
    }
    SetColour(node, s, c.foreground);
    if ((c.separated != 0) != s.separated) {
        s.separated = c.separated != 0;
        Esc(node, s.separated ? 0x5A : 0x59);
    }
    SetFlash(node, s, c.flash != 0);
    // A concealed mosaic goes out as 0x20, the empty mosaic, so the cell still takes its column.
    const bool hidden = c.conceal != 0 && !reveal;
    PushByte(node, c.mosaicCode != 0 && !hidden ? static_cast<uint8_t>(c.mosaicCode) : 0x20);
}

void TextCell(Node& node, RowState& s, const DisplayCell& c, bool reveal, bool blankText) {
    if (s.g1) {
        PushByte(node, kSi);
        s.g1 = false;
    }
    const char32_t ch = blankText ? U' ' : static_cast<char32_t>(c.character);
    if (ch == U' ') {
        // Double height starts at the space before the text. In the upper pass it is never
        // switched on, as all text there is plain spaces.
        if (c.doubleHeight != 0 && !blankText && !s.doubleHeight) {
            // The size goes out after the background so the space itself is double height.
            if (c.background != s.mosaicBackground || c.background != s.textBackground) {
                Esc(node, 0x50 + static_cast<int>(c.background & 7));
                s.mosaicBackground = s.textBackground = c.background;
            }
            Esc(node, 0x4D);
            s.doubleHeight = true;
            PushByte(node, 0x20);
            return;
        }
        // An ordinary space leaves the character size alone; the next visible character sets it if
        // it differs.
        TextSpace(node, s, c.background);
        return;
    }
    SetColour(node, s, c.foreground);
    if ((c.doubleHeight != 0) != s.doubleHeight) {
        s.doubleHeight = c.doubleHeight != 0;
        Esc(node, s.doubleHeight ? 0x4D : 0x4C);
    }
    SetFlash(node, s, c.flash != 0);
    // The attributes have already been sent, so hiding the character as a space changes neither
    // the column nor the state of the row.
    if (c.conceal != 0 && !reveal)
        PushByte(node, 0x20);
    else
        PutMinitelChar(node, ch);
}

}  // namespace

void MinitelCursorTo(Node& node, int64_t row, int64_t column) {
    PushByte(node, kUs);
    // Row 5, column 1 is sent as 0x1F 0x45 0x41.
    PushByte(node, static_cast<uint8_t>(0x40 + row));
    PushByte(node, static_cast<uint8_t>(0x40 + column));
}

void PutMinitelChar(Node& node, char32_t codePoint) {
    if (codePoint >= 0x20 && codePoint <= 0x7E) {
        PushByte(node, static_cast<uint8_t>(codePoint));
        return;
    }
    for (const G2Char& g : kG2Chars) {
        if (g.codePoint != codePoint) continue;
        PushByte(node, kSs2);
        PushByte(node, g.code);
        if (g.letter != 0) PushByte(node, g.letter);
        return;
    }
    switch (codePoint) {
        case U'\u2014':
            PushByte(node, '-');
            return;
        case U'\u2016':
            PushByte(node, '|');
            return;
        case U'\u25A0':
            PushByte(node, '#');
            return;
        default:
            PushByte(node, '?');
            return;
    }
}

void EncodeMinitelRow(Node& node, const TeletextPage& page, int64_t pageRow, int64_t screenRow,
                      RowBuffer& cells, bool reveal, bool blankText) {
    DecodeRow(page, pageRow, cells, false, 1);
    MinitelCursorTo(node, screenRow, 1);
    RowState s;
    for (int i = 0; i < kPageColumns; ++i) {
        const DisplayCell& c = cells[i];
        // A space in mosaic mode counts as a mosaic too, which saves switching to G0 and back
        // within a drawing.
        const bool mosaic = c.mosaicCode != 0 || (c.mosaicMode != 0 && c.character == U' ');
        if (mosaic)
            MosaicCell(node, s, c, reveal);
        else
            TextCell(node, s, c, reveal, blankText);
    }
    if (s.g1) PushByte(node, kSi);
}

void SendMinitelPage(Node& node, const TeletextPage& page, const std::string& status) {
    PushByte(node, 0x0C);
    PushByte(node, 0x14);
    RowBuffer cells;
    for (int64_t r = 1; r <= 24;) {
        // Row 24 has no row below it to use, so it is sent as a single row even if it holds double
        // height.
        if (r < 24 && RowHasDoubleHeight(page, r)) {
            // Minitel double-height characters reach up from the row they are written on. The
            // upper row is therefore blanked first and the text written one row lower: row 5 goes
            // out on 5 and then 6, and the loop goes on at 7. In the other order the blanks would
            // wipe out the top halves.
            EncodeMinitelRow(node, page, r, r, cells, false, true);
            EncodeMinitelRow(node, page, r, r + 1, cells, false, false);
            r += 2;
        } else {
            EncodeMinitelRow(node, page, r, r, cells, false, false);
            ++r;
        }
    }
    ShowMinitelStatus(node, status);
}

void ShowMinitelStatus(Node& node, const std::string& text) {
    MinitelCursorTo(node, 0, 1);
    // Decoded first so that the limit counts characters and not bytes: "é" is two bytes in UTF-8
    // but one column.
    const std::u32string chars = DecodeUtf8(text);
    // Padding to the full width wipes what a longer status left behind.
    for (size_t i = 0; i < 39; ++i) PutMinitelChar(node, i < chars.size() ? chars[i] : U' ');
}
