// The key maps of the home-computer terminal families: PETSCII and ATASCII take every byte
// (unmapped bytes are dropped); BBC Mode 7 maps its cursor keys and the pound sign and lets
// every other byte through to charset decoding.
#include "terminal/input.h"

namespace {

// Result of one family byte: a key for HandleInputKey, a code for the assembler, or nothing.
struct Mapped {
    int64_t code = -1;
    bool key = false;
};

Mapped Key(int64_t code) {
    return {code, true};
}
Mapped Code(int64_t code) {
    return {code, false};
}

Mapped PetsciiByte(uint8_t b) {
    switch (b) {
        case 13:
            return Code(13);
        case 17:
            return Key(kKeyDown);
        case 19:
            return Key(kKeyHome);
        case 20:
            return Code(127);  // delete, which the assembler turns into BS
        case 29:
            return Key(kKeyRight);
        case 95:
            return Key(kKeyEscape);
        case 145:
            return Key(kKeyUp);
        case 157:
            return Key(kKeyLeft);
        default:
            break;
    }
    if ((b >= 32 && b <= 64) || (b >= 91 && b <= 93)) return Code(b);
    if (b >= 65 && b <= 90) return Code(b + 32);     // unshifted letters are lower case
    if (b >= 97 && b <= 122) return Code(b - 32);    // shifted letters
    if (b >= 193 && b <= 218) return Code(b - 128);  // shifted letters, second range
    return {};
}

Mapped AtasciiByte(uint8_t b) {
    switch (b) {
        case 27:
            return Key(kKeyEscape);
        case 28:
            return Key(kKeyUp);
        case 29:
            return Key(kKeyDown);
        case 30:
            return Key(kKeyLeft);
        case 31:
            return Key(kKeyRight);
        case 126:
            return Code(127);  // back space, which the assembler turns into BS
        case 155:
            return Code(13);  // end of line
        default:
            break;
    }
    if (b >= 32 && b <= 122) return Code(b);
    return {};
}

void Deliver(Node& node, Mapped m) {
    if (m.code < 0) return;
    if (m.key)
        HandleInputKey(node, m.code);
    else
        AssembleEscape(node, m.code);
}

}  // namespace

bool MapFamilyByte(Node& node, uint8_t byte) {
    switch (node.family) {
        case kFamilyPetscii:
            Deliver(node, PetsciiByte(byte));
            return true;
        case kFamilyAtascii:
            Deliver(node, AtasciiByte(byte));
            return true;
        case kFamilyMode7:
            switch (byte) {
                case 136:
                    HandleInputKey(node, kKeyLeft);
                    return true;
                case 137:
                    HandleInputKey(node, kKeyRight);
                    return true;
                case 138:
                    HandleInputKey(node, kKeyDown);
                    return true;
                case 139:
                    HandleInputKey(node, kKeyUp);
                    return true;
                case 96:
                    AssembleEscape(node, 0xA3);
                    return true;  // the pound sign
                default:
                    return false;
            }
        default:
            return false;
    }
}
