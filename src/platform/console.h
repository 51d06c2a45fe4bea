// The server's own console window on a terminal: whether standard output is one, the ANSI
// sequences the console screen uses (title, cursor, colours, clearing, placement), its size,
// and raw key input without waiting.
// Invariants: raw mode keeps ISIG, so Ctrl-C still stops the server; LeaveConsoleRawMode puts
// back exactly the settings EnterConsoleRawMode found (also at exit). Main thread only.
#pragma once
#include <cstdint>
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
// "ESC[row;colH" for a 0-based column and row.
std::string AnsiCursorTo(int column, int row);

// The window's size in character cells; false (both untouched) when it can't be read.
bool ConsoleWindowSize(int& width, int& height);

// Standard input into raw, non-blocking key reading (no echo, no line editing, signals kept).
// False when standard input is not a terminal. The settings are put back at exit too.
bool EnterConsoleRawMode();
void LeaveConsoleRawMode();

// One key-down event: its text (a UTF-8 character, or empty for a special key) and its code
// (13 Enter, 8 Backspace, 27 Esc, 38 Up, 40 Down, 37 Left, 39 Right; 0 for none).
struct ConsoleKey {
    std::string text;
    int code = 0;
};
// Turns the terminal's bytes into key events. A lone ESC is a key only once nothing has
// followed it for kLoneEscMs; an escape sequence that is not an arrow is swallowed.
struct ConsoleKeyDecoder {
    static constexpr int64_t kLoneEscMs = 50;
    std::string pending;
    int64_t lastByteMs = 0;  // when the last bytes came
    void Feed(std::string_view bytes, int64_t nowMs);
    // The next complete key; false when none is complete yet.
    bool Next(ConsoleKey& key, int64_t nowMs);
};
// Reads what standard input holds without waiting and gives the next key; false when none.
bool ReadConsoleKey(ConsoleKey& key);
