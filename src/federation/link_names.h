// Names that linked boards send (a visitor's handle, the players of a game by mail, a board's
// own name, the speaker of a line): cleaned once, where they arrive, so that no row, list or
// screen that takes them afterwards holds a control character.
#pragma once
#include <string>
#include <string_view>

// Escape sequences dropped whole, colours too (SafeTerminalText, then its SGR sequences), and
// every control character still left (StripControlChars). Pipe codes stay as they came: the
// screens show such text as written.
std::string CleanLinkName(std::string_view name);
