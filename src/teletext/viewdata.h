// The viewdata service: callers with a viewdata terminal browse the teletext service as 40 x 24
// frames with the keypad ("*" page "#", "#" the next frame, digits the frame's routes, "*#"
// back). Frames are stored and live pages, telesoftware frames, response frames and the wall
// frame. The keypad state lives in the node (viewdataCode, typedDigits, pageHistory,
// viewdataEntry) and its variables ("subs", "route0".."route9"). Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

void ViewdataKeypad(Node& node, uint8_t byte);
void GoToViewdataFrame(Node& node, int64_t page, bool remember);
void ShowViewdataFrame(Node& node);
// FF, DC4, rows 0-23 as viewdata codes, RS.
void SendViewdataFrame(Node& node, const TeletextPage& page);
// RS, then row LFs and column HTs, both clamped to the 40 x 24 frame.
void ViewdataCursorTo(Node& node, int64_t column, int64_t row);
// The status line over row 23, columns 0-38.
void ShowViewdataStatus(Node& node, const std::string& text);
// A 7-bit code: below 0x20 as ESC and code + 0x40.
void PutViewdataCode(Node& node, int code);
