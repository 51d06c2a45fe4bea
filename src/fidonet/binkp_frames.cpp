// The BinkP frame layer: a 2-byte big-endian header (bit 15 marks a command, bits 0-14 the
// payload length), commands queued with their number byte, file data in frames of at most
// 8,192 bytes, and received bytes cut into frames where they lie, the data frames of a piece
// written to the file being received together.
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fidonet/binkp.h"
#include "platform/clock.h"

void QueueBinkpBytes(BinkpSession& s, const uint8_t* bytes, size_t count) {
    if (s.sendBuffer.empty()) s.sendBuffer.resize(73744);
    const int64_t n = static_cast<int64_t>(count);
    if (s.sendLength + n > static_cast<int64_t>(s.sendBuffer.size()) && s.sendDone > 0) {
        std::memmove(s.sendBuffer.data(), s.sendBuffer.data() + s.sendDone,
                     static_cast<size_t>(s.sendLength - s.sendDone));
        s.sendLength -= s.sendDone;
        s.sendDone = 0;
    }
    if (s.sendLength + n > static_cast<int64_t>(s.sendBuffer.size()))
        s.sendBuffer.resize(static_cast<size_t>(s.sendLength + n + 65536));
    if (count) std::memcpy(s.sendBuffer.data() + s.sendLength, bytes, count);
    s.sendLength += n;
}

void SendBinkpCommand(BinkpSession& s, int number, const std::string& text) {
    // A command longer than a frame holds is cut: nothing this side sends comes near it.
    const size_t length = std::min<size_t>(text.size() + 1, 0x7fff);
    const uint8_t head[3] = {static_cast<uint8_t>(0x80 | (length >> 8)),
                             static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(number)};
    QueueBinkpBytes(s, head, 3);
    QueueBinkpBytes(s, reinterpret_cast<const uint8_t*>(text.data()), length - 1);
}

void SendBinkpData(BinkpSession& s, const uint8_t* bytes, size_t count) {
    const uint8_t head[2] = {static_cast<uint8_t>((count >> 8) & 0x7f),
                             static_cast<uint8_t>(count & 0xff)};
    QueueBinkpBytes(s, head, 2);
    QueueBinkpBytes(s, bytes, count);
}

void FlushBinkpOutput(BinkpSession& s) {
    while (s.sendDone < s.sendLength) {
        const uint8_t* from = s.sendBuffer.data() + s.sendDone;
        const size_t count = static_cast<size_t>(s.sendLength - s.sendDone);
        const int64_t taken = s.sender ? s.sender(s.senderContext, from, count)
                                       : OfferConnection(s.connection, from, count);
        if (taken <= 0) break;
        s.sendDone += taken;
    }
    if (s.sendDone >= s.sendLength) s.sendDone = s.sendLength = 0;
}

namespace {

constexpr int kWriteBatch = 16;

// The data frames of one input piece for the file being received, written with one writev
// before anything else happens (a command, the file's end, the end of the piece).
struct DataBatch {
    iovec parts[kWriteBatch];
    int count = 0;
};

bool WriteParts(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t put = writev(fd, parts, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        size_t left = static_cast<size_t>(put);
        for (; count > 0 && left >= parts->iov_len; ++parts, --count) left -= parts->iov_len;
        if (count > 0) {
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

void FlushData(BinkpSession& s, DataBatch& batch) {
    if (batch.count == 0) return;
    const bool written = s.inFile && WriteParts(fileno(s.inFile), batch.parts, batch.count);
    batch.count = 0;
    if (!written) {
        FailBinkpSession(s, "Can't write " + s.inName, true);
        return;
    }
    if (s.inGot >= s.inSize) FinishReceivedFile(s);
}

void TakeData(BinkpSession& s, DataBatch& batch, const uint8_t* bytes, int64_t length) {
    if (!s.inFile) return;  // no file, or one refused: the data is dropped
    const int64_t n = std::min(length, s.inSize - s.inGot);
    if (n <= 0) return;
    batch.parts[batch.count++] = {const_cast<uint8_t*>(bytes), static_cast<size_t>(n)};
    s.inGot += n;
    if (batch.count == kWriteBatch || s.inGot >= s.inSize) FlushData(s, batch);
}

int64_t FrameLength(const uint8_t* head) {
    return ((head[0] & 0x7f) << 8) | head[1];
}

// A whole frame: data for the file, or a command once the data before it is written.
void TakeFrame(BinkpSession& s, DataBatch& batch, const uint8_t* head) {
    const int64_t length = FrameLength(head);
    if (length == 0) return;
    const uint8_t* payload = head + 2;
    if (!(head[0] & 0x80)) {
        TakeData(s, batch, payload, length);
        return;
    }
    FlushData(s, batch);
    if (s.finished) return;
    const char* text = reinterpret_cast<const char*>(payload + 1);
    const size_t end = std::find(text, text + (length - 1), '\0') - text;  // ends at the first NUL
    HandleBinkpCommand(s, payload[0], std::string(text, end));
}

}  // namespace

void BinkpInput(BinkpSession& s, const uint8_t* bytes, size_t count) {
    s.lastActivity = TickMs();
    DataBatch batch;
    // A frame begun in an earlier piece is completed first, from as few bytes as it needs;
    // whole frames are then taken where they lie, and only a frame's start is kept.
    while (s.inputLength > 0 && count > 0 && !s.finished) {
        const int64_t need = s.inputLength < 2
                                 ? 2 - s.inputLength
                                 : FrameLength(s.inputBuffer.data()) + 2 - s.inputLength;
        const size_t take = std::min(count, static_cast<size_t>(need));
        std::memcpy(s.inputBuffer.data() + s.inputLength, bytes, take);
        s.inputLength += static_cast<int64_t>(take);
        bytes += take;
        count -= take;
        if (s.inputLength >= 2 && s.inputLength == FrameLength(s.inputBuffer.data()) + 2) {
            TakeFrame(s, batch, s.inputBuffer.data());
            FlushData(s, batch);
            s.inputLength = 0;
        }
    }
    size_t at = 0;
    while (count - at > 1 && !s.finished) {
        const int64_t length = FrameLength(bytes + at);
        if (static_cast<int64_t>(count - at) < length + 2) break;
        TakeFrame(s, batch, bytes + at);
        at += static_cast<size_t>(length) + 2;
    }
    FlushData(s, batch);
    if (s.finished || at >= count) return;
    if (s.inputBuffer.size() < kBinkpFrameBytes) s.inputBuffer.resize(kBinkpFrameBytes);
    std::memcpy(s.inputBuffer.data(), bytes + at, count - at);
    s.inputLength = static_cast<int64_t>(count - at);
}
