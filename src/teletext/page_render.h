// The ANSI text form of a teletext page: decoded rows drawn with SGR colours for CP437 and
// ASCII terminals (eight colours made bright with bold, block characters) and UTF-8 terminals
// (16, 256 or 24-bit colour, sextants), double height shown by repeating mosaics in the row
// below, and the Level 2.5 side panels beside the page.
// An SGR is sent only when it differs from the last one sent in the same row.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

// Draws page rows firstRow..lastRow with the top-left cell at screen (column, row), 1-based.
void RenderPageAnsi(Node& node, const TeletextPage& page, int64_t column, int64_t row, bool reveal,
                    int64_t firstRow, int64_t lastRow, bool withPanels);
// The colour part of an SGR (no ESC "[" and no "m") for a UTF-8 terminal in the node's colour
// mode.
std::string AnsiColourSpec(const Node& node, const TeletextPage& page, int64_t foreground,
                           int64_t background);
// The ANSI colour 0-7 nearest to a colour-map entry.
int ClutToAnsi(const TeletextPage& page, int64_t index);
