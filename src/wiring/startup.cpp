// The process entry, the command line and the start-up order of the subsystems.
#include "wiring/startup.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "accounts/console.h"
#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "authoring/inserter_writer.h"
#include "core/console_screen.h"
#include "core/crc32.h"
#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/node.h"
#include "core/scheduler.h"
#include "core/server_state.h"
#include "core/settings.h"
#include "core/settings_check.h"
#include "core/version.h"
#include "federation/activitypub.h"
#include "federation/orvlink.h"
#include "fidonet/fido_setup.h"
#include "files/gateway.h"
#include "games/adventures/adventures.h"
#include "games/daruvived/daruvived_wells.h"
#include "games/hangman/hangman.h"
#include "games/kingdoms/kingdoms.h"
#include "games/league/league.h"
#include "games/zuravirad/zuravirad.h"
#include "messages/moderation.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/socket_wait.h"
#include "teletext/editor_link.h"
#include "teletext/page_store.h"
#include "terminal/colour.h"
#include "terminal/listeners.h"
#include "wiring/main_loop.h"
#include "wiring/node_io_net.h"
#include "wiring/screen_table.h"
#include "wiring/tools.h"
#include "wiring/wiring.h"

namespace {

// The signal that asked the server to stop (0: none), for the log line after the loop.
volatile std::sig_atomic_t QuitSignal = 0;

void OnQuitSignal(int signal) {
    QuitSignal = signal;
    QuitRequested.store(true);
    WakeMainLoop();  // the loop may be waiting in a thread the signal did not reach
}

// A child process ended: the next pass reaps it (the scheduler's programs, the tools' calls).
void OnChildSignal(int) {
    NoteChildEnded();
    WakeMainLoop();
}

[[noreturn]] void EndProcess(int code) {
    // A start that fails after the database opened still leaves the file whole.
    CloseDatabase();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

// The ini holds link passwords and the network's secret; a file others can read is the
// sysop's to close (the board does not change its mode behind his back).
void WarnIfOthersCanReadIni(const std::string& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0 || (facts.st_mode & 044) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(facts.st_mode & 0777));
    LogLine("security: " + path + " can be read by other users of this machine (mode " + mode +
            "), and it holds passwords and secrets: chmod 600 " + path);
}

}  // namespace

void InstallSignalHandlers() {
    // A caller that drops its connection mid-write must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    struct sigaction child {};
    child.sa_handler = OnChildSignal;
    sigemptyset(&child.sa_mask);
    child.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &child, nullptr);
    WatchChildSignals();
}

void ResetStartupState() {
    QuitRequested.store(false);
    QuitSignal = 0;
    ConsoleEcho = true;
    ServerStartedAt = NowSeconds();
    FiveSecondJobsLastMs = -1;
    LoopHooks = MainLoopHooks{};
}

const std::vector<std::string>& UsageLines() {
    static const std::vector<std::string> lines = {
        std::string("Orvik ") + kSoftwareVersion +
            " - a teletext, videotex and BBS hybrid server, written in " + kSoftwareLanguage,
        "usage: orvik [config.ini]               run the server",
        "       orvik -console / -noconsole      with or without the sysop's console screen",
        "       orvik -install / -uninstall      start with the computer (Windows: a start-up "
        "task;",
        "                                        elsewhere: writes orvik.service and links and "
        "enables it with systemctl)",
        std::string("       orvik -import <") + kOnlineEditorName +
            " link> <page 100-8FF> [description]",
        std::string("                                        make a page from an ") +
            kOnlineEditorName + " page link",
        std::string("       orvik -edittf <page>             print the page's ") +
            kOnlineEditorName + " link, to edit it",
        "       orvik -hatch <tag> <file> [description]",
        "                                        send a file out into a FidoNet file echo",
        "       orvik -font <file.ttf>           write the Orvik Mosaic font (teletext's graphics "
        "characters)",
        "       orvik -import-jam <base> <area>  bring in a JAM message base (Mystic, GoldED...): "
        "base is the path without .jhr",
        "       orvik -import-smb <base> <area>  bring in a Synchronet message base (base without "
        ".shd)",
        "       orvik -import-sbbs-users <user.tab>",
        "                                        bring in Synchronet's users",
        "       orvik -import-users <users.csv>  users from a CSV file: handle,password,location,"
        "level,real name,email",
    };
    return lines;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help" || a == "/?") {
            cl.help = true;
            return cl;
        }
        if (IsToolOption(a)) {
            // Only a first argument names a tool; later, it and the rest are ignored.
            if (i == 0) {
                cl.tool = a;
                cl.toolArgs.assign(args.begin() + 1, args.end());
            }
            return cl;
        }
        if (a == "-console") {
            cl.consoleMode = 1;
        } else if (a == "-noconsole") {
            cl.consoleMode = 2;
        } else if (a.starts_with("-")) {
            // A mistyped option is no ini's name: taken as one, it would start a new board.
            cl.badOption = a;
            return cl;
        } else {
            cl.iniPath = a;
        }
    }
    return cl;
}

void LogNoSysopNotice() {
    if (BoardSettings.http_port == 0 || !HasNoLocalUsers()) return;
    LogLine("*** No sysop yet: open http://localhost:" + std::to_string(BoardSettings.http_port) +
            "/setup on this machine to set the BBS up ***");
}

int ServerMain(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CommandLine cl = ParseCommandLine(args);
    if (cl.help) {
        for (const auto& line : UsageLines()) ConsolePrintLine(line);
        EndProcess(0);
    }
    if (!cl.badOption.empty()) {
        ConsolePrintLine("Orvik: " + cl.badOption + " isn't an option.");
        for (const auto& line : UsageLines()) ConsolePrintLine(line);
        EndProcess(2);
    }
    if (cl.tool.empty())
        ConsolePrintLine(std::string("Orvik ") + kSoftwareVersion +
                         " - teletext, videotex and BBS - written in " + kSoftwareLanguage);

    // Every relative folder of the ini is relative to the ini's own folder.
    std::string iniPath = cl.iniPath;
    std::string folder = FolderPart(iniPath);
    if (!folder.empty()) {
        if (!ChangeWorkingFolder(folder)) {
            ConsolePrintLine("There's no folder " + folder);
            EndProcess(1);
        }
        iniPath = iniPath.substr(folder.size());
    }

    // A tool works on the board of the folder it is run in; where there is none it makes none
    // (no default ini, no folders). The tools that need no board run all the same.
    const bool board = cl.tool.empty() || PathExists(iniPath);
    if (!board && ToolNeedsBoard(cl.tool)) {
        ConsolePrintLine("There's no " + iniPath + " in " +
                         EnsureTrailingSeparator(WorkingFolder()) + ": run orvik " + cl.tool +
                         " in the board's folder.");
        EndProcess(1);
    }

    if (board) {
        if (!ReadConfig(iniPath)) EndProcess(1);
        // The data folder holds password hashes and private mail: a new one is the owner's only.
        MakePrivateFolders(BoardSettings.data_dir);
        MakeFolders(BoardSettings.pages_dir);
    }

    if (!cl.tool.empty()) {
        ConsoleEcho = false;
        BuildCp437Map();
        RunToolCommand(cl.tool, cl.toolArgs);
    }

    OpenLogFile();
    ReportIniProblems();
    WarnIfOthersCanReadIni(BoardSettings.iniPath);
    BuildCp437Map();
    // libcurl's global set-up must come before any thread that fetches.
    InitHttpClient();
    if (!OpenDatabase()) EndProcess(1);

    // Set-ups of single subsystems log their own trouble and never stop the start.
    LoadFidoConfig();
    ReadFeedsConfig();
    ReadSecurityConfig();
    ReadInserterConfig();
    ReadGatewaySettings();
    ReadScheduleConfig();
    ReadModerationConfig();
    SetUpQuizAndLeague();
    SetUpZuraviradTables();
    CreateRealmTables();
    SetUpHangmanWords();
    CreateAdvSavesTable();
    LoadActivityPubConfig();
    LoadBoardLinkConfig();
    ReloadPages();

    SetUpConsole(cl.consoleMode);
    FillHelpTopics();
    LogNoSysopNotice();

    if (StartListeners() <= 0) {
        // The terminal is given back first, so the reason is printed where the sysop sees it.
        RestoreConsole();
        LogLine("nothing to listen on: check the ports in " + BoardSettings.iniPath);
        EndProcess(1);
    }
    LogLine(BoardSettings.name + " is up: " + std::to_string(BoardSettings.max_nodes) + " nodes" +
            FailedListenersNote());
    MainLoop();
    if (QuitSignal != 0)
        LogLine(std::string("the BBS stopped on ") + (QuitSignal == SIGINT ? "SIGINT" : "SIGTERM"));
    return 0;
}

int GlobalInit(int argc, char** argv) {
    ResetStartupState();
    InstallSignalHandlers();
    InstallWiring();
    InitNodeTable();
    InstallSocketNodeIo();
    BuildCrc32Table();
    ClearPage(SharedPageBuffer, 0x100, 0);
    InitDaruvivedPieces();
    ServerMain(argc, argv);
    FinishInserterWrites();  // the last run's files land before the process ends
    // Every row into the database file itself, the write-ahead log emptied.
    CloseDatabase();
    CloseAllSockets();
    std::fflush(nullptr);
    return 0;
}
