// The process: global tables, the command line, the start-up order of the subsystems and the
// single-threaded main loop.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<bool> QuitRequested;
extern bool ConsoleEcho;
extern int64_t ServerStartedAt;

// The process entry: prepares the global tables, runs ServerMain, returns the exit code.
int GlobalInit(int argc, char** argv);
int ServerMain(int argc, char** argv);
void MainLoop();
