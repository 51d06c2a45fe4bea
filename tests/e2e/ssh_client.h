// A child program driven over pipes for the SSH end-to-end tests (OpenSSH's ssh, sftp,
// sshpass, python3 scripts): stdin is a pipe, stdout and stderr come back together. Every wait
// is bounded; the child is killed when the object goes.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct ChildProgram {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string seen;  // everything the child wrote so far
    ~ChildProgram();
    // Starts argv with the variables added to the environment.
    bool Start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env = {});
    // Reads until seen holds the text (from position from on), as sent or with escape
    // sequences taken out; false on time-out or end.
    bool WaitFor(const std::string& text, int timeoutMs, size_t from = 0);
    bool Send(const std::string& bytes);
    // Closes stdin and waits for the exit; killed after the time-out. The exit code, 128 +
    // signal when a signal ended it.
    int Finish(int timeoutMs);
};

// The arguments of an ssh call to the board on 127.0.0.1: a fresh known_hosts in the folder,
// host keys accepted on first sight, no user configuration, a forced terminal.
std::vector<std::string> SshArgs(const std::string& folder, int port, const std::string& user,
                                 const std::vector<std::string>& extra = {});
