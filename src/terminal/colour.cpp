// Colour commands per terminal family (16 colours, xterm-256, truecolour; PETSCII, Avatar,
// Mode 7), the palettes and the colour reductions and mixes.
// The palette tables are constant; fg and bg on the node describe what was last sent.
#include "terminal/colour.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "terminal/output.h"

// Turns a wanted colour into the bytes the node's terminal family understands. SetTrueColour and
// Set256Colour reduce their colour to the depth EffectiveColourMode allows and end in SetColour
// when only 16 colours are left; SetColour then picks the family's own code. Those 16-colour paths
// also store node.fg and node.bg, which later calls compare against or send again.
// ApplyColourDepth has to run after coloursPref or colourCap changes, since the senders read only
// the resulting colourMode.
const uint32_t CgaPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                 0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// CGA keeps blue in bit 0 and red in bit 2, ANSI the other way round, so 1 and 4 swap, as do 3 and
// 6.
const uint8_t CgaToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
const uint8_t CgaToPetscii[16] = {144, 31,  30,  159, 28,  156, 149, 155,
                                  151, 154, 153, 159, 150, 156, 158, 5};
// Bright and dark share a code here, and black (0 and 8) becomes 7, white, so black text still
// shows.
const uint8_t CgaToMode7[16] = {7, 4, 2, 6, 1, 5, 3, 7, 7, 4, 2, 6, 1, 5, 3, 7};

namespace {

int R(uint32_t rgb) {
    return static_cast<int>((rgb >> 16) & 0xFF);
}
int G(uint32_t rgb) {
    return static_cast<int>((rgb >> 8) & 0xFF);
}
int B(uint32_t rgb) {
    return static_cast<int>(rgb & 0xFF);
}
// Clamping each channel keeps an overshooting mix from spilling into the neighbouring channel's
// bits.
uint32_t Rgb(int64_t r, int64_t g, int64_t b) {
    auto clamp = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)); };
    return (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
}

int64_t Distance(uint32_t a, uint32_t b) {
    int64_t dr = R(a) - R(b), dg = G(a) - G(b), db = B(a) - B(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// One control sequence put together on the stack and pushed as one run.
struct Sequence {
    // The longest sequence built here, the mono theme in truecolour, takes 38 bytes; text past the
    // end is dropped without notice.
    char bytes[96];
    size_t length = 0;
    Sequence& operator<<(const char* text) {
        while (*text && length < sizeof bytes) bytes[length++] = *text++;
        return *this;
    }
    Sequence& operator<<(int64_t value) {
        auto r = std::to_chars(bytes + length, bytes + sizeof bytes, value);
        length = static_cast<size_t>(r.ptr - bytes);
        return *this;
    }
    void SendTo(Node& node) const { PushRun(node, bytes, length); }
};

bool IsMonoTheme(const Node& node) {
    return node.theme == kThemeAmber || node.theme == kThemeGreen;
}

// An SGR with one extended colour: 38 (foreground) or 48 (background), 256 or truecolour.
void SendExtended256(Node& node, bool background, int64_t index) {
    (Sequence() << (background ? "\x1b[48;5;" : "\x1b[38;5;") << index << "m").SendTo(node);
}
void SendExtendedRgb(Node& node, bool background, uint32_t rgb) {
    (Sequence() << (background ? "\x1b[48;2;" : "\x1b[38;2;") << int64_t{R(rgb)} << ";"
                << int64_t{G(rgb)} << ";" << int64_t{B(rgb)} << "m")
        .SendTo(node);
}

void SetPetsciiColour(Node& node, int64_t fg, int64_t bg) {
    // Backgrounds show as reverse video in the background's colour.
    if (bg != 0) {
        if (node.bg == 0) {
            // The colour code goes out before reverse on (18), and blue uses 154, the code of
            // light blue, instead of 31.
            PushByte(node, bg == 1 ? 154 : CgaToPetscii[bg]);
            PushByte(node, 18);
        }
    } else {
        // Reverse video has to end (146) before text in a plain foreground colour follows.
        if (node.bg != 0) PushByte(node, 146);
        PushByte(node, CgaToPetscii[fg]);
    }
    node.fg = fg;
    node.bg = bg;
}

void SetAnsiColour(Node& node, int64_t fg, int64_t bg) {
    if (!node.ansi) return;
    if (node.theme != kThemeNone) ApplyThemeTo16(node, fg, bg);
    int64_t mode = EffectiveColourMode(node);
    if (IsMonoTheme(node) && (mode == kColour256 || mode == kColourTrue)) {
        bool bright = fg > 7 || bg != 0;
        uint32_t shade = MonoThemeColour(node, bright);
        uint32_t fore = bg != 0 ? 0x000000 : shade;
        uint32_t back = bg != 0 ? shade : 0x000000;
        Sequence s;
        if (mode == kColourTrue)
            s << "\x1b[0;38;2;" << int64_t{R(fore)} << ";" << int64_t{G(fore)} << ";"
              << int64_t{B(fore)} << ";48;2;" << int64_t{R(back)} << ";" << int64_t{G(back)} << ";"
              << int64_t{B(back)} << "m";
        else
            s << "\x1b[0;38;5;" << RgbTo256(fore) << ";48;5;" << RgbTo256(back) << "m";
        s.SendTo(node);
    } else {
        Sequence s;
        // The leading 0 clears a bold left by an earlier bright colour. Example: fg 12, bg 1 gives
        // 12 % 8 = 4, ANSI 1, and ANSI 4 for the background, so ESC[0;1;31;44m.
        s << (fg > 7 ? "\x1b[0;1;" : "\x1b[0;") << int64_t{30 + CgaToAnsi[fg % 8]} << ";"
          << int64_t{40 + CgaToAnsi[bg]} << "m";
        s.SendTo(node);
    }
    node.fg = fg;
    node.bg = bg;
}

}  // namespace

int64_t EffectiveColourMode(const Node& node) {
    if (node.family != kFamilyAnsi) return kColour16;
    return std::clamp<int64_t>(node.colourMode, kColour16, kColourTrue);
}

void SetColour(Node& node, int64_t fg, int64_t bg) {
    if (!node.colourOn) return;
    fg &= 15;
    bg &= 7;
    switch (node.family) {
        case kFamilyPetscii:
            SetPetsciiColour(node, fg, bg);
            break;
        case kFamilyAtascii:
            break;  // no colour on the Atari's text screen
        case kFamilyAvatar: {
            // Background in the high four bits, foreground in the low: fg 14 on bg 1 is 30. With
            // bg at most 7 the byte stays below 128.
            const char avatar[3] = {22, 1, static_cast<char>(bg * 16 + fg)};
            PushRun(node, avatar, 3);
        }
            node.fg = fg;
            node.bg = bg;
            break;
        case kFamilyMode7:
            // A Mode 7 colour code takes up a character cell, so it is sent only when the visible
            // colour changes; going from 4 to 12 sends nothing, as both map to 1.
            if (CgaToMode7[fg] != CgaToMode7[node.fg & 15])
                PushByte(node, static_cast<uint8_t>(128 + CgaToMode7[fg]));
            node.fg = fg;
            break;
        default:
            SetAnsiColour(node, fg, bg);
            break;
    }
}

void SetTrueColour(Node& node, uint32_t rgb, bool background) {
    if (!node.colourOn) return;
    if (node.family == kFamilyAnsi && !node.ansi) return;
    rgb &= 0xFFFFFF;
    int64_t lum = (3 * R(rgb) + 6 * G(rgb) + B(rgb)) / 10;
    if (IsMonoTheme(node)) {
        uint32_t p = MonoThemeColour(node, true);
        if (background) lum /= 3;
        rgb = Rgb(R(p) * lum / 255, G(p) * lum / 255, B(p) * lum / 255);
    } else if (node.theme == kThemeContrast && !background && lum < 140) {
        // Dark text moves halfway to white: 0x000080 has brightness 12 and becomes 0x7F7FBF.
        rgb = MixColours(rgb, 0xFFFFFF, 1, 2);
    }
    switch (EffectiveColourMode(node)) {
        case kColourTrue:
            SendExtendedRgb(node, background, rgb);
            break;
        case kColour256:
            SendExtended256(node, background, RgbTo256(rgb));
            break;
        default:
            // A 16-colour command sets both halves, so the other one is passed again from the
            // node. Backgrounds search eight colours only because SetColour masks bg to 0..7.
            if (background)
                SetColour(node, node.fg, NearestPaletteColour(rgb, true));
            else
                SetColour(node, NearestPaletteColour(rgb, false), node.bg);
            break;
    }
}

void Set256Colour(Node& node, int64_t index, bool background) {
    if (!node.colourOn) return;
    if (node.family == kFamilyAnsi && !node.ansi) return;
    index = ((index % 256) + 256) % 256;
    int64_t mode = EffectiveColourMode(node);
    // With a theme set the index takes the routes below instead, where the theme is applied.
    if ((mode == kColour256 || mode == kColourTrue) && node.theme == kThemeNone) {
        SendExtended256(node, background, index);
    } else if (index > 15) {
        SetTrueColour(node, Xterm256ToRgb(index), background);
    } else if (background) {
        SetColour(node, node.fg, index % 8);
    } else {
        SetColour(node, index, node.bg);
    }
}

void ApplyColourDepth(Node& node) {
    // A preference of 0 follows the terminal's cap; 1 and up fix the depth at one less, so 1 gives
    // 0.
    int64_t mode = node.coloursPref > 0 ? node.coloursPref - 1 : node.colourCap;
    node.colourMode = std::clamp<int64_t>(mode, kColour16, kColourTrue);
}

int64_t NearestPaletteColour(uint32_t rgb, bool firstEightOnly) {
    int64_t best = 0, bestDistance = -1;
    for (int64_t i = 0; i < (firstEightOnly ? 8 : 16); ++i) {
        int64_t d = Distance(rgb, CgaPalette[i]);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

uint32_t Xterm256ToRgb(int64_t index) {
    index = ((index % 256) + 256) % 256;
    if (index < 16) return CgaPalette[index];
    if (index < 232) {
        // Six levels per channel, 0 and then 95 to 255 in steps of 40. Index 208 is 192 in the
        // cube, digits 5, 2, 0, so 0xFF8700.
        int64_t c = index - 16;
        auto level = [](int64_t k) { return k == 0 ? 0 : 55 + 40 * k; };
        return Rgb(level(c / 36), level((c / 6) % 6), level(c % 6));
    }
    int64_t grey = 8 + 10 * (index - 232);
    return Rgb(grey, grey, grey);
}

int64_t RgbTo256(uint32_t rgb) {
    auto level = [](int c) { return c < 48 ? 0 : std::min(5, (c - 35) / 40); };
    int64_t cube = 16 + 36 * level(R(rgb)) + 6 * level(G(rgb)) + level(B(rgb));
    int64_t n = std::clamp<int64_t>(((R(rgb) + G(rgb) + B(rgb)) / 3 - 3) / 10, 0, 23);
    int64_t grey = 232 + n;
    // The nearer of cube and grey ramp wins, the cube on a tie. 0xFF8000 offers cube 208 (distance
    // 196) and grey 244, so 208 is returned.
    if (Distance(rgb, Xterm256ToRgb(grey)) < Distance(rgb, Xterm256ToRgb(cube))) return grey;
    return cube;
}

uint32_t MixColours(uint32_t from, uint32_t to, int64_t step, int64_t steps) {
    if (steps <= 0) return from;
    auto mix = [&](int a, int b) { return a + (b - a) * step / steps; };
    return Rgb(mix(R(from), R(to)), mix(G(from), G(to)), mix(B(from), B(to)));
}

uint32_t GradientColourAt(const uint32_t* stops, int64_t count, int64_t position, int64_t width) {
    if (count <= 0) return 0;
    if (count < 2 || width <= 1) return stops[0];
    if (position < 0) position = 0;
    int64_t segments = count - 1;
    int64_t s = position * segments / (width - 1);
    // From the last stop on there is no stops[s + 1] to mix with; this also catches positions past
    // the width.
    if (s >= segments) return stops[count - 1];
    // What is left within the segment, out of width - 1. With 3 stops and width 5, position 1
    // gives s 0 and r 2, so halfway between the first two stops.
    int64_t r = position * segments - s * (width - 1);
    uint32_t a = stops[s], b = stops[s + 1];
    auto ch = [&](int x, int y) { return x + (y - x) * r / (width - 1); };
    return Rgb(ch(R(a), R(b)), ch(G(a), G(b)), ch(B(a), B(b)));
}
