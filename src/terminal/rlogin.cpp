// rlogin (RFC 1282) for callers: the four NUL-ended start-up fields (empty, client user,
// server user, terminal/speed) in node vars rlCur/rlN/rl1..rl4, the single NUL reply, the
// start of terminal detection, then the data stream with its FF FF "ss" window-size message.
// Invariant: each field holds at most 64 characters; subLen stays below 8 in the size state.
#include <cstdlib>

#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "terminal/detect.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/telnet.h"

namespace {

constexpr size_t kFieldMax = 64;
constexpr size_t kUserMax = 20;

// Parse states of the data stream while watching for the window-size marker.
enum RloginState : int64_t { kRlData = 0, kRlFf = 1, kRlFfFf = 2, kRlFfFfS = 3, kRlSize = 4 };

void FinishHandshake(Node& node) {
    node.vars["rlDone"] = "1";
    PushNegotiationByte(node, 0);
    std::string terminal = Var(node, "rl4");
    terminal = terminal.substr(0, terminal.find('/'));
    std::string user = FirstChars(TrimSpaces(Var(node, "rl3")), kUserMax);
    node.vars["rloginUser"] = user;
    LogLine("node " + std::to_string(node.number) + ": rlogin as '" + user + "' (" + terminal +
            ")");
    ClassifyTerminalType(node, terminal);
    GoToState(node, kStateDetect);
}

void HandshakeByte(Node& node, uint8_t b) {
    std::string& current = node.vars["rlCur"];
    if (b != 0) {
        if (Utf8Length(current) < kFieldMax) AppendPeerNameByte(current, b);
        return;
    }
    int64_t n = VarInt(node, "rlN") + 1;
    node.vars["rlN"] = std::to_string(n);
    node.vars["rl" + std::to_string(n)] = Var(node, "rlCur");
    node.vars["rlCur"].clear();
    if (n >= 4) FinishHandshake(node);
}

void DeliverBytes(Node& node, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) DecodeInputByte(node, b);
}

void DataByte(Node& node, uint8_t b) {
    switch (node.parseState) {
        case kRlFf:
            node.parseState = b == 0xFF ? kRlFfFf : kRlData;
            if (b != 0xFF) DeliverBytes(node, {0xFF, b});
            break;
        case kRlFfFf:
            node.parseState = b == 's' ? kRlFfFfS : kRlData;
            if (b != 's') DeliverBytes(node, {0xFF, 0xFF, b});
            break;
        case kRlFfFfS:
            if (b == 's') {
                if (static_cast<int64_t>(node.subBuf.size()) < kSubBufSize)
                    node.subBuf.resize(kSubBufSize);
                node.subLen = 0;
                node.parseState = kRlSize;
            } else {
                node.parseState = kRlData;
                DeliverBytes(node, {0xFF, 0xFF, 's', b});
            }
            break;
        case kRlSize: {
            // Never writes outside the buffer, whatever state the node was left in.
            if (node.subLen < 0 || node.subLen >= 8) node.subLen = 0;
            if (node.subBuf.size() < 8) node.subBuf.resize(kSubBufSize);
            node.subBuf[node.subLen++] = static_cast<char>(b);
            if (node.subLen < 8) break;
            auto at = [&](int i) {
                return static_cast<int64_t>(static_cast<uint8_t>(node.subBuf[i]));
            };
            int64_t rows = at(0) * 256 + at(1), cols = at(2) * 256 + at(3);
            if (rows >= 10 && rows <= 999) node.rows = rows;
            if (cols >= 20 && cols <= 999) node.cols = cols;
            node.vars["naws"] = "1";
            node.subLen = 0;
            node.parseState = kRlData;
            break;
        }
        default:
            if (b == 0xFF) {
                node.parseState = kRlFf;
            } else {
                node.parseState = kRlData;
                DecodeInputByte(node, b);
            }
            break;
    }
}

}  // namespace

void ReadRloginBytes(Node& node, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (Var(node, "rlDone").empty())
            HandshakeByte(node, bytes[i]);
        else
            DataByte(node, bytes[i]);
    }
}
