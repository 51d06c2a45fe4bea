// WebSocket upgrade and framing (RFC 6455) for the web terminal and telnet in frames.
// Invariants: while wsOpcode is -1, wsBuf[0, wsLen) holds the frame header read so far; once
// it is whole, a data frame's wsLeft payload bytes go to the node's input as they arrive (no
// frame is ever held whole), and a control frame's first 125 are gathered in wsBuf[0, wsLen).
// wsOutFrame[wsOutSent, wsOutLen) is the rest of the one output frame being sent, and no new
// frame is built while it is not empty.
#include "web/websocket.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/node_io.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/net.h"
#include "terminal/input.h"
#include "terminal/telnet.h"
#include "web/http_params.h"
#include "web/web_server.h"

namespace {

constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr uint64_t kMaxFrame = 1048576;
// A control frame carries 125 bytes at most; more of a longer one is read past, not kept.
constexpr size_t kMaxControlKept = 125;
const std::string kResize = "resize:";
constexpr size_t kMaxResize = 32;
constexpr int64_t kMaxPayloadOut = 32768;

// The frame coming in on each node's connection: its header in the node's wsBuf, the rest
// here. A record made for another connection is started afresh.
struct FrameIn {
    Connection connection = 0;
    int64_t opcode = -1;  // the frame whose payload is arriving; -1 while a header is read
    int64_t left = 0;     // its payload bytes still to come
    int64_t mask = 0;     // its mask key (0 for an unmasked frame)
    int64_t maskAt = 0;   // payload bytes seen, for the mask's position
    std::string text;     // a text frame's opening bytes while it may be a resize
};
FrameIn FramesIn[kNodeSlots];

FrameIn& FrameOf(const Node& node) {
    FrameIn& f = FramesIn[node.number > 0 && node.number < kNodeSlots ? node.number : 0];
    if (f.connection != node.connection) {
        f = FrameIn{};
        f.connection = node.connection;
    }
    return f;
}

void SetSize(Node& node, int64_t cols, int64_t rows) {
    if (cols >= 40 && cols < 500) node.cols = cols;
    if (rows >= 20 && rows < 300) node.rows = rows;
}

void Resize(Node& node, std::string_view text) {
    text.remove_prefix(7);
    const size_t comma = text.find(',');
    SetSize(node, LeadingInteger(text),
            comma == std::string_view::npos ? 0 : LeadingInteger(text.substr(comma + 1)));
}

// Payload bytes the caller typed: to the telnet machine or the input decoder.
void TypePayload(Node& node, const uint8_t* payload, size_t length) {
    if (node.wsCarriesTelnet) {
        if (length > 0) ParseTelnetBytes(node, payload, length);
        return;
    }
    for (size_t i = 0; i < length && node.inUse && !node.hangingUp; ++i)
        DecodeInputByte(node, payload[i]);
}

// A data frame's bytes as they come. A web terminal's text frame that opens with "resize:" is
// a size, not keys: its opening bytes are held until they show which (a size is short: what
// is past kMaxResize is dropped). A text frame found to be keys goes on as a binary one.
void DataPayload(Node& node, const uint8_t* payload, size_t length) {
    FrameIn& in = FrameOf(node);
    size_t i = 0;
    if (in.opcode == 1 && !node.wsCarriesTelnet) {
        std::string& held = in.text;
        bool keys = false;
        for (; i < length && !keys; ++i) {
            if (held.size() >= kResize.size()) {
                const size_t room = kMaxResize - std::min(kMaxResize, held.size());
                held.append(reinterpret_cast<const char*>(payload + i), std::min(room, length - i));
                return;
            }
            held += static_cast<char>(payload[i]);
            keys = kResize.compare(0, held.size(), held) != 0;
        }
        if (!keys) return;
        in.opcode = 2;
        std::string typed;
        typed.swap(held);
        TypePayload(node, reinterpret_cast<const uint8_t*>(typed.data()), typed.size());
    }
    TypePayload(node, payload + i, length - i);
}

// Gives false when the node's input ends (hung up or closed).
bool ActOnControl(Node& node, int opcode, const uint8_t* payload, size_t length) {
    switch (opcode) {
        case 8:
            HangUp(node);
            return false;
        case 9: {
            // A control frame carries 125 bytes at most: a longer ping's answer is cut, and its
            // length byte says what it holds.
            const size_t echoed = std::min<size_t>(length, 125);
            std::string pong;
            pong += static_cast<char>(0x8A);
            pong += static_cast<char>(echoed);
            pong.append(reinterpret_cast<const char*>(payload), echoed);
            if (node.wsOutSent < node.wsOutLen) {
                // Not inside the frame being sent: right after it.
                node.wsOutFrame.resize(static_cast<size_t>(node.wsOutLen));
                node.wsOutFrame += pong;
                node.wsOutLen = static_cast<int64_t>(node.wsOutFrame.size());
            } else {
                SendToConnection(node.connection, reinterpret_cast<const uint8_t*>(pong.data()),
                                 pong.size());
            }
            break;
        }
        default:
            break;
    }
    return node.inUse && !node.hangingUp;
}

// Sends what the socket takes of the partly sent frame; true when it is whole.
bool SendFrameRest(Node& node) {
    if (node.wsOutSent >= node.wsOutLen) return true;
    const int64_t took = SendToConnection(
        node.connection, reinterpret_cast<const uint8_t*>(node.wsOutFrame.data()) + node.wsOutSent,
        static_cast<size_t>(node.wsOutLen - node.wsOutSent));
    if (took > 0) node.wsOutSent += took;
    if (node.wsOutSent < node.wsOutLen) return false;
    node.wsOutLen = node.wsOutSent = 0;
    return true;
}

// Reads the header in wsBuf once it is whole: the frame's payload then streams (data) or
// gathers (control). Gives false when the node's input ends (a frame over the limit).
bool TakeFrameHeader(Node& node) {
    FrameIn& in = FrameOf(node);
    const auto* f = reinterpret_cast<const uint8_t*>(node.wsBuf.data());
    const size_t avail = static_cast<size_t>(node.wsLen);
    if (avail < 2) return true;
    uint64_t length = f[1] & 0x7F;
    size_t header = 2;
    if (length == 126) {
        header = 4;
        if (avail < header) return true;
        length = (uint64_t{f[2]} << 8) | f[3];
    } else if (length == 127) {
        header = 10;
        if (avail < header) return true;
        length = 0;
        for (int i = 2; i < 10; ++i) length = (length << 8) | f[i];
        if (length > kMaxFrame) {
            HangUp(node);
            node.wsLen = 0;
            return false;
        }
    }
    const bool masked = (f[1] & 0x80) != 0;
    if (masked) header += 4;
    if (avail < header) return true;
    in.mask = 0;
    if (masked)
        for (size_t i = header - 4; i < header; ++i) in.mask = (in.mask << 8) | f[i];
    in.opcode = f[0] & 0x0F;
    in.left = static_cast<int64_t>(length);
    in.maskAt = 0;
    node.wsLen = 0;
    in.text.clear();
    return true;
}

// Payload bytes of the current frame, unmasked: a data frame's go to the node's input at
// once (so a frame costs what the same keys typed do, whatever its size), a control frame's
// are kept up to what its answer can carry.
void FramePayload(Node& node, const uint8_t* bytes, size_t n) {
    FrameIn& in = FrameOf(node);
    uint8_t plain[256];
    for (size_t done = 0; done < n && node.inUse && !node.hangingUp;) {
        const size_t k = std::min(n - done, sizeof plain);
        for (size_t i = 0; i < k; ++i) {
            const int shift = 24 - 8 * static_cast<int>((in.maskAt + static_cast<int64_t>(i)) % 4);
            plain[i] = bytes[done + i] ^ static_cast<uint8_t>((in.mask >> shift) & 0xFF);
        }
        in.maskAt += static_cast<int64_t>(k);
        done += k;
        if (in.opcode >= 8) {
            const size_t keep = std::min(k, kMaxControlKept - static_cast<size_t>(node.wsLen));
            if (static_cast<int64_t>(node.wsBuf.size()) < node.wsLen + static_cast<int64_t>(keep))
                node.wsBuf.resize(kMaxControlKept);
            std::memcpy(node.wsBuf.data() + node.wsLen, plain, keep);
            node.wsLen += static_cast<int64_t>(keep);
        } else if (in.opcode <= 2) {
            DataPayload(node, plain, k);
        }  // the reserved data opcodes carry nothing the board reads
    }
}

// The frame's payload is all in: a control frame is acted on, a resize applied, and the next
// header is read. Gives false when the node's input ends.
bool EndFrame(Node& node) {
    FrameIn& in = FrameOf(node);
    const int opcode = static_cast<int>(in.opcode);
    in.opcode = -1;
    if (opcode >= 8) {
        const size_t kept = static_cast<size_t>(node.wsLen);
        node.wsLen = 0;
        return ActOnControl(node, opcode, reinterpret_cast<const uint8_t*>(node.wsBuf.data()),
                            kept);
    }
    std::string held;
    held.swap(in.text);
    if (held.size() >= kResize.size() && held.compare(0, kResize.size(), kResize) == 0) {
        Resize(node, held);
    } else if (!held.empty()) {
        TypePayload(node, reinterpret_cast<const uint8_t*>(held.data()), held.size());
    }
    return node.inUse && !node.hangingUp;
}

}  // namespace

std::string WebSocketAcceptKey(const std::string& key) {
    const std::string text = key + kGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

void UpgradeWebSocket(HttpConnection& http, const std::string& key, const std::string& query,
                      bool telnetMode, const std::string& protocol) {
    const Connection connection = http.connection;
    const std::string address = http.peerAddress;
    Node* node = AllocateNode(telnetMode ? kConnTelnet : kConnWebTerminal, 0, address,
                              telnetMode ? "websocket" : "web");
    if (!node) {
        SendHttpText(http, "503 Service Unavailable", "text/plain", "All nodes are busy.", "");
        return;
    }
    std::string answer =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        WebSocketAcceptKey(key) + "\r\n";
    if (!protocol.empty()) answer += "Sec-WebSocket-Protocol: " + protocol + "\r\n";
    SendConnectionText(connection, answer + "\r\n");
    // The node owns the connection from here; bytes after the request head are dropped.
    FreeWebConnection(connection);
    node->connection = connection;
    NodeByConnection[std::to_string(connection)] = node->number;
    const std::string number = std::to_string(node->number);
    if (telnetMode) {
        node->wsCarriesTelnet = 1;
        LogLine("node " + number + ": telnet over a WebSocket from " + address);
    } else {
        node->charset = kCharsetUtf8;
        node->ansi = 1;
        SetSize(*node, LeadingInteger(QueryParam(query, "cols")),
                LeadingInteger(QueryParam(query, "rows")));
        node->vars["naws"] = "1";
        LogLine("node " + number + ": web terminal from " + address);
    }
    GoToState(*node, kStateDetect);
}

void ReadWebSocketFrames(Node& node, const uint8_t* bytes, size_t count) {
    FrameIn& in = FrameOf(node);
    // A node that hangs up decodes nothing more (a ping after a close gets no pong).
    if (!node.inUse || node.hangingUp) return;
    node.lastInputMs = TickMs();
    size_t at = 0;
    while (at < count && node.inUse && !node.hangingUp) {
        if (in.opcode < 0) {
            // A header is at most 14 bytes: taken a byte at a time until it is whole.
            if (static_cast<int64_t>(node.wsBuf.size()) <= node.wsLen)
                node.wsBuf.resize(static_cast<size_t>(node.wsLen) + 16);
            node.wsBuf[static_cast<size_t>(node.wsLen++)] = static_cast<char>(bytes[at++]);
            if (!TakeFrameHeader(node)) return;
            if (in.opcode >= 0 && in.left == 0 && !EndFrame(node)) return;
            continue;
        }
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(in.left, static_cast<int64_t>(count - at)));
        FramePayload(node, bytes + at, n);
        at += n;
        in.left -= static_cast<int64_t>(n);
        if (in.left == 0 && !EndFrame(node)) return;
    }
}

void FlushWebSocketOutput(Node& node) {
    if (!node.connection) return;
    if (!SendFrameRest(node)) return;
    int64_t take = std::min(PendingOutput(node), kMaxPayloadOut);
    if (take <= 0) return;
    if (node.baud > 0) {
        const int64_t now = TickMs();
        node.baudTokens +=
            static_cast<double>(now - node.baudLastMs) * static_cast<double>(node.baud) / 10000.0;
        node.baudLastMs = now;
        node.baudTokens = std::min(node.baudTokens, static_cast<double>(node.baud) / 10.0);
        // The sum of many small refills is a hair short of the whole byte it should give.
        const auto allowance = static_cast<int64_t>(node.baudTokens + 1e-9);
        if (allowance <= 0) return;
        take = std::min(take, allowance);
        node.baudTokens -= static_cast<double>(take);
    }
    std::string& frame = node.wsOutFrame;
    frame.clear();
    frame += static_cast<char>(0x82);
    if (take <= 125) {
        frame += static_cast<char>(take);
    } else {
        frame += static_cast<char>(126);
        frame += static_cast<char>((take >> 8) & 0xFF);
        frame += static_cast<char>(take & 0xFF);
    }
    frame.append(reinterpret_cast<const char*>(node.outBuf.data()) + node.outSent,
                 static_cast<size_t>(take));
    node.outSent += take;
    if (node.outSent >= node.outLen) node.outSent = node.outLen = 0;
    node.wsOutLen = static_cast<int64_t>(frame.size());
    node.wsOutSent = 0;
    SendFrameRest(node);
}

void SendWebSocketClose(Node& node) {
    if (!node.connection) return;
    const uint8_t close[2] = {0x88, 0x00};
    SendToConnection(node.connection, close, 2);
}

bool WebSocketFramePending(const Node& node) {
    return node.wsOutSent < node.wsOutLen;
}
