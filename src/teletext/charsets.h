// The teletext character sets and conversions: the eight national option sets, the Latin G2
// supplementary set, the G3 smooth-mosaic set, block mosaics as sextants or block and shade
// characters, diacritical marks, and the way back from a typed character to a 7-bit code.
// Pure functions over constant tables.
#pragma once
#include <array>
#include <cstdint>

struct NationalOptionSet {
    const char* name;
    std::array<char32_t, 13> chars;  // for 0x23 0x24 0x40 0x5B-0x60 0x7B-0x7E
};
extern const std::array<NationalOptionSet, 8> NationalOptionSets;
extern const std::array<char32_t, 96> LatinG2Set;   // codes 0x20-0x7F
extern const std::array<char32_t, 96> G3MosaicSet;  // codes 0x20-0x7F

char32_t NationalCharToUnicode(int code, int set);
int CharToTeletext(char32_t codePoint, int set);
int NationalSetIndex(int64_t language, int64_t region);
int MosaicMask(int code);
char32_t MosaicToSextantChar(int mask);
char32_t MosaicToBlockChar(int mask);
char32_t G2CharToUnicode(int code);
char32_t G3CharToUnicode(int code, bool blocksOnly);
// The combining mark of a G2 diacritic number 1-15; 0 for anything else.
char32_t DiacriticMark(int n);
