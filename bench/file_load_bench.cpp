// File section benchmark, run by hand: (1) the list of areas with 50 areas of 2,000 files each,
// timed from the F key to the prompt over the raw-TCP port, against `find` over the same
// folders in the same run; (2) a telnet caller typing at the log-on prompt, each key timed to
// its echo, first with nothing else running and then while eight callers download a file each
// by ZMODEM with lrzsz's rz. Prints the figures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_spawn.h"
#include "bench_stats.h"
#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/floods.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds a board with a large file section, starts the server over it and measures two waits as a
// caller sees them: for the list of areas, and for the echo of a key. The echo is measured by one
// function run twice on the same connection, so the quiet figures and the busy ones compare
// directly. In the busy run a thread waits for each receiving process, and a shared atomic count
// tells the typist when the last has ended. A caller that can't connect or reach its prompt ends
// the program with exit code 1.
void Report(const char* what, const std::vector<double>& ms) {
    std::printf("typist %-40s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu keys)\n", what,
                Percentile(ms, 50), Percentile(ms, 99), Percentile(ms, 100), ms.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TempFolder dir, peer;
    const std::string files = dir.path + "/files";
    for (int a = 1; a <= 50; ++a) {
        char area[16];
        // Two digits give A01 to A50; the folder Big comes on top of these, and the downloads
        // below pick it as area 51.
        std::snprintf(area, sizeof area, "A%02d", a);
        const std::string folder = files + "/" + area;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/area.txt") << "Area " << a << "\r\n";
        // This stream closes at the end of each pass, so every listing is flushed to its file
        // before the server starts.
        std::ofstream bbs(folder + "/FILES.BBS");
        for (int f = 0; f < 2000; ++f) {
            const std::string name = "file" + std::to_string(f) + ".zip";
            std::ofstream(folder + "/" + name) << "x";
            bbs << name << " A file of the area\r\n";
        }
    }
    std::filesystem::create_directories(files + "/Big");
    // 16 MiB from a generator with a fixed seed, so every run sends the same bytes. Random bytes
    // hardly compress and include the control codes ZMODEM has to escape, unlike a file of zeros.
    std::string data(16u << 20, '\0');
    std::mt19937 gen(3);
    for (char& c : data) c = static_cast<char>(gen() & 255);
    std::ofstream(files + "/Big/big.bin", std::ios::binary) << data;

    const int raw = FreeTcpPort(), telnet = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"raw_port", raw}});
    ServerProcess server = StartServer(dir.path);
    // Made before the first early return below, so every way out of main from here runs its
    // destructor.
    StopServerAtEnd stopAtEnd{server};
    if (!WaitForLogLine(dir.path, "is up:", 10000)) return 1;

    // (1) The list of areas.
    Caller lister;
    if (!lister.Connect(raw, Probes::kCursorEnter) || !lister.Join("Lister")) return 1;
    std::vector<double> listMs;
    for (int i = 0; i < 10; ++i) {
        const auto t = Clock::now();
        if (!lister.Answer("F", "Area number, Enter to go back: ", 10000)) return 1;
        listMs.push_back(MsSince(t));
        // Going back and the pause after it fall outside the timing; they put the caller where F
        // can be sent again.
        if (!lister.Answer("\r", "", 2000)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::vector<double> findMs;
    for (int i = 0; i < 10; ++i) {
        std::string out;
        const auto t = Clock::now();
        // The time includes starting the process and collecting its output, about 100,000 paths.
        RunProcessAndWait({"find", files, "-type", "f"}, &out);
        findMs.push_back(MsSince(t));
    }
    std::printf(
        "list of 50 areas x 2000 files: p50 %7.1f ms  max %7.1f ms; find over them: p50 "
        "%7.1f ms\n",
        Percentile(listMs, 50), Percentile(listMs, 100), Percentile(findMs, 50));
    std::fflush(stdout);

    // (2) The typist, alone and beside eight downloads.
    Caller typist;
    typist.name = "typist";
    if (!typist.Connect(telnet, Probes::kXterm)) return 1;
    // Types a letter and a backspace in turn, so the input line doesn't grow however long the run.
    // Each run begins with a letter, so a backspace has one to erase. It ends after ms
    // milliseconds or when done() turns true, both looked at only between keys.
    auto typeFor = [&](int ms, const std::function<bool()>& done) {
        std::vector<double> times;
        const auto start = Clock::now();
        bool letter = true;
        while (MsSince(start) < ms && !done()) {
            const std::string key = letter ? "x" : "\b", echo = letter ? "x" : "\b \b";
            letter = !letter;
            // The search for the echo starts here, since the same echo from earlier keys is still
            // in the buffer and would match at once.
            const size_t mark = typist.client.received.size();
            const auto sent = Clock::now();
            if (!typist.client.Send(key)) break;
            // An echo may arrive in pieces, so reading goes on until it is whole. If a read fails,
            // the times so far are returned and the unanswered key isn't counted.
            while (typist.client.received.find(echo, mark) == std::string::npos)
                if (!typist.client.ReadSome(5000)) return times;
            times.push_back(MsSince(sent));
            // The pause caps the rate: 4000 ms can hold at most about 800 keys, fewer as echoes
            // slow down.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return times;
    };
    Report("alone", typeFor(4000, [] { return false; }));

    std::vector<std::unique_ptr<Caller>> callers;
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<TempFolder>> peers;
    // All eight are first brought to the point where one key starts the transfer, so logging on
    // and choosing the file don't weigh on the measured time.
    for (int i = 0; i < 8; ++i) {
        auto c = std::make_unique<Caller>();
        if (!c->Connect(raw, Probes::kCursorEnter) || !c->Join("Getter" + std::to_string(i)))
            return 1;
        if (!c->Answer("F", "Area number, Enter to go back: ", 10000) ||
            !c->Answer("51\r", "Enter to go back: ") || !c->Answer("1\r", "neither "))
            return 1;
        callers.push_back(std::move(c));
        // A folder for each receiver, because all eight save a file of the same name.
        peers.push_back(std::make_unique<TempFolder>());
    }
    std::vector<pid_t> pids;
    // Taken before the first download starts, so every finishing time counts from one shared
    // moment.
    const auto start = Clock::now();
    for (int i = 0; i < 8; ++i) {
        if (!callers[static_cast<size_t>(i)]->Answer("Z", "cancel.)")) return 1;
        // The caller's socket becomes both ends of rz's conversation; from here rz reads it, not
        // this program.
        pids.push_back(Spawn(callers[static_cast<size_t>(i)]->client.fd,
                             callers[static_cast<size_t>(i)]->client.fd,
                             peers[static_cast<size_t>(i)]->path, {"rz", "-y"}));
    }
    std::atomic<int> running{8};
    std::vector<std::thread> waiters;
    std::vector<double> seconds(8);
    // waitpid blocks, so each process has its own thread. Each thread writes only its own slot of
    // seconds, and the slots are read after the joins, so they need no lock.
    for (int i = 0; i < 8; ++i)
        waiters.emplace_back([&, i] {
            int status = 0;
            waitpid(pids[static_cast<size_t>(i)], &status, 0);
            seconds[static_cast<size_t>(i)] = MsSince(start) / 1000.0;
            --running;
        });
    // Typing stops once the count reaches 0, or after two minutes; the joins then wait for any
    // download still running.
    std::vector<double> busy = typeFor(120000, [&] { return running.load() == 0; });
    for (auto& w : waiters) w.join();
    Report("while 8 ZMODEM downloads run", busy);
    double slowest = 0;
    for (double s : seconds) slowest = std::max(slowest, s);
    // The rate divides all the bytes by the slowest finish: 8 times 16777216 is 134217728 bytes,
    // so 10 s would print 13.42 MB/s, in millions of bytes, while the size is printed in MiB.
    std::printf("8 downloads of %zu MiB each: all done in %.1f s (%.2f MB/s together)\n",
                data.size() >> 20, slowest, 8.0 * static_cast<double>(data.size()) / slowest / 1e6);
    std::fflush(stdout);
    return 0;
}
