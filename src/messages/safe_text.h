// Text from outside (bodies, subjects, names) made safe to send to a terminal: the reader
// screens pass it through here on its way out, so stored text stays as it came.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Keeps LF, TAB, printable characters and well-formed SGR colour sequences (ESC "[", digits
// and ";", "m"); drops the other C0 controls, DEL, the C1 controls, invalid UTF-8 and every
// other escape sequence as a whole (CSI, OSC, DCS, SOS, PM, APC and two-character escapes).
std::string SafeTerminalText(std::string_view text);
// SafeTerminalText, then WrittenText (terminal/written_text.h): a caller's text ready to stand
// inside the board's pipe-code text, colour codes working and nothing else.
std::string SafeWrittenText(std::string_view text);
// SafeWrittenText as a list column of width characters as they show (FitShownWidth), so a
// name with colour codes or escapes never moves the next column.
std::string WrittenColumn(std::string_view text, int64_t width);
