// The server's log: data/orvik.log with a local-time stamp on every line, moved to
// data/logs/orvik-<date>.log at the first line of a new date. Callable from any thread.
#pragma once
#include <string>
#include <string_view>

void LogLine(std::string_view text);
void OpenLogFile();
