// The importers' command line: a message base takes a base path and an area, a user list a
// file; a missing argument prints the importer's usage line.
#include "fidonet/import_command.h"

#include "core/database.h"
#include "fidonet/import_base.h"
#include "platform/console.h"

namespace {
// Checks an importer's arguments, runs the matching reader and prints how many records came in. A
// missing argument reads as empty text, so one test covers both absent and empty ones. For a
// message base the area is resolved before the reader runs, because the reader needs its id.
std::string Arg(const std::vector<std::string>& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}
}  // namespace

bool RunImportCommand(const std::string& option, const std::vector<std::string>& args) {
    // An option that is neither of these two is handled as a user list.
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
    if (messageBase) {
        const int64_t area = FindOrMakeImportArea(args[1]);
        if (area == 0) {
            ConsolePrintLine("There's no area " + args[1] + ".");
            return true;
        }
        const int64_t n =
            option == "-import-jam" ? ReadJamBase(args[0], area) : ReadSmbBase(args[0], area);
        // The import has already printed its reason for a negative result, so no line is added.
        if (n < 0) return true;
        // The name is read from the table because args[1] may be the area's number.
        ConsolePrintLine("Imported " + std::to_string(n) + " messages into " +
                         QueryText("SELECT name FROM areas WHERE id = :id", {{":id", area}}) + ".");
        return false;
    }
    const int64_t n =
        option == "-import-users" ? ImportCsvUsers(args[0]) : ImportSbbsUsers(args[0]);
    if (n < 0) return true;
    ConsolePrintLine("Imported " + std::to_string(n) + " users.");
    return false;
}
