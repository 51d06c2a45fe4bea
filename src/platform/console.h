// The server's own console window on a terminal: whether standard output is one, and the
// ANSI sequences the console screen uses (title, cursor, colours, clearing).
#pragma once
#include <string>
#include <string_view>

bool StdoutIsTerminal();
// Writes the bytes to standard output at once (unbuffered by the caller's view).
void ConsoleWriteRaw(std::string_view bytes);
// Prints one line of text on the console.
void ConsolePrintLine(std::string_view text);

std::string AnsiWindowTitle(std::string_view title);
std::string AnsiCursorVisible(bool show);
// SGR for a CGA foreground and background (0..15, 0..7).
std::string AnsiCgaColour(int fg, int bg);
// Clears the window in the current colours and puts the cursor at the top left.
std::string AnsiClearWindow();
