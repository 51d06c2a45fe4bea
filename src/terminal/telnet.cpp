// Telnet (RFC 854) for callers: the server's opening offers, the IAC state machine with IAC
// doubling as data, one answer per option request (telnet nodes only), and the NAWS and
// TERMINAL-TYPE subnegotiations. Invariant: subLen stays below kSubBufSize.
#include "terminal/telnet.h"

#include <algorithm>
#include <cstring>

#include "core/utf8.h"
#include "terminal/detect.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

// Separates telnet commands from the caller's data, for typed input and for file transfers.
// ParseTelnetBytes keeps its state in the node, so a command may be split across reads; data goes
// to DecodeInputByte, options to AnswerTelnetOption and collected subnegotiations to
// HandleTelnetSubnegotiation. Transfers use per-node flags instead: BeginTelnetTransfer must set
// them first, from the option answers recorded in the node's variables, then
// KeepTelnetTransferByte judges single bytes and PlainTelnetTransferRun finds stretches that need
// no judging.
void StartSubBuffer(Node& node) {
    if (static_cast<int64_t>(node.subBuf.size()) < kSubBufSize) node.subBuf.resize(kSubBufSize);
    node.subLen = 0;
}

// Never writes outside the buffer, whatever state the node was left in.
void AppendSubByte(Node& node, uint8_t byte) {
    if (node.subLen < 0) node.subLen = 0;
    // Bytes beyond the limit are dropped; the parser still follows the overlong subnegotiation to
    // its end.
    if (node.subLen >= kSubBufSize - 1) return;
    if (static_cast<int64_t>(node.subBuf.size()) < kSubBufSize) node.subBuf.resize(kSubBufSize);
    node.subBuf[node.subLen++] = static_cast<char>(byte);
}

uint8_t SubByte(const Node& node, int64_t i) {
    return static_cast<uint8_t>(node.subBuf[i]);
}

// The collected length, never past what the buffer holds.
int64_t SubLength(const Node& node) {
    return std::min<int64_t>(node.subLen, static_cast<int64_t>(node.subBuf.size()));
}

// The last transfer byte was a CR, so a NUL right after it is padding. Kept up only while
// TelnetCrNulIn is set for the node.
bool TelnetLastWasCr[kNodeSlots] = {};
// An IAC was the last byte of a telnet node's transfer stream: the next one says what it was.
bool TelnetTransferIac[kNodeSlots] = {};

// The client agreed BINARY for its verb (WILL: it sends binary; DO: it takes binary) and has
// not taken it back.
bool ClientAgreedBinary(const Node& node, int64_t agree, int64_t refuse) {
    auto key = [](int64_t verb) {
        // The same key that AnswerTelnetOption stores; the two must change together.
        return "tn" + std::to_string(verb) + "." + std::to_string(kOptBinary);
    };
    return !Var(node, key(agree)).empty() && Var(node, key(refuse)).empty();
}

}  // namespace

// Whether a CR in the transfer is followed by a padding NUL, as telnet requires outside BINARY
// mode; one flag for each direction.
bool TelnetCrNulIn[kNodeSlots] = {}, TelnetCrNulOut[kNodeSlots] = {};

void BeginTelnetTransfer(Node& node) {
    if (node.number < 0 || node.number >= kNodeSlots) return;
    const bool telnet = node.connKind == kConnTelnet;
    // The directions are agreed separately: the client's WILL covers what it sends, its DO what it
    // receives.
    TelnetCrNulIn[node.number] = telnet && !ClientAgreedBinary(node, kTelnetWill, kTelnetWont);
    TelnetCrNulOut[node.number] = telnet && !ClientAgreedBinary(node, kTelnetDo, kTelnetDont);
    TelnetLastWasCr[node.number] = false;
    TelnetTransferIac[node.number] = false;
}

bool KeepTelnetTransferByte(Node& node, uint8_t byte) {
    if (node.number < 0 || node.number >= kNodeSlots) return true;
    bool& iac = TelnetTransferIac[node.number];
    // A 255 is held back until the next byte tells its meaning: 255 255 keeps just the second one,
    // as data.
    if (!iac && byte == 255) {
        iac = true;
        return false;
    }
    if (iac) {
        iac = false;
        if (byte != 255) return false;  // a command: the transfer has no use for it
    }
    if (!TelnetCrNulIn[node.number]) return true;
    const bool afterCr = TelnetLastWasCr[node.number];
    // Updated before the verdict, so only one NUL is dropped: CR NUL NUL yields CR NUL.
    TelnetLastWasCr[node.number] = byte == '\r';
    return !(afterCr && byte == 0);
}

// Counts the leading bytes that KeepTelnetTransferByte would keep without changing any flag, so a
// caller can take them in one go. With an IAC or CR pending it returns 0, because the next byte
// depends on that flag.
size_t PlainTelnetTransferRun(const Node& node, const uint8_t* bytes, size_t count) {
    if (node.number < 0 || node.number >= kNodeSlots) return count;
    if (TelnetTransferIac[node.number]) return 0;
    const bool crNul = TelnetCrNulIn[node.number];
    if (crNul && TelnetLastWasCr[node.number]) return 0;
    if (!crNul) {
        const void* iac = std::memchr(bytes, 255, count);
        return iac ? static_cast<size_t>(static_cast<const uint8_t*>(iac) - bytes) : count;
    }
    // A CR ends the run although it is kept, since KeepTelnetTransferByte has to note it for the
    // byte after: a, b, CR, c gives 2.
    size_t k = 0;
    while (k < count && bytes[k] != 255 && !(crNul && bytes[k] == '\r')) ++k;
    return k;
}

// Leaves out control characters, including 127 to 159, so that a name sent by the client cannot
// carry them.
void AppendPeerNameByte(std::string& text, uint8_t byte) {
    if (byte < 32 || (byte >= 127 && byte < 160)) return;
    AppendUtf8(text, byte);
}

void SendTelnetCommand(Node& node, int64_t verb, int64_t option) {
    PushNegotiationByte(node, kTelnetIac);
    PushNegotiationByte(node, static_cast<uint8_t>(verb));
    PushNegotiationByte(node, static_cast<uint8_t>(option));
}

void SendTelnetOptions(Node& node) {
    SendTelnetCommand(node, kTelnetWill, kOptEcho);
    SendTelnetCommand(node, kTelnetWill, kOptSga);
    SendTelnetCommand(node, kTelnetDo, kOptSga);
    SendTelnetCommand(node, kTelnetWill, kOptBinary);
    SendTelnetCommand(node, kTelnetDo, kOptBinary);
    SendTelnetCommand(node, kTelnetDo, kOptTerminalType);
    SendTelnetCommand(node, kTelnetDo, kOptNaws);
}

void AnswerTelnetOption(Node& node, int64_t verb, int64_t option) {
    std::string key = "tn" + std::to_string(verb) + "." + std::to_string(option);
    // Each verb and option pair is answered once per node; without this, two sides could go on
    // answering each other. WONT and DONT are recorded too, which ClientAgreedBinary relies on.
    if (!Var(node, key).empty()) return;
    node.vars[key] = "1";
    if (verb == kTelnetWill) {
        // SendTelnetOptions already asked for these, so the client's WILL is itself the answer and
        // another DO would be redundant.
        if (option == kOptBinary || option == kOptSga || option == kOptNaws) return;
        if (option == kOptTerminalType) {
            node.vars["ttypeAsked"] = "1";
            // Agreeing to the option does not yet give the name; this subnegotiation asks the
            // client to send it.
            for (uint8_t b : {kTelnetIac, kTelnetSb, kOptTerminalType, kTerminalTypeSend,
                              kTelnetIac, kTelnetSe})
                PushNegotiationByte(node, b);
            return;
        }
        SendTelnetCommand(node, kTelnetDont, option);
    } else if (verb == kTelnetDo) {
        // Already offered by SendTelnetOptions, so the client's DO just confirms them; anything
        // else is refused.
        if (option == kOptBinary || option == kOptEcho || option == kOptSga) return;
        SendTelnetCommand(node, kTelnetWont, option);
    }
    // WONT and DONT need no answer
}

void HandleTelnetSubnegotiation(Node& node) {
    int64_t len = SubLength(node);
    if (len <= 0) return;
    uint8_t option = SubByte(node, 0);
    // Needs the option byte and two 16-bit numbers, high byte first: 0 80 0 24 means 80 columns
    // and 24 rows, and 1 44 would be 300.
    if (option == kOptNaws && len >= 5) {
        int64_t width = SubByte(node, 1) * 256 + SubByte(node, 2);
        int64_t height = SubByte(node, 3) * 256 + SubByte(node, 4);
        // Each dimension is judged alone; one out of range leaves the node's earlier value in
        // place.
        if (width >= 20 && width <= 999) node.cols = width;
        if (height >= 10 && height <= 999) node.rows = height;
        node.vars["naws"] = "1";
    } else if (option == kOptTerminalType && len >= 2 && SubByte(node, 1) == kTerminalTypeIs) {
        std::string name;
        for (int64_t i = 2; i < len; ++i) AppendPeerNameByte(name, SubByte(node, i));
        ClassifyTerminalType(node, name);
    }
}

void ParseTelnetBytes(Node& node, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t b = bytes[i];
        switch (node.parseState) {
            case kTelnetAfterIac:
                if (b == kTelnetIac) {
                    node.parseState = kTelnetData;
                    // A doubled IAC stands for the data byte 255.
                    DecodeInputByte(node, b);
                } else if (b == kTelnetSb) {
                    StartSubBuffer(node);
                    node.parseState = kTelnetSub;
                } else if (b >= kTelnetWill && b <= kTelnetDont) {
                    node.telnetVerb = b;
                    node.parseState = kTelnetOptionByte;
                } else {
                    node.parseState = kTelnetData;  // NOP, a stray SE and the like
                }
                break;
            case kTelnetOptionByte:
                node.parseState = kTelnetData;
                // On other kinds of connection the command is still taken out of the input, but
                // gets no answer.
                if (node.connKind == kConnTelnet) AnswerTelnetOption(node, node.telnetVerb, b);
                break;
            case kTelnetSub:
                if (b == kTelnetIac)
                    node.parseState = kTelnetSubIac;
                else
                    AppendSubByte(node, b);
                break;
            case kTelnetSubIac:
                if (b == kTelnetSe) {
                    node.parseState = kTelnetData;
                    HandleTelnetSubnegotiation(node);
                } else {
                    // A doubled IAC is one data byte here too, so a NAWS width of 255 arrives as 0
                    // 255 255. Any other byte after the IAC is dropped and collecting goes on.
                    if (b == kTelnetIac) AppendSubByte(node, b);
                    node.parseState = kTelnetSub;
                }
                break;
            // Covers plain data and also any state value not named above, which falls back to
            // data.
            default:
                if (b == kTelnetIac) {
                    node.parseState = kTelnetAfterIac;
                } else {
                    node.parseState = kTelnetData;
                    DecodeInputByte(node, b);
                }
                break;
        }
    }
}
