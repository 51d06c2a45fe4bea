// The mosaic font's bytes: the glyph set and its order, the outlines that matter to a browser,
// the tables' layout and the whole-file checksum, and that two builds are the same.
#include "teletext/mosaic_font.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Reads four bytes, high byte first, as font files store them. Each goes through unsigned char so
// that a byte of 0x80 or more isn't sign-extended into the bits above it. Nothing checks the
// range: at + 3 must lie inside the string.
uint32_t U32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<unsigned char>(b[at + 3]);
}
int U16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}
// Narrowing to 16 bits brings back the sign: 0xFFF8 reads as -8.
int S16(const std::string& b, size_t at) {
    return static_cast<int16_t>(U16(b, at));
}

// A table directory entry without its tag. The offset counts from the start of the font, not from
// the directory.
struct TableRecord {
    uint32_t checksum, offset, length;
};

}  // namespace

TEST(MosaicFont, GlyphSetInCodePointOrder) {
    const std::vector<FontGlyph> glyphs = MakeMosaicGlyphs();
    ASSERT_EQ(glyphs.size(), 135u);
    EXPECT_EQ(glyphs[0].codePoint, -1);
    EXPECT_TRUE(glyphs[0].contourEnds.empty());
    // Strictly rising, so a duplicate code point fails too. A glyph's place in this list is also
    // its index in the font.
    for (size_t i = 1; i < glyphs.size(); ++i)
        EXPECT_LT(glyphs[i - 1].codePoint, glyphs[i].codePoint);
    // The map points into glyphs, so the vector must stay unchanged while it is in use.
    std::map<int32_t, const FontGlyph*> by;
    for (const FontGlyph& g : glyphs) by[g.codePoint] = &g;
    // Packs x into the high half and y into the low half. Going through uint16_t first stops a
    // negative y from filling the x bits: point(-8, 808) is 0xFFF80328.
    auto point = [](int x, int y) {
        return static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16 | static_cast<uint16_t>(y);
    };
    // U+1FB00 is the top-left sextant alone, pushed out over the cell's top and left border.
    EXPECT_EQ(by[0x1FB00]->points, (std::vector<uint32_t>{point(-8, 808), point(300, 808),
                                                          point(300, 467), point(-8, 467)}));
    EXPECT_EQ(by[0x1FB3B]->contourEnds.size(), 5u);  // mask 62: all but the top left
    EXPECT_EQ(by[0x2588]->points, (std::vector<uint32_t>{point(-8, 808), point(608, 808),
                                                         point(608, -208), point(-8, -208)}));
    EXPECT_EQ(by[0x2591]->contourEnds.size(), 15u);
    EXPECT_EQ(by[0x2592]->contourEnds.size(), 30u);
    EXPECT_EQ(by[0x2593]->contourEnds.size(), 45u);
    // The smoothed shapes keep their exact points, with no overlap.
    EXPECT_EQ(by[0x25E2]->points,
              (std::vector<uint32_t>{point(600, 800), point(600, -200), point(0, -200)}));
    // Each entry is the index of a contour's last point: 2, 5, 8 means three triangles over nine
    // points.
    EXPECT_EQ(by[0x1FB68]->contourEnds, (std::vector<uint16_t>{2, 5, 8}));
    EXPECT_EQ(by[0x1FBA7]->points.front(), point(-34, 321));
    for (int32_t code : {0x1FB3C, 0x1FB6F, 0x1FB70, 0x1FB75, 0x25E5, 0x1FBA0, 0x258C, 0x2590})
        EXPECT_TRUE(by.count(code)) << std::hex << code;
}

TEST(MosaicFont, TablesAndChecksum) {
    std::string font;
    const size_t length = BuildMosaicFont(font);
    ASSERT_EQ(length, font.size());
    // Equal bytes from a second build show that nothing variable, such as the build time, gets
    // into a table.
    std::string again;
    BuildMosaicFont(again);
    EXPECT_EQ(font, again);

    EXPECT_EQ(U32(font, 0), 0x00010000u);
    ASSERT_EQ(U16(font, 4), 10);
    // Tags stand in byte order, so the capitals of "OS/2" come before the lower-case tags.
    const char* order[] = {"OS/2", "cmap", "glyf", "head", "hhea",
                           "hmtx", "loca", "maxp", "name", "post"};
    std::map<std::string, TableRecord> tables;
    // The first table starts after the 12-byte header and ten 16-byte directory records: 12 + 160
    // = 172.
    uint32_t next = 172;
    for (int i = 0; i < 10; ++i) {
        const size_t at = 12 + 16 * static_cast<size_t>(i);
        const std::string tag = font.substr(at, 4);
        EXPECT_EQ(tag, order[i]);
        TableRecord r{U32(font, at + 4), U32(font, at + 8), U32(font, at + 12)};
        // Tables follow each other in directory order with no gap; the stated lengths already
        // include padding to four bytes.
        EXPECT_EQ(r.offset, next) << tag;
        EXPECT_EQ(r.length % 4, 0u) << tag;
        // head holds the whole-file adjustment, which its own checksum leaves out, so summing its
        // finished bytes would not match the record.
        if (tag != "head") {
            EXPECT_EQ(
                r.checksum,
                TableChecksum(reinterpret_cast<const uint8_t*>(font.data()) + r.offset, r.length))
                << tag;
        }
        next += r.length;
        tables[tag] = r;
    }
    EXPECT_EQ(next, font.size());
    // The adjustment in head brings the sum of the complete file to this constant.
    EXPECT_EQ(TableChecksum(reinterpret_cast<const uint8_t*>(font.data()), font.size()),
              0xB1B0AFBAu);

    const size_t maxp = tables["maxp"].offset;
    EXPECT_EQ(U16(font, maxp + 4), 135);
    // The largest glyph has the 45 contours of U+2593; with four points each that makes 180.
    EXPECT_EQ(U16(font, maxp + 6), 180);
    EXPECT_EQ(U16(font, maxp + 8), 45);
    const size_t head = tables["head"].offset;
    // The font-wide bounds are the plain 600 by 1000 cell, without the 8 units by which the full
    // block reaches past each edge.
    EXPECT_EQ(S16(font, head + 36), 0);
    EXPECT_EQ(S16(font, head + 38), -200);
    EXPECT_EQ(S16(font, head + 40), 600);
    EXPECT_EQ(S16(font, head + 42), 800);
    EXPECT_EQ(U16(font, head + 50), 1);  // long loca offsets

    // cmap: the format 4 subtable has 13 one-character segments and the final 0xFFFF.
    const size_t cmap = tables["cmap"].offset;
    // The 4-byte cmap header and two 8-byte encoding records put the first subtable at 20. The
    // second follows directly after it, as checked through cmap + 16.
    EXPECT_EQ(U32(font, cmap + 8), 20u);
    const size_t f4 = cmap + 20;
    EXPECT_EQ(U16(font, f4), 4);
    // Twice the segment count of 13. The search fields derive from it: 8 is the largest power of
    // two within 13, giving 2 * 8 = 16, log2(8) = 3 and 26 - 16 = 10.
    EXPECT_EQ(U16(font, f4 + 6), 26);
    EXPECT_EQ(U16(font, f4 + 8), 16);
    EXPECT_EQ(U16(font, f4 + 10), 3);
    EXPECT_EQ(U16(font, f4 + 12), 10);
    EXPECT_EQ(U16(font, f4 + 14), 0x2580);  // the first end code: glyph 1
    // Skips 13 end codes, a 2-byte pad and 13 start codes to reach the first delta. Code plus
    // delta gives the glyph: 0x2580 + 1 - 0x2580 = 1.
    EXPECT_EQ(S16(font, f4 + 14 + 2 * 13 + 2 + 2 * 13), 1 - 0x2580);
    EXPECT_EQ(U32(font, cmap + 16), 20u + static_cast<uint32_t>(U16(font, f4 + 2)));

    // The full block's glyph record states its overlapping bounds.
    const size_t loca = tables["loca"].offset, glyf = tables["glyf"].offset;
    const std::vector<FontGlyph> glyphs = MakeMosaicGlyphs();
    size_t full = 0;
    while (glyphs[full].codePoint != 0x2588) ++full;
    // Long loca entries take four bytes each, hence the factor of 4.
    const size_t record = glyf + U32(font, loca + 4 * full);
    EXPECT_EQ(S16(font, record), 1);
    EXPECT_EQ(S16(font, record + 2), -8);
    EXPECT_EQ(S16(font, record + 4), -208);
    EXPECT_EQ(S16(font, record + 6), 608);
    EXPECT_EQ(S16(font, record + 8), 808);
    EXPECT_EQ(U32(font, loca), U32(font, loca + 4));  // .notdef adds nothing to glyf
}
