// The one ini reader: a file held as normalised lines, a current section and two cursors.
// Every set-up opens the ini, reads its own section(s) with defaults, and closes it again.
#pragma once
#include <cstdint>
#include <string>

bool OpenIni(const std::string& path);
bool SelectIniSection(const std::string& name);
std::string IniString(const std::string& key, const std::string& def);
int64_t IniInt(const std::string& key, int64_t def);
bool RewindIniSections();
bool NextIniSection();
std::string IniSectionName();
bool RewindIniKeys();
bool NextIniKey();
std::string IniKeyName();
std::string IniKeyValue();
void CloseIni();
std::string EnsureTrailingSeparator(const std::string& path);
// Writes the built-in default ini text (CR LF line ends); false when the file can't be written.
bool WriteDefaultConfig(const std::string& path);
// The built-in default text itself.
const std::string& DefaultConfigText();
