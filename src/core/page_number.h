// Teletext page numbers as the system writes and reads them: three hexadecimal digits,
// 100 to 8FF for a page a caller can choose.
#pragma once
#include <string>
#include <string_view>

// Three upper-case hex digits, "0"-padded on the left ("000" for 0); a longer form is cut to
// its first three.
std::string PageNumberText(int page);
// The page number of a text that, trimmed of spaces at both ends, is exactly three hex digits
// (either case) from 100 to 8FF; -1 for anything else.
int ParsePageNumber(std::string_view text);
