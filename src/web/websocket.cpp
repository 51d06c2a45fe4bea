// WebSocket upgrade and framing (RFC 6455) for the web terminal and telnet in frames.
// Invariants: wsBuf[0, wsLen) holds the bytes not yet decoded into whole frames; wsOutFrame
// [wsOutSent, wsOutLen) is the rest of the one output frame being sent, and no new frame is
// built while it is not empty.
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
constexpr int64_t kInputChunk = 65536;
constexpr uint64_t kMaxFrame = 1048576;
constexpr int64_t kMaxPayloadOut = 32768;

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

// Gives false when the node's input ends (hung up or closed).
bool ActOnFrame(Node& node, int opcode, const uint8_t* payload, size_t length) {
    const bool telnet = node.wsCarriesTelnet != 0;
    switch (opcode) {
        case 0:
        case 1:
        case 2:
            if (telnet) {
                if (length > 0) ParseTelnetBytes(node, payload, length);
            } else if (opcode == 1 && length >= 7 && std::memcmp(payload, "resize:", 7) == 0) {
                Resize(node, std::string_view(reinterpret_cast<const char*>(payload), length));
            } else {
                for (size_t i = 0; i < length && node.inUse && !node.hangingUp; ++i)
                    DecodeInputByte(node, payload[i]);
            }
            break;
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
    GoToState(*node, 1);
}

void ReadWebSocketFrames(Node& node, const uint8_t* bytes, size_t count) {
    // A node that hangs up decodes nothing more (a ping after a close gets no pong).
    if (!node.inUse || node.hangingUp) return;
    const int64_t need = node.wsLen + static_cast<int64_t>(count);
    if (static_cast<int64_t>(node.wsBuf.size()) < need)
        node.wsBuf.resize(static_cast<size_t>(node.wsBuf.empty() ? std::max(need, kInputChunk)
                                                                 : need + kInputChunk));
    std::memcpy(node.wsBuf.data() + node.wsLen, bytes, count);
    node.wsLen = need;
    node.lastInputMs = TickMs();
    const auto* buf = reinterpret_cast<const uint8_t*>(node.wsBuf.data());
    size_t at = 0;
    const size_t len = static_cast<size_t>(node.wsLen);
    while (len - at >= 2) {
        const uint8_t* f = buf + at;
        const size_t avail = len - at;
        const int opcode = f[0] & 0x0F;
        uint64_t length = f[1] & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (avail < 4) break;
            length = (uint64_t{f[2]} << 8) | f[3];
            header = 4;
        } else if (length == 127) {
            if (avail < 10) break;
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | f[i];
            header = 10;
            if (length > kMaxFrame) {
                HangUp(node);
                node.wsLen = 0;
                return;
            }
        }
        const bool masked = (f[1] & 0x80) != 0;
        if (masked) header += 4;
        if (avail < header + length) break;
        uint8_t* payload = reinterpret_cast<uint8_t*>(node.wsBuf.data()) + at + header;
        if (masked) {
            const uint8_t* mask = f + header - 4;
            for (uint64_t i = 0; i < length; ++i) payload[i] ^= mask[i % 4];
        }
        at += header + static_cast<size_t>(length);
        if (!ActOnFrame(node, opcode, payload, static_cast<size_t>(length))) {
            if (node.inUse) node.wsLen = 0;
            return;
        }
    }
    if (at > 0) {
        std::memmove(node.wsBuf.data(), node.wsBuf.data() + at, len - at);
        node.wsLen = static_cast<int64_t>(len - at);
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
