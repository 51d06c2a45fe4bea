// The one wire-buffer pair of the SSH server: ByteBuffer builds payloads and packets,
// SshReader walks a received payload. Every SSH stage reads and writes through these.
// Invariant of SshReader: once a read would pass the end, the error flag stays set, the
// position stays where it was and every later read yields 0 or nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ByteBuffer {
    std::vector<uint8_t> bytes;  // bytes.size() is the capacity
    size_t length = 0;
    std::string_view View() const { return {reinterpret_cast<const char*>(bytes.data()), length}; }
};

void ReserveByteBuffer(ByteBuffer& buffer, size_t extra);
void PutByte(ByteBuffer& buffer, uint8_t byte);
void PutUint32(ByteBuffer& buffer, uint32_t value);
void PutBytes(ByteBuffer& buffer, const void* bytes, int64_t length);
void PutSshString(ByteBuffer& buffer, const void* bytes, int64_t length);
void PutSshString(ByteBuffer& buffer, std::string_view bytes);
void PutSshText(ByteBuffer& buffer, std::string_view utf8Text);
void PutMpint(ByteBuffer& buffer, const uint8_t* bigEndian, size_t length);
void FreeByteBuffer(ByteBuffer& buffer);

struct SshReader {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    size_t position = 0;
    bool error = false;
};

SshReader MakeSshReader(const uint8_t* bytes, size_t length, size_t position);
uint8_t GetByte(SshReader& reader);
uint32_t GetUint32(SshReader& reader);
bool GetSshBool(SshReader& reader);
// The string's bytes (empty on error).
std::string GetSshString(SshReader& reader);
// Texts on the wire are UTF-8 already; the bytes are kept as they came.
std::string GetSshText(SshReader& reader);
