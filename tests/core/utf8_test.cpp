#include "core/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, DropsInvalidFormsAndKeepsValidOnes) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    const Case cases[] = {
        {"abc", U"abc"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC0\xAF", U""},          // overlong "/"
        {"\xE0\x80\xAF", U""},      // overlong, three bytes
        {"\xED\xA0\x80", U""},      // surrogate D800
        {"\xF4\x90\x80\x80", U""},  // above U+10FFFF
        {"a\x80z", U"az"},          // stray continuation
        {"\xC3"
         "A",
         U"A"},  // broken sequence, next byte kept
        {"\xFF\xFE", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    EXPECT_EQ(ToUtf8(U"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8Length("\xC3\xA9x"), 2u);
}
