// The character path: one Unicode character as the bytes of the node's family and charset.
#include "core/utf8.h"
#include "terminal/charset.h"
#include "terminal/output.h"

void EmitChar(Node& node, char32_t cp) {
    switch (node.family) {
        case kFamilyPetscii:
            if (cp == 0x2588) {  // full block: a reversed space
                PushByte(node, 18);
                PushByte(node, 32);
                PushByte(node, 146);
            } else if (uint8_t b = ToPetscii(cp)) {
                PushByte(node, b);
            }
            return;
        case kFamilyAtascii:
            if (uint8_t b = ToAtascii(cp)) {
                // ESC makes the Atari print a graphics character instead of acting on it.
                if (b < 32) PushByte(node, 27);
                PushByte(node, b);
            }
            return;
        case kFamilyMode7:
            if (uint8_t b = ToMode7(cp)) PushByte(node, b);
            return;
        default:
            break;
    }
    if (cp < 128) {
        PushByte(node, static_cast<uint8_t>(cp));
        return;
    }
    if (node.charset == kCharsetCp437) {
        uint8_t b = 0;
        if (UnicodeToCp437(cp, b))
            PushByte(node, b);
        else
            PushByte(node, static_cast<uint8_t>(AsciiFallback(cp)));
    } else if (node.charset == kCharsetAscii) {
        PushByte(node, static_cast<uint8_t>(AsciiFallback(cp)));
    } else {
        std::string bytes;
        AppendUtf8(bytes, cp);
        if (bytes.empty())
            PushByte(node, '?');  // a surrogate or out-of-range value
        else
            SendRaw(node, bytes);
    }
}

void EmitText(Node& node, std::string_view text) {
    for (char32_t cp : DecodeUtf8(text)) {
        if (cp == '\n')
            SendNewLine(node);
        else
            EmitChar(node, cp);
    }
}
