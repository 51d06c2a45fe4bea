// The one rule for a file name that may be stored in a folder of the board: a caller's or the
// sysop's upload, a screen or bulletin, or a file another board shares. Pure function.
#pragma once
#include <string>

// 1 to 40 of A-Z a-z 0-9 - . _, not beginning with ".", not FILES.BBS or area.txt in any case.
bool IsShareableFileName(const std::string& name);
