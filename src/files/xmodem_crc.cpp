// The CRC-16 of XMODEM, YMODEM and ZMODEM's 16-bit frames (declared in files/xmodem.h).
#include <array>
#include <cstddef>
#include <cstdint>

#include "files/xmodem.h"

namespace {
// CRC-16/XMODEM eight bytes a step (slice-by-8): table k holds the register's change for a byte
// followed by k zero bytes, so the eight lookups of a step are independent of each other.
using Crc16Tables = std::array<std::array<uint16_t, 256>, 8>;

const Crc16Tables& Crc16Table() {
    static const Crc16Tables tables = [] {
        Crc16Tables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(c << 1);
            t[0][i] = c;
        }
        for (size_t k = 1; k < 8; ++k)
            for (size_t i = 0; i < 256; ++i) {
                const uint16_t prev = t[k - 1][i];
                t[k][i] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
            }
        return t;
    }();
    return tables;
}
}  // namespace

uint16_t Crc16Xmodem(const uint8_t* bytes, size_t count, uint16_t initial) {
    const Crc16Tables& t = Crc16Table();
    uint16_t crc = initial;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* b = bytes + i;
        crc =
            static_cast<uint16_t>(t[7][b[0] ^ (crc >> 8)] ^ t[6][b[1] ^ (crc & 0xFF)] ^ t[5][b[2]] ^
                                  t[4][b[3]] ^ t[3][b[4]] ^ t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}
