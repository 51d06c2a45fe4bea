// Link placeholder for the ini reader until it lands: no ini can be opened. Delete this file
// when core/ini.cpp arrives (the linker reports the duplicates if it stays).
#include "core/ini.h"

bool OpenIni(const std::string&) {
    return false;
}
bool SelectIniSection(const std::string&) {
    return false;
}
std::string IniString(const std::string&, const std::string& def) {
    return def;
}
int64_t IniInt(const std::string&, int64_t def) {
    return def;
}
bool RewindIniSections() {
    return false;
}
bool NextIniSection() {
    return false;
}
std::string IniSectionName() {
    return {};
}
bool RewindIniKeys() {
    return false;
}
bool NextIniKey() {
    return false;
}
std::string IniKeyName() {
    return {};
}
std::string IniKeyValue() {
    return {};
}
void CloseIni() {}
std::string EnsureTrailingSeparator(const std::string& path) {
    if (path.empty() || path.back() == '/' || path.back() == '\\') return path;
    return path + "/";
}
bool WriteDefaultConfig(const std::string&) {
    return false;
}
const std::string& DefaultConfigText() {
    static const std::string text;
    return text;
}
