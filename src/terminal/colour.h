// Colours and charsets: CGA colours per terminal family, 256 and truecolour, themes, and the
// byte tables of CP437, PETSCII, ATASCII and BBC Mode 7.
// Colours are CGA indexes (0..15, 1 blue, 4 red), xterm-256 indexes or RGB as 0xRRGGBB.
#pragma once
#include <cstdint>

#include "core/node.h"
#include "terminal/charset.h"

enum ColourTheme : int64_t { kThemeNone = 0, kThemeAmber = 1, kThemeGreen = 2, kThemeContrast = 3 };

extern const uint32_t CgaPalette[16];
extern const uint8_t CgaToAnsi[8];
extern const uint8_t CgaToPetscii[16];
extern const uint8_t CgaToMode7[16];

void SetColour(Node& node, int64_t fg, int64_t bg);
void SetTrueColour(Node& node, uint32_t rgb, bool background);
void Set256Colour(Node& node, int64_t index, bool background);
void ApplyColourDepth(Node& node);
// The depth colour commands use: the node's colour mode on ANSI terminals; the other
// families only understand their own 16-colour codes.
int64_t EffectiveColourMode(const Node& node);

void ApplyThemeTo16(const Node& node, int64_t& fg, int64_t& bg);
uint32_t MonoThemeColour(const Node& node, bool bright);
int64_t NearestPaletteColour(uint32_t rgb, bool firstEightOnly);
uint32_t Xterm256ToRgb(int64_t index);
int64_t RgbTo256(uint32_t rgb);
uint32_t MixColours(uint32_t rgbFrom, uint32_t rgbTo, int64_t step, int64_t steps);
uint32_t GradientColourAt(const uint32_t* stops, int64_t count, int64_t position, int64_t width);
