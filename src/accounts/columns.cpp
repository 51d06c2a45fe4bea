// Fixed-width columns for the lists.
#include "accounts/columns.h"

#include "core/utf8.h"

namespace {
std::u32string Cut(const std::string& text, int64_t width) {
    std::u32string chars = DecodeUtf8(text);
    if (width < 0) width = 0;
    if (static_cast<int64_t>(chars.size()) > width) chars.resize(static_cast<size_t>(width));
    return chars;
}
}  // namespace

std::string LeftAligned(const std::string& text, int64_t width) {
    std::u32string chars = Cut(text, width);
    chars.append(static_cast<size_t>(width) - chars.size(), U' ');
    return ToUtf8(chars);
}

std::string RightAligned(const std::string& text, int64_t width) {
    std::u32string chars = Cut(text, width);
    chars.insert(0, static_cast<size_t>(width) - chars.size(), U' ');
    return ToUtf8(chars);
}
