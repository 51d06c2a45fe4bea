// Input decoding: bytes to code points (per charset and family), escape sequences and key maps
// to key codes, line editing, and delivery of key names and finished lines to the screen.
// Everything runs on the main thread, one byte at a time, and never blocks.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "terminal/keys.h"

// Special keys are coded above the Unicode range; UP is the first.
constexpr int64_t kKeyBase = 0x110000;
// An escape sequence is never longer than this (ESC included).
constexpr size_t kEscapeMax = 17;

// One input byte of the node: gateway, visit, terminal pick, family key map, keypads or
// charset decoding (input.cpp).
void DecodeInputByte(Node& node, uint8_t byte);
// The key maps of the home-computer families: true when the family took the byte (key_maps.cpp).
bool MapFamilyByte(Node& node, uint8_t byte);
// Escape sequences, line ends and delete (escape_decoder.cpp).
void AssembleEscape(Node& node, int64_t code);
void DecodeEscapeSequence(Node& node, std::u32string sequence);  // a copy: escSeq is emptied
// Called by the node step while escSeq is not empty: a lone ESC after 150 ms is the ESC key,
// an unfinished sequence after 1 s is dropped.
void DeliverLoneEscape(Node& node);
// One key through the node's InputStep: delivered by name, or edited into the line (line_edit.cpp).
void HandleInputKey(Node& node, int64_t code);
// A key name or finished line to the screen, with "?" and F1 opening help (screen_help.cpp).
void DeliverInput(Node& node, const std::string& text);
bool ShowScreenHelp(Node& node, const std::string& topic, int64_t returnState);
