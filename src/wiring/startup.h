// The process: global tables, the command line and the start-up order of the subsystems; the
// main loop it ends in is main_loop.h's.
#pragma once
#include <string>
#include <vector>

// The process entry: prepares the global tables, runs ServerMain, returns the exit code.
int GlobalInit(int argc, char** argv);
// Command line, start-up, MainLoop. Failures end the process from inside (exit code 1; 0
// after the usage text).
int ServerMain(int argc, char** argv);

struct CommandLine {
    bool help = false;
    int consoleMode = 0;  // 0 none, 1 "-console", 2 "-noconsole"
    std::string iniPath = "orvik.ini";
    std::string tool;  // empty for a normal start
    std::vector<std::string> toolArgs;
    std::string badOption;  // the first argument starting with "-" that is no option
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const std::vector<std::string>& UsageLines();

// Logs the first-run hint while no local account exists and the web server is on.
void LogNoSysopNotice();

// SIGPIPE ignored; SIGINT and SIGTERM set QuitRequested.
void InstallSignalHandlers();

// Back to the process-start state of the process's globals and the main loop's (tests).
void ResetStartupState();
