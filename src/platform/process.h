// Child processes without a shell: start one and let the loop reap it, or run one and wait
// for its exit status (one-shot tools only). Arguments go to the program as they are, so no
// text from a setting or a caller is ever read by a shell.
#pragma once
#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH when it has no slash) with the other elements as its
// arguments; stdin, stdout and stderr are /dev/null. Gives the child's pid, or -1 when it
// could not be started. The child is reaped by ReapChildProcesses.
int StartProcess(const std::vector<std::string>& argv);
// Runs argv like StartProcess and waits for it. Gives its exit status (128 + signal when a
// signal ended it), or -1 when it could not be started (a missing program included). When
// output is given it receives what the program wrote to stdout and stderr.
int RunProcessAndWait(const std::vector<std::string>& argv, std::string* output = nullptr);
// Collects every finished child started by StartProcess without waiting, so none is left as a
// zombie; the number collected. Once WatchChildSignals was called it asks the kernel only after
// NoteChildEnded (the SIGCHLD handler's), not on every call.
int ReapChildProcesses();
// SIGCHLD is handled and calls NoteChildEnded: reaping waits for it (off again: every call asks).
void WatchChildSignals(bool on = true);
// A child ended (safe inside a signal handler).
void NoteChildEnded();
