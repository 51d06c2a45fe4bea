// ANSI pictures as sixel: the glyph table's fixed entries, the layout (SAUCE width and iCE,
// SGR, cursor moves, the row limit) read back from the picture canvas, and the image sent.
#include "authoring/ansi_display_sixel.h"

#include <gtest/gtest.h>

#include <string>

#include "authoring/picture_palette.h"
#include "teletext/sixel.h"
#include "terminal/output_test_node.h"

namespace {

// Feeds ANSI bytes to AnsiFileToSixel and checks the result in two places: the pixels it leaves in
// PictureCanvas and the sixel text it sends to the node. PictureCanvas is shared and each drawing
// replaces it, so the probes of a case have to be read before the next Draw. Draw returns the
// number of text rows in the picture, or 0 when there was nothing to draw. The glyph table the
// letters come from is checked first, on its own.
const std::string ESC = "\x1b";

// A SAUCE record (with its SUB before it) of data type 1, that width and flags.
std::string Sauce(int width, uint8_t flags) {
    // Fields that are not set below stay zero. The offsets count from the S of SAUCE, without the
    // SUB that goes in front at the end.
    std::string r(128, '\0');
    r.replace(0, 7, "SAUCE00");
    r[94] = 1;
    // The width is little-endian in two bytes, so 132 is stored as 0x84 0x00. Bit 0 of the flags
    // at offset 105 switches iCE colours on.
    r[96] = static_cast<char>(width & 255);
    r[97] = static_cast<char>(width >> 8);
    r[105] = static_cast<char>(flags);
    return "\x1a" + r;
}

// The length is passed along with the pointer because the SAUCE record contains zero bytes, which
// would end a C string early.
int Draw(Node& n, const std::string& bytes, int maxRows = 120) {
    return AnsiFileToSixel(n, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           maxRows);
}

// Pixels are stored row after row. A y below the picture makes at() throw, which fails the test
// instead of reading past the end.
int Pixel(int x, int y) {
    return PictureCanvas.pixels.at(static_cast<size_t>(y) * PictureCanvas.width + x);
}

TEST(AnsiSixel, GlyphTableHoldsTheFixedEntries) {
    LoadGlyphTable();
    struct Row {
        int code;
        // Two hex digits for each of the 16 pixel rows, with the leftmost pixel in the highest
        // bit: f0 in code 221 is the left half block and 0f in 222 the right one.
        std::string hex;
    } const rows[] = {
        {0, std::string(32, '0')},
        {32, std::string(32, '0')},
        {255, std::string(32, '0')},
        {1, "00007e81a58181a59981817e00000000"},
        {65, "00007cc6c6c6fec6c6c6c6c600000000"},
        {97, "00000000007c067ec6c6c67e00000000"},
        {176, "11441144114411441144114411441144"},
        {177, "55aa55aa55aa55aa55aa55aa55aa55aa"},
        {178, "dd77dd77dd77dd77dd77dd77dd77dd77"},
        {179, "18181818181818181818181818181818"},
        {196, "00000000000000ff0000000000000000"},
        {219, std::string(32, 'f')},
        {220, "0000000000000000ffffffffffffffff"},
        {221, "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0"},
        {222, "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f"},
        {223, "ffffffffffffffff0000000000000000"},
        {254, "000000007c7c7c7c7c7c7c0000000000"},
    };
    static const char kHex[] = "0123456789abcdef";
    for (const Row& r : rows) {
        std::string got;
        for (uint8_t v : Glyph8x16Table[static_cast<size_t>(r.code)]) {
            got += kHex[v >> 4];
            got += kHex[v & 15];
        }
        EXPECT_EQ(got, r.hex) << r.code;
        EXPECT_EQ(std::string(Glyph8x16Source[r.code]), r.hex) << r.code;
    }
    // Every other printable character has some ink.
    for (int code = 33; code < 127; ++code) {
        // Starts after the space, which is rightly empty. The count is of pixel rows with
        // something in them, not of pixels.
        int ink = 0;
        for (uint8_t v : Glyph8x16Table[static_cast<size_t>(code)]) ink += v != 0;
        EXPECT_GT(ink, 0) << code;
    }
}

TEST(AnsiSixel, LayoutSizesAndColours) {
    // Cell (row, column) and a pixel inside it: x, y within the 8 x 16 cell.
    struct Probe {
        // Colours are numbered in ANSI order with 8 added for bright, so red is 1 and bright blue
        // 12. The art canvas uses DOS order instead, where red is 4.
        int row, column, x, y, colour;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // The row count includes the lowest row reached: ESC[3;5H draws in row 2, column 4 counted
        // from 0, and gives 3. Clearing the screen does not lower it, so that case still has 2
        // rows with the second one empty.
        int rows, width;
        // Most cases draw the full block 0xdb, where any pixel shows the foreground, or a space,
        // where any pixel shows the background. ESC[5;44m therefore reads 4 without iCE and 4 + 8
        // = 12 with it.
        std::vector<Probe> probes;
    } const cases[] = {
        // The glyph of A: row 2 is 7c (pixels 1-5), row 0 empty.
        {"plain text", "A", 1, 640, {{0, 0, 1, 2, 7}, {0, 0, 0, 0, 0}, {0, 0, 0, 2, 0}}},
        {"bold red on green", ESC + "[1;31;42m" + "\xdb", 1, 640, {{0, 0, 3, 9, 9}}},
        {"bright by 90s", ESC + "[94m\xdb", 1, 640, {{0, 0, 0, 0, 12}}},
        {"reverse", ESC + "[7m ", 1, 640, {{0, 0, 4, 4, 7}}},
        {"blink without iCE", ESC + "[5;44m ", 1, 640, {{0, 0, 0, 0, 4}}},
        {"blink with iCE", ESC + "[5;44m " + Sauce(80, 1), 1, 640, {{0, 0, 0, 0, 12}}},
        {"SAUCE width 132", "\xdb" + Sauce(132, 0), 1, 1056, {{0, 0, 0, 0, 7}}},
        {"SAUCE width 30 ignored", "\xdb" + Sauce(30, 0), 1, 640, {}},
        {"SAUCE width 200 ignored", "\xdb" + Sauce(200, 0), 1, 640, {}},
        {"cursor position",
         ESC + "[3;5H\xdb",
         3,
         640,
         {{2, 4, 0, 0, 7}, {2, 3, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"moves and save",
         "\xdb" + ESC + "[s" + ESC + "[2B" + ESC + "[3C\xdb" + ESC + "[u" + ESC + "[41m ",
         3,
         640,
         {{2, 4, 0, 0, 7}, {0, 1, 0, 0, 1}}},
        {"clear screen",
         "\xdb\r\n\xdb" + ESC + "[2J" + ESC + "[44m ",
         2,
         640,
         {{0, 0, 0, 0, 4}, {1, 0, 0, 0, 0}}},
        {"wraps at the width", std::string(81, '\xdb'), 2, 640, {{1, 0, 0, 0, 7}}},
        {"tab", "\t\xdb", 1, 640, {{0, 8, 0, 0, 7}, {0, 1, 0, 0, 0}}},
        {"nothing after SUB", "\xdb\x1a\r\n\xdb\xdb", 1, 640, {}},
    };
    for (const Case& c : cases) {
        Node n = MakeTestNode();
        EXPECT_EQ(Draw(n, c.bytes), c.rows) << c.name;
        // Eight pixels a column: 80 columns give 640 and a SAUCE width of 132 gives 1056. Widths
        // of 30 and 200 are not taken and fall back to 80.
        EXPECT_EQ(PictureCanvas.width, c.width) << c.name;
        EXPECT_EQ(PictureCanvas.height, c.rows * 16) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(Pixel(p.column * 8 + p.x, p.row * 16 + p.y), p.colour)
                << c.name << " at row " << p.row << " column " << p.column;
    }
}

TEST(AnsiSixel, RowLimitAndNothingDrawable) {
    Node n = MakeTestNode();
    std::string lines;
    // 300 lines against the default limit of 120 rows, and 120 * 16 = 1920 pixels.
    for (int i = 0; i < 300; ++i) lines += "line\r\n";
    EXPECT_EQ(Draw(n, lines), 120);
    EXPECT_EQ(PictureCanvas.height, 1920);

    // No bytes, sequences and a line end without a character, a cut-off sequence, and text that
    // starts behind SUB. The last one is joined from two strings because the letters A would
    // otherwise be read as hex digits of the escape.
    for (const std::string& bytes : {std::string(), ESC + "[1;31m" + ESC + "[2J\r\n", ESC + "[1;3",
                                     "\x1a" + std::string("AAAA")}) {
        Node quiet = MakeTestNode();
        EXPECT_EQ(Draw(quiet, bytes), 0);
        // A result of 0 also means that nothing was sent, not even an empty image.
        EXPECT_EQ(Output(quiet), "");
    }
}

TEST(AnsiSixel, SendsOneImageInThePictureColours) {
    Node n = MakeTestNode();
    ASSERT_EQ(Draw(n, "A"), 1);
    const std::string out = Output(n);
    // Searching backwards from position 0 tests whether the output starts with this text. The
    // header gives the size, 640 by 16, and the palette follows with each colour part as a
    // percentage.
    EXPECT_EQ(out.rfind(ESC + "P0;1;0q\"1;1;640;16#0;2;0;0;0#1;2;66;0;0#2;2;0;66;0", 0), 0u)
        << out.substr(0, 80);
    EXPECT_NE(out.find("#15;2;100;100;100"), std::string::npos);
    // The string terminator has to be the very end, or the terminal would go on reading later text
    // as picture data.
    EXPECT_EQ(out.substr(out.size() - 2), ESC + "\\");
    EXPECT_EQ(PicturePalette[12], 0x5555ffu);
}

}  // namespace
