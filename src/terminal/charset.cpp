// Character tables: code page 437 both ways, PETSCII, ATASCII, BBC Mode 7 and ASCII stand-ins.
// Invariant: Cp437Map is filled by BuildCp437Map (or on first use) and only read afterwards;
// byte-to-character lookups read the constant tables and need no map.
#include "terminal/charset.h"

#include <unordered_map>

namespace {

// Bytes 128..254; byte 255 (no-break space) is appended when the map is built.
const char32_t kCp437High[127] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0};

// The PC's pictures of bytes 0..31 (byte 0 shows as a space).
const char32_t kCp437Glyphs[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                   0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                   0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                   0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Keys are all 128 or higher, since UnicodeToCp437 answers ASCII itself. An empty map means it
// hasn't been built yet.
std::unordered_map<char32_t, uint8_t> Cp437Map;

// The character of byte 128..255.
char32_t Cp437High(uint8_t byte) {
    // The table has 127 entries, so byte 255 would index one past its end; byte 254 uses the last,
    // index 126.
    return byte == 255 ? 0x00A0 : kCp437High[byte - 128];
}

void EnsureCp437Map() {
    if (Cp437Map.empty()) BuildCp437Map();
}

bool In(char32_t cp, std::initializer_list<char32_t> list) {
    for (char32_t c : list)
        if (c == cp) return true;
    return false;
}

}  // namespace

// The first loop maps the upper half, the second the pictures of the low bytes. Byte 0 is left out
// because its picture is a plain space, which is ASCII and never looked up here.
void BuildCp437Map() {
    Cp437Map.clear();
    for (int b = 128; b < 256; ++b)
        Cp437Map[Cp437High(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    // Bytes 1..31 carry their pictures too, except ESC, which a terminal would act on.
    for (int b = 1; b < 32; ++b)
        if (b != 27) Cp437Map[kCp437Glyphs[b]] = static_cast<uint8_t>(b);
}

// Not an exact inverse of UnicodeToCp437: bytes that act as controls stay controls here, while the
// other low bytes become pictures, so byte 3 gives 0x2665. Byte 0 stays 0 instead of the table's
// space.
char32_t Cp437ToUnicode(uint8_t byte) {
    if (byte >= 128) return Cp437High(byte);
    if (byte == 0 || byte >= 32) return byte;
    // Bell, backspace, tab, line feed, carriage return and ESC keep their meaning, so line breaks
    // and escape sequences survive the conversion. Form feed isn't among them: byte 12 becomes
    // 0x2640.
    if (byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13 || byte == 27) return byte;
    return kCp437Glyphs[byte];
}

bool UnicodeToCp437(char32_t cp, uint8_t& byte) {
    if (cp < 128) {
        byte = static_cast<uint8_t>(cp);
        return true;
    }
    EnsureCp437Map();
    auto it = Cp437Map.find(cp);
    if (it == Cp437Map.end()) return false;
    byte = it->second;
    return true;
}

char AsciiFallback(char32_t cp) {
    if (cp == 0x00A0) return ' ';
    if (In(cp, {0x2500, 0x2501, 0x2504, 0x2508, 0x2550, 0x25AC, 0x2013, 0x2014})) return '-';
    if (In(cp, {0x2502, 0x2503, 0x2506, 0x250A, 0x2551, 0x258C, 0x2590})) return '|';
    if (In(cp, {0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C}) ||
        (cp >= 0x2552 && cp <= 0x256C))
        return '+';
    // 0x1FB00-0x1FB3B are the two-by-three block mosaics, which all become '#' whatever their
    // pattern.
    if (In(cp, {0x2588, 0x2592, 0x2593, 0x25A0, 0x00A3}) || (cp >= 0x1FB00 && cp <= 0x1FB3B))
        return '#';
    if (In(cp, {0x2591, 0x2026})) return '.';
    if (In(cp, {0x2580, 0x201C, 0x201D})) return '"';
    if (cp == 0x2584) return '_';
    if (In(cp, {0x2190, 0x00AB, 0x2039})) return '<';
    if (In(cp, {0x2192, 0x25BA, 0x00BB, 0x203A})) return '>';
    if (In(cp, {0x2018, 0x2019})) return '\'';
    if (In(cp, {0x2191, 0x25B2})) return '^';
    if (In(cp, {0x2193, 0x25BC})) return 'v';
    if (In(cp, {0x2022, 0x00B7, 0x2219})) return '*';
    if (In(cp, {0x00E0, 0x00E1, 0x00E2, 0x00E4, 0x00E5})) return 'a';
    if (In(cp, {0x00E8, 0x00E9, 0x00EA, 0x00EB})) return 'e';
    return '?';
}

uint8_t ToPetscii(char32_t cp) {
    for (int pass = 0; pass < 2; ++pass) {
        // Letter codes differ from ASCII: 'a' becomes 65 and 'A' 193. These tests, like those for
        // the other remapped characters, must come before the general 32-126 rule, which would
        // pass 'a' as 97.
        if (cp >= 'a' && cp <= 'z') return static_cast<uint8_t>(cp - 'a' + 65);
        if (cp >= 'A' && cp <= 'Z') return static_cast<uint8_t>(cp - 'A' + 193);
        if (cp == '_') return 164;
        if (In(cp, {0x007C, 0x2502, 0x2551, 0x258C, 0x2590})) return 221;
        if (cp == 0x00A3) return 92;
        if (In(cp, {0x2500, 0x2501, 0x2550, 0x25AC})) return 192;
        // Single and double box pieces share one code. Mixed ones such as 0x2552 aren't listed and
        // reach '+' on the second pass.
        if (In(cp, {0x250C, 0x2554})) return 176;
        if (In(cp, {0x2510, 0x2557})) return 174;
        if (In(cp, {0x2514, 0x255A})) return 173;
        if (In(cp, {0x2518, 0x255D})) return 189;
        if (In(cp, {0x251C, 0x2560})) return 171;
        if (In(cp, {0x2524, 0x2563})) return 179;
        if (In(cp, {0x252C, 0x2566})) return 178;
        if (In(cp, {0x2534, 0x2569})) return 177;
        if (In(cp, {0x253C, 0x256C})) return 219;
        if (cp == 0x2584) return 162;
        if (In(cp, {0x2591, 0x2592, 0x2593})) return 166;
        if (cp == '[' || cp == '{') return 91;
        if (cp == ']' || cp == '}') return 93;
        // Code 92 is the pound sign in PETSCII, so a backslash goes out as a slash.
        if (cp == '\\') return 47;
        if (cp == '^') return 94;
        if (cp == '`') return 39;
        if (cp == '~') return 45;
        if (cp >= 32 && cp <= 126) return static_cast<uint8_t>(cp);
        // Controls and DEL stop here with 0, meaning no byte; going on to AsciiFallback would turn
        // them into '?'.
        if (cp < 128) return 0;
        cp = static_cast<unsigned char>(AsciiFallback(cp));
    }
    return 0;
}

// Works in two passes like ToPetscii. Results below 32 are graphics characters, and
// AppendCharBytes puts ESC before them: 0x2500 gives 18, sent as ESC 18.
uint8_t ToAtascii(char32_t cp) {
    for (int pass = 0; pass < 2; ++pass) {
        if (In(cp, {0x2500, 0x2501, 0x2550, 0x25AC})) return 18;
        if (In(cp, {0x2502, 0x2551, 0x007C})) return 124;
        if (In(cp, {0x250C, 0x2554})) return 17;
        if (In(cp, {0x2510, 0x2557})) return 5;
        if (In(cp, {0x2514, 0x255A})) return 26;
        if (In(cp, {0x2518, 0x255D})) return 3;
        if (In(cp, {0x251C, 0x2560})) return 1;
        if (In(cp, {0x2524, 0x2563})) return 4;
        if (In(cp, {0x252C, 0x2566})) return 23;
        if (In(cp, {0x2534, 0x2569})) return 24;
        if (In(cp, {0x253C, 0x256C})) return 19;
        if (In(cp, {0x2022, 0x25CF})) return 20;
        if (cp == 0x2584) return 21;
        if (cp == 0x258C) return 25;
        // 160 is a space with the high bit set, which the Atari shows in inverse video as a solid
        // block.
        if (In(cp, {0x2588, 0x2593})) return 160;
        if ((cp >= 32 && cp <= 95) || (cp >= 'a' && cp <= 'z')) return static_cast<uint8_t>(cp);
        if (cp == '`') return 39;
        if (cp == '{') return 40;
        if (cp == '}') return 41;
        if (cp == '~') return 45;
        if (cp < 128) return 0;
        cp = static_cast<unsigned char>(AsciiFallback(cp));
    }
    return 0;
}

// Same two passes again. The remapped ASCII characters come before the 32-126 rule because Mode 7
// shows other symbols at their codes; a backquote sent as 96 would appear as a pound sign. Box
// corners have no entry, so 0x250C becomes '+'.
uint8_t ToMode7(char32_t cp) {
    for (int pass = 0; pass < 2; ++pass) {
        if (cp == '[' || cp == '{') return '(';
        if (cp == '\\') return '/';
        if (cp == ']' || cp == '}') return ')';
        if (cp == '_' || cp == '~') return '-';
        if (cp == '`') return '\'';
        if (cp == 0x00A3) return 96;  // Mode 7 shows 96 as a pound sign
        if (cp == 0x2502 || cp == 0x2551) return '|';
        if (cp >= 32 && cp <= 126) return static_cast<uint8_t>(cp);
        if (cp < 128) return 0;
        cp = static_cast<unsigned char>(AsciiFallback(cp));
    }
    return 0;
}
