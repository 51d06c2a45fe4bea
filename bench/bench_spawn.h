// The transfer benchmarks' peer programs (lrzsz's): started with a socket as their standard
// input and output, in a folder of their own, their error output dropped; and the server they
// talk to, stopped on every way out of the benchmark.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/e2e.h"

// The one "FLAG N" a benchmark takes (fallback when absent, at least least), or -1 once the
// usage line is printed for anything else.
inline int NumberArgument(int argc, char** argv, const char* flag, int fallback, int least,
                          const char* usage) {
    int value = fallback;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == flag && i + 1 < argc) {
            value = std::max(std::atoi(argv[++i]), least);
        } else {
            std::fprintf(stderr, "usage: %s\n", usage);
            return -1;
        }
    }
    return value;
}

// Waits up to a minute for the server in the folder to say it is up; false, with what it
// printed, when it doesn't.
inline bool ServerCameUp(const std::string& folder) {
    if (WaitForLogLine(folder, "is up:", 60000)) return true;
    std::fprintf(stderr, "the server did not come up:\n%s\n", CapturedStderr(folder).c_str());
    return false;
}

// Stops the server when it goes, so an early return leaves no server behind.
struct StopServerAtEnd {
    ServerProcess& server;
    ~StopServerAtEnd() { StopServer(server); }
};

// Starts argv with in and out as stdin and stdout (made blocking for it) in the folder; the pid.
inline pid_t Spawn(int in, int out, const std::string& folder,
                   const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
        dup2(in, 0);
        dup2(out, 1);
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}
