// Placeholder input decoder until the connections issue lands.
#include "terminal/input.h"

void DecodeInputByte(Node& node, uint8_t byte) { HandleInputKey(node, byte); }
void HandleInputKey(Node& node, int64_t code) { DeliverInput(node, KeyName(code)); }
void DeliverInput(Node& node, const std::string& text) {
    if (!node.inUse || node.hangingUp) return;
    auto& entry = ScreenTable[node.state];
    if (entry.input) entry.input(node, text);
}
std::string KeyName(int64_t code) { return std::string(1, static_cast<char>(code)); }
bool ShowScreenHelp(Node&, const std::string&, int64_t) { return false; }
void DeliverLoneEscape(Node&) {}
