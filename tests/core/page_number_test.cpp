/*
 * Checks the two conversions between page numbers and their text: parsing accepts three hex digits
 * from 100 to 8FF, in either case and with spaces around them, and gives -1 for anything else.
 */
#include "core/page_number.h"

#include <gtest/gtest.h>

TEST(PageNumber, ParsesOnlyThreeHexDigitsInRange) {
    struct Case {
        std::string in;
        int out;
    };
    const Case cases[] = {
        {" 1a0 ", 0x1A0}, {"100", 0x100}, {"8ff", 0x8FF}, {"8FF", 0x8FF}, {"  7Fe", 0x7FE},
        {"0FF", -1},      {"900", -1},    {"10", -1},     {"1000", -1},   {"1G0", -1},
        {"1 0", -1},      {"+10", -1},    {"-10", -1},    {"", -1},       {"   ", -1},
        {"\t100", -1},    {"100\n", -1},  {"0x1", -1},    {"1a0 x", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParsePageNumber(c.in), c.out) << "[" << c.in << "]";
}

// Short numbers are padded with zeros and long ones keep their first three digits, so 0x1234 gives
// "123".
TEST(PageNumber, TextIsThreeUpperCaseHexDigits) {
    struct Case {
        int in;
        std::string out;
    };
    const Case cases[] = {{0x100, "100"}, {0x8FF, "8FF"}, {0x1A0, "1A0"},
                          {0, "000"},     {0xA, "00A"},   {0x1234, "123"}};
    for (const auto& c : cases) EXPECT_EQ(PageNumberText(c.in), c.out) << c.in;
    // Each valid page must survive the trip to text and back.
    for (int p = 0x100; p <= 0x8FF; ++p) ASSERT_EQ(ParsePageNumber(PageNumberText(p)), p);
}
