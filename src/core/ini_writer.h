// SetIniKey, the only writer of the ini file while the server runs: one key of one section
// set, every other line (comments, blank lines, spacing, other sections) kept as it stands.
// Sections and keys are matched without regard to case and written as the caller gives them;
// lines end CR LF and no byte-order mark is written. The new text goes to a file beside the
// ini that is renamed over it, so a failed write never leaves the ini cut short; it is the
// owner's only (0600), since the ini holds link passwords and secrets.
#pragma once
#include <string>

// Sets section.key = value in the ini file the server was started with; false when the file
// can't be read (or is empty) or the new one can't be written.
bool SetIniKey(const std::string& section, const std::string& key, const std::string& value);
// The same on the file at path.
bool SetIniKeyAt(const std::string& path, const std::string& section, const std::string& key,
                 const std::string& value);
// The rewrite itself over the decoded text (any line ends); the new text with LF line ends.
std::string SetIniKeyInText(const std::string& text, const std::string& section,
                            const std::string& key, const std::string& value);
