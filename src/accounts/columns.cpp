// Fixed-width columns for the lists.
#include "accounts/columns.h"

#include "core/utf8.h"

namespace {
// The text cut to width characters (a negative width counts as 0), and the spaces it needs.
std::u32string Cut(const std::string& text, int64_t width, size_t& pad) {
    std::u32string chars = DecodeUtf8(text);
    size_t w = width < 0 ? 0 : static_cast<size_t>(width);
    if (chars.size() > w) chars.resize(w);
    pad = w - chars.size();
    return chars;
}
}  // namespace

std::string LeftAligned(const std::string& text, int64_t width) {
    size_t pad;
    std::u32string chars = Cut(text, width, pad);
    chars.append(pad, U' ');
    return ToUtf8(chars);
}

std::string RightAligned(const std::string& text, int64_t width) {
    size_t pad;
    std::u32string chars = Cut(text, width, pad);
    chars.insert(0, pad, U' ');
    return ToUtf8(chars);
}
