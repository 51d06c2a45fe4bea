// CRC-32 runs over bytes, through zlib's table-driven step.
#include "core/crc32.h"

#include <zlib.h>

#include <cstdio>

void BuildCrc32Table() {
    // zlib's table step (slice-by-N where the build allows) is several times the speed of a
    // byte-at-a-time loop; a first call with no bytes makes any table it builds at run time.
    (void)crc32_z(0L, Z_NULL, 0);
}

uint32_t Crc32Update(uint32_t value, const uint8_t* bytes, size_t count) {
    // zlib inverts on the way in and out; this register carries no inversion.
    if (count == 0) return value;
    return ~static_cast<uint32_t>(crc32_z(~value & 0xFFFFFFFFu, bytes, count));
}

uint32_t Crc32(std::string_view bytes) {
    return ~Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Crc32Text(uint32_t crc) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(crc));
    return buf;
}
