// DecodeInputByte: routes each input byte of a node to a gateway or visit, the terminal-pick
// shortcut, a home-computer key map, the viewdata and Minitel keypads, or charset decoding
// (CP437, ASCII, UTF-8) into code points for the escape assembler.
// Invariant: utf8Pending is 0..3 and returns to 0 at every finished or broken character.
#include "terminal/input.h"

#include "core/utf8.h"
#include "federation/visit_keys.h"
#include "files/gateway_keys.h"
#include "teletext/keypad.h"
#include "terminal/colour.h"
#include "terminal/detect.h"

namespace {

// Strict UTF-8: overlong forms, surrogates and values past U+10FFFF are dropped, so nothing
// invalid reaches a screen and nothing decodes to a value that would pose as a special key.
void DecodeUtf8Byte(Node& node, uint8_t byte) {
    char32_t code;
    if (FeedUtf8Byte(byte, node.utf8Code, node.utf8Pending, code)) AssembleEscape(node, code);
}

}  // namespace

void DecodeInputByte(Node& node, uint8_t byte) {
    if (node.passthrough) {
        RelayGatewayKey(node, byte);
        return;
    }
    if (!Var(node, "ol").empty()) {
        ForwardVisitKey(node, byte);
        return;
    }
    if (!Var(node, "termPick").empty() && (byte == 20 || byte == 155)) {
        ApplyTerminalFamily(node, byte == 20 ? kFamilyPetscii : kFamilyAtascii);
        return;
    }
    if (MapFamilyByte(node, byte)) return;
    if (node.connKind == kConnViewdata) {
        ViewdataKeypad(node, byte);
        return;
    }
    if (node.connKind == kConnMinitel) {
        MinitelKeypad(node, byte);
        return;
    }
    if (node.charset != kCharsetUtf8 && node.connKind != kConnWebTerminal) {
        if (node.charset == kCharsetCp437 && byte >= 128)
            AssembleEscape(node, Cp437ToUnicode(byte));
        else
            AssembleEscape(node, byte);
        return;
    }
    DecodeUtf8Byte(node, byte);
}
