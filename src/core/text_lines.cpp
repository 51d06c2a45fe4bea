// Reading a text file into lines: the byte-order mark picks the encoding, any line end counts.
#include <functional>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/files.h"

namespace {
// Turns file bytes of several encodings into lines of clean UTF-8. ReadTextLines calls
// ForEachTextLine, which reads the file whole, has DecodeTextBytes convert it and passes the
// result to ForEachLineOf for cutting. UTF-16 and UTF-32 go through code points on the way, and
// units that form no code point are dropped without an error, so damaged input gives shorter text.
// The callback gets views into a buffer that lives only during the call, so a line kept for later
// must be copied.
std::u32string DecodeUtf16(std::string_view b, bool bigEndian) {
    std::u32string out;
    out.reserve(b.size() / 2);
    char32_t high = 0;  // a pending high surrogate
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        auto b0 = static_cast<uint8_t>(b[i]), b1 = static_cast<uint8_t>(b[i + 1]);
        char32_t u = bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
        if (u >= 0xD800 && u <= 0xDBFF) {
            high = u;  // an unpaired one before it is dropped
            continue;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            // Each half of a pair carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = U+1F600. A low half with none pending adds nothing.
            if (high) out += 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00);
            high = 0;
            continue;
        }
        high = 0;
        out += u;
    }
    return out;
}

std::u32string DecodeUtf32(std::string_view b, bool bigEndian) {
    std::u32string out;
    out.reserve(b.size() / 4);
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            auto byte = static_cast<uint8_t>(b[i + (bigEndian ? k : 3 - k)]);
            v = v << 8 | byte;
        }
        // Surrogates are not characters in UTF-32, so they are skipped here and not paired as in
        // DecodeUtf16.
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) continue;
        out += static_cast<char32_t>(v);
    }
    return out;
}

}  // namespace

std::string DecodeTextBytes(std::string_view body, TextEncoding defaultEncoding) {
    TextEncoding enc = defaultEncoding;
    using namespace std::string_view_literals;
    if (body.starts_with("\xEF\xBB\xBF"sv)) {
        enc = TextEncoding::Utf8;
        body.remove_prefix(3);
    } else if (body.starts_with("\xFF\xFE\x00\x00"sv)) {
        // This mark has to be tested before FF FE, which is its own first two bytes; otherwise
        // UTF-32 text would be decoded as UTF-16.
        enc = TextEncoding::Utf32Le;
        body.remove_prefix(4);
    } else if (body.starts_with("\xFF\xFE"sv)) {
        enc = TextEncoding::Utf16Le;
        body.remove_prefix(2);
    } else if (body.starts_with("\xFE\xFF"sv)) {
        enc = TextEncoding::Utf16Be;
        body.remove_prefix(2);
    } else if (body.starts_with("\x00\x00\xFE\xFF"sv)) {
        enc = TextEncoding::Utf32Be;
        body.remove_prefix(4);
    }
    switch (enc) {
        case TextEncoding::Utf8:
            return CleanUtf8(body);
        case TextEncoding::Utf16Le:
            return ToUtf8(DecodeUtf16(body, false));
        case TextEncoding::Utf16Be:
            return ToUtf8(DecodeUtf16(body, true));
        case TextEncoding::Utf32Le:
            return ToUtf8(DecodeUtf32(body, false));
        case TextEncoding::Utf32Be:
            return ToUtf8(DecodeUtf32(body, true));
    }
    return {};
}

bool ForEachTextLine(const std::string& path, const std::function<void(std::string_view)>& each,
                     TextEncoding defaultEncoding) {
    std::string data;
    if (!ReadWholeFile(path, data)) return false;
    // Valid UTF-8 holds CR and LF only as themselves, so the lines are cut from the bytes.
    ForEachLineOf(CleanUtf8(DecodeTextBytes(data, defaultEncoding)), each);
    return true;
}

void ForEachLineOf(std::string_view text, const std::function<void(std::string_view)>& each) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        each(text.substr(start, i - start));
        // CR LF is one line end: "a\r\n\r\nb" gives "a", "" and "b". Without this step the LF
        // would add an empty line each time.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text that ends in a line end gives no empty last line, and empty text gives no lines.
    if (start < text.size()) each(text.substr(start));
}

int ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                  TextEncoding defaultEncoding) {
    lines.clear();
    if (!ForEachTextLine(
            path, [&lines](std::string_view line) { lines.emplace_back(line); }, defaultEncoding))
        return -1;
    return static_cast<int>(lines.size());
}
