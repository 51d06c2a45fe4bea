// Input decoding: bytes to code points (per charset and family), escape sequences and key maps
// to key codes, line editing, and delivery of key names and finished lines to the screen.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// Special keys are coded above the Unicode range; UP is the first.
constexpr int64_t kKeyBase = 0x110000;

void DecodeInputByte(Node& node, uint8_t byte);
void HandleInputKey(Node& node, int64_t code);
void DeliverInput(Node& node, const std::string& text);
std::string KeyName(int64_t code);
bool ShowScreenHelp(Node& node, const std::string& topic, int64_t returnState);
void DeliverLoneEscape(Node& node);
