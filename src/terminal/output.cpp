// The node output buffer and the raw byte paths into it, and the console's watch copy.
// Invariant: bytes [outSent, outLen) of outBuf wait to be sent and outLen <= outCap <=
// outBuf.size(); the buffer only grows, and sent bytes are compacted away only when it must.
// While a display file streams (node.display set), data output is held in outHeld and follows
// the file's last byte; telnet negotiation is never held.
#include "terminal/output.h"

#include <algorithm>
#include <cstring>

#include "terminal/telnet.h"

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

// Output written behind a streaming display file; past the output cap it is let through, so
// the cap that ends a call nobody reads still applies.
static bool HoldBehindDisplay(Node& node, const char* bytes, size_t count) {
    if (!node.display) return false;
    if (node.outHeld.size() + count <= kHeldOutputLimit) {
        node.outHeld.append(bytes, count);
        return true;
    }
    std::string held = std::move(node.outHeld);
    node.outHeld.clear();
    node.display.reset();
    PushRun(node, held.data(), held.size());
    return false;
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

static void StoreBytes(Node& node, const char* bytes, size_t count) {
    std::memcpy(node.outBuf.data() + node.outLen, bytes, count);
    node.outLen += static_cast<int64_t>(count);
}

void PushRun(Node& node, const char* bytes, size_t count) {
    if (count == 0 || HoldBehindDisplay(node, bytes, count)) return;
    // The watch copy takes what fits, byte for byte as single pushes would.
    if (IsWatched(node) && WatchBuffer.size() < kWatchBufferLimit) {
        size_t take = std::min(count, kWatchBufferLimit - WatchBuffer.size());
        WatchBuffer.insert(WatchBuffer.end(), bytes, bytes + take);
    }
    if (node.connKind != kConnTelnet) {
        GrowOutputBuffer(node, count);
        StoreBytes(node, bytes, count);
        return;
    }
    // Telnet reads 255 as IAC, so a data byte 255 goes out twice; a transfer's CR goes out as
    // CR NUL while the client has not agreed BINARY.
    const bool crNul = TelnetTransferSendsCrNul(node);
    const char* end = bytes + count;
    while (bytes < end) {
        const char* iac =
            crNul ? std::find_if(bytes, end, [](char c) { return c == '\xff' || c == '\r'; })
                  : static_cast<const char*>(std::memchr(bytes, 255, end - bytes));
        if (iac == end) iac = nullptr;
        const char* stop = iac ? iac + 1 : end;
        size_t run = static_cast<size_t>(stop - bytes);
        GrowOutputBuffer(node, run + 1);
        StoreBytes(node, bytes, run);
        if (iac) node.outBuf[node.outLen++] = *iac == '\r' ? '\0' : '\xff';
        bytes = stop;
    }
}

bool CanKeepOutput(const Node& node) {
    return !node.display && !IsWatched(node);
}

std::string OutputSince(const Node& node, int64_t pendingBefore) {
    const int64_t count = PendingOutput(node) - pendingBefore;
    if (count <= 0) return {};
    // Compaction moves the unsent bytes together, so the newest are always the last count.
    return std::string(reinterpret_cast<const char*>(node.outBuf.data()) + node.outLen - count,
                       static_cast<size_t>(count));
}

void PushKeptOutput(Node& node, const std::string& bytes) {
    if (bytes.empty()) return;
    GrowOutputBuffer(node, bytes.size());
    StoreBytes(node, bytes.data(), bytes.size());
}

void PushByte(Node& node, uint8_t byte) {
    const char c = static_cast<char>(byte);
    PushRun(node, &c, 1);
}

void PushBytes(Node& node, const uint8_t* bytes, size_t count) {
    const char* run = reinterpret_cast<const char*>(bytes);
    if (node.connKind == kConnTelnet) {
        PushRun(node, run, count);
        return;
    }
    if (count == 0 || HoldBehindDisplay(node, run, count)) return;
    if (IsWatched(node)) CaptureWatchedOutput(bytes, count);
    GrowOutputBuffer(node, count);
    StoreBytes(node, run, count);
}

void PushNegotiationByte(Node& node, uint8_t byte) {
    GrowOutputBuffer(node, 1);
    node.outBuf[node.outLen++] = byte;
}

void SendRaw(Node& node, std::string_view text) {
    PushRun(node, text.data(), text.size());
}
