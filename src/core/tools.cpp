// The one-shot tools of the command line, one function each: argument checks, usage lines,
// exit codes, and the log and database opened only by the tools that use them. Tools whose
// back-ends are not built yet say so after their argument checks and end with 1.
#include "core/tools.h"

#include <cstdio>
#include <cstdlib>

#include "core/database.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/startup.h"
#include "core/startup_service.h"
#include "fidonet/fido_settings.h"
#include "fidonet/fido_setup.h"
#include "fidonet/import_command.h"
#include "platform/console.h"

namespace {

using Args = std::vector<std::string>;
using ToolFunction = int (*)(const std::string& option, const Args& args);

std::string Arg(const Args& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}

int NotBuiltYet() {
    ConsolePrintLine("This tool isn't available yet.");
    return 1;
}

int Usage(const std::string& line) {
    ConsolePrintLine(line);
    return 1;
}

// -import <link> <page> [description]: no log, no database.
int ImportPageTool(const std::string&, const Args& args) {
    if (ParsePageNumber(Arg(args, 1)) < 0 || Arg(args, 0).empty())
        return Usage("usage: orvik -import <edit.tf link> <page 100-8FF> [description]");
    return NotBuiltYet();
}

// -edittf <page>
int EditTfTool(const std::string&, const Args& args) {
    if (ParsePageNumber(Arg(args, 0)) < 0) return Usage("usage: orvik -edittf <page>");
    OpenDatabase();  // the page store reads live pages from it; a failure shows as no page
    return NotBuiltYet();
}

// -hatch <tag> <file> [description]: the log and the console both get the hatch's lines.
int HatchTool(const std::string&, const Args& args) {
    if (Arg(args, 0).empty() || Arg(args, 1).empty())
        return Usage("usage: orvik -hatch <file echo tag> <file> [description]");
    OpenLogFile();
    ConsoleEcho = true;
    if (!OpenDatabase()) return 1;
    LoadFidoConfig();
    if (!FidoSettings.on) return Usage("FidoNet isn't set up: [fido] address in orvik.ini");
    return NotBuiltYet();
}

// -font <file.ttf>
int FontTool(const std::string&, const Args& args) {
    if (Arg(args, 0).empty()) return Usage("usage: orvik -font <file.ttf>");
    return NotBuiltYet();
}

int ImportTool(const std::string& option, const Args& args) {
    if (!OpenDatabase()) return 1;
    return RunImportCommand(option, args) ? 1 : 0;
}

int InstallTool(const std::string&, const Args&) {
    return InstallStartup();
}

int UninstallTool(const std::string&, const Args&) {
    return UninstallStartup();
}

struct Tool {
    const char* option;
    ToolFunction run;
};

constexpr Tool kTools[] = {
    {"-import", ImportPageTool},
    {"-edittf", EditTfTool},
    {"-hatch", HatchTool},
    {"-font", FontTool},
    {"-import-jam", ImportTool},
    {"-import-smb", ImportTool},
    {"-import-sbbs-users", ImportTool},
    {"-import-users", ImportTool},
    {"-install", InstallTool},
    {"-uninstall", UninstallTool},
};

const Tool* FindTool(const std::string& option) {
    for (const Tool& t : kTools)
        if (option == t.option) return &t;
    return nullptr;
}

}  // namespace

bool IsToolOption(const std::string& arg) {
    return FindTool(arg) != nullptr;
}

void RunToolCommand(const std::string& tool, const std::vector<std::string>& args) {
    const Tool* found = FindTool(tool);
    const int code = found ? found->run(tool, args) : 1;
    CloseDatabase();
    std::fflush(nullptr);
    std::exit(code);
}
