// Placeholder colours until the node/output issue lands.
#include "terminal/colour.h"

void SetColour(Node& node, int64_t fg, int64_t bg) { node.fg = fg & 15; node.bg = bg & 7; }
void SetTrueColour(Node&, uint32_t, bool) {}
void Set256Colour(Node&, int64_t, bool) {}
void ApplyColourDepth(Node& node) { node.colourMode = node.colourCap; }
void BuildCp437Map() {}
char32_t Cp437ToUnicode(uint8_t byte) { return byte; }
