// Placeholder telnet until the connections issue lands.
#include "terminal/telnet.h"

#include "terminal/input.h"

void SendTelnetOptions(Node&) {}
void ParseTelnetBytes(Node& node, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) DecodeInputByte(node, bytes[i]);
}
void ReadRloginBytes(Node& node, const uint8_t* bytes, size_t count) { ParseTelnetBytes(node, bytes, count); }
