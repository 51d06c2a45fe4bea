// The control sequences screens need besides text, per terminal family: new line, clear
// screen, cursor placement, attribute reset, cursor visibility, clear to end of line.
#include <string>

#include "terminal/colour.h"
#include "terminal/output.h"

namespace {

// Sends the bytes that move, clear or reset a screen, chosen by node.family and, for ANSI
// terminals, by node.ansi. A family counts as ANSI when it is none of the four others, which
// matches the default branch of the switches. Clearing or resetting can also change node.fg and
// node.bg, which SetColour compares new colours with. A family with no code for a request is sent
// nothing.
bool AnsiFamily(const Node& node) {
    return node.family != kFamilyPetscii && node.family != kFamilyAtascii &&
           node.family != kFamilyAvatar && node.family != kFamilyMode7;
}

void PushRepeated(Node& node, uint8_t byte, int64_t times) {
    // A count below zero would turn into a huge size in the cast.
    if (times <= 0) return;
    const std::string run(static_cast<size_t>(times), static_cast<char>(byte));
    PushRun(node, run.data(), run.size());
}

}  // namespace

void SendNewLine(Node& node) {
    switch (node.family) {
        case kFamilyPetscii:
            PushByte(node, 13);
            break;
        case kFamilyAtascii:
            PushByte(node, 155);
            break;
        case kFamilyMode7:
            PushRun(node, "\r\n", 2);
            node.fg = 7;  // every Mode 7 row starts white
            break;
        default:
            PushRun(node, "\r\n", 2);
            break;
    }
}

void ClearScreen(Node& node) {
    auto win = node.vars.find("ripWin");
    if (win != node.vars.end()) {
        // Read before the erase, which ends the iterator's life.
        bool open = !win->second.empty();
        node.vars.erase(win);
        if (open) SendRaw(node, "\r\n!|*\r\n");
    }
    switch (node.family) {
        case kFamilyPetscii:
            // clear, lower-case set, lock the case
            PushByte(node, 147);
            PushByte(node, 14);
            PushByte(node, 8);
            // Zeroed first so that SetColour sends just the colour, without a reverse off.
            node.bg = 0;
            SetColour(node, 7, 0);
            break;
        case kFamilyAtascii:
            PushByte(node, 125);
            break;
        case kFamilyAvatar:
        case kFamilyMode7:
            PushByte(node, 12);
            node.fg = 7;
            break;
        default:
            if (node.ansi) {
                // Attributes go first because many terminals fill cleared cells with the current
                // background; ESC[2J leaves the cursor where it is, so ESC[H follows.
                SendRaw(node, "\x1b[0m\x1b[2J\x1b[H");
                if (node.theme != kThemeNone && node.colourOn) SetColour(node, 7, 0);
            } else {
                PushByte(node, 12);
                SendNewLine(node);
            }
            break;
    }
}

void MoveCursor(Node& node, int64_t column, int64_t row) {
    switch (node.family) {
        case kFamilyPetscii:
            // No direct addressing here: home, then steps down and right. Column 3, row 2 sends
            // 19, 17, 29, 29.
            PushByte(node, 19);
            PushRepeated(node, 17, row - 1);
            PushRepeated(node, 29, column - 1);
            break;
        case kFamilyAtascii:
            break;
        case kFamilyAvatar:
            PushByte(node, 22);
            PushByte(node, 8);
            PushByte(node, static_cast<uint8_t>(row));
            PushByte(node, static_cast<uint8_t>(column));
            break;
        case kFamilyMode7:
            // Mode 7 wants the column first and counts from 0, so column 3, row 2 sends 31, 2, 1.
            PushByte(node, 31);
            PushByte(node, static_cast<uint8_t>(column > 0 ? column - 1 : 0));
            PushByte(node, static_cast<uint8_t>(row > 0 ? row - 1 : 0));
            break;
        default:
            if (node.ansi)
                SendRaw(node, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
            break;
    }
}

void ResetAttributes(Node& node) {
    if (AnsiFamily(node)) {
        if (!node.ansi || !node.colourOn) return;
        SendRaw(node, "\x1b[0m");
        node.fg = 7;
        node.bg = 0;
        if (node.theme != kThemeNone) SetColour(node, 7, 0);
        return;
    }
    if (node.family == kFamilyPetscii) {
        // Sent even with colour off, when SetColour does nothing; clearing bg keeps SetColour from
        // ending reverse a second time.
        if (node.bg != 0) PushByte(node, 146);
        node.bg = 0;
    }
    SetColour(node, 7, 0);
}

void SetCursorVisible(Node& node, bool show) {
    if (node.ansi) SendRaw(node, show ? "\x1b[?25h" : "\x1b[?25l");
}

void ClearToEndOfLine(Node& node) {
    if (node.ansi) {
        SendRaw(node, "\x1b[K");
    } else if (node.family == kFamilyAvatar) {
        PushByte(node, 22);
        PushByte(node, 7);
    }
}
