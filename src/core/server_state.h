// The process's own state that any part of the board may read: whether the board is stopping,
// and when it started. The start-up sets them; main thread only, but for QuitRequested, which a
// signal handler sets too.
#pragma once
#include <atomic>
#include <cstdint>

// Set by the console's quit (and by SIGINT/SIGTERM); MainLoop ends after the pass that sees it.
extern std::atomic<bool> QuitRequested;
// Local seconds at process start (uptime).
extern int64_t ServerStartedAt;
