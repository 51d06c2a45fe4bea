// The process: global tables, the command line, the start-up order of the subsystems and the
// single-threaded main loop.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net.h"

// Set by the console's quit (and by SIGINT/SIGTERM); MainLoop ends after the pass that sees it.
extern std::atomic<bool> QuitRequested;
// LogLine also prints each line on the console while this is on.
extern bool ConsoleEcho;
// Local seconds at process start (uptime).
extern int64_t ServerStartedAt;

// The process entry: prepares the global tables, runs ServerMain, returns the exit code.
int GlobalInit(int argc, char** argv);
// Command line, start-up, MainLoop. Failures end the process from inside (exit code 1; 0
// after the usage text).
int ServerMain(int argc, char** argv);
// Passes until QuitRequested, then RestoreConsole.
void MainLoop();

struct CommandLine {
    bool help = false;
    int consoleMode = 0;  // 0 none, 1 "-console", 2 "-noconsole"
    std::string iniPath = "orvik.ini";
    std::string tool;  // empty for a normal start
    std::vector<std::string> toolArgs;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);
const std::vector<std::string>& UsageLines();
// The folder part of a path: everything up to and including the last "/" or "\".
std::string FolderPart(const std::string& path);

// Logs the first-run hint while no local account exists and the web server is on.
void LogNoSysopNotice();
// True when the users table holds no local account (net = 0). False when it can't be read.
bool HasNoLocalUsers();

// SIGPIPE ignored; SIGINT and SIGTERM set QuitRequested.
void InstallSignalHandlers();

// One pass of the main loop. The event source and the sleep are hooks so tests can drive a
// pass; they default to the socket layer and the clock.
struct MainLoopHooks {
    SocketEvent (*nextEvent)() = nullptr;
    void (*sleep)(int ms) = nullptr;
};
extern MainLoopHooks LoopHooks;
void MainLoopPass();
// Tick of the last run of the five-second jobs; -1 before the first pass, so they run in it.
extern int64_t FiveSecondJobsLastMs;
// Back to the process-start state of this file's globals (tests).
void ResetStartupState();
