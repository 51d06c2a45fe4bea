// The full-screen editor (state FullScreenEditor 22) for ANSI terminals of at least 12 rows:
// a header (rows 1-3), a scrolling text window (rows 4 to rows - 1) and a status line (the
// last row). Every key arrives by name. Positions and lengths count code points; a character
// outside the Basic Multilingual Plane is one column.
// Invariants while open: the text has at least one line, editorRow (the cursor's line) is an
// existing line, 0 <= editorCol <= that line's length, and editorTop <= editorRow <
// editorTop + window height. "quiet" is "1" so notices wait; "fseMenu" is "1" while the Esc
// menu waits for its key. Each key redraws only what it changed.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

constexpr int64_t kEditorTextTopRow = 4;
inline int64_t EditorTextTopRow() {
    return kEditorTextTopRow;
}

void StartFullScreenEditor(Node& node);
void HandleFullScreenEditorKey(Node& node, const std::string& key);

void DrawFullScreenEditor(Node& node);
// The status line: the normal status when text is empty.
void DrawEditorStatusLine(Node& node, const std::string& text);
void PlaceEditorCursor(Node& node);
void DrawEditorRow(Node& node, int64_t index);
void DrawEditorLinesFrom(Node& node, int64_t index);

// W: the columns less one, at most 79.
int64_t EditorWidth(const Node& node);
// H: the rows less four.
int64_t EditorWindowHeight(const Node& node);

std::string EditorLineText(const Node& node, int64_t index);
void SetEditorLine(Node& node, int64_t index, const std::string& text);
// After the line index, or first when the index is below 0.
void InsertEditorLineAfter(Node& node, int64_t index, const std::string& text);
// A text left empty gets one empty line.
void DeleteEditorLine(Node& node, int64_t index);

bool WrapEditorLine(Node& node);
bool ScrollEditorWindow(Node& node);
void QuoteIntoFullScreenEditor(Node& node);
void LeaveFullScreenEditor(Node& node, bool save);
