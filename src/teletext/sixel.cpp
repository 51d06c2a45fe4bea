// The picture canvas and the sixel encoder. Drawing clips every rectangle to the canvas; the
// encoder writes each six-row band colour by colour with run-length coding, in one text.
#include "teletext/sixel.h"

#include <algorithm>
#include <array>

#include "authoring/picture_palette.h"
#include "teletext/row_decode.h"
#include "teletext/sixel_font.h"
#include "terminal/output.h"

// Draws page cells as colour indexes into one shared canvas and turns the whole canvas into sixel
// text. ResetPictureCanvas comes first, as it sets the size that clipping relies on; the drawing
// functions follow, then EncodeSixel or SendSixel. The two pixel writers, SetPixel and FillPixels,
// mask the colour to five bits, and EncodeSixel indexes its 32-entry tables with those values
// unchecked.
PictureCanvasBuffer PictureCanvas;

void ResetPictureCanvas(int width, int height) {
    PictureCanvas = {};
    PictureCanvas.width = std::max(width, 0);
    PictureCanvas.height = std::max(height, 0);
    PictureCanvas.pixels.assign(static_cast<size_t>(PictureCanvas.width) * PictureCanvas.height, 0);
}

namespace {

void SetPixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= PictureCanvas.width || y >= PictureCanvas.height) return;
    PictureCanvas.pixels[static_cast<size_t>(y) * PictureCanvas.width + x] =
        static_cast<uint8_t>(colour & 31);
}

// A repeat such as "!4~" takes three characters, so it only saves space from four equal characters
// on; shorter runs are written out.
void PutRun(std::string& out, char c, int count) {
    if (count > 3) {
        out += '!';
        out += std::to_string(count);
        out += c;
    } else {
        out.append(static_cast<size_t>(count), c);
    }
}

}  // namespace

void FillPixels(int x, int y, int width, int height, int colour) {
    // The far edges are taken before x and y are clamped: x = -5 with width 8 gives x1 = 3, so
    // three columns are filled and not eight.
    int x1 = std::min(x + width, PictureCanvas.width),
        y1 = std::min(y + height, PictureCanvas.height);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x >= x1 || y >= y1) return;
    for (int r = y; r < y1; ++r)
        std::fill_n(
            PictureCanvas.pixels.begin() + static_cast<ptrdiff_t>(r) * PictureCanvas.width + x,
            x1 - x, static_cast<uint8_t>(colour & 31));
}

void DrawMosaicPixels(int x, int y, int width, int height, int mask, bool separated, int colour,
                      int half) {
    // Half of a double-height cell is drawn by laying out the full shape at twice the height and
    // clipping it to this cell. With height 20 and half 2, top is y - 20 and the blocks meet at y
    // - 7 and y + 6, so the top block falls away.
    const int full = half ? 2 * height : height;
    const int top = half ? y - height * (half - 1) : y;
    // Edges come from the full height, so rounding leaves no holes: 20 pixels split at 0, 6, 13
    // and 20.
    const int edges[4] = {0, full / 3, 2 * full / 3, full};
    // Separated blocks lose this many pixels at their left and bottom sides, at least one even in
    // narrow cells.
    const int gap = separated ? std::max(1, width / 8) : 0;
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 2; ++l) {
            if (!(mask >> (2 * k + l) & 1)) continue;
            const int y0 = std::max(top + edges[k], y),
                      y1 = std::min(top + edges[k + 1] - gap, y + height);
            const int x0 = x + width * l / 2 + gap, x1 = x + width * (l + 1) / 2;
            if (y0 < y1 && x0 < x1) FillPixels(x0, y0, x1 - x0, y1 - y0, colour);
        }
}

// Scales the 12 x 24 glyph to the cell by ORing all glyph rows and columns a pixel covers, so thin
// strokes survive shrinking. A code point without a glyph draws nothing. Style bit 0 thickens the
// strokes and bit 1 slants them.
void DrawGlyphPixels(int x, int y, int width, int height, char32_t codePoint, int colour, int half,
                     int style) {
    if (width <= 0 || height <= 0) return;
    auto it = SixelFont.find(codePoint);
    if (it == SixelFont.end()) return;
    const SixelGlyph& glyph = it->second;
    // The glyph columns each pixel column covers, as one mask of the 12-bit row pattern.
    std::array<uint32_t, 64> columns{};
    const int span = std::min(width, static_cast<int>(columns.size()));
    for (int j = 0; j < span; ++j) {
        // Each pixel covers at least one glyph column: at width 6 pixel 0 takes columns 0 and 1,
        // at width 24 pixels 0 and 1 both take column 0.
        const int c0 = 12 * j / width, c1 = std::max((12 * j + 12) / width, c0 + 1);
        for (int c = c0; c < c1 && c < 12; ++c) columns[static_cast<size_t>(j)] |= 1u << (11 - c);
    }
    for (int i = 0; i < height; ++i) {
        int a, b;
        if (half) {
            // Each half maps to 12 of the 24 glyph rows: with height 20 and half 2, i = 0 gives t
            // = 20 and row 12.
            const int t = i + height * (half - 1);
            a = 12 * t / height;
            b = (12 * t + 12) / height;
        } else {
            a = i * 24 / height;
            b = (i * 24 + 24) / height;
        }
        b = std::max(b, a + 1);
        uint32_t pattern = 0;
        for (int r = a; r < b && r < 24; ++r) pattern |= glyph[static_cast<size_t>(r)];
        if (pattern == 0) continue;
        if (style & 1) pattern |= pattern >> 1;
        // The slant is largest at the top and 0 at the bottom: a 12 x 24 cell shifts its first row
        // by 12 * 23 / 144 = 1 pixel. The loop below stops at span, so slanted pixels stay inside
        // the cell.
        const int shift = (style & 2) ? width * (height - i - 1) / (6 * height) : 0;
        for (int j = 0; j + shift < span; ++j)
            if (pattern & columns[static_cast<size_t>(j)]) SetPixel(x + j + shift, y + i, colour);
    }
}

// The result says whether the page has the glyph, not whether pixels were set: an empty cell size
// still returns true.
bool DrawDrcsPixels(const TeletextPage& page, int x, int y, int width, int height, int drcsCode,
                    int colour, int half) {
    std::array<uint8_t, 20> glyph{};
    if (!DrcsGlyph(page, drcsCode, glyph)) return false;
    if (width <= 0 || height <= 0) return true;
    for (int i = 0; i < height; ++i) {
        const int row = half ? (i + height * (half - 1)) * 10 / (2 * height) : i * 10 / height;
        if (row < 0 || row > 9) continue;
        // A row is two bytes of six pixels, the left one in the high bits, so bit 11 is the
        // leftmost of 12.
        const int bits = (glyph[static_cast<size_t>(2 * row)] & 63) << 6 |
                         (glyph[static_cast<size_t>(2 * row + 1)] & 63);
        for (int j = 0; j < width; ++j)
            if (bits >> (11 - j * 12 / width) & 1) SetPixel(x + j, y + i, colour);
    }
    return true;
}

std::string EncodeSixel(const TeletextPage* page) {
    const int w = PictureCanvas.width, h = PictureCanvas.height;
    std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(w) + ";" + std::to_string(h);
    for (int i = 0; i < 32; ++i) {
        const uint32_t rgb = page ? ClutToRgb(*page, i) : PicturePalette[static_cast<size_t>(i)];
        // Sixel colour parts run from 0 to 100, so 255 becomes 100 and 128 becomes 50.
        out += "#" + std::to_string(i) + ";2;" + std::to_string((rgb >> 16 & 255) * 100 / 255) +
               ";" + std::to_string((rgb >> 8 & 255) * 100 / 255) + ";" +
               std::to_string((rgb & 255) * 100 / 255);
    }
    // A picture of a few colours takes about one byte for every four pixels.
    out.reserve(out.size() + static_cast<size_t>(w) * h / 4 + 64);
    // One line of w bytes for each colour; a byte holds a column of the band, bit 0 being the top
    // pixel.
    std::vector<uint8_t> bits(static_cast<size_t>(w) * 32);
    std::array<bool, 32> used{};
    for (int band = 0; band < h; band += 6) {
        // Only the colours of the band before hold bits to clear.
        for (int c = 0; c < 32; ++c)
            if (used[static_cast<size_t>(c)])
                std::fill_n(bits.begin() + static_cast<ptrdiff_t>(c) * w, w, 0);
        used.fill(false);
        // The last band may be short: height 20 leaves two rows at band 18, and the full-column
        // mask is then 3.
        const int rows = std::min(6, h - band);
        const uint8_t* top = PictureCanvas.pixels.data() + static_cast<size_t>(band) * w;
        for (int x = 0; x < w; ++x) {
            // Most columns of a band are one colour: one store for all six pixels.
            const uint8_t first = top[x];
            int b = 1;
            while (b < rows && top[static_cast<size_t>(b) * w + x] == first) ++b;
            if (b == rows) {
                bits[static_cast<size_t>(first) * w + x] = static_cast<uint8_t>((1 << rows) - 1);
                used[first] = true;
                continue;
            }
            for (b = 0; b < rows; ++b) {
                const uint8_t c = top[static_cast<size_t>(b) * w + x];
                bits[static_cast<size_t>(c) * w + x] |= static_cast<uint8_t>(1 << b);
                used[c] = true;
            }
        }
        bool first = true;
        for (int c = 0; c < 32; ++c) {
            if (!used[static_cast<size_t>(c)]) continue;
            // "$" goes back to the left edge of the same band so the next colour is laid over it;
            // "-" below moves to the next band.
            if (!first) out += '$';
            first = false;
            out += '#';
            out += std::to_string(c);
            const uint8_t* line = bits.data() + static_cast<size_t>(c) * w;
            for (int x = 0; x < w;) {
                int n = 1;
                while (x + n < w && line[x + n] == line[x]) ++n;
                // Adding 63 makes the six bits printable: "?" is an empty column and "~" a full
                // one.
                PutRun(out, static_cast<char>(63 + line[x]), n);
                x += n;
            }
        }
        out += '-';
    }
    out += "\x1b\\";
    return out;
}

void SendSixel(Node& node, const TeletextPage* page) {
    SendRaw(node, EncodeSixel(page));
}
