// Slugs for room, area and group names: lower-case a-z, 0-9 and single dashes, with Latin
// letters folded to their base letters and everything else a separator.
#include <string>

#include "core/text.h"
#include "core/utf8.h"

namespace {
struct AccentGroup {
    char base;
    std::u32string_view letters;
};
// 87 letters in all.
constexpr AccentGroup kAccents[] = {
    {'a', U"àáâãäåāăą"},  {'c', U"çćĉċč"},     {'d', U"ďđ"},  {'e', U"èéêëēĕėęě"}, {'g', U"ĝğġģ"},
    {'h', U"ĥħ"},         {'i', U"ìíîïĩīĭįı"}, {'j', U"ĵ"},   {'k', U"ķ"},         {'l', U"ĺļľŀł"},
    {'n', U"ñńņň"},       {'o', U"òóôõöøōŏő"}, {'r', U"ŕŗř"}, {'s', U"śŝşš"},      {'t', U"ţťŧ"},
    {'u', U"ùúûüũūŭůűų"}, {'w', U"ŵ"},         {'y', U"ýÿŷ"}, {'z', U"źżž"},
};

// What a lower-case character adds to the slug; empty for a separator.
std::string_view Fold(char32_t c) {
    constexpr std::string_view kAlpha = "abcdefghijklmnopqrstuvwxyz";
    constexpr std::string_view kDigits = "0123456789";
    if (c >= U'a' && c <= U'z') return kAlpha.substr(c - U'a', 1);
    if (c >= U'0' && c <= U'9') return kDigits.substr(c - U'0', 1);
    if (c == 0xDF) return "ss";
    if (c == 0xE6) return "ae";
    if (c == 0x153) return "oe";
    for (const auto& g : kAccents) {
        if (g.letters.find(c) != std::u32string_view::npos) return kAlpha.substr(g.base - 'a', 1);
    }
    return {};
}
}  // namespace

std::string MakeSlug(std::string_view text) {
    std::string slug;
    bool lastDash = false;
    for (char32_t c : DecodeUtf8(text)) {
        std::string_view f = Fold(LowerCodePoint(c));
        if (!f.empty()) {
            slug += f;
            lastDash = false;
        } else if (!slug.empty() && !lastDash) {
            slug += '-';
            lastDash = true;
        }
    }
    if (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}
