// The board's own TrueType font "Orvik Mosaic": the sextant mosaics, block elements, shades,
// smoothed mosaics and diagonal pieces ordinary fonts lack, built in memory with no input.
// Invariants: 1000 units per em, every glyph a 600-unit cell from y -200 to 800, outlines are
// polygons of on-curve points; glyphs are sorted by code point (.notdef, code point -1, first);
// the same bytes every build; the whole file's checksum is 0xB1B0AFBA.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FontGlyph {
    int32_t codePoint = -1;
    std::vector<uint32_t> points;  // x << 16 | (y & 0xFFFF)
    std::vector<uint16_t> contourEnds;
};

struct FontBuffer {
    std::vector<uint8_t> bytes;
};

void PutFontByte(FontBuffer& b, uint32_t v);
void PutU16(FontBuffer& b, int64_t v);  // the low 16 bits, most significant first
void PutU32(FontBuffer& b, uint32_t v);
void PadTo4(FontBuffer& b);
void PutTag(FontBuffer& b, const char* tag);

void AddRectangle(FontGlyph& g, int x0, int y0, int x1, int y1);
void AddSextant(FontGlyph& g, int j);
void AddShade(FontGlyph& g, int pattern);
std::vector<FontGlyph> MakeMosaicGlyphs();
void AddNameRecord(FontBuffer& records, FontBuffer& strings, int nameId, std::string_view text);
uint32_t TableChecksum(const uint8_t* bytes, size_t length);

// The whole font file; its length is bytes.size().
size_t BuildMosaicFont(std::string& bytes);
