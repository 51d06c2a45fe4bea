// The one-shot tools of the command line, one function each: argument checks, usage lines,
// exit codes, and the log and database opened only by the tools that use them.
#include "wiring/tools.h"

#include <cstdio>
#include <cstdlib>

#include "authoring/editor_import.h"
#include "core/database.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "fidonet/fido_settings.h"
#include "fidonet/fido_setup.h"
#include "fidonet/import_command.h"
#include "fidonet/tic.h"
#include "platform/console.h"
#include "platform/files.h"
#include "teletext/editor_link.h"
#include "teletext/mosaic_font.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "wiring/startup_service.h"

namespace {

using Args = std::vector<std::string>;
using ToolFunction = int (*)(const std::string& option, const Args& args);

// A missing argument reads as an empty string, so the tools test for emptiness and never count
// arguments. An argument given as "" therefore counts as missing too.
std::string Arg(const Args& args, size_t i) {
    return i < args.size() ? args[i] : std::string();
}

// Prints one line and hands back exit code 1, so a tool can refuse in a single return statement.
// It serves for failures such as an existing file as well as for wrong usage.
int Usage(const std::string& line) {
    ConsolePrintLine(line);
    return 1;
}

// -import <link> <page> [description]: no log, no database; an existing page is never replaced.
int ImportPageTool(const std::string&, const Args& args) {
    const int page = ParsePageNumber(Arg(args, 1));
    if (page < 0 || Arg(args, 0).empty())
        return Usage(std::string("usage: orvik -import <") + kOnlineEditorName +
                     " link> <page 100-8FF> [description]");
    // WriteTtiFile below is given only the page number and a path, so the page is built as a
    // record inside PageStore. Clearing the store first leaves the imported page as its one
    // record.
    ClearPageStore();
    PageStore.emplace_back();
    TeletextPage& record = PageStore.back();
    ClearPage(record, page, 0);
    if (!ImportOnlineEditorLink(Arg(args, 0), record))
        return Usage(std::string("That isn't a page link of ") + kOnlineEditorName + ".");
    record.description = Arg(args, 2);
    const std::string path = BoardSettings.pages_dir + "P" + PageNumberText(page) + ".tti";
    // Checked after the link has been decoded, so a bad link is reported first, and before the
    // write, so a refusal leaves the file as it was.
    if (PathExists(path)) return Usage(path + " is there already: move it first.");
    if (!WriteTtiFile(page, path)) return Usage("Couldn't write " + path);
    ConsolePrintLine("Saved " + path);
    return 0;
}

// -edittf <page>: the page's link for the online editor.
int EditTfTool(const std::string&, const Args& args) {
    const int page = ParsePageNumber(Arg(args, 0));
    // A wrong page gets this line and then the usage; a missing one gets the usage alone.
    if (page < 0 && !Arg(args, 0).empty())
        ConsolePrintLine(Arg(args, 0) + " isn't a page: pages are 100 to 8FF.");
    if (page < 0) return Usage("usage: orvik -edittf <page>");
    OpenDatabase();  // the live pages read it; a failure shows as an empty page
    ReloadPages();
    // The page is copied into SharedPageBuffer, from which the link is then made; a result below 1
    // means there is no page to show.
    if (LoadPageForDisplay(page, 0, SharedPageBuffer, 100) < 1)
        return Usage("No page " + PageNumberText(page));
    ConsolePrintLine(OnlineEditorLink(SharedPageBuffer));
    return 0;
}

// -hatch <tag> <file> [description]: the log and the console both get the hatch's lines.
int HatchTool(const std::string&, const Args& args) {
    if (Arg(args, 0).empty() || Arg(args, 1).empty())
        return Usage("usage: orvik -hatch <file echo tag> <file> [description]");
    OpenLogFile();
    // ServerMain turns the echo off before it runs a tool; without this the hatch's log lines
    // would not reach the console.
    ConsoleEcho = true;
    if (!OpenDatabase()) return 1;
    // ServerMain loads the FidoNet settings only on a normal start, after the point where tools
    // run, so FidoSettings.on means nothing here until this call.
    LoadFidoConfig();
    if (!FidoSettings.on) return Usage("FidoNet isn't set up: [fido] address in orvik.ini");
    if (!HatchFile(Arg(args, 0), Arg(args, 1), Arg(args, 2))) return 1;
    ConsolePrintLine("Hatched " + PathFileName(Arg(args, 1)) + " into " + UpperAscii(Arg(args, 0)) +
                     ": it goes out on the next calls.");
    return 0;
}

// -font <file.ttf>
int FontTool(const std::string&, const Args& args) {
    const std::string file = Arg(args, 0);
    if (file.empty()) return Usage("usage: orvik -font <file.ttf>");
    std::string bytes;
    // The whole font is built in memory before the file is touched.
    const size_t length = BuildMosaicFont(bytes);
    if (!WriteWholeFile(file, bytes)) {
        ConsolePrintLine("Couldn't write " + file);
        return 1;
    }
    ConsolePrintLine("Wrote " + file + " (" + std::to_string(length) + " bytes)");
    return 0;
}

// One function serves all four importers: the option is passed on so that RunImportCommand can
// tell them apart. Any non-zero result becomes exit code 1.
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
    bool needsBoard;  // works on the board's ini, folders or database
};

// This table alone decides which options are tools, so a new row is enough for the command line to
// accept one. -install needs a board because the unit it writes starts the server on orvik.ini in
// that folder.
constexpr Tool kTools[] = {
    {"-import", ImportPageTool, true},
    {"-edittf", EditTfTool, true},
    {"-hatch", HatchTool, true},
    {"-font", FontTool, false},
    {"-import-jam", ImportTool, true},
    {"-import-smb", ImportTool, true},
    {"-import-sbbs-users", ImportTool, true},
    {"-import-users", ImportTool, true},
    {"-install", InstallTool, true},
    {"-uninstall", UninstallTool, false},
};

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// for the life of the process; null means no such tool.
const Tool* FindTool(const std::string& option) {
    for (const Tool& t : kTools)
        if (option == t.option) return &t;
    return nullptr;
}

}  // namespace

bool IsToolOption(const std::string& arg) {
    return FindTool(arg) != nullptr;
}

// An unknown name counts as needing a board, the stricter answer.
bool ToolNeedsBoard(const std::string& tool) {
    const Tool* found = FindTool(tool);
    return found == nullptr || found->needsBoard;
}

// ServerMain relies on this never returning: control would otherwise run on into the server's
// start. The exit code is taken before the database is closed, and std::exit runs no destructors
// of the callers' local objects.
void RunToolCommand(const std::string& tool, const std::vector<std::string>& args) {
    const Tool* found = FindTool(tool);
    const int code = found ? found->run(tool, args) : 1;
    CloseDatabase();
    std::fflush(nullptr);
    std::exit(code);
}
