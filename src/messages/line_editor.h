// The line editor (state LineEditor 21): the text is typed a line at a time, and lines that
// are slash commands of at most 6 characters (/S /A /L /C /D /E /I /Q /? /H) act on it.
// Works on every terminal. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// Typed lines hold at most this many characters.
constexpr int64_t kLineEditorWidth = 76;

// Asks for the next line: "|08" + its number in two characters + ": |07".
void PromptEditorLine(Node& node);
// The input entry of state LineEditor.
void HandleLineEditorInput(Node& node, const std::string& line);
// A line number right-aligned in two characters (" 7", "42", "100").
std::string EditorLineNumber(int64_t n);
