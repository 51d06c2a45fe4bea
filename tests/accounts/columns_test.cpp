/*
 * Runs one table through both functions. Width counts characters, so the five bytes of
 * \xC3\xA9t\xC3\xA9 are three wide and get one space at width 4, while both sides cut from the
 * end.
 */
#include "accounts/columns.h"

#include <gtest/gtest.h>

TEST(Columns, CutAndPadByCharacters) {
    struct Case {
        const char* text;
        int64_t width;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"abc", 5, "abc  ", "  abc"},
        {"abcdef", 3, "abc", "abc"},
        {"\xC3\xA9t\xC3\xA9", 4, "\xC3\xA9t\xC3\xA9 ", " \xC3\xA9t\xC3\xA9"},
        {"abc", 0, "", ""},
        {"abc", -4, "", ""},  // a negative width is an empty column, never a huge one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LeftAligned(c.text, c.width), c.left) << c.text << " " << c.width;
        EXPECT_EQ(RightAligned(c.text, c.width), c.right) << c.text << " " << c.width;
    }
}
