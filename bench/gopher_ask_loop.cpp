// The askers of small_servers_load.py: CLIENTS threads, each asking the gopher server on
// 127.0.0.1:PORT for the selectors in turn, one connection a request (connect, the selector,
// read to the server's end, then close), for SECONDS. Prints each answer's time in ms, one a
// line. A C++ asker costs the machine a fraction of what the server spends on a request, so the
// figures are the server's and not the askers' (fifty Python processes spent four times the
// server's CPU).
//
//     gopher_ask_loop PORT CLIENTS SECONDS SELECTOR...
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One request's time in ms, or a negative number when it failed: from the connect to the
// server's end (the read that returns 0). The asker's own socket and close are its own work,
// not the answer's, and are left out of the time.
double Ask(const sockaddr_in& address, const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const auto start = Clock::now();
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                  static_cast<ssize_t>(request.size());
    char buffer[65536];
    ssize_t got = 0;
    while (ok && (got = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    const auto end = Clock::now();
    close(fd);
    if (!ok || got < 0) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PORT CLIENTS SECONDS SELECTOR...\n", argv[0]);
        return 2;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int clients = std::atoi(argv[2]);
    const auto until = Clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
    std::vector<std::string> requests;
    for (int i = 4; i < argc; ++i) requests.push_back(std::string(argv[i]) + "\r\n");
    std::vector<std::vector<double>> times(static_cast<size_t>(clients));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            while (Clock::now() < until)
                for (const std::string& request : requests) {
                    const double ms = Ask(address, request);
                    if (ms < 0)
                        ++failed;
                    else
                        times[static_cast<size_t>(c)].push_back(ms);
                }
        });
    for (std::thread& t : threads) t.join();
    for (const auto& list : times)
        for (double ms : list) std::printf("%.4f\n", ms);
    if (failed > 0) std::fprintf(stderr, "%d requests failed\n", failed.load());
    return 0;
}
