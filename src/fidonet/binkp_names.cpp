// File names in BinkP: the "\xHH" escapes of the wire (a name is one word of M_FILE, M_GOT,
// M_GET and M_SKIP, so a space can't travel as it is), and the name a received file is stored
// under in the inbound folder.
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/binkp.h"

std::string EscapeBinkpName(std::string_view name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c > ' ' && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string UnescapeBinkpName(std::string_view wire) {
    std::string out;
    for (size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == '\\' && i + 3 < wire.size() && (wire[i + 1] == 'x' || wire[i + 1] == 'X')) {
            const int high = HexDigitValue(wire[i + 2]), low = HexDigitValue(wire[i + 3]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 3;
                continue;
            }
        }
        out += wire[i];
    }
    return out;
}

std::string ReceivedFileName(const std::string& announced, std::string& why) {
    std::string name = UnescapeBinkpName(announced);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    for (size_t at; (at = name.find("..")) != std::string::npos;) name.erase(at, 2);
    for (size_t at; (at = name.find('\\')) != std::string::npos;) name.erase(at, 1);
    if (name.empty() || name.size() > 255) {
        why = "its name is empty or too long";
        return {};
    }
    if (name[0] == '.') {
        why = "its name begins with \".\"";
        return {};
    }
    // Spaces and letters beyond ASCII are kept (in UTF-8); control characters, bytes that
    // aren't UTF-8 and ":" are not.
    bool usable = CleanUtf8(name) == name;
    for (char32_t c : DecodeUtf8(name))
        usable = usable && c >= ' ' && c != 0x7f && (c < 0x80 || c > 0x9f) && c != ':';
    if (!usable) {
        why = "its name has a character that can't be used";
        return {};
    }
    return name;
}
