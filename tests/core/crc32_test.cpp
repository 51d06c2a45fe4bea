/*
 * Checks CRC-32 over whole strings, its text form and a running update, against known values and
 * zlib's result for the same bytes.
 */
#include "core/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

TEST(Crc32, KnownValues) {
    BuildCrc32Table();
    BuildCrc32Table();  // a second call changes nothing
    struct Case {
        std::string in;
        uint32_t crc;
    };
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(4, '\0'), 0x2144DF1Cu},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc32(c.in), c.crc) << c.in;
    EXPECT_EQ(Crc32Text(0xCBF43926u), "cbf43926");
    // The text form is padded to eight lower-case digits.
    EXPECT_EQ(Crc32Text(0xABCDu), "0000abcd");
}

TEST(Crc32, ChunksGiveTheSameCrcAsTheWholeAndMatchZlib) {
    std::string data;
    for (int i = 0; i < 5000; ++i) data += static_cast<char>((i * 7919 + 13) & 0xFF);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    uint32_t v = 0xFFFFFFFFu;
    v = Crc32Update(v, p, 1);
    v = Crc32Update(v, p + 1, 2047);
    v = Crc32Update(v, p + 2048, data.size() - 2048);
    // The running value starts at all ones and is inverted once, after the last chunk; inverting
    // between the chunks of 1, 2047 and 2952 bytes would break the chain.
    EXPECT_EQ(~v, Crc32(data));
    EXPECT_EQ(Crc32(data), static_cast<uint32_t>(crc32(0L, p, static_cast<uInt>(data.size()))));
}
