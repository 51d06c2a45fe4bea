// A large file over BinkP, run by hand: Debian's binkd sends a 100 MB file to a second binkd
// (the reference, twice: as binkd does it between its own, encrypted with its CRYPT option,
// and as the board gets it, plain: binkd -m offers neither CRAM-MD5 nor CRYPT), then to the
// board, while a telnet caller types at the log-on prompt (a
// letter, then a backspace, each timed to its echo); the same typist on the idle board first.
// Each transfer runs --runs times; prints the median time and rate of each, and the typist's
// echo over all the board's runs, p50, p99 and the maximum.
//
//   binkp_receive_bench [--megabytes N] [--runs N]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_ini.h"
#include "bench_keys.h"
#include "bench_spawn.h"
#include "bench_stats.h"
#include "e2e/binkd_peer.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// The sender's outbound file for 21:1/100 names the file to send.
void QueueFile(const Binkd& sender, const std::string& path) {
    std::ofstream(sender.dir.path + "/outb/00010064.flo") << path << "\n";
}

// One poll of 21:1/100 by the sender; its time in ms, or -1 when it failed.
double TimedPoll(Binkd& sender, const std::string& flags = "") {
    const BenchClock::time_point t = BenchClock::now();
    if (sender.Poll("21:1/100", flags) != 0) return -1;
    return MsSince(t);
}

void PrintRate(const char* label, const std::vector<double>& runs, int64_t bytes) {
    const double ms = Percentile(runs, 50);
    std::printf("%-58s %8.0f ms  %7.1f MB/s  (median of %zu)\n", label, ms,
                static_cast<double>(bytes) / 1e6 / (ms / 1000), runs.size());
}

}  // namespace

int main(int argc, char** argv) {
    int64_t megabytes = 100;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--megabytes" && i + 1 < argc) {
            megabytes = std::max(std::atoll(argv[++i]), 1LL);
        } else if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(std::atoi(argv[++i]), 1);
        } else {
            std::fprintf(stderr, "usage: binkp_receive_bench [--megabytes N] [--runs N]\n");
            return 2;
        }
    }
    const int64_t bytes = megabytes * 1000 * 1000;
    Binkd sender("21:1/1"), receiver("21:1/100");
    const std::string file = sender.dir.path + "/big.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::mt19937 rng(5);
        std::vector<uint32_t> block(1 << 16);
        for (int64_t put = 0; put < bytes; put += sizeof(uint32_t) * block.size()) {
            for (auto& w : block) w = rng();
            out.write(reinterpret_cast<const char*>(block.data()),
                      std::min<int64_t>(bytes - put, sizeof(uint32_t) * block.size()));
        }
    }

    // The reference: binkd to binkd.
    receiver.Configure("21:1/1@fidonet 127.0.0.1:" + std::to_string(sender.port) + " Se-cret");
    receiver.Serve();
    sender.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(receiver.port) + " Se-cret");
    std::vector<double> referenceMs, plainMs;
    for (int run = 0; run < 2 * runs; ++run) {
        QueueFile(sender, file);
        const std::string got = receiver.dir.path + "/in/big.bin";
        const bool plain = run >= runs;
        const double ms = TimedPoll(sender, plain ? "-m" : "");
        std::error_code ec;
        if (ms < 0 || std::filesystem::file_size(got, ec) != static_cast<uintmax_t>(bytes)) {
            std::fprintf(stderr, "binkd to binkd failed:\n%s\n", sender.Log().c_str());
            return 1;
        }
        std::filesystem::remove(got);
        (plain ? plainMs : referenceMs).push_back(ms);
    }

    TempFolder dir;
    const int telnetPort = FreeTcpPort(), binkpPort = FreeTcpPort();
    const std::string ini = WriteSixtyFourNodeIni(dir.path, telnetPort);
    std::ofstream(ini, std::ios::binary | std::ios::app)
        << "[fido]\r\naddress = 21:1/100@fidonet\r\nbinkp_port = " << binkpPort
        << "\r\n[fido.link.1]\r\naddress = 21:1/1\r\npassword = Se-cret\r\n";
    ServerProcess server = StartServer(dir.path);
    StopServerAtEnd stopAtEnd{server};
    if (!WaitForLogLine(dir.path, "is up:", 60000)) {
        std::fprintf(stderr, "the server did not come up:\n%s\n", CapturedStderr(dir.path).c_str());
        return 1;
    }
    Caller typist;
    typist.name = "typist";
    if (!typist.Connect(telnetPort, Probes::kXterm)) return 1;
    std::mt19937 rng(7);
    const auto type = [&](std::vector<double>& ms, const std::atomic<bool>& stop) {
        return TypeUntil(typist, ms, stop, rng);
    };
    bool typed = true;
    {
        std::vector<double> echo;
        std::atomic<bool> stop{false};
        std::thread t([&] { typed = type(echo, stop); });
        usleep(3000000);
        stop = true;
        t.join();
        ReportMs("typist's echo, the board idle (reference)", echo);
    }
    sender.Configure("21:1/100@fidonet 127.0.0.1:" + std::to_string(binkpPort) + " Se-cret");
    std::vector<double> echo, boardMs;
    for (int run = 0; run < runs && typed; ++run) {
        QueueFile(sender, file);
        std::atomic<bool> stop{false};
        std::thread t([&] { typed = type(echo, stop) && typed; });
        const double ms = TimedPoll(sender);
        stop = true;
        t.join();
        if (ms < 0 ||
            !WaitForLogCount(dir.path, "fido: call from 21:1/1@fidonet done: 0 sent, 1 received",
                             run + 1, 10000)) {
            std::fprintf(stderr, "binkd to the board failed:\n%s\n%s\n", sender.Log().c_str(),
                         AllLogText(dir.path).c_str());
            return 1;
        }
        boardMs.push_back(ms);
    }
    PrintRate("binkd to binkd, CRYPT (reference)", referenceMs, bytes);
    PrintRate("binkd to binkd, plain as to the board (reference)", plainMs, bytes);
    PrintRate("binkd to the board", boardMs, bytes);
    ReportMs("  the typist's echo meanwhile", echo);
    if (!typed) std::fprintf(stderr, "the typist got no echo\n");
    return typed ? 0 : 1;
}
