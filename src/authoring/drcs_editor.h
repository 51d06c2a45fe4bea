// The DRCS editor (state 85): the 48 characters of 12 x 10 pixels of a DRCS page (subpage 0,
// page function 5) drawn pixel by pixel in a private buffer per node and saved as a page.
// Character n lives in row n / 2 + 1, columns (n mod 2) x 20 onwards, two cells a pixel row,
// pixel x in bit 5 - (x mod 6) of a cell holding 0x40 + its six pixels.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

extern TeletextPage DrcsEditBuffers[kNodeSlots];

void OpenDrcsEditor(Node& node, int64_t page);
void DrcsEditorInput(Node& node, const std::string& key);
void SetDrcsPixel(TeletextPage& page, int n, int x, int y, bool on);
int GetDrcsPixel(const TeletextPage& page, int n, int x, int y);
bool SaveDrcsPage(Node& node);
void ShowDrcsEditor(Node& node);
void DrawDrcsEditor(Node& node);
char32_t DrcsCharAsMosaic(const TeletextPage& page, int n, bool lacksSextants);
