// A teletext page as RIPscrip vector graphics on the 640 x 350 screen: 16 x 14 pixel cells,
// backgrounds as one bar a run, mosaics and DRCS glyphs as bars, text through the RIPscrip
// font, and mouse regions over the fastext quarters of the bottom two rows.
// Invariant: every drawing begins and flushes its own command line (terminal/rip.h); colours
// are the eight teletext colours in RIPscrip palette entries 0-7 set by SendRipPalette.
#pragma once
#include <cstdint>

#include "core/node.h"
#include "teletext/page.h"

void RenderPageRip(Node& node, const TeletextPage& page, bool reveal);
void SendRipPalette(Node& node);
// A DRCS glyph's set pixels as one-pixel-high bars, 2 pixels in from the cell's corner.
void DrawRipDrcs(Node& node, const TeletextPage& page, int64_t x, int64_t y, int drcsCode,
                 int64_t colour);
