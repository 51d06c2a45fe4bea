// UTF-8 at the edges: text is kept as UTF-8 bytes and walked or edited as code points.
// The decoder drops what is not valid UTF-8 (overlong forms, surrogates, values above
// U+10FFFF, stray continuation bytes), so no invalid text reaches storage, HTML or JSON.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

void AppendUtf8(std::string& out, char32_t codePoint);
std::string ToUtf8(std::u32string_view text);
std::u32string DecodeUtf8(std::string_view text);
// The text with every invalid sequence dropped.
std::string CleanUtf8(std::string_view text);
// Number of code points in valid UTF-8 text.
size_t Utf8Length(std::string_view text);

// Incremental decoder for byte streams: feed bytes one at a time.
struct Utf8Decoder {
    char32_t code = 0;
    int pending = 0;    // continuation bytes still expected
    int total = 0;      // length of the sequence being read
    // Returns true and sets out when a code point is complete; invalid input is dropped.
    bool Feed(uint8_t byte, char32_t& out);
};
