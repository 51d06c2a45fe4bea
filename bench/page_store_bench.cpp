// Page-store benchmark, run by hand: 2,000 .tti files of three subpages each in a temporary
// pages folder; times ReloadPages against reading the same files' bytes, and CheckPagesFolder
// with nothing changed against a bare listing of the folder with each file's size and time.
// Prints the median and the maximum of the runs.
//
//   page_store_bench [--files N] [--runs N]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/files.h"
#include "teletext/page_store.h"

namespace {

// Fills a temporary folder with generated page files, points the board's pages_dir at it, then
// times four steps per run and prints their statistics. Within a run the order matters: the reload
// comes first and nothing writes to the folder afterwards, so the folder check finds it as the
// reload left it. Each step's time goes into its own vector, which Report summarises once the runs
// are over. The folder and its files are removed at the end.
double Ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(const char* what, std::vector<double> times) {
    // The vector came in by value, so sorting leaves the caller's order alone. With 7 runs the
    // median is element 3; with an even count it is the upper of the middle two.
    std::sort(times.begin(), times.end());
    std::printf("%-46s median %8.2f ms   max %8.2f ms\n", what, times[times.size() / 2],
                times.back());
}

std::string PageFile(int number) {
    char pn[8];
    std::snprintf(pn, sizeof pn, "%03X", number);
    std::string out = "DE,Benchmark page " + std::string(pn) + "\r\nCT,8,T\r\n";
    for (int s = 1; s <= 3; ++s) {
        // Subpage 2 of page 100 gives "PN,10002" and "SC,0002".
        out += "PN," + std::string(pn) + "0" + std::to_string(s) + "\r\nSC,000" +
               std::to_string(s) + "\r\nPS,8000\r\n";
        // The escape byte and the "A" after it are separate literals because A is a hex digit:
        // written together, the compiler would read it as part of the \x escape.
        for (int row = 1; row <= 24; ++row)
            out += "OL," + std::to_string(row) +
                   ",\x1b"
                   "A" +
                   std::string("Row text of the page ") + std::to_string(row) +
                   std::string(14, '.') + "\r\n";
        out += "FL,100,200,300,400,8FF,8FF\r\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int files = 2000, runs = 7;
    // Options are read in name and value pairs, so a last name without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--files") files = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/orvik-pages-XXXXXX";
    // mkdtemp writes the real name into tmpl, which therefore has to be a writable array. The
    // closing slash is needed because file names are appended directly.
    const std::string folder = std::string(mkdtemp(tmpl)) + "/";
    BoardSettings.pages_dir = folder;
    for (int i = 0; i < files; ++i) {
        // Numbers run from 0x100 to 0x7FF, 1,792 in all, so file 1792 carries page 100 again. File
        // names use i and stay distinct.
        const int number = 0x100 + (i % 0x700);
        WriteWholeFile(folder + "P" + std::to_string(i) + ".tti", PageFile(number));
    }
    std::printf("%d files of 3 subpages in %s\n", files, folder.c_str());

    std::vector<double> reload, bytes, check, listing;
    for (int r = 0; r < runs; ++r) {
        reload.push_back(Ms([] { ReloadPages(); }));
        bytes.push_back(Ms([&] {
            size_t total = 0;
            for (const std::string& name : ListFolder(folder, "*.tti")) {
                std::string b;
                ReadWholeFile(folder + name, b);
                total += b.size();
            }
            // Testing the total puts the bytes read to use and shows up an empty folder.
            if (total == 0) std::printf("nothing read\n");
        }));
        check.push_back(Ms([] { CheckPagesFolder(); }));
        listing.push_back(Ms([&] {
            int64_t sum = 0;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                struct stat st {};
                stat(entry.path().c_str(), &st);
                sum += st.st_size + st.st_mtim.tv_nsec;
            }
            if (sum == 0) std::printf("nothing listed\n");
        }));
    }
    std::printf("store: %zu records\n", PageStore.size());
    Report("ReloadPages", reload);
    Report("reference: read the same files' bytes", bytes);
    Report("CheckPagesFolder, nothing changed", check);
    Report("reference: list the folder with size and time", listing);
    std::filesystem::remove_all(folder);
    return 0;
}
