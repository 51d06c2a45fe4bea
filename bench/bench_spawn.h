// The transfer benchmarks' peer programs (lrzsz's): started with a socket as their standard
// input and output, in a folder of their own, their error output dropped; and the server they
// talk to, stopped on every way out of the benchmark.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e.h"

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
