// The caller's colour themes: amber and green phosphor screens and high contrast.
#include "terminal/colour.h"

// Amber and green keep only black and one hue: amber text 7 becomes 14, text 3 becomes 6, and a
// coloured background becomes 6 with black text on it.
void ApplyThemeTo16(const Node& node, int64_t& fg, int64_t& bg) {
    int64_t f = fg & 15, b = bg & 7;
    if (node.theme == kThemeAmber || node.theme == kThemeGreen) {
        int64_t shade = node.theme == kThemeAmber ? 6 : 10;
        if (b != 0) {
            f = 0;
            b = shade % 8;
        } else if (f == 0) {
            // black stays black
        } else if (f > 7 || f == 7) {
            f = (shade % 8) + 8;
        } else {
            f = shade % 8;
        }
    } else if (node.theme == kThemeContrast) {
        int64_t incoming = f;
        if (f == 8)
            f = 7;
        else if (f >= 1 && f <= 6)
            f += 8;
        // Uses the colour from before the lift, so text 4 and text 12 on background 4 both become
        // 15 and stay readable.
        if (b != 0 && incoming % 8 == b) f = 15;
    }
    fg = f;
    bg = b;
}

uint32_t MonoThemeColour(const Node& node, bool bright) {
    if (node.theme == kThemeAmber) return bright ? 0xFFB000 : 0xC08000;
    return bright ? 0x33FF66 : 0x20B040;
}
