// Transfer benchmark, run by hand: a 60 MiB file of random bytes to and from the built orvik
// over loopback (its raw-TCP port) with lrzsz as the caller's program, for ZMODEM, YMODEM and
// XMODEM-1K, beside lrzsz's own sender and receiver over a loopback socket pair in the same
// run. Prints MB/s for each and the server's resident memory before and during the transfers.
// A protocol's name as the argument (transfer_bench ZMODEM) runs that one alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_spawn.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// Every rate divides this fixed size, 62,914,560 bytes, by the elapsed seconds and then by 1e6, so
// a transfer of 10 s counts as 6.29 MB/s (decimal megabytes, although the file is 60 MiB).
constexpr size_t kFileBytes = 60u << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Blocks until the child ends and gives its exit code, or 128 when a signal ended it, so a killed
// program does not pass for a success.
int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Resident size from the VmRSS line of /proc, in kB: atol skips the blanks before the number and
// stops at the unit. Gives -1 when the file cannot be read or has no such line, which leaves a
// running maximum that starts at 0 unchanged.
long RssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// lrzsz to lrzsz over a socket pair: the reference figure.
double LrzszPair(const std::string& from, const std::string& to, const std::string& file,
                 const std::vector<std::string>& send, const std::vector<std::string>& receive) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> s = send;
    s.push_back(file);
    pid_t a = Spawn(sv[0], sv[0], from, s);
    pid_t b = Spawn(sv[1], sv[1], to, receive);
    // Both programs hold their own ends by now. Copies kept open here would stop one program from
    // seeing end of file after the other has gone, and the waits below could hang.
    close(sv[0]);
    close(sv[1]);
    int ra = Wait(a), rb = Wait(b);
    double t = Seconds(start);
    // A failure on either side gives 0 rather than a rate for a partial transfer.
    return ra == 0 && rb == 0 ? kFileBytes / t / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has taken its own flags out of argv, so argv[1] is the protocol name if one
    // was given. It must match a name in the table below exactly; otherwise every protocol is
    // skipped.
    const std::string only = argc > 1 ? argv[1] : "";
    TempFolder dir, peer, ref;
    std::filesystem::create_directories(dir.path + "/files/Big");
    std::string data(kFileBytes, '\0');
    // The fixed seed makes the file the same in every run, so runs can be compared.
    std::mt19937 gen(1);
    for (char& c : data) c = static_cast<char>(gen() & 255);
    std::ofstream(dir.path + "/files/Big/big.bin", std::ios::binary) << data;
    std::ofstream(peer.path + "/src.bin", std::ios::binary) << data;
    std::ofstream(ref.path + "/src.bin", std::ios::binary) << data;

    int raw = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"telnet_port", FreeTcpPort()}, {"raw_port", raw}});
    ServerProcess server = StartServer(dir.path);
    // Declared after the folders and so destroyed before them, on the early returns as well.
    StopServerAtEnd stopAtEnd{server};
    if (!WaitForLogLine(dir.path, "is up:", 10000)) return 1;
    Caller c;
    if (!c.Connect(raw, Probes::kCursorEnter) || !c.Join("Bench")) return 1;
    if (!c.Answer("F", "Area number, Enter to go back: ") || !c.Answer("1\r", "Enter to go back: "))
        return 1;
    const long idleKb = RssKb(server.pid);
    std::printf("server idle: %ld kB resident\n", idleKb);
    std::fflush(stdout);

    // down and up are the keys typed at the server's protocol prompts; receive and send are the
    // caller's commands. XMODEM carries no file name, so rx is told one. Its block size is the
    // sender's choice, hence sx -k for uploads.
    struct Proto {
        const char* name;
        std::string down, up;
        std::vector<std::string> receive, send;
    } const protos[] = {
        {"ZMODEM", "Z", "Z", {"rz", "-y"}, {"sz"}},
        {"YMODEM", "Y", "Y", {"rb", "-y"}, {"sb"}},
        {"XMODEM-1K", "K", "X", {"rx", "-c", "big.bin"}, {"sx", "-k"}},
    };
    // Counts the downloads so far; it also numbers the upload names.
    int n = 0;
    for (const Proto& p : protos) {
        if (!only.empty() && only != p.name) continue;
        std::filesystem::remove(peer.path + "/big.bin");
        if (!c.Answer("1\r", "neither ") || !c.Answer(p.down, "cancel.)")) return 1;
        // Each figure against the resident size just before it: memory an earlier upload
        // returned to the allocator but not to the system is not this transfer's.
        const long downBaseKb = RssKb(server.pid);
        long peakKb = 0;
        bool running = true;
        std::thread watch([&] {
            while (running) {
                peakKb = std::max(peakKb, RssKb(server.pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        auto start = std::chrono::steady_clock::now();
        int rc = Wait(Spawn(c.client.fd, c.client.fd, peer.path, p.receive));
        double down = kFileBytes / Seconds(start) / 1e6;
        running = false;
        watch.join();
        // Saved here because the upload below reuses peakKb.
        const long downPeakKb = peakKb;
        // The log keeps the lines of earlier rounds, so the second protocol waits for two of them,
        // the third for three.
        WaitForLogCount(dir.path, "Bench: Sent big.bin", ++n, 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.Type(" ");
        if (!c.Expect("Enter to go back: ")) return 1;

        // A new name each round (up1.bin, up2.bin) keeps an upload from meeting the one before it.
        std::string name = std::string("up") + std::to_string(n) + ".bin";
        if (!c.Answer("U\r", "_): ") || !c.Answer(name + "\r", "Describe it: ") ||
            !c.Answer("bench\r", "Q to stop) ") || !c.Answer(p.up, "cancel.)"))
            return 1;
        const long upBaseKb = RssKb(server.pid);
        peakKb = 0;
        running = true;
        std::thread watchUp([&] {
            while (running) {
                peakKb = std::max(peakKb, RssKb(server.pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::vector<std::string> send = p.send;
        send.push_back("src.bin");
        start = std::chrono::steady_clock::now();
        int rcUp = Wait(Spawn(c.client.fd, c.client.fd, peer.path, send));
        // The upload's clock runs on until the server logs the file as received, not just until
        // the sending program exits.
        WaitForLogLine(dir.path, "Bench: Received " + name, 20000);
        double up = kFileBytes / Seconds(start) / 1e6;
        running = false;
        watchUp.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        c.Type(" ");
        if (!c.Expect("Enter to go back: ")) return 1;

        // The receiver gets an empty folder of its own, since the sender reads src.bin from the
        // one above.
        std::filesystem::remove_all(ref.path + "/out");
        std::filesystem::create_directories(ref.path + "/out");
        std::vector<std::string> refReceive = p.receive;
        double refRate = LrzszPair(ref.path, ref.path + "/out", "src.bin", p.send, refReceive);
        // Server rates assume the whole file went across, so they mean something only beside rc 0.
        std::printf(
            "%-10s server download %6.2f MB/s (rc %d, memory growth %ld kB), upload "
            "%6.2f MB/s (rc %d, memory growth %ld kB); lrzsz to lrzsz %6.2f MB/s\n",
            p.name, down, rc, downPeakKb - downBaseKb, up, rcUp, peakKb - upBaseKb, refRate);
        std::fflush(stdout);
    }
    return 0;
}
