// The process-wide picture canvas (one colour index 0-31 a pixel), its drawing operations for
// page cells, and the sixel encoder that sends the whole canvas as one image.
// Invariants: the canvas is replaced by each render and holds width x height bytes, rows top to
// bottom; drawing is clipped to it. Main thread only (the canvas is unguarded).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"
#include "teletext/page.h"

struct PictureCanvasBuffer {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
extern PictureCanvasBuffer PictureCanvas;

// Replaces the canvas with a new one of that size, every pixel colour 0.
void ResetPictureCanvas(int width, int height);
void FillPixels(int x, int y, int width, int height, int colour);
// half: 0 a normal cell, 1 the upper and 2 the lower half of a double-height cell.
void DrawMosaicPixels(int x, int y, int width, int height, int mask, bool separated, int colour,
                      int half);
void DrawGlyphPixels(int x, int y, int width, int height, char32_t codePoint, int colour, int half,
                     int style);
bool DrawDrcsPixels(const TeletextPage& page, int x, int y, int width, int height, int drcsCode,
                    int colour, int half);
// The canvas as one sixel image: colours from the page's colour map, or PicturePalette when
// page is null.
std::string EncodeSixel(const TeletextPage* page);
void SendSixel(Node& node, const TeletextPage* page);
