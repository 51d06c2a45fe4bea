// Search benchmark, run by hand: seeds a board (by default 1,000,000 messages in 20 areas,
// 1,000 stored teletext pages and 20 file areas of 50 files) in a temporary folder, then times
// SearchMessages for a word in 1% and in 20% of the messages beside the bare full-text query
// that finds the same rows, and the whole search (messages, files and pages) beside
// SearchMessages alone. Prints the median and maximum of several runs of each.
//
//   search_bench [--messages N] [--runs N] [--db PATH]
//
// With --db the database at PATH is used and kept; it is seeded only when it has no messages.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/settings.h"
#include "messages/search.h"
#include "teletext/page.h"
#include "teletext/page_store.h"
#include "wiring/wiring.h"

namespace {
constexpr int64_t kAreas = 20;
constexpr int64_t kPages = 1000;
constexpr int64_t kFileAreas = 20;
constexpr int64_t kFilesPerArea = 50;
constexpr int64_t kLevel = 50;

using Clock = std::chrono::steady_clock;
const char* const kWords[] = {"amber",  "basalt",  "cobalt",  "delta",   "ember",
                              "fjord",  "granite", "heather", "indigo",  "juniper",
                              "kelp",   "lichen",  "meadow",  "nectar",  "orchid",
                              "pebble", "quartz",  "russet",  "saffron", "tundra"};

void Seed(int64_t messages) {
    std::mt19937 rng(42);
    SqlSavepoint unit("bench_seed");
    for (int64_t a = 1; a <= kAreas; ++a)
        ExecSql("INSERT INTO areas(name, readlevel, writelevel) VALUES(:n, 10, 20)",
                {{":n", "Area " + std::to_string(a)}});
    for (int64_t i = 0; i < messages; ++i) {
        std::string body;
        for (int w = 0; w < 30; ++w) body += std::string(kWords[rng() % 20]) + " ";
        if (i % 100 == 0) body += "kestrel ";  // 1%
        if (i % 5 == 1) body += "harbour ";    // 20%
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
            "VALUES(:a, 1, 'writer', :s, :b, :p)",
            {{":a", 1 + i % kAreas},
             {":s", std::string(kWords[i % 20]) + " " + std::to_string(i)},
             {":b", body},
             {":p", 1700000000 + i}});
    }
    unit.Commit();
}

void SeedPagesAndFiles(const std::filesystem::path& dir) {
    for (int64_t p = 0; p < kPages; ++p) {
        PageStore.emplace_back();
        TeletextPage& page = PageStore.back();
        ClearPage(page, 0x200 + p, 0);
        for (int64_t r = 1; r <= 23; ++r)
            WriteTextToPage(page, r, 0,
                            std::string(kWords[(p + r) % 20]) + " news of the day " +
                                (p % 10 == 0 ? "kestrel" : ""));
    }
    SortPageStore();
    const auto files = dir / "files";
    for (int64_t a = 0; a < kFileAreas; ++a) {
        const auto area = files / ("area" + std::to_string(a));
        std::filesystem::create_directories(area);
        std::ofstream list(area / "FILES.BBS");
        for (int64_t f = 0; f < kFilesPerArea; ++f) {
            const std::string name = "file" + std::to_string(f) + ".zip";
            std::ofstream(area / name) << "x";
            list << name << " " << kWords[f % 20] << (f % 25 == 0 ? " kestrel" : "") << "\r\n";
        }
    }
    BoardSettings.files_dir = files.string() + "/";
}

void Time(const char* what, int runs, const std::function<void()>& step,
          const std::function<void()>& between = nullptr) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (between) between();
        const auto start = Clock::now();
        step();
        ms.push_back(MsSince(start));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s min %8.2f   median %8.2f   max %8.2f ms\n", what, ms.front(),
                ms[ms.size() / 2], ms.back());
}

// Other callers' screens between two searches: messages read here and there, each area's
// subject list and the area list's counts, which take other pages through the cache.
void OtherScreens(int64_t messages) {
    static std::mt19937 rng(5);
    for (int k = 0; k < 400; ++k)
        QueryRows("SELECT subject, body, fromname FROM messages WHERE id = :id",
                  {{":id", 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(messages))}});
    for (int64_t a = 1; a <= kAreas; ++a) {
        QueryRows(
            "SELECT id, subject, fromname, posted FROM messages WHERE area = :a AND id > :after "
            "ORDER BY id LIMIT 24",
            {{":a", a}, {":after", static_cast<int64_t>(rng() % static_cast<uint64_t>(messages))}});
        QueryInt("SELECT COALESCE(SUM(n), 0) FROM area_blocks WHERE area = :a", {{":a", a}});
    }
}

// The same full-text query in the sqlite3 shell on the same file: `runs` times in one shell
// (back to back) and once in a shell of its own; the times the shell prints ("real", seconds).
void ShellReference(const std::string& dbPath, const std::string& match, int runs) {
    const std::string query = "SELECT rowid FROM msgsearch WHERE msgsearch MATCH '" + match +
                              "' ORDER BY rank LIMIT 40;\n";
    for (int shellRuns : {1, runs}) {
        std::string script = ".output /dev/null\n.timer on\n";
        for (int i = 0; i < shellRuns; ++i) script += query;
        const std::string file = dbPath + ".bench.sql";
        std::ofstream(file) << script;
        FILE* p = popen(("sqlite3 " + dbPath + " < " + file + " 2>&1").c_str(), "r");
        if (!p) return;
        std::vector<double> ms;
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            double real = 0;
            if (std::sscanf(line, "Run Time: real %lf", &real) == 1) ms.push_back(real * 1000);
        }
        pclose(p);
        std::remove(file.c_str());
        if (ms.empty()) {
            std::printf("the sqlite3 shell printed no times\n");
            return;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-52s min %8.2f   median %8.2f   max %8.2f ms\n",
                    shellRuns == 1 ? "  sqlite3 shell, a shell of its own"
                                   : "  sqlite3 shell, back to back",
                    ms.front(), ms[ms.size() / 2], ms.back());
    }
}
}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t messages = 1000000;
    int runs = 7;
    std::string dbPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--messages") messages = std::atoll(argv[i + 1]);
        if (a == "--runs") runs = std::atoi(argv[i + 1]);
        if (a == "--db") dbPath = argv[i + 1];
    }
    char tmpl[] = "/tmp/orvik-search-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::filesystem::path dir = tmpl;
    if (dbPath.empty()) dbPath = (dir / "orvik.db").string();
    if (!OpenDatabaseAt(dbPath)) return 1;
    if (!FtsAvailable) std::printf("no full-text index: the word-by-word form is timed\n");
    if (QueryInt("SELECT COUNT(*) FROM messages") < messages) {
        ExecSql("DELETE FROM messages; DELETE FROM areas");
        const auto start = Clock::now();
        Seed(messages);
        std::printf("seeded %lld messages in %.1f s\n", static_cast<long long>(messages),
                    MsSince(start) / 1000);
    }
    SeedPagesAndFiles(dir);

    std::vector<SearchHitRow> hits;
    for (const char* word : {"kestrel", "harbour"}) {
        const std::string label = std::string(word) + (word[0] == 'k' ? " (1%)" : " (20%)");
        Time(("bare MATCH, " + label).c_str(), runs, [&] {
            QueryRows("SELECT rowid FROM msgsearch WHERE msgsearch MATCH :q ORDER BY rank LIMIT 40",
                      {{":q", SearchMatchQuery(word)}});
        });
        Time(("SearchMessages, " + label).c_str(), runs,
             [&] { SearchMessages(word, kLevel, hits, 40, 0); });
    }
    Time(
        "SearchMessages, kestrel (1%), other screens between", runs,
        [&] { SearchMessages("kestrel", kLevel, hits, 40, 0); }, [&] { OtherScreens(messages); });
    ShellReference(dbPath, SearchMatchQuery("kestrel"), runs);
    std::vector<std::string> files, pages;
    Time("whole search (messages, files, pages), kestrel", runs, [&] {
        SearchMessages("kestrel", kLevel, hits, 40, 0);
        SearchFiles("kestrel", kLevel, 0, files, 15);
        SearchPages("kestrel", kLevel, pages, 15);
    });
    std::printf("hits: %zu messages, %zu files, %zu pages\n", hits.size(), files.size(),
                pages.size());
    CloseDatabase();
    std::filesystem::remove_all(dir);
    return 0;
}
