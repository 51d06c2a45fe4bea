// The title bar, the horizontal rule and gradient text that screens draw around their content.
#include <algorithm>

#include "core/settings.h"
#include "core/utf8.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/rip.h"
#include "terminal/text_runs.h"

namespace {

// Text is fitted to one column less than the node's width, at most 79, and then coloured character
// by character where the terminal can show it. ShowTitleBar and DrawRule build their row first and
// pass it to PrintGradient, which falls back to a plain 16-colour pair. A RIPscrip caller gets
// DrawRipFrame in place of the text bar. Both rows end with a reset and a new line, so their
// colours don't run on into what follows.
int64_t BarWidth(const Node& node) {
    return std::min<int64_t>(node.cols - 1, 79);
}

}  // namespace

void PrintGradient(Node& node, std::string_view text, uint32_t rgbFrom, uint32_t rgbTo,
                   int64_t fg16, int64_t bg16, bool onForeground, uint32_t textRgb) {
    int64_t mode = EffectiveColourMode(node);
    if (!((mode == kColour256 || mode == kColourTrue) && node.colourOn && node.ansi)) {
        SetColour(node, fg16, bg16);
        EmitText(node, text);
        return;
    }
    if (!onForeground) SetTrueColour(node, textRgb, false);
    std::string clean;
    std::string_view t = text;
    // The view points into clean, which therefore has to outlive the loop.
    if (!IsValidUtf8(text)) t = clean = CleanUtf8(text);
    const int64_t n = static_cast<int64_t>(Utf8Length(t));
    bool sent = false;
    uint32_t previous = 0;
    std::string bytes;
    size_t at = 0;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t colour = MixColours(rgbFrom, rgbTo, i, n - 1);
        // Rounding to the palette first makes neighbouring steps compare equal, so a colour
        // sequence is sent only where the visible colour changes.
        if (mode == kColour256) colour = Xterm256ToRgb(RgbTo256(colour));
        // The sent flag matters when the first colour is black, which would otherwise match the
        // initial value of previous and never be sent.
        if (!sent || colour != previous) {
            SetTrueColour(node, colour, !onForeground);
            previous = colour;
            sent = true;
        }
        const size_t start = at;
        const char32_t cp = NextCodePoint(t, at);
        if (cp == '\n') {
            SendNewLine(node);
            continue;
        }
        bytes.clear();
        AppendTextBytes(node, t.substr(start, at - start), bytes);
        PushRun(node, bytes.data(), bytes.size());
    }
}

void ShowTitleBar(Node& node, std::string_view title) {
    const int64_t w = BarWidth(node);
    ClearScreen(node);
    // Erased before either branch, so a frame from an earlier screen can't make DrawRipHotKeyBar
    // draw on a text screen; DrawRipFrame sets it again.
    node.vars.erase("ripFrame");
    if (!Var(node, "rip").empty() && node.connKind != kConnWebTerminal) {
        DrawRipFrame(node, std::string(title));
        return;
    }
    std::u32string left;
    // The right part always takes 22 columns. At 80 columns w is 79 and the left part is cut or
    // padded to 57; when w is 22 or less the title is left out.
    if (w - 22 > 0) {
        left = U" " + DecodeUtf8(title);
        left.resize(static_cast<size_t>(w - 22), U' ');
    }
    std::u32string right =
        DecodeUtf8(BoardSettings.name + "  Node " + std::to_string(node.number) + " ");
    // A long board name is cut at its end, which can lose the node number.
    if (right.size() > 22)
        right.resize(22);
    else
        right.insert(0, 22 - right.size(), U' ');
    PrintGradient(node, ToUtf8(left + right), 0x2A50C8, 0x0E1E66, 15, 1, false, 0xFFFFFF);
    ResetAttributes(node);
    SendNewLine(node);
}

void DrawRule(Node& node, int64_t colour) {
    const int64_t w = std::max<int64_t>(BarWidth(node), 0);
    std::string row;
    for (int64_t k = 0; k < w; ++k) row += "\u2500";
    int64_t mode = EffectiveColourMode(node);
    // Only colour 8 gets the gradient; other colours are drawn flat.
    if (colour == 8 && (mode == kColour256 || mode == kColourTrue)) {
        PrintGradient(node, row, 0x2A4A8A, 0x303030, 8, 0, true, 0xFFFFFF);
    } else {
        SetColour(node, colour, 0);
        EmitText(node, row);
    }
    ResetAttributes(node);
    SendNewLine(node);
}
