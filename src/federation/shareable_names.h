// The one rule for a file name that may be stored in a folder of the board: a caller's or the
// sysop's upload, a screen or bulletin, or a file another board shares. Pure function.
#pragma once
#include <cstddef>
#include <string>

// 1 to maxLength (40 unless given) of A-Z a-z 0-9 - . _, not beginning with ".", not FILES.BBS
// or area.txt in any case. A file echo's names may be longer (255).
bool IsShareableFileName(const std::string& name, size_t maxLength = 40);
// One of the characters such a name is made of: A-Z a-z 0-9 - . _
bool IsShareableNameChar(char c);
