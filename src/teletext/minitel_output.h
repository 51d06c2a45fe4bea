// Minitel Videotex output: a teletext page turned into the codes of a Minitel terminal (G0
// text, G1 mosaics through SO/SI, G2 accents and symbols through SS2, serial attributes
// through ESC), the cursor move and the status line on row 0.
// Invariants: every byte goes out through PushByte; a row starts with a cursor move and ends
// back in G0, so rows can be sent in any order; a page is sent at Level 1 (no enhancements).
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"
#include "teletext/row_decode.h"

// US, 0x40 + row, 0x40 + column (row 0-24, column 1-40).
void MinitelCursorTo(Node& node, int64_t row, int64_t column);
// One character in G0, or through SS2 in G2; "?" for what the terminal can't show.
void PutMinitelChar(Node& node, char32_t codePoint);
// Page row pageRow on screen row screenRow; cells is scratch space kept for the whole page.
// With blankText every text character goes out as a space (the upper pass of a
// double-height row); with reveal concealed cells are shown.
void EncodeMinitelRow(Node& node, const TeletextPage& page, int64_t pageRow, int64_t screenRow,
                      RowBuffer& cells, bool reveal, bool blankText);
// The whole screen: FF, DC4, page rows 1-24 (a double-height row in two passes, the row under
// it not sent), then the status line.
void SendMinitelPage(Node& node, const TeletextPage& page, const std::string& status);
// Row 0, columns 1-39: the text's first 39 characters, padded with spaces.
void ShowMinitelStatus(Node& node, const std::string& text);
