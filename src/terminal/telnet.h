// Telnet option negotiation and IAC handling, and the rlogin (RFC 1282) handshake: both take
// their protocol off the byte stream and hand the data bytes to DecodeInputByte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/node.h"

constexpr uint8_t kTelnetIac = 255;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetSe = 240;
constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSga = 3;
constexpr uint8_t kOptTerminalType = 24;
constexpr uint8_t kOptNaws = 31;
constexpr uint8_t kTerminalTypeIs = 0;
constexpr uint8_t kTerminalTypeSend = 1;

// The subnegotiation (and rlogin window-size) buffer: 256 bytes, at most 255 of them used.
constexpr int64_t kSubBufSize = 256;

// TelnetParseState
enum TelnetParseState : int64_t {
    kTelnetData = 0,
    kTelnetAfterIac = 1,
    kTelnetOptionByte = 2,
    kTelnetSub = 3,
    kTelnetSubIac = 4
};

// Offers ECHO, SGA, BINARY and asks for SGA, BINARY, TERMINAL-TYPE and NAWS (21 bytes).
void SendTelnetOptions(Node& node);
void ParseTelnetBytes(Node& node, const uint8_t* bytes, size_t count);
// Answers one WILL, WONT, DO or DONT of the client, at most once per verb and option.
void AnswerTelnetOption(Node& node, int64_t verb, int64_t option);
// Acts on the subnegotiation collected in subBuf[0..subLen): NAWS and TERMINAL-TYPE IS.
void HandleTelnetSubnegotiation(Node& node);
void SendTelnetCommand(Node& node, int64_t verb, int64_t option);
void ReadRloginBytes(Node& node, const uint8_t* bytes, size_t count);

// A transfer on a telnet node whose client has not agreed BINARY in a direction carries a CR
// as CR NUL that way (RFC 854). Fixed per node slot when the transfer begins.
extern bool TelnetCrNulIn[kNodeSlots], TelnetCrNulOut[kNodeSlots];
void BeginTelnetTransfer(Node& node);
inline bool TelnetTransferSendsCrNul(const Node& node) {
    return node.transferMode != 0 && node.number >= 0 && node.number < kNodeSlots &&
           TelnetCrNulOut[node.number];
}
// A received transfer byte with telnet undone: false for an IAC and the byte after it (unless
// that is a second IAC, a data 255) and for the NUL of a CR NUL. The state is reset when the
// transfer begins.
bool KeepTelnetTransferByte(Node& node, uint8_t byte);
// How many received transfer bytes, from the first, pass unchanged: up to the first IAC and,
// while CR NUL is read, the first CR (none just after an IAC or a CR).
size_t PlainTelnetTransferRun(const Node& node, const uint8_t* bytes, size_t count);

// A name a peer sent (terminal type, rlogin user), byte by byte as characters of the same
// code, with control characters (C0, DEL and C1) dropped so they never reach logs or vars.
void AppendPeerNameByte(std::string& text, uint8_t byte);
