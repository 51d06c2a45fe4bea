// Writing a file's line in an area's FILES.BBS: put in place of the file's own line when it
// has one, so a file filed again under its name keeps one description; else appended.
#pragma once
#include <string>

// folder ends in a separator; line is the whole entry (name, description) without its end.
// The other lines keep their bytes; false when the file can't be written.
bool PutFilesBbsLine(const std::string& folder, const std::string& name, const std::string& line);
