// The sixel page form: each cell's background, then its DRCS glyph, mosaic or letter; a
// double-height row draws the row below from its own saved cells.
#include "teletext/page_render_sixel.h"

#include <algorithm>

#include "core/text.h"
#include "teletext/charsets.h"
#include "teletext/row_decode.h"
#include "teletext/sixel.h"
#include "teletext/sixel_font.h"

namespace {

// Paints a page into the shared picture canvas and sends it as one image. RenderPageSixel loads
// the font, gets the cell size from SixelCellSize and resets the canvas before drawing; a cell's
// background is filled first and DrawCellContent paints over it. A row with double height is kept
// aside, and the next pass draws its lower halves instead of decoding the page row below. An unset
// terminal variable reads as 0, which the size checks replace with a default.
int64_t Variable(const Node& node, const char* name) {
    auto it = node.vars.find(name);
    return it == node.vars.end() ? 0 : LeadingInteger(it->second);
}

// Callers pass half as 0 for a whole cell, 1 for the upper and 2 for the lower part of a
// double-height one. A DRCS glyph goes before a mosaic, and a mosaic before a letter.
void DrawCellContent(const TeletextPage& page, const DisplayCell& cell, int x, int y,
                     SixelCell size, int half, int style) {
    const int colour = static_cast<int>(cell.foreground & 31);
    if (cell.drcs != 0) {
        DrawDrcsPixels(page, x, y, size.width, size.height, static_cast<int>(cell.drcs - 1), colour,
                       half);
    } else if (cell.mosaicCode != 0) {
        DrawMosaicPixels(x, y, size.width, size.height,
                         MosaicMask(static_cast<int>(cell.mosaicCode)), cell.separated != 0, colour,
                         half);
    } else if (cell.character != 0x20 && cell.character != 0) {
        char32_t c = static_cast<char32_t>(cell.character);
        if (cell.diacritic != 0) {
            // A letter and its mark are replaced by one composed character; a pair without an
            // entry draws the bare letter.
            auto it = SixelComposition.find({c, static_cast<char32_t>(cell.diacritic)});
            if (it != SixelComposition.end()) c = it->second;
        }
        DrawGlyphPixels(x, y, size.width, size.height, c, colour, half, style);
    }
}

}  // namespace

SixelCell SixelCellSize(const Node& node) {
    int64_t cellH = Variable(node, "cellH"), cellW = Variable(node, "cellW");
    if (cellH < 6 || cellH > 100) cellH = 16;
    if (cellW < 4 || cellW > 60) cellW = 8;
    // One terminal row is left free below the picture, and small screens count as 10 rows.
    const int64_t rows = node.rows >= 11 ? node.rows - 1 : 10;
    const int64_t height = std::clamp<int64_t>(cellH * rows / 25, 10, 40);
    int64_t width = height * 4 / 5;
    // Keeps 30 terminal columns free beside the page on screens wider than 60. With 80 x 25 and 8
    // x 16 cells, the height is 16 * 24 / 25 = 15 and the width 12; 40 * 12 = 480 exceeds 8 * 50 =
    // 400, so the width becomes 10.
    if (node.cols > 60 && cellW * (node.cols - 30) < 40 * width)
        width = cellW * (node.cols - 30) / 40;
    return {static_cast<int>(width), static_cast<int>(height)};
}

int RenderPageSixel(Node& node, const TeletextPage& page, bool reveal, int lastRow) {
    LoadSixelFont();
    lastRow = std::clamp(lastRow, 0, kPageRows - 1);
    const SixelCell size = SixelCellSize(node);
    const int w = size.width, h = size.height;
    ResetPictureCanvas(40 * w, h * (lastRow + 1));
    RowBuffer cells, upper;
    bool lowerHalf = false;
    for (int i = 0; i <= lastRow; ++i) {
        const int y = h * i;
        if (lowerHalf) {
            lowerHalf = false;
            for (int c = 0; c < 40; ++c) {
                const DisplayCell& cell = upper[static_cast<size_t>(c)];
                FillPixels(w * c, y, w, h, static_cast<int>(cell.background & 31));
                // Cells of ordinary height, and concealed ones, leave plain background in the
                // lower row.
                if (!cell.doubleHeight || (cell.conceal && !reveal)) continue;
                DrawCellContent(page, cell, w * c, y, size, 2, 0);
            }
            continue;
        }
        DecodeRow(page, i, cells, false, 2);
        for (int c = 0; c < 40; ++c) {
            const DisplayCell& cell = cells[static_cast<size_t>(c)];
            const int x = w * c;
            FillPixels(x, y, w, h, static_cast<int>(cell.background & 31));
            if (cell.conceal && !reveal) continue;
            DrawCellContent(page, cell, x, y, size, cell.doubleHeight ? 1 : 0,
                            static_cast<int>(cell.style & 3));
            // Underline is drawn for letters alone, one pixel high on the cell's second line from
            // the bottom.
            if ((cell.style & 4) && cell.drcs == 0 && cell.mosaicCode == 0 &&
                cell.character != 0x20 && cell.character != 0)
                FillPixels(x, y + h - 2, w, 1, static_cast<int>(cell.foreground & 31));
        }
        if (RowHasDoubleHeight(page, i) && i < 23) {
            upper = cells;
            lowerHalf = true;
        }
    }
    SendSixel(node, &page);
    int64_t cellW = Variable(node, "cellW");
    if (cellW < 4) cellW = 8;
    // Rounds up, so a partly covered column counts: 400 pixels at 9 a column give 45.
    return static_cast<int>((PictureCanvas.width + cellW - 1) / cellW);
}
