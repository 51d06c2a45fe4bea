// ANSI art files: the canvas planes cleared and addressed, PC text attributes as SGR text, and
// .ans files written with a SUB byte and a 128-byte SAUCE record and read back into the canvas.
// Bytes in the planes and the files are CP437; only the SAUCE text fields are converted.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "authoring/canvas.h"
#include "core/node.h"

// Makes the planes when missing; every cell a space on attribute 7.
void ClearArtCanvas(ArtCanvas& canvas);
inline int ArtCellIndex(const ArtCanvas&, int column, int row) {
    return column + row * kArtColumns;
}
// ESC "[0;" ["1;"] 3f ";" 4b "m" for the attribute's colours in ANSI order.
std::string DosAttributeSgr(int attribute);
// ANSI colour 0-7 to CGA order (the table is its own inverse); only the low three bits count.
int AnsiToDosColour(int ansi);

// What SaveAnsiArt writes, given the SAUCE texts (UTF-8) and the date as CCYYMMDD.
std::string EncodeAnsiArt(const ArtCanvas& canvas, std::string_view title, std::string_view author,
                          std::string_view group, std::string_view date);
// Clears the canvas and walks the bytes into it (the planes are made when missing).
void DecodeAnsiArt(ArtCanvas& canvas, std::string_view bytes);

// Writes the picture with the node's handle as author, the board's name as group and today's
// date; false when the file can't be made.
bool SaveAnsiArt(Node& node, const ArtCanvas& canvas, const std::string& path,
                 const std::string& title);
// False, with the canvas unchanged, when the file can't be read.
bool LoadAnsiArt(ArtCanvas& canvas, const std::string& path);
