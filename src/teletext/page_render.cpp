// The ANSI page renderer (see page_render.h).
#include "teletext/page_render.h"

#include <vector>

#include "teletext/row_decode.h"
#include "terminal/colour.h"
#include "terminal/output.h"

namespace {

// Turns decoded rows into escape sequences and characters. RenderPageAnsi settles the order of
// columns, decodes a row into one RowBuffer and hands it to DrawUpperRow; if the row has double
// height, the same buffer goes to DrawLowerHalf for the next screen line. Colours take one of two
// forms by charset: ClutToAnsi's eight colours, or AnsiColourSpec's on UTF-8. Both drawing
// functions end their line with a reset, so no colour runs on into later output.
std::string RgbSpec(uint32_t rgb) {
    return std::to_string((rgb >> 16) & 0xFF) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
           std::to_string(rgb & 0xFF);
}

// The SGR of a cell's colours alone: bold-bright on CP437 and ASCII, the node's depth on UTF-8.
std::string ColourSgr(const Node& node, const TeletextPage& page, const DisplayCell& cell) {
    // The final "m" is left off so that DrawUpperRow can append flash and style codes. The leading
    // 0 drops whatever the last SGR set, so foreground 1 on background 4 gives ESC[0;1;31;44 here.
    if (node.charset != kCharsetUtf8)
        return "\x1b[0;1;" + std::to_string(30 + ClutToAnsi(page, cell.foreground)) + ";" +
               std::to_string(40 + ClutToAnsi(page, cell.background));
    return "\x1b[0;" + AnsiColourSpec(node, page, cell.foreground, cell.background);
}

// Unlike ColourSgr, this returns a finished sequence with its "m". The foreground 0 given to
// AnsiColourSpec is a filler, as the cell is either a space or gets a ColourSgr of its own.
std::string BackgroundSgr(const Node& node, const TeletextPage& page, int64_t background) {
    if (node.charset != kCharsetUtf8)
        return "\x1b[0;" + std::to_string(40 + ClutToAnsi(page, background)) + "m";
    return "\x1b[0;" + AnsiColourSpec(node, page, 0, background) + "m";
}

bool IsBlockOrMosaic(int64_t ch) {
    return (ch >= 0x2580 && ch <= 0x2593) || ch >= 0x1FB00;
}

// Sends the SGR unless it is the one the row last sent.
void SendSgr(Node& node, const std::string& sgr, std::string& last) {
    if (sgr == last) return;
    SendRaw(node, sgr);
    last = sgr;
}

void DrawUpperRow(Node& node, const TeletextPage& page, const RowBuffer& cells,
                  const std::vector<int>& order, bool reveal) {
    std::string last;
    // Equal attributes make an equal SGR: it is built again only when they change.
    const DisplayCell* previous = nullptr;
    for (int c : order) {
        const DisplayCell& cell = cells[c];
        // Different attributes can still give the same SGR, such as style 0 and 1 on CP437, and
        // SendSgr then sends nothing.
        if (!previous || cell.foreground != previous->foreground ||
            cell.background != previous->background || cell.flash != previous->flash ||
            cell.style != previous->style) {
            std::string sgr = ColourSgr(node, page, cell);
            if (cell.flash) sgr += ";5";
            // Other charsets already have bold from ColourSgr, where it makes the colours bright.
            if ((cell.style & 1) && node.charset == kCharsetUtf8) sgr += ";1";
            if (cell.style & 2) sgr += ";3";
            if (cell.style & 4) sgr += ";4";
            if (cell.style & 8) sgr += ";7";
            sgr += "m";
            SendSgr(node, sgr, last);
        }
        previous = &cell;
        if (cell.conceal && !reveal) {
            // A hidden cell still sends a space, or the rest of the row would shift left.
            PushByte(node, ' ');
            continue;
        }
        EmitChar(node, static_cast<char32_t>(cell.character));
        // On UTF-8 the mark can combine with the character just sent without taking a column.
        if (cell.diacritic && node.charset == kCharsetUtf8)
            EmitChar(node, static_cast<char32_t>(cell.diacritic));
    }
    SendRaw(node, "\x1b[0m");
}

// The row under a double-height row: its own codes are not shown; mosaics of the row above
// reach down into it, text does not.
void DrawLowerHalf(Node& node, const TeletextPage& page, const RowBuffer& cells,
                   const std::vector<int>& order, bool reveal) {
    std::string last;
    for (int c : order) {
        const DisplayCell& cell = cells[c];
        SendSgr(node, BackgroundSgr(node, page, cell.background), last);
        // Cells of ordinary height show just their background here, because the page row below is
        // covered.
        if (!cell.doubleHeight || cell.character == 0x20 || (cell.conceal && !reveal)) {
            PushByte(node, ' ');
            continue;
        }
        SendRaw(node, ColourSgr(node, page, cell) + "m");
        // ColourSgr was sent without going through SendSgr, so last no longer matches the
        // terminal; emptying it makes the next cell send its background.
        last.clear();
        if (IsBlockOrMosaic(cell.character))
            EmitChar(node, static_cast<char32_t>(cell.character));
        else
            PushByte(node, ' ');
    }
    SendRaw(node, "\x1b[0m");
}

}  // namespace

int ClutToAnsi(const TeletextPage& page, int64_t index) {
    // Entries 0 to 7 map to themselves without a look at the page's colour map.
    if (index >= 0 && index < 8) return static_cast<int>(index);
    uint32_t rgb = ClutToRgb(page, index);
    int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    int best = 0;
    int64_t bestDistance = -1;
    for (int i = 0; i < 8; ++i) {
        int64_t dr = r - ((i & 1) ? 255 : 0), dg = g - ((i & 2) ? 255 : 0),
                db = b - ((i & 4) ? 255 : 0);
        // Squared distance to the eight full-intensity colours decides. For RGB FF7700, red is 119
        // * 119 = 14161 away and yellow 136 * 136 = 18496, so the result is 1. On a tie the lower
        // index stays.
        int64_t d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

std::string AnsiColourSpec(const Node& node, const TeletextPage& page, int64_t foreground,
                           int64_t background) {
    if (node.colourMode == kColourTrue)
        return "38;2;" + RgbSpec(ClutToRgb(page, foreground)) + ";48;2;" +
               RgbSpec(ClutToRgb(page, background));
    if (node.colourMode == kColour256)
        return "38;5;" + std::to_string(RgbTo256(ClutToRgb(page, foreground))) + ";48;5;" +
               std::to_string(RgbTo256(ClutToRgb(page, background)));
    int bg = ClutToAnsi(page, background);
    // Black keeps code 40, since 100 is bright black, which terminals show as grey.
    return std::to_string(90 + ClutToAnsi(page, foreground)) + ";" +
           (bg == 0 ? std::string("40") : std::to_string(100 + bg));
}

void RenderPageAnsi(Node& node, const TeletextPage& page, int64_t column, int64_t row, bool reveal,
                    int64_t firstRow, int64_t lastRow, bool withPanels) {
    const bool blocksOnly = node.charset != kCharsetUtf8;
    std::vector<int> order;
    const bool panels = withPanels && page.level25;
    // Left panel cells lie at the end of the row buffer but come first on screen. The test against
    // 56 keeps a large column count out of the right panel's cells, 40 to 55.
    if (panels)
        for (int64_t c = kRowBufferCells - page.leftPanelColumns; c < kRowBufferCells; ++c)
            if (c >= 56) order.push_back(static_cast<int>(c));
    for (int c = 0; c < kPageColumns; ++c) order.push_back(c);
    if (panels)
        for (int64_t c = 40; c < 40 + page.rightPanelColumns && c < 56; ++c)
            order.push_back(static_cast<int>(c));
    RowBuffer cells;
    for (int64_t j = firstRow; j <= lastRow; ++j) {
        MoveCursor(node, column, row + j - firstRow);
        DecodeRow(page, j, cells, blocksOnly, 2);
        DrawUpperRow(node, page, cells, order, reveal);
        // Skips the covered page row: double height in row 5 draws screen lines for 5 and 6, and
        // the loop goes on with 7. Row 23 never covers row 24, and no lower half is drawn past
        // lastRow.
        if (RowHasDoubleHeight(page, j) && j < 23 && j < lastRow) {
            ++j;
            MoveCursor(node, column, row + j - firstRow);
            DrawLowerHalf(node, page, cells, order, reveal);
        }
    }
}
