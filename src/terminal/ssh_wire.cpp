// ByteBuffer writers and SshReader readers in SSH's encodings (RFC 4251 section 5).
#include "terminal/ssh_wire.h"

#include <cstring>

// Packs bytes, big-endian numbers and length-prefixed strings into a growing buffer, and reads
// them back from a received payload. The writers make room through ReserveByteBuffer, which
// doubles the capacity from 1024, so a need of 1500 gives 2048; growth can move the storage, so a
// View must not be kept across a write. The readers borrow the payload, which must outlive them,
// and report a short one through the error flag, so a caller can read several fields and check
// once.
void ReserveByteBuffer(ByteBuffer& buffer, size_t extra) {
    size_t need = buffer.length + extra;
    if (need <= buffer.bytes.size()) return;
    size_t cap = buffer.bytes.empty() ? 1024 : buffer.bytes.size();
    while (cap < need) cap *= 2;
    buffer.bytes.resize(cap);
}

void PutByte(ByteBuffer& buffer, uint8_t byte) {
    ReserveByteBuffer(buffer, 1);
    buffer.bytes[buffer.length++] = byte;
}

void PutUint32(ByteBuffer& buffer, uint32_t value) {
    ReserveByteBuffer(buffer, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        buffer.bytes[buffer.length++] = static_cast<uint8_t>(value >> shift);
}

// Zero or negative lengths write nothing. The source must not lie in the same buffer, which may
// move when it grows.
void PutBytes(ByteBuffer& buffer, const void* bytes, int64_t length) {
    if (length <= 0) return;
    ReserveByteBuffer(buffer, static_cast<size_t>(length));
    std::memcpy(buffer.bytes.data() + buffer.length, bytes, static_cast<size_t>(length));
    buffer.length += static_cast<size_t>(length);
}

void PutSshString(ByteBuffer& buffer, const void* bytes, int64_t length) {
    // A negative length becomes an empty string, matching PutBytes, which then adds nothing.
    PutUint32(buffer, static_cast<uint32_t>(length > 0 ? length : 0));
    PutBytes(buffer, bytes, length);
}

void PutSshString(ByteBuffer& buffer, std::string_view bytes) {
    PutSshString(buffer, bytes.data(), static_cast<int64_t>(bytes.size()));
}

void PutSshText(ByteBuffer& buffer, std::string_view utf8Text) {
    PutSshString(buffer, utf8Text);
}

// An mpint is signed and has no needless leading zeros: 00 80 is written as length 2 and 00 80,
// since a bare 80 would read as negative, while 00 05 becomes length 1 and 05. All zeros give
// length 0.
void PutMpint(ByteBuffer& buffer, const uint8_t* bigEndian, size_t length) {
    size_t start = 0;
    while (start < length && bigEndian[start] == 0) ++start;
    size_t rest = length - start;
    bool pad = rest > 0 && (bigEndian[start] & 0x80) != 0;
    PutUint32(buffer, static_cast<uint32_t>(rest + (pad ? 1 : 0)));
    if (pad) PutByte(buffer, 0);
    PutBytes(buffer, bigEndian + start, static_cast<int64_t>(rest));
}

void FreeByteBuffer(ByteBuffer& buffer) {
    std::vector<uint8_t>().swap(buffer.bytes);
    buffer.length = 0;
}

SshReader MakeSshReader(const uint8_t* bytes, size_t length, size_t position) {
    SshReader reader;
    reader.bytes = bytes;
    reader.length = length;
    // Clamped so that length - position in Has cannot wrap.
    reader.position = position <= length ? position : length;
    return reader;
}

namespace {
bool Has(SshReader& reader, size_t count) {
    if (reader.error || reader.length - reader.position < count) {
        reader.error = true;
        return false;
    }
    return true;
}
}  // namespace

uint8_t GetByte(SshReader& reader) {
    if (!Has(reader, 1)) return 0;
    return reader.bytes[reader.position++];
}

uint32_t GetUint32(SshReader& reader) {
    if (!Has(reader, 4)) return 0;
    const uint8_t* p = reader.bytes + reader.position;
    reader.position += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool GetSshBool(SshReader& reader) {
    return GetByte(reader) != 0;
}

std::string GetSshString(SshReader& reader) {
    if (!Has(reader, 4)) return {};
    size_t at = reader.position;
    const uint8_t* p = reader.bytes + at;
    uint32_t len = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // Has made sure of the four length bytes, so this cannot wrap. The position moves only after
    // the body is known to fit.
    if (reader.length - at - 4 < len) {
        reader.error = true;
        return {};
    }
    reader.position = at + 4 + len;
    return std::string(reinterpret_cast<const char*>(p + 4), len);
}

std::string GetSshText(SshReader& reader) {
    return GetSshString(reader);
}
