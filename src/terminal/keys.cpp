// KeyName: the text a screen's input function receives for one key.
#include "terminal/keys.h"

#include "core/utf8.h"

// Named keys are matched first, then function keys, control codes and characters, so Backspace,
// Tab, Enter and Escape get their words before the caret rule can claim them.
std::string KeyName(int64_t code) {
    switch (code) {
        case kKeyBackspace:
            return "BS";
        case kKeyTab:
            return "TAB";
        case kKeyEnter:
            return "ENTER";
        case kKeyEscape:
            return "ESC";
        case kKeyUp:
            return "UP";
        case kKeyDown:
            return "DOWN";
        case kKeyRight:
            return "RIGHT";
        case kKeyLeft:
            return "LEFT";
        case kKeyHome:
            return "HOME";
        case kKeyEnd:
            return "END";
        case kKeyPageUp:
            return "PGUP";
        case kKeyPageDown:
            return "PGDN";
        case kKeyInsert:
            return "INS";
        case kKeyDelete:
            return "DEL";
        default:
            break;
    }
    if (code >= kKeyF1 && code <= kKeyF10) return "F" + std::to_string(code - kKeyF1 + 1);
    // Code 3 gives "^C", as 3 + 64 is 'C'. The braces matter: parentheses would pick the
    // count-and-character constructor.
    if (code >= 0 && code < 32) return std::string{'^', static_cast<char>(code + 64)};
    std::string out;
    // A negative code or an unassigned one such as 0x11000B skips this and yields an empty string.
    if (code >= 0 && code <= 0x10FFFF) AppendUtf8(out, static_cast<char32_t>(code));
    return out;
}

// Matching is exact and case-sensitive; an empty list gives false.
bool KeyIsOneOf(const std::string& key, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (key == name) return true;
    return false;
}
