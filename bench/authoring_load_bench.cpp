// A bystander's echo while the sysop types in the page editor and another caller draws ANSI
// art, run by hand: the built orvik with three telnet callers. The bystander types at the
// log-on prompt (a letter, then a backspace, each timed to its echo), first on an idle board
// (the reference), then while the sysop types 20 keys a second into a page (80 x 25) and the
// artist puts characters and moves on the canvas as fast as the board answers. Prints p50, p99
// and the maximum of each phase.
//
//   authoring_load_bench [--keys N]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_keys.h"
#include "bench_stats.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {}  // namespace

int main(int argc, char** argv) {
    int keys = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--keys") keys = std::max(std::atoi(argv[++i]), 10);
    Board board;
    if (!board.StartSeeded([](BoardDb& db) {
            db.User(11, "Sysop", 100);
            db.User(12, "Artist", 50);
        })) {
        std::fprintf(stderr, "the board did not come up\n");
        return 1;
    }
    Caller bystander, sysop, artist;
    sysop.name = "Sysop";
    artist.name = "Artist";
    if (!bystander.Connect(board.port, Probes::kXterm) ||
        !sysop.Connect(board.port, Probes::kXterm) || !artist.Connect(board.port, Probes::kXterm))
        return 1;
    // The sysop's window is 80 x 25, as the page editor needs.
    sysop.Type(std::string("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9));
    if (!sysop.LogOn("Sysop") || !artist.LogOn("Artist") || !sysop.Answer("!", "Sysop") ||
        !sysop.Answer("P", "Page to edit") || !sysop.Answer("1a0\r", "Typing text") ||
        !artist.Answer("K", "Esc menu")) {
        std::fprintf(stderr, "the callers did not reach their screens\n");
        return 1;
    }
    std::printf("three callers; %d keystrokes a phase\n\n", 2 * keys);
    bool ok = true;
    for (int phase = 0; phase < 2 && ok; ++phase) {
        std::atomic<bool> stop{false};
        std::thread typist([&] {
            const std::string text = "The quick brown fox jumps over the lazy dog. ";
            for (size_t i = 0; phase == 1 && !stop; ++i) {
                sysop.client.Send(std::string(1, text[i % text.size()]));
                usleep(50000);  // 20 keys a second
                sysop.Drop();
            }
        });
        std::thread drawer([&] {
            const char* keysCycle[] = {"x", "\x1b[B", "o", "\x1b[A", "\x1bOP"};
            for (size_t i = 0; phase == 1 && !stop; ++i) {
                artist.client.Send(keysCycle[i % 5]);
                artist.client.ReadSome(200);
                artist.Drop();
            }
        });
        usleep(300000);
        std::vector<double> ms;
        for (int k = 0; k < keys && ok; ++k) {
            ok = Keystroke(bystander, "a", "a", ms) && Keystroke(bystander, "\b", "\b \b", ms);
            usleep(10000);
        }
        stop = true;
        typist.join();
        drawer.join();
        std::printf("%-58s echo p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n",
                    phase == 0 ? "idle board (reference)"
                               : "while the sysop types in the page editor and the artist draws",
                    Percentile(ms, 50), Percentile(ms, 99), Percentile(ms, 100));
    }
    return ok ? 0 : 1;
}
