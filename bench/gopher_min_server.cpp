// The smallest gopher server there can be, as a yardstick for small_servers_load.py's 50
// askers: it answers each selector with bytes fixed at start (the board's own answers, taken
// just before), one epoll thread a process, PROCESSES processes sharing the port
// (SO_REUSEPORT). It keeps no state and reads no database, so what its askers wait for is the
// machine's: loopback connections, the askers' own threads and the scheduler.
//
//     gopher_min_server PORT PROCESSES SELECTOR FILE [SELECTOR FILE]...
//
// Prints "ready" once every process listens; runs until killed (the processes share a group,
// so one kill of the group ends them all).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::map<std::string, std::string> answers;
const std::string kUnknown = "3Unknown selector.\terror.host\t1\r\n.\r\n";

int Listen(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 1024) != 0) {
        std::perror("gopher_min_server: listen");
        std::exit(1);
    }
    return fd;
}

// The request so far on `fd`; once its line ends, the answer is sent and the socket closed.
// False while the line is still coming.
bool Serve(int fd, std::string& request) {
    char buffer[4096];
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (got <= 0) return true;
    request.append(buffer, static_cast<size_t>(got));
    const size_t end = request.find('\n');
    if (end == std::string::npos) return request.size() > 4096;
    std::string selector = request.substr(0, end);
    if (!selector.empty() && selector.back() == '\r') selector.pop_back();
    const auto it = answers.find(selector);
    const std::string& answer = it == answers.end() ? kUnknown : it->second;
    send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    return true;
}

[[noreturn]] void Run(int listenFd) {
    const int ep = epoll_create1(EPOLL_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listenFd;
    epoll_ctl(ep, EPOLL_CTL_ADD, listenFd, &ev);
    std::map<int, std::string> pending;
    epoll_event events[256];
    for (;;) {
        const int n = epoll_wait(ep, events, 256, -1);
        for (int k = 0; k < n; ++k) {
            const int fd = events[k].data.fd;
            if (fd != listenFd) {
                if (Serve(fd, pending[fd])) {
                    pending.erase(fd);
                    close(fd);
                }
                continue;
            }
            for (;;) {
                const int c = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (c < 0) break;
                std::string request;
                if (Serve(c, request)) {
                    close(c);
                    continue;
                }
                pending[c] = request;
                epoll_event cev{};
                cev.events = EPOLLIN;
                cev.data.fd = c;
                epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s PORT PROCESSES SELECTOR FILE [SELECTOR FILE]...\n",
                     argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int processes = std::max(1, std::atoi(argv[2]));
    for (int i = 3; i + 1 < argc; i += 2) {
        std::ifstream in(argv[i + 1], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        answers[argv[i]] = bytes.str();
    }
    // Every process binds before the first says it is ready, so no asker finds the port shut.
    int fds[256];
    const int count = std::min(processes, 256);
    for (int p = 0; p < count; ++p) fds[p] = Listen(port);
    for (int p = 1; p < count; ++p)
        if (fork() == 0) {
            for (int q = 0; q < count; ++q)
                if (q != p) close(fds[q]);
            Run(fds[p]);
        }
    for (int q = 1; q < count; ++q) close(fds[q]);
    std::printf("ready\n");
    std::fflush(stdout);
    Run(fds[0]);
}
