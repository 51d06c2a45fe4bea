// Menu redraw benchmark, run by hand: 64 telnet callers join a fresh board and sit at the main
// menu; each presses "?" again and again, 5 to 30 ms after its last redraw came, and the time
// from each press to the whole redrawn menu (the prompt's last byte) is taken. In the same run a
// minimal epoll server, one loop, answers each caller's key with the very bytes the board sent
// that caller, in one send, and the same rounds are timed against it: once as a process of its
// own and once as a thread of the callers' process. Every turn runs twice, with the callers'
// thread free to share the servers' CPUs and with CPUs of its own. Prints p50, p99 and CPU a
// redraw of each server for each placement, and the board's p50 ratio to each reference.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_stats.h"
#include "support/e2e.h"

namespace {

constexpr int kCallers = 64;
constexpr int kTurns = 3;
constexpr int kPressesPerTurn = 20;
using Clock = std::chrono::steady_clock;

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// The end of the main menu's prompt: the last bytes of every redraw.
const std::string kMenuPromptEnd = "Main \x1b[0;1;30;40m\xc2\xbb \x1b[0;1;37;40m";

// Reads whatever waits on the socket without blocking; the byte count. The last bytes read are
// kept in `tail` (as many as the prompt's end has).
size_t Drain(int fd, std::string& tail) {
    char buf[65536];
    size_t total = 0;
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        tail.append(buf, static_cast<size_t>(n));
        if (tail.size() > kMenuPromptEnd.size()) tail.erase(0, tail.size() - kMenuPromptEnd.size());
    }
    return total;
}

// Where the callers' thread runs. On loopback the kernel wakes a reader on the CPU of the
// thread that sent to it, so the callers' thread and the server end up sharing one CPU, and a
// redraw's last byte is read only once the server sleeps: what the server does after its send
// (other callers' keys, the rest of its pass) counts as the caller's wait, which callers on
// other machines never see. "Apart" keeps the callers' thread on half of the CPUs and both
// servers on the other half; "shared" lets the kernel place everyone, as the first rounds did.
struct Placement {
    cpu_set_t all, callers, servers;
};

Placement SplitCpus() {
    Placement p{};
    CPU_ZERO(&p.all);
    sched_getaffinity(0, sizeof p.all, &p.all);
    const int count = CPU_COUNT(&p.all);
    CPU_ZERO(&p.callers);
    CPU_ZERO(&p.servers);
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE && seen < count; ++cpu) {
        if (!CPU_ISSET(cpu, &p.all)) continue;
        CPU_SET(cpu, seen < count / 2 ? &p.callers : &p.servers);
        ++seen;
    }
    if (CPU_COUNT(&p.callers) == 0) p.callers = p.all;  // one CPU: nothing to split
    if (CPU_COUNT(&p.servers) == 0) p.servers = p.all;
    return p;
}

// Every thread of the process (the board's loop and its workers).
std::vector<pid_t> ThreadsOf(pid_t pid) {
    std::vector<pid_t> tids;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!d) return tids;
    while (dirent* e = readdir(d)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        if (tid > 0) tids.push_back(tid);
    }
    closedir(d);
    return tids;
}

void PlaceProcess(pid_t pid, const cpu_set_t& set) {
    for (pid_t tid : ThreadsOf(pid)) sched_setaffinity(tid, sizeof set, &set);
}

// The CPU time all of a process's threads have run, in nanoseconds (the scheduler's own count,
// finer than the clock ticks of /proc/<pid>/stat).
double ProcessCpuNs(pid_t pid) {
    double ns = 0;
    for (pid_t tid : ThreadsOf(pid)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                         "/schedstat");
        double run = 0;
        if (in >> run) ns += run;
    }
    return ns;
}

// Each caller presses the key 5 to 30 ms after the answer to its previous press came (the
// same schedule for both servers, from a fixed seed), `presses` times; a sample is the time
// from a press to the last byte of the caller's redraw: `expect[i]` bytes, or fewer ending in
// the prompt (a count on the sysop's menu may have shrunk by a digit since it was learned).
void Presses(const std::vector<int>& fds, const std::vector<size_t>& expect, int presses,
             unsigned seed, std::vector<double>& samples) {
    struct State {
        size_t got = 0;
        std::string tail;
        bool waiting = false;
        int done = 0;
        Clock::time_point sentAt, nextAt;
    };
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> gap(5, 30);
    std::vector<State> st(fds.size());
    const auto start = Clock::now();
    for (auto& s : st) s.nextAt = start + std::chrono::milliseconds(gap(rng));
    int finished = 0;
    const int all = static_cast<int>(fds.size()) * presses;
    while (finished < all && MsSince(start) < 120000) {
        const auto now = Clock::now();
        for (size_t i = 0; i < fds.size(); ++i) {
            State& s = st[i];
            if (s.waiting || s.done >= presses || now < s.nextAt) continue;
            s.got = 0;
            s.tail.clear();
            s.waiting = true;
            s.sentAt = Clock::now();
            send(fds[i], "?", 1, MSG_NOSIGNAL);
        }
        std::vector<pollfd> p;
        for (int fd : fds) p.push_back({fd, POLLIN, 0});
        if (poll(p.data(), p.size(), 1) <= 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            State& s = st[i];
            s.got += Drain(fds[i], s.tail);
            if (s.waiting && (s.got >= expect[i] || s.tail == kMenuPromptEnd)) {
                samples.push_back(MsSince(s.sentAt));
                s.waiting = false;
                ++s.done;
                ++finished;
                s.nextAt = Clock::now() + std::chrono::milliseconds(gap(rng));
            }
        }
    }
}

// The reference: one epoll loop; each connection first names its caller (one byte), then
// every byte it sends is answered with that caller's redraw in one send.
struct EpollServer {
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::thread thread;
    const std::vector<std::string>* replies = nullptr;

    pid_t child = -1;  // the server's own process, when it runs as one

    // As a thread of this process (`ownProcess` false) or forked into a process of its own,
    // as a real server is: a thread shares the callers' address space, so switching between
    // it and the callers' thread on one CPU is cheaper than switching to another process.
    bool Start(const std::vector<std::string>& r, bool ownProcess) {
        replies = &r;
        listenFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        socklen_t len = sizeof addr;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        listen(listenFd, 128);
        if (!ownProcess) {
            thread = std::thread([this] { Run(); });
            return true;
        }
        child = fork();
        if (child == 0) {
            Run();  // until SIGTERM ends the process
            _exit(0);
        }
        return child > 0;
    }
    // The CPU time the server has used, in nanoseconds.
    double CpuNs() {
        if (child > 0) return ProcessCpuNs(child);
        clockid_t id{};
        timespec ts{};
        if (pthread_getcpuclockid(thread.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
            return 0;
        return 1e9 * static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec);
    }
    void Place(const cpu_set_t& set) {
        if (child > 0)
            sched_setaffinity(child, sizeof set, &set);
        else
            pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
    }
    void Run() {
        int ep = epoll_create1(0);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listenFd;
        epoll_ctl(ep, EPOLL_CTL_ADD, listenFd, &ev);
        std::vector<int> caller(65536, -1);
        epoll_event events[128];
        char buf[4096];
        while (!stop) {
            int n = epoll_wait(ep, events, 128, 50);
            for (int k = 0; k < n; ++k) {
                int fd = events[k].data.fd;
                if (fd == listenFd) {
                    int c = accept(listenFd, nullptr, nullptr);
                    if (c < 0) continue;
                    NoDelay(c);
                    epoll_event cev{};
                    cev.events = EPOLLIN;
                    cev.data.fd = c;
                    epoll_ctl(ep, EPOLL_CTL_ADD, c, &cev);
                    continue;
                }
                ssize_t got = recv(fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
                    close(fd);
                    continue;
                }
                for (ssize_t b = 0; b < got; ++b) {
                    if (caller[fd] < 0) {
                        caller[fd] = static_cast<unsigned char>(buf[b]);
                        continue;
                    }
                    const std::string& r = (*replies)[static_cast<size_t>(caller[fd])];
                    send(fd, r.data(), r.size(), MSG_NOSIGNAL);
                }
            }
        }
        close(ep);
    }
    ~EpollServer() {
        stop = true;
        if (thread.joinable()) thread.join();
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
        if (listenFd >= 0) close(listenFd);
    }
};

int Fail(const std::string& why, ServerProcess& server) {
    std::fprintf(stderr, "menu_bench: %s\n", why.c_str());
    StopServer(server);
    return 1;
}

// The answers of a telnet client on an 80 x 24 xterm: window size and a cursor report.
const std::string kXterm = std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "\x1b[24;80R";

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TempFolder dir;
    if (dir.path.empty()) {
        std::fprintf(stderr, "menu_bench: no temporary folder\n");
        return 1;
    }
    int port = FreeTcpPort();
    WriteSixtyFourNodeIni(dir.path, port);
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, " is up: 64 nodes", 15000))
        return Fail("the server did not come up", server);

    // Everyone joins (one at a time: each join hashes a password) and reaches the main menu.
    std::vector<TcpClient> callers(kCallers);
    const auto joinStart = Clock::now();
    for (int i = 0; i < kCallers; ++i) {
        TcpClient& c = callers[i];
        const std::string handle = "Bench" + std::to_string(i);
        if (!c.Connect(port, 2000) || !c.Send(kXterm) || !c.ReadUntil("Your handle: ", 8000))
            return Fail(handle + ": no log-on prompt", server);
        struct Step {
            std::string send, until;
        };
        const Step steps[] = {{"NEW\r", "Handle: "},
                              {handle + "\r", "Password (4 or more characters): "},
                              {"benchpass\r", "The same again: "},
                              {"benchpass\r", "Where are you calling from? "},
                              {"Benchton\r", "Choose U, C or A: "},
                              {"U", "Press a key"}};
        for (const Step& s : steps) {
            c.received.clear();
            if (!c.Send(s.send) || !c.ReadUntil(s.until, 8000))
                return Fail(handle + ": stuck before \"" + s.until + "\"", server);
        }
        // Past any key prompts to the menu.
        for (int k = 0; k < 5; ++k) {
            c.received.clear();
            if (!c.Send(" ")) return Fail("send failed", server);
            if (c.ReadUntil(kMenuPromptEnd, 3000)) break;
        }
        if (c.received.find(kMenuPromptEnd) == std::string::npos)
            return Fail(handle + ": no main menu", server);
    }
    std::printf("64 callers at the main menu after %.1f s\n", MsSince(joinStart) / 1000);

    // Two "?" each to learn the redraw's bytes (the first may still carry queued notices).
    std::vector<std::string> replies(kCallers);
    std::vector<size_t> lengths(kCallers);
    std::vector<int> fds;
    for (int i = 0; i < kCallers; ++i) {
        TcpClient& c = callers[i];
        NoDelay(c.fd);
        for (int k = 0; k < 2; ++k) {
            c.received.clear();
            if (!c.Send("?") || !c.ReadUntil(kMenuPromptEnd, 3000))
                return Fail("no redraw", server);
            while (c.ReadSome(30)) {
            }
        }
        replies[i] = c.received;
        lengths[i] = c.received.size();
        fds.push_back(c.fd);
    }
    std::printf("redraw: %zu bytes (caller 1, the sysop: %zu)\n", lengths[kCallers - 1],
                lengths[0]);

    // The reference servers, each with its own 64 callers: one in a process of its own (forked
    // first, while this process has no other thread), one a thread of this process.
    EpollServer process, thread;
    if (!process.Start(replies, true) || !thread.Start(replies, false))
        return Fail("no reference server", server);
    struct Reference {
        const char* name;
        EpollServer* server;
        std::vector<int> fds;
    };
    Reference refs[] = {{"epoll server, a process of its own", &process, {}},
                        {"epoll server, a thread of the callers' process", &thread, {}}};
    for (Reference& ref : refs) {
        for (int i = 0; i < kCallers; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(ref.server->port));
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
                return Fail("no reference connection", server);
            NoDelay(fd);
            const char who = static_cast<char>(i);
            send(fd, &who, 1, MSG_NOSIGNAL);
            ref.fds.push_back(fd);
        }
    }

    // Turn about, so that all see the same machine; each turn once with the callers sharing
    // the servers' CPUs and once with CPUs of their own.
    const Placement cpus = SplitCpus();
    struct Figures {
        std::vector<double> board, ref[2];
        double boardCpuNs = 0;
        double refCpuNs[2] = {0, 0};
    } shared, apart;
    for (int r = 0; r < kTurns; ++r) {
        for (Figures* f : {&shared, &apart}) {
            const bool split = f == &apart;
            const cpu_set_t& serverCpus = split ? cpus.servers : cpus.all;
            sched_setaffinity(0, sizeof(cpu_set_t), split ? &cpus.callers : &cpus.all);
            PlaceProcess(server.pid, serverCpus);
            const unsigned seed = 11u + static_cast<unsigned>(r);
            const double before = ProcessCpuNs(server.pid);
            Presses(fds, lengths, kPressesPerTurn, seed, f->board);
            f->boardCpuNs += ProcessCpuNs(server.pid) - before;
            for (int k = 0; k < 2; ++k) {
                refs[k].server->Place(serverCpus);
                const double cpuBefore = refs[k].server->CpuNs();
                Presses(refs[k].fds, lengths, kPressesPerTurn, seed, f->ref[k]);
                f->refCpuNs[k] += refs[k].server->CpuNs() - cpuBefore;
            }
        }
    }
    sched_setaffinity(0, sizeof(cpu_set_t), &cpus.all);
    std::printf("menu redraw, %d callers, %d presses each, callers' thread on CPUs %d of %d\n",
                kCallers, kTurns * kPressesPerTurn, CPU_COUNT(&cpus.callers), CPU_COUNT(&cpus.all));
    auto perRedrawUs = [](double ns, size_t samples) {
        return samples == 0 ? 0.0 : ns / 1e3 / static_cast<double>(samples);
    };
    for (const Figures* f : {&shared, &apart}) {
        const double bp50 = Percentile(f->board, 50);
        std::printf("callers %s (%zu samples each)\n",
                    f == &apart ? "apart, on CPUs of their own" : "sharing the servers' CPUs",
                    f->board.size());
        std::printf(
            "  orvik: p50 %.3f ms  p99 %.3f ms  CPU %.1f us a redraw (idle passes "
            "included)\n",
            bp50, Percentile(f->board, 99), perRedrawUs(f->boardCpuNs, f->board.size()));
        for (int k = 0; k < 2; ++k) {
            const double rp50 = Percentile(f->ref[k], 50);
            std::printf("  %s: p50 %.3f ms  p99 %.3f ms  CPU %.1f us a redraw\n", refs[k].name,
                        rp50, Percentile(f->ref[k], 99),
                        perRedrawUs(f->refCpuNs[k], f->ref[k].size()));
            std::printf("    p50 ratio %.2fx (aim: within 1.5x)\n", rp50 > 0 ? bp50 / rp50 : 0.0);
        }
    }
    for (const Reference& ref : refs)
        for (int fd : ref.fds) close(fd);
    StopServer(server);
    return 0;
}
