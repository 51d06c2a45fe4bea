// The log's own state, shared by log.cpp and log_rotate.cpp only. Guarded by LogLock.
#pragma once
#include <cstdio>
#include <string>

namespace logstate {
extern std::FILE* file;   // null when the log has no file
extern std::string date;  // "yyyy-mm-dd" of the lines in the file; empty before opening
std::string FilePath();   // <data_dir>orvik.log
}  // namespace logstate
