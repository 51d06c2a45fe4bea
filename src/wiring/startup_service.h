// The start-up service on Linux: -install writes orvik.service (systemd) in the board's
// folder and links and enables it; -uninstall disables and stops it and removes the file.
// systemctl is run without a shell and waited for; a refusal or no systemctl is reported.
#pragma once
#include <string>
#include <vector>

// The unit that runs the board from its folder as the folder's owner, started again ten
// seconds after it stops. program is quoted as systemd reads a command line.
std::string OrvikServiceUnit(const std::string& folder, const std::string& program,
                             const std::string& user);
// What -install says when systemctl refused (status, what it wrote) or isn't there (status -1
// or 127): systemctl's own lines, then what to do, which for root is not "run as root".
std::vector<std::string> InstallRefusalLines(bool root, int status, const std::string& said,
                                             const std::string& folder);
// -install: the exit code, 0 or 1.
int InstallStartup();
// -uninstall: the exit code, 0 or 1.
int UninstallStartup();
