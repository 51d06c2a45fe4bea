// The message-base and user-list importers of the command line (-import-jam, -import-smb,
// -import-users, -import-sbbs-users): their argument checks and usage lines, and the call of
// each import.
#pragma once
#include <string>
#include <vector>

// Runs the importer named by option with the tool's own arguments and prints its lines. True
// on failure, so the process's exit code is 1 then and 0 after an import.
bool RunImportCommand(const std::string& option, const std::vector<std::string>& args);
