// The BinkP frame layer: a 2-byte big-endian header (bit 15 marks a command, bits 0-14 the
// payload length), commands queued with their number byte, file data in frames of at most
// 8,192 bytes, and received bytes cut into frames, data written straight to the file being
// received.
#include <algorithm>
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

void TakeData(BinkpSession& s, const uint8_t* bytes, int64_t length) {
    if (!s.inFile) return;  // no file, or one refused: the data is dropped
    const int64_t n = std::min(length, s.inSize - s.inGot);
    if (n <= 0) return;
    if (std::fwrite(bytes, 1, static_cast<size_t>(n), s.inFile) != static_cast<size_t>(n)) {
        FailBinkpSession(s, "Can't write " + s.inName, true);
        return;
    }
    s.inGot += n;
    if (s.inGot >= s.inSize) FinishReceivedFile(s);
}

}  // namespace

void BinkpInput(BinkpSession& s, const uint8_t* bytes, size_t count) {
    s.lastActivity = TickMs();
    if (s.inputBuffer.empty()) s.inputBuffer.resize(65540);
    if (s.inputLength + static_cast<int64_t>(count) > static_cast<int64_t>(s.inputBuffer.size()))
        s.inputBuffer.resize(static_cast<size_t>(s.inputLength) + count + 65536);
    if (count) std::memcpy(s.inputBuffer.data() + s.inputLength, bytes, count);
    s.inputLength += static_cast<int64_t>(count);
    int64_t at = 0;
    while (s.inputLength - at > 1 && !s.finished) {
        const uint8_t* head = s.inputBuffer.data() + at;
        const bool command = (head[0] & 0x80) != 0;
        const int64_t length = ((head[0] & 0x7f) << 8) | head[1];
        if (s.inputLength - at < length + 2) break;
        const uint8_t* payload = head + 2;
        if (length > 0) {
            if (!command) {
                TakeData(s, payload, length);
            } else {
                const char* text = reinterpret_cast<const char*>(payload + 1);
                const size_t end =
                    std::find(text, text + (length - 1), '\0') - text;  // ends at the first NUL
                HandleBinkpCommand(s, payload[0], std::string(text, end));
            }
        }
        at += length + 2;
    }
    if (at > 0) {
        std::memmove(s.inputBuffer.data(), s.inputBuffer.data() + at,
                     static_cast<size_t>(s.inputLength - at));
        s.inputLength -= at;
    }
}
