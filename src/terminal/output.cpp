// The node output buffer and the raw byte paths into it, and the console's watch copy.
// Invariant: bytes [outSent, outLen) of outBuf wait to be sent and outLen <= outCap <=
// outBuf.size(); the buffer only grows, and sent bytes are compacted away only when it must.
#include "terminal/output.h"

#include <cstring>

int64_t WatchedNode = 0;
std::vector<uint8_t> WatchBuffer;

void CaptureWatchedOutput(const uint8_t* bytes, size_t count) {
    if (count == 0 || WatchBuffer.size() + count > kWatchBufferLimit) return;
    WatchBuffer.insert(WatchBuffer.end(), bytes, bytes + count);
}

void ResetWatchBuffer() {
    WatchedNode = 0;
    WatchBuffer.clear();
}

static bool IsWatched(const Node& node) {
    return WatchedNode != 0 && WatchedNode == node.number;
}

void GrowOutputBuffer(Node& node, size_t extra) {
    size_t len = static_cast<size_t>(node.outLen);
    size_t cap = static_cast<size_t>(node.outCap);
    if (len + extra <= cap && node.outBuf.size() >= cap) return;
    if (node.outSent > 0) {
        size_t sent = static_cast<size_t>(node.outSent);
        std::memmove(node.outBuf.data(), node.outBuf.data() + sent, len - sent);
        len -= sent;
        node.outLen = static_cast<int64_t>(len);
        node.outSent = 0;
    }
    if (cap == 0) cap = 8192;
    while (len + extra > cap) cap *= 2;
    if (node.outBuf.size() < cap) node.outBuf.resize(cap);
    node.outCap = static_cast<int64_t>(cap);
}

static void StoreByte(Node& node, uint8_t byte) {
    node.outBuf[node.outLen++] = byte;
}

void PushByte(Node& node, uint8_t byte) {
    if (IsWatched(node) && WatchBuffer.size() < kWatchBufferLimit) WatchBuffer.push_back(byte);
    GrowOutputBuffer(node, 2);
    StoreByte(node, byte);
    // Telnet reads 255 as IAC, so a data byte 255 goes out twice.
    if (byte == 255 && node.connKind == kConnTelnet) StoreByte(node, 255);
}

void PushBytes(Node& node, const uint8_t* bytes, size_t count) {
    if (node.connKind == kConnTelnet) {
        for (size_t i = 0; i < count; ++i) PushByte(node, bytes[i]);
        return;
    }
    if (count == 0) return;
    if (IsWatched(node)) CaptureWatchedOutput(bytes, count);
    GrowOutputBuffer(node, count);
    std::memcpy(node.outBuf.data() + node.outLen, bytes, count);
    node.outLen += static_cast<int64_t>(count);
}

void PushNegotiationByte(Node& node, uint8_t byte) {
    GrowOutputBuffer(node, 1);
    StoreByte(node, byte);
}

void SendRaw(Node& node, std::string_view text) {
    for (char c : text) PushByte(node, static_cast<uint8_t>(c));
}
