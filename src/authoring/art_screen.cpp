// Drawing ANSI art: entering, the full and one-cell redraws, the status bar, and the keys
// while the menu is closed. The menu's questions and answers are in art_menu.cpp.
#include "authoring/art_screen.h"

#include <cstdlib>

#include "authoring/ansi_art.h"
#include "core/utf8.h"
#include "terminal/charset.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// The first index is the canvas field set and the second the block key less one. The 10 in the ^N
// step of ArtDrawingInput is the number of rows here, so the two must change together. A new
// canvas has set 4, the fifth row, which starts with 176.
const std::array<std::array<uint8_t, 10>, 10> ArtBlockSets = {{
    {218, 191, 192, 217, 196, 179, 193, 195, 194, 180},
    {201, 187, 200, 188, 205, 186, 202, 204, 203, 185},
    {214, 183, 211, 189, 196, 186, 208, 199, 210, 182},
    {213, 184, 212, 190, 205, 179, 207, 198, 209, 181},
    {176, 177, 178, 219, 220, 221, 222, 223, 254, 250},
    {197, 206, 215, 216, 254, 249, 250, 22, 174, 175},
    {27, 26, 24, 25, 30, 31, 16, 17, 18, 29},
    {1, 2, 3, 4, 5, 6, 14, 15, 19, 20},
    {241, 242, 243, 244, 245, 246, 247, 248, 249, 251},
    {224, 225, 226, 227, 228, 229, 230, 231, 232, 233},
}};

namespace {

constexpr const char* kBarColours = "\x1b[0;30;47m";

std::string RightAligned(int64_t n, size_t width) {
    std::string s = std::to_string(n);
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Stops at the picture's width: on a terminal 132 columns wide, a longer loop would read on into
// the next row's cells.
int64_t ShownColumns(const Node& node) {
    return node.cols < kArtColumns ? node.cols : kArtColumns;
}

// Where the cursor moves after a movement key, or false when the key is none.
bool MovementTarget(const Node& node, const ArtCanvas& c, const std::string& key, int64_t& column,
                    int64_t& row) {
    // An axis the key doesn't touch keeps its present value. The result may lie outside the
    // picture, such as column -1, or 80 for TAB from column 79, so the caller must run
    // ClampArtCursor after storing it.
    column = c.column;
    row = c.row;
    const int64_t r = ArtRowsShown(node);
    if (key == "UP")
        --row;
    else if (key == "DOWN")
        ++row;
    else if (key == "LEFT")
        --column;
    else if (key == "RIGHT")
        ++column;
    else if (key == "HOME")
        column = 0;
    else if (key == "END")
        column = 79;
    else if (key == "PGUP")
        row -= r;
    else if (key == "PGDN")
        row += r;
    else if (key == "ENTER") {
        column = 0;
        ++row;
    } else if (key == "TAB")
        column = column / 8 * 8 + 8;
    else
        return false;
    return true;
}

// The clamp comes second because painting leaves the terminal's cursor after the painted cell.
// ClampArtCursor redraws the bar, which ends by putting the cursor back on the canvas position.
void PutAndClamp(Node& node, ArtCanvas& c, uint8_t ch, bool advance) {
    PutArtChar(node, c, ch, advance);
    ClampArtCursor(node, c);
}

}  // namespace

int64_t ArtRowsShown(const Node& node) {
    return node.rows - 1;
}

void SendArtChar(Node& node, uint8_t character) {
    if (node.charset == kCharsetCp437) {
        PushByte(node, character);
        return;
    }
    // A code that converts to a control character goes out as a space, so the cell still takes its
    // one column.
    const char32_t u = Cp437ToUnicode(character);
    EmitChar(node, u >= 32 ? u : U' ');
}

void ShowArtDrawing(Node& node) {
    if (!node.ansi) {
        PrintLine(node, "|12Drawing ANSI art needs an ANSI terminal.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    ArtCanvas& c = NodeArtCanvas(node);
    // Planes of the wrong size mean there is no picture yet. Otherwise the picture, cursor and
    // colours of an earlier visit in this call are kept.
    if (c.characters.size() != kArtCells) {
        c = ArtCanvas{};
        ClearArtCanvas(c);
    }
    c.menuOpen = false;
    node.state = kStateAnsiArt;
    node.step = kStepKey;
    SetCursorVisible(node, true);
    RedrawArtCanvas(node);
}

void RedrawArtCanvas(Node& node) {
    ArtCanvas& c = NodeArtCanvas(node);
    // Colours are reset before the erase, since many terminals fill the cleared screen with the
    // current background.
    SendRaw(node, "\x1b[0m\x1b[2J");
    const int64_t r = ArtRowsShown(node);
    const int64_t columns = ShownColumns(node);
    // No attribute byte equals -1, so the first cell sends its colours. After that a sequence goes
    // out only when the attribute changes, also across row ends.
    int last = -1;
    for (int64_t row = c.top; row <= c.top + r - 1 && row < kArtRows; ++row) {
        MoveCursor(node, 1, row - c.top + 1);
        for (int64_t col = 0; col < columns; ++col) {
            const int index = ArtCellIndex(c, static_cast<int>(col), static_cast<int>(row));
            if (c.attributes[index] != last) {
                last = c.attributes[index];
                SendRaw(node, DosAttributeSgr(last));
            }
            SendArtChar(node, c.characters[index]);
        }
    }
    DrawArtStatusBar(node);
}

void DrawArtCell(Node& node, const ArtCanvas& canvas, int64_t column, int64_t row) {
    // A cell outside the window is left undrawn; its planes already hold it, so a later full
    // redraw shows it.
    if (row < canvas.top || row > canvas.top + ArtRowsShown(node) - 1 || column >= node.cols)
        return;
    const int index = ArtCellIndex(canvas, static_cast<int>(column), static_cast<int>(row));
    MoveCursor(node, column + 1, row - canvas.top + 1);
    SendRaw(node, DosAttributeSgr(canvas.attributes[index]));
    SendArtChar(node, canvas.characters[index]);
}

void DrawArtStatusBar(Node& node) {
    ArtCanvas& c = NodeArtCanvas(node);
    MoveCursor(node, 1, node.rows);
    SendRaw(node, kBarColours);
    if (c.menuOpen) {
        std::u32string text =
            U" S save  L load  N new  C colours  H keys  Q quit  (Esc: back to drawing)";
        // One column short of the terminal, because writing the last column of the last row can
        // scroll the screen. The resize pads a short text and cuts a long one: 80 columns give 79
        // characters.
        const size_t width = node.cols > 1 ? static_cast<size_t>(node.cols - 1) : 0;
        text.resize(width, U' ');
        EmitText(node, ToUtf8(text));
    } else {
        EmitText(node,
                 " " + RightAligned(c.column + 1, 2) + "," + RightAligned(c.row + 1, 3) + " ");
        SendRaw(node, DosAttributeSgr(static_cast<int>(c.foreground + 16 * c.background)));
        EmitText(node, " Aa ");
        SendRaw(node, kBarColours);
        EmitText(node, " Set " + std::to_string(c.set + 1) + ":");
        const int64_t sample = c.foreground + 16 * c.background;
        for (int i = 0; i < 10; ++i) {
            // The tenth block is labelled 0, the digit that picks it after ^A.
            EmitText(node, " " + std::to_string((i + 1) % 10));
            SendRaw(node, DosAttributeSgr(static_cast<int>(sample)));
            SendArtChar(node, ArtBlockSets[c.set][i]);
            SendRaw(node, kBarColours);
        }
        if (c.drawMode) EmitText(node, " DRAW");
        if (c.changed) EmitText(node, " *");
        EmitText(node, "  Esc menu ");
        SendRaw(node, "\x1b[K");
    }
    SendRaw(node, "\x1b[0m");
    // Terminal positions count from 1 and canvas positions from 0. The row must already be inside
    // the window, which ClampArtCursor sees to.
    MoveCursor(node, c.column + 1, c.row - c.top + 1);
}

void PutArtChar(Node& node, ArtCanvas& canvas, uint8_t character, bool advance) {
    const int index =
        ArtCellIndex(canvas, static_cast<int>(canvas.column), static_cast<int>(canvas.row));
    canvas.characters[index] = character;
    // Foreground takes the low four bits and background the next three: 15 on 1 gives 31. ^P in
    // ArtDrawingInput takes the byte apart the same way.
    canvas.attributes[index] = static_cast<uint8_t>(canvas.foreground + 16 * canvas.background);
    DrawArtCell(node, canvas, canvas.column, canvas.row);
    // The last character put becomes the one draw mode paints with, even the space that BS or DEL
    // puts.
    canvas.drawChar = character;
    canvas.changed = true;
    // At column 79 the cursor stays, so further typing overwrites that cell and doesn't wrap to
    // the next row.
    if (advance && canvas.column < 79) ++canvas.column;
}

// Limits the position to the picture, then to the terminal's width, and then moves the window just
// far enough to hold it. With 24 rows shown and top 0, row 24 gives top 1. A scroll costs a full
// redraw; otherwise only the bar is drawn.
void ClampArtCursor(Node& node, ArtCanvas& canvas) {
    if (canvas.column < 0) canvas.column = 0;
    if (canvas.column > 79) canvas.column = 79;
    if (canvas.column > node.cols - 1) canvas.column = node.cols - 1 < 0 ? 0 : node.cols - 1;
    if (canvas.row < 0) canvas.row = 0;
    if (canvas.row > kArtRows - 1) canvas.row = kArtRows - 1;
    const int64_t r = ArtRowsShown(node);
    if (canvas.row < canvas.top) {
        canvas.top = canvas.row;
        RedrawArtCanvas(node);
    } else if (canvas.row > canvas.top + r - 1) {
        canvas.top = canvas.row - r + 1;
        RedrawArtCanvas(node);
    } else {
        DrawArtStatusBar(node);
    }
}

void ArtDrawingInput(Node& node, const std::string& key) {
    ArtCanvas& c = NodeArtCanvas(node);
    // Without full planes the cell index would run past the vectors, so the key is dropped.
    if (c.characters.size() != kArtCells) return;
    if (c.menuOpen) {
        c.menuOpen = false;
        ArtMenuKey(node, key);
        return;
    }
    if (c.caretPending) {
        // Cleared whatever the key is: a key that is no digit is swallowed and ends the ^A
        // sequence.
        c.caretPending = false;
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
            // Digit 3 gives index 2, and digit 0 counts as 10 and gives index 9.
            const int d = key[0] == '0' ? 10 : key[0] - '0';
            PutAndClamp(node, c, ArtBlockSets[c.set][d - 1], true);
        }
        return;
    }
    int64_t column = 0, row = 0;
    if (MovementTarget(node, c, key, column, row)) {
        const int64_t fromColumn = c.column, fromRow = c.row;
        c.column = column;
        c.row = row;
        if (c.drawMode) {
            // Clamped first, so a move against an edge paints nothing.
            ClampArtCursor(node, c);
            if (c.column != fromColumn || c.row != fromRow) PutArtChar(node, c, c.drawChar, false);
        }
        // Needed again after painting, to refresh the bar and put the terminal's cursor back.
        ClampArtCursor(node, c);
        return;
    }
    // The length test lets a typed capital F fall through to the typing branch below, while F1 to
    // F10 have two or three characters.
    if (key.size() >= 2 && key[0] == 'F' && key.size() <= 3) {
        const int f = std::atoi(key.c_str() + 1);
        if (f >= 1 && f <= 10) {
            PutAndClamp(node, c, ArtBlockSets[c.set][f - 1], true);
            return;
        }
    }
    if (key == "^A") {
        c.caretPending = true;
    } else if (key == "^N") {
        c.set = (c.set + 1) % 10;
        DrawArtStatusBar(node);
    } else if (key == "^F") {
        c.foreground = (c.foreground + 1) % 16;
        DrawArtStatusBar(node);
    } else if (key == "^B") {
        c.background = (c.background + 1) % 8;
        DrawArtStatusBar(node);
    } else if (key == "^D") {
        c.drawMode = !c.drawMode;
        // Each switch of draw mode goes back to code 219, so what was typed before isn't painted
        // by the first move.
        c.drawChar = 219;
        DrawArtStatusBar(node);
    } else if (key == "^P") {
        const int a =
            c.attributes[ArtCellIndex(c, static_cast<int>(c.column), static_cast<int>(c.row))];
        c.foreground = a & 15;
        c.background = (a >> 4) & 7;
        DrawArtStatusBar(node);
    } else if (key == "BS") {
        // Steps left first and blanks the cell it lands on. At column 0 it blanks that cell
        // itself.
        if (c.column > 0) --c.column;
        PutAndClamp(node, c, 32, false);
    } else if (key == "DEL") {
        PutArtChar(node, c, 32, false);
        DrawArtStatusBar(node);
    } else if (key == "ESC") {
        c.menuOpen = true;
        DrawArtStatusBar(node);
    } else {
        // An unhandled key name decodes to several characters and is ignored here; only one
        // character above 31 is put on the canvas.
        const std::u32string typed = DecodeUtf8(key);
        if (typed.size() != 1 || typed[0] <= 31) return;
        uint8_t byte = '?';
        if (typed[0] <= 127)
            byte = static_cast<uint8_t>(typed[0]);
        else if (!UnicodeToCp437(typed[0], byte))
            byte = '?';
        PutAndClamp(node, c, byte, true);
    }
}
