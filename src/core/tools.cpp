// The tools: for now none is built, so every tool says so and fails.
#include "core/tools.h"

#include <cstdlib>

#include "platform/console.h"

bool IsToolOption(const std::string& arg) {
    static const char* const kTools[] = {"-import",
                                         "-edittf",
                                         "-hatch",
                                         "-font",
                                         "-import-jam",
                                         "-import-smb",
                                         "-import-sbbs-users",
                                         "-import-users",
                                         "-install",
                                         "-uninstall"};
    for (const char* t : kTools)
        if (arg == t) return true;
    return false;
}

void RunToolCommand(const std::string&, const std::vector<std::string>&) {
    ConsolePrintLine("This tool isn't available yet.");
    std::exit(1);
}
