// Putting a finished file in place without ever replacing one: the file is written under a
// temporary name and hard-linked to its real name, which fails while that name is taken.
#pragma once
#include <string>

// Writes the bytes to a temporary file beside target, links it to target and removes the
// temporary name. False, with nothing left behind, when target exists or any step fails.
bool WriteNewFile(const std::string& target, const char* bytes, size_t count);
