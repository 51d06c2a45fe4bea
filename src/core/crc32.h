// CRC-32 of IEEE 802.3, as zip, ZMODEM and FidoNet TIC files use it: reflected polynomial
// 0xEDB88320, register started at 0xFFFFFFFF, result inverted. The tables are zlib's, built
// once and never changed, so any thread may use them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Builds the table; start-up calls it once so no caller pays for it later. Calling it again
// does nothing.
void BuildCrc32Table();
// Runs the register value over count bytes, with no start value or final inversion, so a CRC
// can be carried over several chunks: ~Crc32Update(0xFFFFFFFF, ...) is the CRC of them all.
uint32_t Crc32Update(uint32_t value, const uint8_t* bytes, size_t count);
// The finished CRC-32 of the bytes.
uint32_t Crc32(std::string_view bytes);
// The CRC as 8 lower-case hex digits, as TIC files carry it.
std::string Crc32Text(uint32_t crc);
