// Sysop panel content benchmark, run by hand (Release): on a board with a file area of 10,000
// files and 2,000 teletext pages it measures
// - /sysop/files?a= of that area and /sysop/pages, against /sysop (the overview), each fetched
//   the same way (curl with the session cookie, median of 20);
// - one file's description saved through SetFilesBbsEntry into a 10,000-line FILES.BBS,
//   against cp of the same file (median of 20);
// - a telnet caller's keystroke echo at the handle prompt while the sysop loads those pages in
//   a loop, against the same typist on an idle board.
//
//   panel_content_bench
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_keys.h"
#include "bench_spawn.h"
#include "bench_stats.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "files/file_areas.h"
#include "files/files_bbs_write.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/panel_board.h"
#include "teletext/page.h"

namespace {
constexpr int kFiles = 10000;
constexpr int kPages = 2000;
constexpr int kRuns = 20;
constexpr int kKeys = 400;

void FillBoard(const std::string& folder) {
    const std::string area = folder + "/files/big";
    std::filesystem::create_directories(area);
    std::ofstream(area + "/area.txt") << "A big area\n";
    std::ofstream bbs(area + "/FILES.BBS");
    for (int f = 0; f < kFiles; ++f) {
        const std::string name = "file" + std::to_string(f) + ".zip";
        std::ofstream(area + "/" + name) << "x";
        bbs << PadFileName(name) << " A file of the area, number " << f << "\n";
    }
    std::filesystem::create_directories(folder + "/pages");
    int made = 0;
    for (int page = 0x100; page <= 0x8FF && made < kPages; ++page) {
        if (IsLivePage(page)) continue;
        const std::string number = PageNumberText(page);
        std::ofstream(folder + "/pages/P" + number + ".tti")
            << "DE,Page " << number << "\r\nPN," << number << "00\r\nOL,1,Page " << number
            << "\r\n";
        ++made;
    }
}

// The whole fetch in ms; firstByte gets the time to the answer's first byte (the page built).
double FetchMs(const PanelBoard& board, const std::string& cookie, const std::string& path,
               double* firstByte = nullptr) {
    const std::string out =
        ShellOutput("curl -s -o /dev/null -w '%{time_starttransfer} %{time_total}' -b '" + cookie +
                    "' '" + board.Url(path) + "'");
    if (firstByte) *firstByte = std::atof(out.c_str()) * 1000.0;
    return std::atof(out.c_str() + out.find(' ') + 1) * 1000.0;
}

void TimePages(const PanelBoard& board, const std::string& cookie) {
    for (const char* path : {"/sysop", "/sysop/files?a=big", "/sysop/pages"}) {
        std::vector<double> ms, first;
        for (int i = 0; i < kRuns; ++i) {
            double firstByte = 0;
            ms.push_back(FetchMs(board, cookie, path, &firstByte));
            first.push_back(firstByte);
        }
        std::printf("GET %-22s median %7.2f ms (first byte %7.2f ms)  max %7.2f ms%s\n", path,
                    Median(ms), Median(first), Percentile(ms, 100),
                    std::string(path) == "/sysop" ? "  (reference)" : "  (aim under 100 ms)");
    }
}

void TimeFilesBbs(const std::string& folder) {
    BoardSettings.files_dir = folder + "/files/";
    const std::string bbs = folder + "/files/big/FILES.BBS";
    std::vector<double> ours, cp;
    for (int i = 0; i < kRuns; ++i) {
        BenchClock::time_point t = BenchClock::now();
        SetFilesBbsEntry("big", "file5000.zip", "Described " + std::to_string(i), false);
        ours.push_back(MsSince(t));
        t = BenchClock::now();
        ShellOutput("cp '" + bbs + "' '" + folder + "/copy.bbs'");
        cp.push_back(MsSince(t));
    }
    std::printf("SetFilesBbsEntry, 10,000 lines median %6.2f ms  (aim under 50 ms)\n",
                Median(ours));
    std::printf("cp of the same file              median %6.2f ms  (reference)\n", Median(cp));
}

// Keys 5 to 30 ms apart, as a person types, so the typing spans many page loads (back to back
// they would all fit between two of them).
std::vector<double> Type(Caller& typist) {
    std::vector<double> ms;
    std::mt19937 rng(41);
    for (int k = 0; k < kKeys; ++k) {
        const bool letter = k % 2 == 0;
        const std::string key = letter ? std::string(1, static_cast<char>('a' + k % 26)) : "\b";
        if (!Keystroke(typist, key, letter ? key : "\b \b", ms)) return {};
        usleep(5000 + rng() % 25000);
    }
    return ms;
}

void Report(const char* what, const std::vector<double>& ms) {
    std::printf("typist %-30s p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  (%zu keys)\n", what,
                Percentile(ms, 50), Percentile(ms, 99), Percentile(ms, 100), ms.size());
}
}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    PanelBoard board;
    if (!board.Start("", [&](BoardDb& db) {
            db.User(1, "Boss", 100);
            FillBoard(board.dir.path);
        })) {
        std::printf("the board did not start\n");
        return 1;
    }
    StopServerAtEnd stop{board.server};
    const auto [cookie, token] = board.LogIn("Boss");
    if (token.size() != 24) {
        std::printf("no panel login\n");
        return 1;
    }
    TimePages(board, cookie);

    Caller idle;
    if (!idle.Connect(board.telnet, Probes::kXterm)) return 1;
    const std::vector<double> quiet = Type(idle);
    std::atomic<bool> stopLoading{false};
    std::thread loader([&] {
        while (!stopLoading) {
            FetchMs(board, cookie, "/sysop/files?a=big");
            FetchMs(board, cookie, "/sysop/pages");
        }
    });
    Caller busy;
    const bool connected = busy.Connect(board.telnet, Probes::kXterm);
    const std::vector<double> loaded = connected ? Type(busy) : std::vector<double>{};
    stopLoading = true;
    loader.join();
    Report("on an idle board (reference)", quiet);
    Report("while the sysop loads pages", loaded);
    std::printf("p99 difference %.2f ms  (aim within 5 ms)\n",
                Percentile(loaded, 99) - Percentile(quiet, 99));
    StopServer(board.server);
    TimeFilesBbs(board.dir.path);
    return 0;
}
