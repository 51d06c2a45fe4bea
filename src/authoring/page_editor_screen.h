// The page editor's screen: the page as callers see it in columns 1-40, the status lines and
// the help panel from column 43, and the words the status gives for a cell.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

void RedrawPageEditor(Node& node);
// Page rows first - 1 to last + 1 (within 0-24), then the status panel.
void RedrawEditorRows(Node& node, int64_t first, int64_t last);
void DrawEditorStatus(Node& node);
void PutStatusLine(Node& node, int64_t row, const std::string& text);
std::string DescribeCellCode(int code, int set);
bool IsGraphicsModeAt(const TeletextPage& page, int64_t row, int64_t column);
