// The ANSI art drawing screen (states 86 and 87): the canvas seen through a window as tall as
// the terminal less one row, the status bar on the last row, the keys that put characters and
// move, and the Esc menu that saves, loads, clears, sets colours, shows the keys or leaves.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "authoring/canvas.h"
#include "core/node.h"

// Ten sets of ten CP437 codes: F1..F10 (or ^A and 1..0) put one in the current colours.
extern const std::array<std::array<uint8_t, 10>, 10> ArtBlockSets;

void ShowArtDrawing(Node& node);
void ArtDrawingInput(Node& node, const std::string& key);
void ArtMenuInput(Node& node, const std::string& answer);
void RedrawArtCanvas(Node& node);
void DrawArtCell(Node& node, const ArtCanvas& canvas, int64_t column, int64_t row);
void DrawArtStatusBar(Node& node);
void PutArtChar(Node& node, ArtCanvas& canvas, uint8_t character, bool advance);
void ClampArtCursor(Node& node, ArtCanvas& canvas);
int64_t ArtRowsShown(const Node& node);
void LeaveArtDrawing(Node& node);
// files_dir + "art/", made with its area.txt whenever it is not an existing folder.
std::string ArtAreaFolder();
// The menu's choice (the key after Esc).
void ArtMenuKey(Node& node, const std::string& key);
// One canvas character as the node's charset takes it.
void SendArtChar(Node& node, uint8_t character);
