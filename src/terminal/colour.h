// Colours and charsets: CGA colours per terminal family, 256 and truecolour, themes, and the
// byte tables of CP437, PETSCII, ATASCII and BBC Mode 7.
#pragma once
#include <cstdint>

#include "core/node.h"

void SetColour(Node& node, int64_t fg, int64_t bg);
void SetTrueColour(Node& node, uint32_t rgb, bool background);
void Set256Colour(Node& node, int64_t index, bool background);
void ApplyColourDepth(Node& node);
void BuildCp437Map();
char32_t Cp437ToUnicode(uint8_t byte);
