// A door program for the end-to-end tests (not part of the server).
//   door_probe stdio ARGS...   prints its arguments, the drop files named by arguments that
//                              end in .SYS or .DEF, its open descriptors and its pid, then
//                              reports each byte typed ("KEY n") until it reads "q".
//   door_probe pour N         writes N bytes of text and an end mark (benchmarks).
//   door_probe sleep           prints its pid and waits to be killed.
//   door_probe socket DOOR32   talks over the descriptor on DOOR32.SYS line 2: a greeting
//                              with its descriptors, then "GOT n" per byte; "q" exits (the
//                              socket closes), "x" exits leaving a child that holds it open.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
std::string OpenFds() {
    std::string out;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return "?";
    const int own = dirfd(d);
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
        // A faked clock (faketime, for the suite's night runs) maps its own shared memory
        // into every process it starts; that descriptor is the tool's, not the board's.
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("/dev/shm/faketime", 0) == 0)
            continue;
        out += std::string(out.empty() ? "" : ",") + e->d_name;
    }
    closedir(d);
    return out;
}

void Say(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) std::exit(3);
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stdio") {
        Say(1, "ARGC " + std::to_string(argc - 2) + "\n");
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            Say(1, "ARG[" + arg + "]\n");
            if (EndsWith(arg, ".SYS") || EndsWith(arg, ".DEF")) {
                std::ifstream in(arg, std::ios::binary);
                std::string line;
                int n = 0;
                while (std::getline(in, line)) {
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    Say(1, "L" + std::to_string(++n) + "=" + line + "\n");
                }
            }
        }
        Say(1, "FDS " + OpenFds() + "\nPID " + std::to_string(getpid()) + "\nREADY\n");
        unsigned char c;
        while (read(0, &c, 1) == 1) {
            if (c == 'q') break;
            Say(1, "KEY " + std::to_string(c) + "\n");
        }
        Say(1, "LAST LINE\n");
        return 0;
    }
    if (mode == "pour" && argc > 2) {
        // Benchmarks: that many bytes of text lines, then an end mark.
        long left = std::atol(argv[2]);
        std::string block;
        while (block.size() < 65536)
            block += "The quick brown fox jumps over the lazy dog 0123456789\r\n";
        while (left > 0) {
            const size_t n =
                static_cast<size_t>(std::min<long>(left, static_cast<long>(block.size())));
            Say(1, block.substr(0, n));
            left -= static_cast<long>(n);
        }
        Say(1, "END-OF-POUR\n");
        sleep(30);
        return 0;
    }
    if (mode == "sleep") {
        Say(1, "PID " + std::to_string(getpid()) + "\nREADY\n");
        for (;;) pause();
    }
    if (mode == "socket" && argc > 2) {
        std::ifstream in(argv[2]);
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        in.close();
        const int fd = std::atoi(line.c_str());
        Say(fd, "SOCKET HELLO fd=" + std::to_string(fd) + " FDS " + OpenFds() + " PID " +
                    std::to_string(getpid()) + "\r\n");
        unsigned char c;
        while (read(fd, &c, 1) == 1) {
            if (c == 'q') return 0;
            if (c == 'x') {
                if (fork() == 0) {
                    sleep(30);
                    _exit(0);
                }
                return 0;
            }
            Say(fd, "GOT " + std::to_string(c) + "\r\n");
        }
        return 0;
    }
    return 2;
}
