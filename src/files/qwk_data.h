// The QWK block format: QwkDataBuffer, the one buffer every packing writes MESSAGES.DAT into,
// and the writers of its 128-byte blocks (fields, bytes, padding and whole message records).
// Invariants: the buffer only grows (64 KB at first use, doubled when full) and is emptied,
// never shrunk, at the start of a packing; every record it holds is a whole number of blocks.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct QwkBuffer {
    std::string bytes;  // capacity kept between packings; size() is the length written
};
extern QwkBuffer QwkDataBuffer;

constexpr size_t kQwkBlock = 128;
constexpr uint8_t kQwkLineEnd = 0xE3;

// Empties the buffer (keeping what it has allocated).
void ResetQwkData();
// The byte for a character: ASCII as it is, else its CP437 byte, else the ASCII stand-in.
uint8_t ToQwkByte(char32_t codePoint);
// Exactly width bytes: the UTF-8 text's characters through ToQwkByte, cut or blank-filled.
void PutQwkField(const std::string& text, size_t width);
void PutQwkByte(uint8_t byte);
// Blanks up to the next multiple of 128.
void PadQwkBlock();
// The last two digits of n, with a leading zero ("%mm", "%yy" in the packet's dates).
std::string QwkTwoDigits(int n);
// UTF-8 text as single-byte text through ToQwkByte, every character kept.
std::string QwkBytesOf(const std::string& text);
// One record: header block and text blocks. time is local seconds; conference 0 and private
// for mail.
void WriteQwkMessage(int64_t conference, int64_t number, bool isPrivate, int64_t time,
                     const std::string& to, const std::string& from, const std::string& subject,
                     const std::string& body, int64_t reference);
