// Telnet option negotiation and IAC handling, and the rlogin (RFC 1282) handshake.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/node.h"

void SendTelnetOptions(Node& node);
void ParseTelnetBytes(Node& node, const uint8_t* bytes, size_t count);
void ReadRloginBytes(Node& node, const uint8_t* bytes, size_t count);
