// Inserter and feeds benchmark, run by hand (Release):
// - WriteInserterOutput over 1,000 visible pages of three subpages each, as the .tti folder and
//   the T42 stream, with every page edited since the last run and with none (the loop's time,
//   and the time until the writer thread has landed the last file), against plain
//   writes of the same bytes to the same files in the same folder (and the same files replaced
//   whole through a renamed temporary, as the inserter writes them);
// - RunFeeds with 32 active feeds none due, against RunFeeds with no active feed.
// Prints the minimum, median and maximum of the rounds.
//
//   inserter_bench [--pages N] [--runs N] [--folder /dev/shm] [--dump FOLDER]
// (--folder: where the files go; a tmpfs one takes the disk's own speed out of every figure.
// --dump: one run at a pinned clock copied to FOLDER and nothing timed, to compare the bytes
// two builds write)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/feeds.h"
#include "authoring/inserter.h"
#include "authoring/inserter_writer.h"
#include "core/database.h"
#include "core/settings.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "wiring/wiring.h"

namespace {

double Ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(const char* what, std::vector<double> times, const char* unit = "ms",
            double scale = 1) {
    std::sort(times.begin(), times.end());
    std::printf("%-54s min %8.3f  median %8.3f  max %8.3f %s\n", what, times.front() * scale,
                times[times.size() / 2] * scale, times.back() * scale, unit);
}

// The file's bytes with one write(2), truncating it in place.
bool PlainWrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

std::string LoadAverage() {
    std::string text;
    ReadWholeFile("/proc/loadavg", text);
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

void StorePages(int pages) {
    ClearPageStore();
    for (int i = 0; i < pages; ++i) {
        const int number = 0x100 + i;
        for (int s = 0; s < 3; ++s) {
            PageStore.emplace_back();
            TeletextPage& p = PageStore.back();
            ClearPage(p, number, s);
            p.description = "Benchmark page " + std::to_string(number);
            for (int row = 1; row <= 23; ++row) {
                SetCell(p, row, 0, 1 + row % 7);
                WriteTextToPage(p, row, 1, "Row text of the page " + std::to_string(row));
            }
            p.fastext = {0x100, 0x200, 0x300, 0x400, 0, 0};
        }
    }
    SortPageStore();
}

// Every file the run wrote, with its bytes.
std::vector<std::pair<std::string, std::string>> Written(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& name : ListFolder(folder, "*")) {
        std::string bytes;
        ReadWholeFile(folder + name, bytes);
        out.emplace_back(name, bytes);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int pages = 1000, runs = 9;
    std::string parent = "/tmp", dump;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--dump") dump = argv[i + 1];
        if (std::string(argv[i]) == "--pages") pages = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--folder") parent = argv[i + 1];
    }
    std::string tmpl = parent + "/orvik-inserter-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (made == nullptr) return 1;
    const std::string base = std::string(made) + "/";
    BoardSettings.data_dir = base;
    BoardSettings.pages_dir = base + "pages/";
    if (!OpenDatabase()) return 1;
    SetUpQuizAndLeague();  // the league's table, which a live page reads
    StorePages(pages);
    InserterSettings.ttiFolder = base + "out/";
    InserterSettings.t42Path = base + "out/service.t42";
    MakeFolders(InserterSettings.ttiFolder);

    if (!dump.empty()) {
        SetTestNowSeconds(1700000000);
        WriteInserterOutput();
        FinishInserterWrites();
        std::filesystem::copy(InserterSettings.ttiFolder, dump,
                              std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(base);
        return 0;
    }
    // Each round: every stored page edited (one cell of its last text row), then a run that must
    // rewrite every file; a second run with nothing changed; then the same files written by
    // plain means in the same folder: in place, and whole through a renamed temporary as the
    // inserter must so that a transmitter never reads half a page. All four write with one
    // write(2) of a ready buffer, so the references differ from the runs only in the coding.
    // A run's figure is the loop's time: the files are written by the writer thread meanwhile.
    // Its "landed" figure is the time until the last of them is in place.
    std::vector<double> edited, unchanged, editedLanded, unchangedLanded, plain, renamed, loads;
    int64_t written = 0;
    size_t bytes = 0, fileCount = 0;
    for (int r = 0; r < runs; ++r) {
        for (TeletextPage& p : PageStore) SetCell(p, 23, 39, r % 2 == 0 ? 'x' : 'y');
        auto run = [&](std::vector<double>& loop, std::vector<double>& landed) {
            const auto start = std::chrono::steady_clock::now();
            written = WriteInserterOutput();
            const auto handed = std::chrono::steady_clock::now();
            FinishInserterWrites();
            const auto end = std::chrono::steady_clock::now();
            loop.push_back(std::chrono::duration<double, std::milli>(handed - start).count());
            landed.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        };
        run(edited, editedLanded);
        run(unchanged, unchangedLanded);
        const auto files = Written(InserterSettings.ttiFolder);
        fileCount = files.size();
        bytes = 0;
        for (const auto& f : files) bytes += f.second.size();
        plain.push_back(Ms([&] {
            for (const auto& [name, content] : files)
                PlainWrite(InserterSettings.ttiFolder + name, content);
        }));
        renamed.push_back(Ms([&] {
            for (const auto& [name, content] : files) {
                const std::string path = InserterSettings.ttiFolder + name;
                const std::string temporary = ReplacementTemporaryName(path);
                if (PlainWrite(temporary, content)) std::rename(temporary.c_str(), path.c_str());
            }
        }));
        // What loading alone costs: every visible subpage once, through the store's index as a
        // run finds them.
        loads.push_back(Ms([] {
            std::vector<int64_t> list;
            VisiblePageNumbers(list, 10, true);
            const PageStoreIndex index = IndexPageStore();
            for (int64_t page : list) {
                const int64_t n = LoadPageForDisplay(index, page, 0, SharedPageBuffer, 10);
                for (int64_t i = 1; i < n; ++i)
                    LoadPageForDisplay(index, page, i, SharedPageBuffer, 10);
            }
        }));
    }
    std::printf("%lld pages of 3 subpages: %zu files, %zu bytes a run; load %s\n",
                static_cast<long long>(written), fileCount, bytes, LoadAverage().c_str());
    Report("WriteInserterOutput, every page edited since the last", edited);
    Report("WriteInserterOutput, nothing changed since the last", unchanged);
    Report("  every page edited: until the last file landed", editedLanded);
    Report("  nothing changed: until the last file landed", unchangedLanded);
    Report("reference: plain writes of the same bytes and files", plain);
    Report("reference: the same files replaced whole (renamed)", renamed);
    Report("reference: loading every subpage once", loads);

    // RunFeeds: 32 active feeds, none due, against none active.
    constexpr int kPasses = 200000;
    std::vector<double> none, idle;
    for (FeedDefinition& f : FeedSlots) f = FeedDefinition();
    for (int r = 0; r < runs; ++r)
        none.push_back(Ms([] {
            for (int i = 0; i < kPasses; ++i) RunFeeds();
        }));
    for (FeedDefinition& f : FeedSlots) {
        f.active = true;
        f.minutes = 60;
        f.url = "http://127.0.0.1:9/never";
        f.nextDueMs = TickMs() + 3600 * 1000;
    }
    for (int r = 0; r < runs; ++r)
        idle.push_back(Ms([] {
            for (int i = 0; i < kPasses; ++i) RunFeeds();
        }));
    Report("RunFeeds, 32 active feeds none due (a pass)", idle, "us", 1000.0 / kPasses);
    Report("reference: RunFeeds with no active feed (a pass)", none, "us", 1000.0 / kPasses);
    CloseDatabase();
    std::filesystem::remove_all(base);
    return 0;
}
