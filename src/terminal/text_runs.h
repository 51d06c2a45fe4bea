// Text as runs of output bytes: the character path of the output layer applied to whole runs
// of UTF-8 text at once, so that text already in the node's form is copied, not re-encoded.
// Every function here gives exactly the bytes that EmitChar would give character by character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/node.h"

// True when the text is strict UTF-8 (what DecodeUtf8 keeps whole).
bool IsValidUtf8(std::string_view text);
// The code point at text[at] of valid UTF-8 text; at moves past it.
char32_t NextCodePoint(std::string_view text, size_t& at);
// One character's bytes in the node's family and charset, appended to out.
void AppendCharBytes(const Node& node, char32_t codePoint, std::string& out);
// Valid UTF-8 text with no LF, appended to out in the node's family and charset.
void AppendTextBytes(const Node& node, std::string_view text, std::string& out);
// EmitText for text known to be valid UTF-8.
void EmitValidText(Node& node, std::string_view text);
