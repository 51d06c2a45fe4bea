// File areas on disk: each folder directly under files_dir (not starting with ".") is an area,
// its optional area.txt holding the description on line 1 and "key = value" settings below.
// Which areas a caller sees is read afresh at every call; nothing is cached. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The value of the first setting line (line 2 on) of the area's area.txt whose lower-cased key
// is key; def when there is none or the file is missing.
std::string ReadAreaSetting(const std::string& area, const std::string& key,
                            const std::string& def);
// Level 100 or more sees every area; below that the area's level and group must admit.
bool CanSeeFileArea(const std::string& area, int64_t level, int64_t userId);
// Empties out and fills it with the areas the level and user may see, sorted by name without
// regard to case; a negative level lists all of them.
void ListFileAreas(std::vector<std::string>& out, int64_t level, int64_t userId);
