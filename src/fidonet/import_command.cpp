// The importers' command line: a message base takes a base path and an area, a user list a
// file; a missing argument prints the importer's usage line.
#include "fidonet/import_command.h"

#include "platform/console.h"

namespace {
std::string Arg(const std::vector<std::string>& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}
}  // namespace

bool RunImportCommand(const std::string& option, const std::vector<std::string>& args) {
    const bool messageBase = option == "-import-jam" || option == "-import-smb";
    if (messageBase && (Arg(args, 0).empty() || Arg(args, 1).empty())) {
        ConsolePrintLine("usage: orvik " + option +
                         " <base (the path without its extension)> <area number or name>");
        return true;
    }
    if (!messageBase && Arg(args, 0).empty()) {
        ConsolePrintLine("usage: orvik " + option + " <file>");
        return true;
    }
    ConsolePrintLine("This tool isn't available yet.");
    return true;
}
