// RIPscrip drawing primitives: a command line queued and flushed within one call of a screen,
// bars, rectangles, text, mouse regions, the 297 x 18 button and the screen frame.
// Coordinates are pixels of the 640 x 350 RIPscrip screen; colours are palette indices 0..15.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// Empties the pending command line and sends CR LF.
void BeginRipCommands(Node& node);
// Adds one command (letters and arguments, without "|"), sending lines as needed.
void QueueRipCommand(Node& node, const std::string& command);
// Sends the pending line, if any.
void FlushRipCommands(Node& node);
void DrawRipBar(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t colour);
void DrawRipText(Node& node, int64_t x, int64_t y, int64_t colour, const std::string& text,
                 int64_t size);
void AddRipMouseRegion(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       const std::string& hostText);
// One button that sends the key when clicked; neither begins nor flushes the command line.
void DrawRipButton(Node& node, int64_t x, int64_t y, const std::string& key,
                   const std::string& label);
// The standard screen frame drawn in place of the text title bar.
void DrawRipFrame(Node& node, const std::string& title);
