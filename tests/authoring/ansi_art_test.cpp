// .ans files of the drawing screen: the bytes the writer makes with their SAUCE record, and the
// reader's sequences, wrapping and limits.
#include "authoring/ansi_art.h"

#include <gtest/gtest.h>

#include <random>

#include "terminal/charset.h"

namespace {

// Takes the .ans writer and reader apart and then runs them back to back on an ArtCanvas. The
// writer's tests encode a canvas, cut the file into its body and the 128-byte SAUCE record, and
// compare both with literal bytes. The reader's tests decode handwritten bytes into a fresh canvas
// and look at chosen cells. The last test sends a random canvas through both and allows for what
// the writer changes on the way: trimmed row ends and two substituted codes.
const std::string ESC = "\x1b";

ArtCanvas Fresh() {
    ArtCanvas c;
    ClearArtCanvas(c);
    return c;
}

std::string Encode(const ArtCanvas& c, const std::string& title = "pic",
                   const std::string& author = "Alice") {
    return EncodeAnsiArt(c, title, author, "Orvik BBS", "20260102");
}

// Reads a little-endian number by starting at its highest byte, so 0x50 0x00 gives 0 * 256 + 80 =
// 80. The cast stops bytes of 128 and above from counting as negative where char is signed.
uint32_t Le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v * 256 + static_cast<uint8_t>(s[at + i]);
    return v;
}

// The bytes before SUB and the SAUCE record after it.
std::pair<std::string, std::string> Split(const std::string& file) {
    // The place of SUB is counted from the end, 1 byte plus the 128 of the record, so the body is
    // not searched. The file must have at least 129 bytes, because the subtraction is unsigned.
    const size_t sub = file.size() - 129;
    EXPECT_EQ(file[sub], '\x1a');
    return {file.substr(0, sub), file.substr(sub + 1)};
}

TEST(AnsiArt, SgrOfAttributes) {
    EXPECT_EQ(DosAttributeSgr(7), ESC + "[0;37;40m");
    // The high four bits are the background and the low four the foreground, where 8 means bold.
    // 0x1F is background 1, which is DOS blue and ANSI 4, hence 44, and foreground 15 = 8 + 7,
    // hence 1;37.
    EXPECT_EQ(DosAttributeSgr(0x1F), ESC + "[0;1;37;44m");
    EXPECT_EQ(DosAttributeSgr(0x4E), ESC + "[0;1;33;41m");
    EXPECT_EQ(DosAttributeSgr(0x9E), DosAttributeSgr(0x1E));  // bit 7 ignored
    // The two colour orders differ by swapping red and blue, bits 0 and 2, so converting twice
    // gives the number back. The 9 below comes out as 4 because it counts as 9 - 8 = 1.
    for (int a = 0; a < 8; ++a) EXPECT_EQ(AnsiToDosColour(AnsiToDosColour(a)), a);
    EXPECT_EQ(AnsiToDosColour(1), 4);
    EXPECT_EQ(AnsiToDosColour(9), 4);
}

TEST(AnsiArt, EmptyCanvasIs139Bytes) {
    const std::string file = Encode(Fresh());
    // 10 bytes of body (4 for the reset, 2 for CR LF, 4 for the reset), 1 for SUB and 128 for the
    // record.
    ASSERT_EQ(file.size(), 139u);
    auto [body, sauce] = Split(file);
    EXPECT_EQ(body, ESC + "[0m\r\n" + ESC + "[0m");
    EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
    EXPECT_EQ(sauce.substr(7, 35), "pic" + std::string(32, ' '));
    EXPECT_EQ(sauce.substr(42, 20), "Alice" + std::string(15, ' '));
    EXPECT_EQ(sauce.substr(62, 20), "Orvik BBS" + std::string(11, ' '));
    EXPECT_EQ(sauce.substr(82, 8), "20260102");
    // The size in the record counts the body alone, without SUB and the record itself.
    EXPECT_EQ(Le(sauce, 90, 4), 10u);
    EXPECT_EQ(sauce[94], 1);
    EXPECT_EQ(sauce[95], 1);
    // Width and height are two bytes each. Even an empty canvas reports one row, matching the
    // single line end in its body.
    EXPECT_EQ(Le(sauce, 96, 2), 80u);
    EXPECT_EQ(Le(sauce, 98, 2), 1u);
    EXPECT_EQ(Le(sauce, 100, 4), 0u);
    EXPECT_EQ(sauce.substr(104, 24), std::string(24, '\0'));
}

TEST(AnsiArt, WrittenRows) {
    struct Case {
        const char* what;
        void (*fill)(ArtCanvas&);
        std::string body;
        uint32_t rows;
    };
    const Case cases[] = {
        {"white on blue A", [](ArtCanvas& c) { c.characters[0] = 'A', c.attributes[0] = 0x1F; },
         ESC + "[0m" + ESC + "[0;1;37;44mA" + ESC + "[0m\r\n" + ESC + "[0m", 1},
        {"full 80th column runs on into the next row",
         [](ArtCanvas& c) {
             // Cell 79 is the last of row 0 and cell 80 the first of row 1. A filled row gets no
             // line end, since the reader wraps by itself at the next character and a CR LF would
             // be one move too many.
             c.characters[79] = 'X';
             c.characters[80] = 'Y';
         },
         ESC + "[0m" + std::string(79, ' ') + "XY\r\n" + ESC + "[0m", 2},
        {"a blue space ends a row, a red-on-black one does not",
         [](ArtCanvas& c) {
             // A space counts as content when its background is not black. Cell 1 (0x10) is
             // therefore written, and the colours are reset before the line end. Cell 81 (0x04)
             // has a black background and is trimmed after the b.
             c.characters[0] = 'a';
             c.attributes[1] = 0x10;
             c.characters[80] = 'b';
             c.attributes[81] = 0x04;
         },
         ESC + "[0ma" + ESC + "[0;30;44m " + ESC + "[0m\r\nb\r\n" + ESC + "[0m", 2},
        {"blank rows above the last one are written as line ends",
         [](ArtCanvas& c) { c.characters[2 * 80 + 1] = 'z'; },
         ESC + "[0m\r\n\r\n z\r\n" + ESC + "[0m", 3},
        {"codes 26 and 27 as their look-alikes",
         [](ArtCanvas& c) {
             // Written as they are, 26 would end the reading as SUB and 27 with the [ after it
             // would start a sequence. Codes 16 and 17 go out in their place.
             c.characters[0] = 26;
             c.characters[1] = 27;
             c.characters[2] = '[';
         },
         ESC + "[0m\x10\x11[\r\n" + ESC + "[0m", 1},
    };
    for (const Case& k : cases) {
        ArtCanvas c = Fresh();
        k.fill(c);
        auto [body, sauce] = Split(Encode(c));
        EXPECT_EQ(body, k.body) << k.what;
        EXPECT_EQ(Le(sauce, 90, 4), body.size()) << k.what;
        EXPECT_EQ(Le(sauce, 98, 2), k.rows) << k.what;
    }
}

TEST(AnsiArt, SauceTextsAreCutAndOneByteACharacter) {
    // The map has to exist before the encoding, which turns the UTF-8 author into code page 437.
    BuildCp437Map();
    auto [body, sauce] = Split(Encode(Fresh(), std::string(40, 't'), "Ünïcode😀HandleLongerThan20"));
    EXPECT_EQ(sauce.substr(7, 35), std::string(35, 't'));
    // The emoji takes four bytes in UTF-8 but becomes a single ?, so the cut falls after 20
    // characters, not 20 bytes. The literal is split because the c of "code" would otherwise be
    // read as part of the hex escape.
    EXPECT_EQ(sauce.substr(42, 20),
              "\x9An\x8B"
              "code?HandleLonger");
}

TEST(AnsiArt, ReadingSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        int index;
        uint8_t ch, attribute;
    };
    // The index is row * 80 + column, both from 0, so ESC[3;4H gives 2 * 80 + 3. Attributes are in
    // DOS order: bold red is 4 + 8 = 12, and a red background under the default 7 is 0x47.
    const Case cases[] = {
        {"ESC[5C moves five", ESC + "[5CX", 5, 'X', 7},
        {"ESC[100C wraps at the next character", ESC + "[100CX", 80, 'X', 7},
        {"bold red", ESC + "[1;31mX", 0, 'X', 12},
        {"red background", ESC + "[41mX", 0, 'X', 0x47},
        {"blink and reverse ignored", ESC + "[5m" + ESC + "[7mX", 0, 'X', 7},
        {"empty m resets", ESC + "[1;44m" + ESC + "[mX", 0, 'X', 7},
        {"22 ends bold", ESC + "[1;22;32mX", 0, 'X', 2},
        {"H is 1-based, f too", ESC + "[3;4HX" + ESC + "[1;1fY", 0, 'Y', 7},
        {"H row 3 col 4", ESC + "[3;4HX", 2 * 80 + 3, 'X', 7},
        {"up past the top stops at 0", "\r\n" + ESC + "[9AX", 0, 'X', 7},
        {"save and restore", "ab" + ESC + "[s\r\n\r\n" + ESC + "[uX", 2, 'X', 7},
        {"lone ESC is a character", ESC + "x", 0, 27, 7},
        {"ESC[2J clears what came before", "AB" + ESC + "[2JC", 0, 'C', 7},
        {"ESC[2J keeps the colours", ESC + "[31mA" + ESC + "[2JB", 0, 'B', 4},
        {"ESC[J does not clear", "AB" + ESC + "[JC", 1, 'B', 7},
        {"LF keeps the column", "ab\nc", 82, 'c', 7},
        {"SUB ends the walk",
         "A\x1a"
         "B",
         1, ' ', 7},
        {"a cut-off sequence ends it", "A" + ESC + "[1;3", 0, 'A', 7},
    };
    for (const Case& k : cases) {
        ArtCanvas c = Fresh();
        DecodeAnsiArt(c, k.bytes);
        EXPECT_EQ(c.characters[k.index], k.ch) << k.what;
        EXPECT_EQ(c.attributes[k.index], k.attribute) << k.what;
    }
}

TEST(AnsiArt, TwoHundredFiftyLinesStopAtRow200) {
    std::string bytes;
    // CR LF moves to the start of the next row, so line i belongs on row i and i = 199 puts L9 on
    // row 199.
    for (int i = 0; i < 250; ++i) bytes += "L" + std::to_string(i % 10) + "\r\n";
    ArtCanvas c = Fresh();
    DecodeAnsiArt(c, bytes);
    EXPECT_EQ(c.characters[ArtCellIndex(c, 1, 199)], '9');
    EXPECT_EQ(c.characters[ArtCellIndex(c, 0, 199)], 'L');
}

TEST(AnsiArt, RandomCanvasComesBack) {
    // CR and LF never reach a canvas (the reader takes them as moves, the keys never put them).
    std::mt19937 random(7);
    ArtCanvas c = Fresh();
    for (int i = 0; i < kArtCells; ++i) {
        uint8_t ch = static_cast<uint8_t>(random() % 256);
        if (ch == 10 || ch == 13) ch = 'x';
        c.characters[i] = ch;
        // Attributes stay below 128 because the writer ignores bit 7, so a cell with it set could
        // not come back equal.
        c.attributes[i] = static_cast<uint8_t>(random() % 128);
    }
    // Set after the random fill so that both substituted codes, and an ESC directly before a [,
    // are certain to occur.
    c.characters[5] = 26;
    c.characters[6] = 27;
    c.characters[7] = '[';
    ArtCanvas back;
    DecodeAnsiArt(back, Encode(c));
    for (int row = 0; row < kArtRows; ++row) {
        // Finds the last column the writer has to write, by the same rule it trims with. It stays
        // -1 for a blank row, which makes every column of that row expect a plain blank.
        int last = -1;
        for (int col = 0; col < kArtColumns; ++col) {
            const int i = ArtCellIndex(c, col, row);
            if (c.characters[i] != 32 || c.attributes[i] >= 16) last = col;
        }
        for (int col = 0; col < kArtColumns; ++col) {
            const int i = ArtCellIndex(c, col, row);
            const uint8_t ch = c.characters[i];
            // Cells behind the last written one come back as a space in attribute 7 even if they
            // had a foreground colour of their own, such as a space with attribute 4.
            const uint8_t want = col > last ? 32 : ch == 26 ? 16 : ch == 27 ? 17 : ch;
            ASSERT_EQ(back.characters[i], want) << col << "," << row;
            ASSERT_EQ(back.attributes[i], col > last ? 7 : c.attributes[i]) << col << "," << row;
        }
    }
    EXPECT_EQ(back.characters[5], 16);
    EXPECT_EQ(back.characters[6], 17);
    EXPECT_EQ(back.characters[7], '[');
}

}  // namespace
