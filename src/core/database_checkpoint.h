// Checkpoints of the write-ahead log on a thread of their own, so that copying the log into the
// database file and syncing it never holds the main loop. The thread has its own connection to
// the file and touches nothing else; commits on the loop's connection only wake it.
#pragma once
#include <string>

struct sqlite3;

// Once the log holds this many pages after a commit, a checkpoint is asked for.
inline constexpr int kCheckpointPages = 1000;

// Takes over the connection's automatic checkpoints for the file at path. False (and the
// library's own checkpoints stay) when the thread's connection can't be opened.
bool StartBackgroundCheckpoints(sqlite3* db, const std::string& path);
// Waits for a checkpoint in progress and ends the thread; the connection checkpoints on its
// own again. Safe to call when none runs.
void StopBackgroundCheckpoints(sqlite3* db);
// Checkpoints the thread has finished (for tests).
long BackgroundCheckpointsDone();
