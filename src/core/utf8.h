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
// The first n code points of UTF-8 text (none for n of 0 or less).
std::string FirstChars(std::string_view text, int64_t n);
// The text cut to n code points or filled with spaces up to n (list columns).
std::string FitChars(std::string_view text, int64_t n);
// Number of code points in valid UTF-8 text.
size_t Utf8Length(std::string_view text);

// Incremental strict decoding for byte streams, one byte at a time, with the state kept by the
// caller (a node keeps it in its own fields). Returns true and sets out when a code point is
// complete; invalid input is dropped, and a byte that breaks a sequence starts afresh.
bool FeedUtf8Byte(uint8_t byte, int64_t& code, int64_t& pending, char32_t& out);

struct Utf8Decoder {
    int64_t code = 0;
    int64_t pending = 0;  // continuation bytes still expected
    bool Feed(uint8_t byte, char32_t& out) { return FeedUtf8Byte(byte, code, pending, out); }
};
