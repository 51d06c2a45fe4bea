// What the ini holds that the board can't use. One table lists every section and key the
// set-ups read, with the kind of value each takes; one walk over the file compares it with the
// table. Nothing here changes a setting (each set-up reads its own keys as before): it only
// says, a line for each, what is wrong and what the board makes of it, as
// "<file> line <n>: ...": values that aren't what their key takes, ports outside 1-65535,
// unknown sections and keys, repeated keys and sections, a TLS file that "auto" overrides.
#pragma once
#include <string>
#include <vector>

// The problems of the ini at path, in file order; empty when it can't be read. At most
// kIniProblemsListed are listed, then one line counts the rest.
std::vector<std::string> CheckIniFile(const std::string& path);
constexpr size_t kIniProblemsListed = 50;
// Logs every problem of the board's ini (BoardSettings.iniPath); the log echoes each to the
// console while the board starts.
void ReportIniProblems();
// Whether the table knows the key in the section (names as written in the file).
bool IsKnownIniKey(const std::string& section, const std::string& key);
