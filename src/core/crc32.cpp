// The CRC-32 table and its runs over bytes.
#include "core/crc32.h"

#include <array>
#include <cstdio>

namespace {
const std::array<uint32_t, 256>& Table() {
    // A function-local static is built once, safely even when threads race to it.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}
}  // namespace

void BuildCrc32Table() {
    (void)Table();
}

uint32_t Crc32Update(uint32_t value, const uint8_t* bytes, size_t count) {
    const auto& t = Table();
    for (size_t i = 0; i < count; ++i) value = t[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    return value;
}

uint32_t Crc32(std::string_view bytes) {
    return ~Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Crc32Text(uint32_t crc) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(crc));
    return buf;
}
