// UTF-8 encoding and strict decoding.
#include "core/utf8.h"

#include <algorithm>

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

bool FeedUtf8Byte(uint8_t b, int64_t& code, int64_t& pending, char32_t& out) {
    if (pending > 0) {
        if ((b & 0xC0) == 0x80) {
            // The second byte of a three- or four-byte form decides overlong forms, surrogates
            // and values past U+10FFFF; code still holds the lead byte's bits here.
            bool second = (pending == 2 && code < 0x10) || (pending == 3 && code < 0x08);
            if (second) {
                bool bad = (pending == 2 && code == 0x0 && b < 0xA0) ||   // overlong
                           (pending == 2 && code == 0xD && b >= 0xA0) ||  // surrogate
                           (pending == 3 && code == 0x0 && b < 0x90) ||   // overlong
                           (pending == 3 && code == 0x4 && b >= 0x90) ||  // past U+10FFFF
                           (pending == 3 && code > 0x4);
                if (bad) {
                    pending = 0;
                    return false;
                }
            }
            code = (code << 6) | (b & 0x3F);
            if (--pending > 0) return false;
            out = static_cast<char32_t>(code);
            return true;
        }
        pending = 0;  // the sequence broke off: drop it and read this byte afresh
    }
    if (b < 0x80) {
        out = b;
        return true;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        code = b & 0x1F, pending = 1;
    } else if ((b & 0xF0) == 0xE0) {
        code = b & 0x0F, pending = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
        code = b & 0x07, pending = 3;
    }
    return false;  // stray continuation bytes, C0, C1 and F5..FF are never valid
}

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    Utf8Decoder d;
    char32_t c;
    for (char ch : text)
        if (d.Feed(static_cast<uint8_t>(ch), c)) out += c;
    return out;
}

std::string CleanUtf8(std::string_view text) {
    // ASCII is valid as it is, and most texts are: no need to decode and encode it again.
    bool ascii = true;
    for (char ch : text) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    if (ascii) return std::string(text);
    return ToUtf8(DecodeUtf8(text));
}

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (char ch : text)
        if ((static_cast<uint8_t>(ch) & 0xC0) != 0x80) ++n;
    return n;
}

std::string FirstChars(std::string_view text, int64_t n) {
    if (n < 0) n = 0;
    // n ASCII bytes are n characters whatever follows them: most texts need no decoding (a
    // page directory cuts a thousand descriptions each full inserter run).
    const std::string_view head = text.substr(
        0, static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(text.size()))));
    bool ascii = true;
    for (char ch : head) ascii = ascii && static_cast<uint8_t>(ch) < 0x80;
    if (ascii) return std::string(head);
    std::u32string chars = DecodeUtf8(text);
    if (static_cast<int64_t>(chars.size()) > n) chars.resize(static_cast<size_t>(n));
    return ToUtf8(chars);
}

std::string FitChars(std::string_view text, int64_t n) {
    std::u32string chars = DecodeUtf8(text);
    if (n < 0) n = 0;
    chars.resize(static_cast<size_t>(n), U' ');
    return ToUtf8(chars);
}
