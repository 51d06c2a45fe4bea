// The one ini reader: a file held as normalised lines, a current section and two cursors.
// Every set-up opens the ini, reads its own section(s) with defaults, and closes it again.
// Only one file is held at a time; CloseIni forgets it (and is the reset tests call).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

bool OpenIni(const std::string& path);
// An ini file's bytes as UTF-8 text, the encoding picked as OpenIni picks it (a byte-order
// mark, else UTF-8, else Latin-1); the mark itself is dropped.
std::string DecodeIniText(const std::string& bytes);
bool SelectIniSection(const std::string& name);
std::string IniString(const std::string& key, const std::string& def);
int64_t IniInt(const std::string& key, int64_t def);
// IniInt for a port: a value outside 0-65535 is no port, 0 (off), so nothing listens on the
// low bits of a larger number or advertises it.
int IniPort(const std::string& key, int def);
bool RewindIniSections();
bool NextIniSection();
std::string IniSectionName();
// The file's line number (from 1) of the header NextIniSection last reached; 0 before any.
int IniSectionLineNumber();
bool RewindIniKeys();
bool NextIniKey();
std::string IniKeyName();
std::string IniKeyValue();
// The file's line number of the key line NextIniKey last reached; 0 before any.
int IniKeyLineNumber();
void CloseIni();
// Tests: when set, called by every IniString and IniInt with the current section and the key,
// so a test sees which keys the set-ups ask for.
extern void (*IniKeyAskedHook)(const std::string& section, const std::string& key);
// Folder settings end with a separator unless empty: "/" is appended to a path that ends
// with neither "/" nor "\".
std::string EnsureTrailingSeparator(const std::string& path);
// Writes the built-in default ini text (CR LF line ends); false when the file can't be written.
bool WriteDefaultConfig(const std::string& path);
// The built-in default text itself, with LF line ends and none after the last line.
const std::string& DefaultConfigText();
// The integer rule of IniInt: an optional "-" or "+", then decimal digits up to the first
// other character; no digits gives 0. Very long numbers wrap, keeping their low bits.
int64_t ParseIniInt(std::string_view text);
