// A teletext page as one sixel picture: rows 0..lastRow drawn into the picture canvas at the
// cell size the terminal's screen and character cells allow, then sent as one image.
#pragma once
#include <cstdint>

#include "core/node.h"
#include "teletext/page.h"

struct SixelCell {
    int width, height;
};
// From "cellW" and "cellH" (8 x 16 when unset or out of range) and the screen size.
SixelCell SixelCellSize(const Node& node);
// Draws and sends the picture; the number of terminal columns it covers.
int RenderPageSixel(Node& node, const TeletextPage& page, bool reveal, int lastRow);
