// Colour commands per family and theme, and the colour reductions.
#include "terminal/colour.h"

#include <gtest/gtest.h>

#include "terminal/output.h"
#include "terminal/output_test_node.h"

namespace {

// Checks the exact bytes that colour changes send, for each terminal family, theme and colour
// depth, and the arithmetic that reduces colours. Each output test sets up a node, calls a colour
// function and compares what was queued. Nodes keep state between calls, so several checks depend
// on the colours left by the call before. Colours are numbered in CGA order, where 1 is blue and 4
// is red.
const std::string ESC = "\x1b";

// Takes ints so that codes above 127, such as 154, can be listed in decimal; each is narrowed to
// one char.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

TEST(SetColour, PerFamily) {
    Node ansi = MakeTestNode();
    SetColour(ansi, 14, 1);
    // CGA 14 is 8 + 6: the 8 becomes the bold 1, and 6 becomes ANSI 3 because the red and blue
    // bits trade places, giving 33. Blue 1 becomes 44 in the same way.
    EXPECT_EQ(TakeOutput(ansi), ESC + "[0;1;33;44m");
    SetColour(ansi, 7, 0);
    EXPECT_EQ(TakeOutput(ansi), ESC + "[0;37;40m");

    Node avatar = MakeTestNode(kFamilyAvatar, kCharsetCp437, 0);
    SetColour(avatar, 7, 0);
    SetColour(avatar, 15, 4);
    // The last byte packs both colours: 4 * 16 + 15 = 79.
    EXPECT_EQ(Output(avatar), Bytes({22, 1, 7, 22, 1, 79}));

    Node pet = MakeTestNode(kFamilyPetscii, kCharsetUtf8, 0);
    pet.bg = 0;
    SetColour(pet, 15, 1);
    // A background is shown as reverse video (18) in the background's own colour, so the text
    // colour 15 is not sent. Going back to background 0 below sends reverse off (146) and then the
    // text colour.
    EXPECT_EQ(TakeOutput(pet), Bytes({154, 18}));
    SetColour(pet, 2, 3);  // a background is already showing
    EXPECT_EQ(TakeOutput(pet), "");
    SetColour(pet, 2, 0);
    EXPECT_EQ(TakeOutput(pet), Bytes({146, 30}));
    SetColour(pet, 7, 4);
    EXPECT_EQ(TakeOutput(pet), Bytes({28, 18}));

    Node m7 = MakeTestNode(kFamilyMode7, kCharsetUtf8, 0);
    SetColour(m7, 4, 0);
    SetColour(m7, 4, 0);
    // The repeated call adds nothing, so there is one byte for two calls.
    EXPECT_EQ(TakeOutput(m7), Bytes({129}));
    SetColour(m7, 7, 0);
    TakeOutput(m7);
    SetColour(m7, 0, 0);  // black shows as white
    EXPECT_EQ(TakeOutput(m7), "");

    Node atari = MakeTestNode(kFamilyAtascii, kCharsetUtf8, 0);
    SetColour(atari, 12, 3);
    SetTrueColour(atari, 0xFF0000, false);
    Set256Colour(atari, 200, true);
    EXPECT_EQ(Output(atari), "");

    Node off = MakeTestNode();
    off.colourOn = 0;
    off.colourMode = kColourTrue;
    SetColour(off, 12, 3);
    SetTrueColour(off, 0xFF0000, false);
    Set256Colour(off, 200, true);
    EXPECT_EQ(Output(off), "");
    // With colour off the remembered colour stays as it was too.
    EXPECT_EQ(off.fg, 7);
}

TEST(SetColour, Themes) {
    struct Row {
        int64_t theme, mode, fg, bg;
        std::string expected;
    };
    // In the amber rows 7 turns bright, 4 turns normal and 0 stays black. A green background other
    // than black gets black text on a phosphor field. The contrast rows lift dark red 4 to bright
    // red and grey 8 to 37, and put bright white on a coloured background.
    const Row rows[] = {
        {kThemeAmber, kColour16, 7, 0, ESC + "[0;1;33;40m"},
        {kThemeAmber, kColour16, 4, 0, ESC + "[0;33;40m"},
        {kThemeAmber, kColour16, 0, 0, ESC + "[0;30;40m"},
        {kThemeGreen, kColour16, 15, 2, ESC + "[0;30;42m"},
        {kThemeContrast, kColour16, 4, 0, ESC + "[0;1;31;40m"},
        {kThemeContrast, kColour16, 8, 0, ESC + "[0;37;40m"},
        {kThemeContrast, kColour16, 9, 1, ESC + "[0;1;37;44m"},
        {kThemeAmber, kColourTrue, 7, 0, ESC + "[0;38;2;255;176;0;48;2;0;0;0m"},
        {kThemeAmber, kColourTrue, 3, 0, ESC + "[0;38;2;192;128;0;48;2;0;0;0m"},
        {kThemeGreen, kColour256, 2, 4, ESC + "[0;38;5;16;48;5;47m"},
    };
    for (const auto& r : rows) {
        // The leading ESC is cut off so that a failure message does not send a live colour command
        // to the console.
        SCOPED_TRACE(r.expected.substr(1));
        Node n = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, r.mode);
        n.theme = r.theme;
        SetColour(n, r.fg, r.bg);
        EXPECT_EQ(Output(n), r.expected);
    }
}

TEST(SetTrueColour, ThemesAndReductions) {
    Node amber = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
    amber.theme = kThemeAmber;
    SetTrueColour(amber, 0xFFFFFF, false);
    SetTrueColour(amber, 0xFFFFFF, true);
    // White as a background gives a third of the phosphor: 255 / 3 = 85 and 176 / 3 = 58, rounded
    // down.
    EXPECT_EQ(Output(amber), ESC + "[38;2;255;176;0m" + ESC + "[48;2;85;58;0m");

    Node contrast = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
    contrast.theme = kThemeContrast;
    SetTrueColour(contrast, 0x000080, false);
    SetTrueColour(contrast, 0x000080, true);  // backgrounds are left alone
    // The text colour moves halfway to white: (0 + 255) / 2 = 127 and (128 + 255) / 2 = 191.
    EXPECT_EQ(Output(contrast), ESC + "[38;2;127;127;191m" + ESC + "[48;2;0;0;128m");

    // 16 colours: only this path changes the remembered colours.
    Node n = MakeTestNode();
    SetTrueColour(n, 0x0000FF, true);
    EXPECT_EQ(n.bg, 1);
    SetTrueColour(n, 0xFFFF00, false);
    // Each command carries both colours: the first keeps text 7, the second keeps the blue
    // background set before it.
    EXPECT_EQ(Output(n), ESC + "[0;37;44m" + ESC + "[0;1;33;44m");

    // With a theme, 256-colour indexes go through the theme too.
    Node themed = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColour256);
    themed.theme = kThemeGreen;
    Set256Colour(themed, 231, false);  // white -> bright phosphor
    Set256Colour(themed, 4, false);    // a CGA index -> SetColour
    EXPECT_EQ(Output(themed), ESC + "[38;5;47m" + ESC + "[0;38;5;34;48;5;16m");
}

TEST(ColourArithmetic, Reductions) {
    // Grey 128 lies 42 from 170 (colour 7) and 43 from 85 (colour 8), so 7 wins narrowly.
    EXPECT_EQ(NearestPaletteColour(0x808080, false), 7);
    EXPECT_EQ(NearestPaletteColour(0xFF0000, true), 4);
    EXPECT_EQ(NearestPaletteColour(0xFFFFFF, true), 7);
    EXPECT_EQ(RgbTo256(0x5F0000), 52);
    EXPECT_EQ(RgbTo256(0x3C0000), 233);
    EXPECT_EQ(RgbTo256(0x000000), 16);
    EXPECT_EQ(RgbTo256(0xFFFFFF), 231);
    // The grey ramp starts at 232 with level 8 and rises by 10: 8 + 12 * 10 = 128, hence 232 + 12
    // = 244.
    EXPECT_EQ(RgbTo256(0x808080), 244);
    EXPECT_EQ(Xterm256ToRgb(1), 0x0000AAu);
    EXPECT_EQ(Xterm256ToRgb(244), 0x808080u);
    EXPECT_EQ(Xterm256ToRgb(196), 0xFF0000u);
    EXPECT_EQ(Xterm256ToRgb(17), 0x00005Fu);
    EXPECT_EQ(Xterm256ToRgb(256 + 1), 0x0000AAu);
    EXPECT_EQ(MixColours(0x000000, 0xFFFFFF, 1, 2), 0x7F7F7Fu);
    // A total of zero steps returns the first colour instead of dividing by it.
    EXPECT_EQ(MixColours(0x123456, 0xFFFFFF, 5, 0), 0x123456u);
    const uint32_t two[] = {0xFF0000, 0x0000FF};
    // Positions run from 0 to 4, so 2 is halfway: red drops by 127 to 0x80 and blue rises to 0x7F.
    EXPECT_EQ(GradientColourAt(two, 2, 2, 5), 0x80007Fu);
    EXPECT_EQ(GradientColourAt(two, 2, 0, 5), 0xFF0000u);
    EXPECT_EQ(GradientColourAt(two, 2, 4, 5), 0x0000FFu);
    EXPECT_EQ(GradientColourAt(two, 2, 9, 5), 0x0000FFu);
    EXPECT_EQ(GradientColourAt(two, 2, 3, 1), 0xFF0000u);
    const uint32_t three[] = {0x000000, 0xFF0000, 0xFFFFFF};
    // With three stops, position 3 of 0 to 4 is 1.5 segments along, halfway from red to white.
    EXPECT_EQ(GradientColourAt(three, 3, 3, 5), 0xFF7F7Fu);
}

TEST(ApplyColourDepth, PreferenceOverCapability) {
    Node n;
    // Preference 0 follows the reported capability; 3 and 1 below override it, upwards and
    // downwards.
    n.coloursPref = 0;
    n.colourCap = kColour256;
    ApplyColourDepth(n);
    EXPECT_EQ(n.colourMode, kColour256);
    n.coloursPref = 3;
    n.colourCap = kColour16;
    ApplyColourDepth(n);
    EXPECT_EQ(n.colourMode, kColourTrue);
    n.coloursPref = 1;
    n.colourCap = kColourTrue;
    ApplyColourDepth(n);
    EXPECT_EQ(n.colourMode, kColour16);
}

}  // namespace
