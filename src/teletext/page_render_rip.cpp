// The RIPscrip page form: one pass over the decoded rows, a double-height row drawing its
// band of 28 pixels and skipping the row below.
#include "teletext/page_render_rip.h"

#include <array>

#include "core/utf8.h"
#include "teletext/charsets.h"
#include "teletext/page_render.h"
#include "teletext/row_decode.h"
#include "terminal/rip.h"

namespace {

// Draws a page as a queue of RIPscrip commands, opened by BeginRipCommands and sent by
// FlushRipCommands. RenderPageRip goes row by row and lays the background bars first, because
// later commands paint over earlier ones; glyphs, mosaics and letters follow. Colours come from
// ClutToAnsi as 0 to 7 and serve directly as palette entries. The mouse regions for the fastext
// keys are added after the rows.
void QueueBar(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    QueueRipCommand(node, "B" + RipMegaNum(x0) + RipMegaNum(y0) + RipMegaNum(x1) + RipMegaNum(y1));
}

bool IsBlockCharacter(int64_t c) {
    return c >= 0x1FB00 || (c >= 0x2580 && c <= 0x259F);
}

}  // namespace

// Entry numbers must keep ClutToAnsi's order, since its result is used as the drawing colour
// without conversion.
void SendRipPalette(Node& node) {
    static constexpr int kPalette[16] = {0,  36, 18, 54, 9,  45, 27, 63,
                                         56, 57, 58, 59, 60, 61, 62, 63};
    std::string command = "Q";
    for (int v : kPalette) command += RipMegaNum(v);
    QueueRipCommand(node, command);
}

void DrawRipDrcs(Node& node, const TeletextPage& page, int64_t x, int64_t y, int drcsCode,
                 int64_t colour) {
    std::array<uint8_t, 20> glyph{};
    if (!DrcsGlyph(page, drcsCode, glyph)) return;
    QueueRipCommand(node, "S01" + RipMegaNum(colour));
    for (int p = 0; p < 10; ++p) {
        // Two bytes of six pixels make one 12-bit line with the leftmost pixel in bit 11. Bytes
        // 0x21 and 0x30 give 100001110000, drawn as two bars: pixel 0, and pixels 5 to 7.
        const int bits = (glyph[static_cast<size_t>(2 * p)] & 63) << 6 |
                         (glyph[static_cast<size_t>(2 * p + 1)] & 63);
        for (int a = 0; a < 12;) {
            if (!(bits >> (11 - a) & 1)) {
                ++a;
                continue;
            }
            int b = a;
            while (b + 1 < 12 && (bits >> (11 - (b + 1)) & 1)) ++b;
            // The offset of 2 centres the 12 x 10 glyph in the 16 x 14 cell.
            QueueBar(node, x + a + 2, y + p + 2, x + b + 2, y + p + 2);
            a = b + 1;
        }
    }
}

void RenderPageRip(Node& node, const TeletextPage& page, bool reveal) {
    BeginRipCommands(node);
    // The reset restores the default palette and deletes mouse regions, so both are set after it.
    QueueRipCommand(node, "*");
    SendRipPalette(node);
    QueueRipCommand(node, "w0000000000");
    RowBuffer cells;
    bool skip = false;
    for (int r = 0; r < kPageRows; ++r) {
        if (skip) {
            skip = false;
            continue;
        }
        DecodeRow(page, r, cells, true, 2);
        const bool dh = RowHasDoubleHeight(page, r) && r < 23;
        skip = dh;
        // Row 3 covers y 42 to 55, or 42 to 69 when it has double height.
        const int64_t y = 14 * r, bottom = y + 13 + (dh ? 14 : 0);
        // Runs are compared by reduced colour, so neighbouring cells with different colour-map
        // entries share a bar if both come out as the same ANSI colour.
        for (int first = 0; first < 40;) {
            const int64_t colour = ClutToAnsi(page, cells[static_cast<size_t>(first)].background);
            int last = first;
            while (last + 1 < 40 &&
                   ClutToAnsi(page, cells[static_cast<size_t>(last + 1)].background) == colour)
                ++last;
            DrawRipBar(node, 16 * first, y, 16 * last + 15, bottom, colour);
            first = last + 1;
        }
        for (int c = 0; c < 40; ++c) {
            const DisplayCell& cell = cells[static_cast<size_t>(c)];
            if (cell.conceal && !reveal) continue;
            const int64_t x = 16 * c, colour = ClutToAnsi(page, cell.foreground);
            const bool tall = dh && cell.doubleHeight;
            if (cell.drcs != 0) {
                // The cell stores the glyph code plus one, which leaves 0 free to mean no glyph.
                DrawRipDrcs(node, page, x, y, static_cast<int>(cell.drcs - 1), colour);
            } else if (cell.mosaicCode != 0) {
                const int mask = MosaicMask(static_cast<int>(cell.mosaicCode));
                if (mask == 0) continue;
                // The edges split 14 pixels into bands of 5, 5 and 4, and 28 pixels into 9, 10 and
                // 9.
                static constexpr int kEdges[4] = {0, 5, 10, 14}, kTallEdges[4] = {0, 9, 19, 28};
                const int* edge = tall ? kTallEdges : kEdges;
                const int inset = cell.separated ? 2 : 0, lift = cell.separated ? 3 : 0;
                QueueRipCommand(node, "S01" + RipMegaNum(colour));
                // Bit 2 * k + l is band k, column l. Bit 3 in a normal cell fills x + 8 to x + 15
                // and y + 5 to y + 9; when separated, x + 10 to x + 15 and y + 5 to y + 6.
                for (int k = 0; k < 3; ++k)
                    for (int l = 0; l < 2; ++l)
                        if (mask >> (2 * k + l) & 1)
                            QueueBar(node, x + 8 * l + inset, y + edge[k], x + 8 * l + 7,
                                     y + edge[k + 1] - 1 - lift);
            } else if (cell.character != 0x20 && cell.character != 0 &&
                       !IsBlockCharacter(cell.character)) {
                std::string text;
                AppendUtf8(text, static_cast<char32_t>(cell.character));
                if (tall)
                    DrawRipText(node, x, y + 6, colour, text, 2);
                else
                    DrawRipText(node, x + 4, y + 3, colour, text, 1);
            }
        }
    }
    static const char* kKeys[4] = {"R", "G", "Y", "C"};
    // Each quarter is 160 pixels wide, and y 322 is 23 * 14, the top of row 23. The last two of
    // the six fastext entries get no region.
    for (int i = 0; i < 4; ++i)
        if (page.fastext[static_cast<size_t>(i)] != 0)
            AddRipMouseRegion(node, 160 * i, 322, 160 * i + 159, 349, kKeys[i]);
    FlushRipCommands(node);
    node.vars["ripWin"] = "1";
}
