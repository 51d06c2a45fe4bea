// Input floods against a running board with a timing bystander (see floods.h).
#include "support/floods.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Measures how quickly a running board echoes one typist's keys while other connections pour input
// into it. CarriageReturns and MenuKeys bring their flooders to a prompt, then hand them to
// RunFlood, which sends from one thread per flooder while the calling thread types through
// TypeWhile. The threads share a stop flag and a byte total, both atomic. The server's memory peak
// is reset before the flood and read before the flood is stopped.
double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sends the text repeated up to bytes in all, as fast as the server takes it, until stop.
size_t SendRepeated(TcpClient& client, const std::string& unit, size_t bytes,
                    const std::atomic<bool>& stop) {
    // Whole copies of the unit are joined, so the chunk can be repeated without a seam. The unit
    // must not be empty, or this loop would never end.
    std::string chunk;
    while (chunk.size() < 65536) chunk += unit;
    size_t sent = 0;
    while (sent < bytes && !stop.load()) {
        // A send may take just part of what it is offered, so the place in the chunk follows from
        // the running total: with a 65536-byte chunk and 70000 bytes sent, the next send starts at
        // 4464.
        const size_t at = sent % chunk.size();
        const size_t n = std::min(chunk.size() - at, bytes - sent);
        ssize_t put = send(client.fd, chunk.data() + at, n, MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<size_t>(put);
        } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            break;
        } else {
            // Waits for room at most 50 ms at a time, so that stop is looked at again even when
            // the server takes nothing more.
            pollfd p{client.fd, POLLOUT, 0};
            poll(&p, 1, 50);
        }
    }
    return sent;
}

// Runs each flooder's sending on a thread of its own while the bystander types for typeMs;
// then the flooders hang up.
FloodFigures RunFlood(FloodRun& run, std::vector<std::unique_ptr<Caller>>& flooders,
                      const std::string& unit, size_t bytes, int typeMs) {
    FloodFigures f;
    const pid_t pid = run.board.server.pid;
    ResetPeakMemory(pid);
    f.startKb = PeakMemoryKb(pid);
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    std::atomic<size_t> total{0};
    std::vector<std::thread> threads;
    for (auto& c : flooders) {
        // The threads refer to unit, stop and total in the callers' frames, so they are joined
        // before this function returns.
        threads.emplace_back(
            [&, client = &c->client] { total += SendRepeated(*client, unit, bytes, stop); });
    }
    f.echoMs = run.TypeWhile([&] { return MsSince(start) >= typeMs; }, 1000000);
    // Peak and duration are read before stop is set, so joining and hanging up do not count in
    // them.
    f.peakKb = PeakMemoryKb(pid);
    f.seconds = MsSince(start) / 1000.0;
    stop = true;
    for (auto& t : threads) t.join();
    f.sentBytes = total.load();
    for (auto& c : flooders) c->client.Close();
    if (f.echoMs.empty()) f.problem = "the bystander got no echo";
    return f;
}

}  // namespace

FloodRun::FloodRun(Board& b) : board(b) {
    bystander.name = "bystander";
    ready = bystander.Connect(board.port, Probes::kXterm);
}

std::vector<double> FloodRun::TypeWhile(const std::function<bool()>& done, int maxKeys, int gapMs) {
    std::vector<double> times;
    TcpClient& c = bystander.client;
    bool letter = true;
    for (int k = 0; k < maxKeys && !done(); ++k) {
        // k counts the backspaces too: k 0 types "a", k 1 erases it, k 2 types "c". The line never
        // holds more than one letter.
        const std::string key = letter ? std::string(1, static_cast<char>('a' + k % 26)) : "\b";
        const std::string echo = letter ? key : "\b \b";
        letter = !letter;
        // Taken before the key goes out, so an earlier echo of the same bytes is not mistaken for
        // this one.
        const size_t mark = c.received.size();
        const auto sent = Clock::now();
        if (!c.Send(key)) break;
        bool seen = false;
        while (!seen && MsSince(sent) < 10000) {
            if (c.received.find(echo, mark) != std::string::npos) {
                seen = true;
            } else if (!c.ReadSome(static_cast<int>(10000 - MsSince(sent)) + 1)) {
                break;
            }
        }
        // A key without an echo ends the typing and adds no figure; the times so far are still
        // returned.
        if (!seen) break;
        times.push_back(MsSince(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return times;
}

FloodFigures FloodRun::CarriageReturns(size_t bytes, int typeMs) {
    std::vector<std::unique_ptr<Caller>> flooders;
    flooders.push_back(std::make_unique<Caller>());
    flooders[0]->name = "CR flooder";
    if (!flooders[0]->Connect(board.port, Probes::kXterm)) {
        FloodFigures f;
        f.problem = "the CR flooder did not reach the log-on prompt";
        return f;
    }
    return RunFlood(*this, flooders, "\r", bytes, typeMs);
}

FloodFigures FloodRun::MenuKeys(int callers, size_t bytes, int typeMs) {
    std::vector<std::unique_ptr<Caller>> flooders;
    for (int i = 0; i < callers; ++i) {
        auto c = std::make_unique<Caller>();
        c->name = "flooder " + std::to_string(i + 1);
        if (!c->Connect(board.port, Probes::kXterm) || !c->LookAround()) {
            FloodFigures f;
            f.problem = c->name + " did not reach the main menu";
            return f;
        }
        flooders.push_back(std::move(c));
    }
    return RunFlood(*this, flooders, "W\r", bytes, typeMs);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.999999 and cutting off the fraction rounds up: for 10 values, p 99 gives 10.899999
    // and so rank 10, while p 50 gives 5.999999 and so rank 5. The clamp lifts p 0 from rank 0 to
    // 1.
    size_t rank = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

long PeakMemoryKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void ResetPeakMemory(pid_t pid) {
    // The temporary stream closes at the end of this statement, so the reset is written before the
    // caller reads the peak. A failed write goes unreported.
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}
