// The writer of a file area's area.txt that the panel's actions and uploads share, and two
// small look-ups: whether a file area exists and which folder a kind of screen lives in. The
// rewrite goes through a temporary beside the file, so a failed write leaves the old file
// whole. Main thread only.
#pragma once
#include <cstdint>
#include <string>

// True when area is exactly (case and all) the folder name of a file area.
bool FileAreaExists(const std::string& area);
// The bulletins folder for "bulletins", the screens folder for any other word.
std::string ScreenFolder(const std::string& kind);
// The text of an area.txt: the description, then only the keys that differ from the defaults.
std::string AreaFileText(const std::string& description, int64_t level, const std::string& group,
                         int64_t uploadLevel, const std::string& uploadGroup);
// Writes AreaFileText to files_dir + area + "/area.txt"; true when it was written.
bool WriteAreaFile(const std::string& area, const std::string& description, int64_t level,
                   const std::string& group, int64_t uploadLevel, const std::string& uploadGroup);
