// The single-threaded main loop: each pass takes socket events, steps the nodes and serves every
// subsystem in a fixed order, then waits until the next timer falls due or a socket is ready.
#pragma once
#include <cstdint>

#include "platform/net.h"

// Passes until QuitRequested, then RestoreConsole.
void MainLoop();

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
