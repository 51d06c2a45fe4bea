// Ending a door's process group: SIGTERM at once and SIGKILL two seconds later for whatever
// is left, without blocking; and asking, without waiting, whether a process still runs (it
// is reaped when it has ended).
#pragma once
#include <cstdint>

// Sends SIGTERM to the group led by pid and remembers to send SIGKILL in two seconds.
void EndProcessGroup(int64_t pid);
// Sends the SIGKILLs that are due and reaps the groups' leaders; call every pass.
void ServiceEndingProcesses();
// True while pid has not ended (reaping it once it has).
bool ProcessRunning(int64_t pid);

#include <string>
#include <vector>

// A door program, started without a shell in a process group (stdio) or a session (socket)
// of its own. The child keeps only the descriptors named here: every other one is closed
// before the program runs.
struct DoorChild {
    int64_t pid = -1;
    int inFd = -1;        // stdio: the write end of the program's standard input (non-blocking)
    int outFd = -1;       // stdio: the read end of its standard output (non-blocking)
    std::string failure;  // why it did not start ("/bin/x: No such file or directory")
};
// The program's path: a command with a "/" as it is, otherwise the first executable match on
// PATH; empty when there is none.
std::string FindProgram(const std::string& command);
// Starts argv (argv[0] the program's path) in dir (empty: the server's folder) with piped
// standard input and output and the server's standard error. False when it could not start
// (the folder or the exec failed in the child, which reports it before the call returns).
bool StartStdioChild(const std::vector<std::string>& argv, const std::string& dir, DoorChild& out);
// Starts argv with socketFd at descriptor number socketNumber, standard input and output on
// /dev/null, in a new session. The server's socketFd is left open for the caller to close.
bool StartSocketChild(const std::vector<std::string>& argv, const std::string& dir, int socketFd,
                      int socketNumber, DoorChild& out);
