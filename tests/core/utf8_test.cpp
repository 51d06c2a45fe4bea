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

// A cut counts characters, not bytes, whether the head is ASCII or not, and drops what is
// invalid only when it has to decode.
TEST(Utf8, FirstCharsCutsAtCharacters) {
    struct Case {
        const char* in;
        int64_t n;
        const char* out;
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"abc", -2, ""},
        {"ab\xC3\xA9z", 3, "ab\xC3\xA9"},  // the third character is two bytes
        {"abc\xC3\xA9", 3, "abc"},         // ASCII head, more after it
        {"\xC3\xA9\xC3\xA9x", 2, "\xC3\xA9\xC3\xA9"},
        {"a\x80zq", 2, "az"},  // an invalid byte inside the cut is dropped
        {"", 4, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstChars(c.in, c.n), c.out) << c.in << " " << c.n;
}
