// DecodeInputByte: routes each input byte of a node to a gateway or visit, the terminal-pick
// shortcut, a home-computer key map, the viewdata and Minitel keypads, or charset decoding
// (CP437, ASCII, UTF-8) into code points for the escape assembler.
// Invariant: utf8Pending is 0..3 and returns to 0 at every finished or broken character.
#include "terminal/input.h"

#include "federation/visit_keys.h"
#include "files/gateway_keys.h"
#include "teletext/keypad.h"
#include "terminal/colour.h"
#include "terminal/detect.h"

namespace {

void DecodeUtf8Byte(Node& node, uint8_t byte) {
    if (node.utf8Pending > 0) {
        if ((byte & 0xC0) == 0x80) {
            node.utf8Code = node.utf8Code * 64 + (byte & 0x3F);
            if (--node.utf8Pending > 0) return;
            // Surrogates and values past U+10FFFF are no characters, and the latter would
            // pose as special keys: drop them.
            int64_t code = node.utf8Code;
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return;
            AssembleEscape(node, code);
            return;
        }
        node.utf8Pending = 0;  // the unfinished character is lost; this byte starts afresh
    }
    if (byte < 0x80) {
        AssembleEscape(node, byte);
    } else if ((byte & 0xE0) == 0xC0) {
        node.utf8Code = byte & 0x1F, node.utf8Pending = 1;
    } else if ((byte & 0xF0) == 0xE0) {
        node.utf8Code = byte & 0x0F, node.utf8Pending = 2;
    } else if ((byte & 0xF8) == 0xF0) {
        node.utf8Code = byte & 0x07, node.utf8Pending = 3;
    }
    // anything else (a stray continuation byte, 0xF8..0xFF) is dropped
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
