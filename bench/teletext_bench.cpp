// Teletext page-draw benchmark, run by hand: a full page (colours, mosaics, double height)
// loaded from the store, its 24 rows decoded and drawn as truecolour ANSI, against the load
// alone in the same run. Prints the mean and p99 of each in microseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/node.h"
#include "teletext/page_render.h"
#include "teletext/page_store.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 5000;

void FillBusyPage() {
    ClearPageStore();
    PageStore.emplace_back();
    TeletextPage& p = PageStore.back();
    ClearPage(p, 0x300, 0);
    p.description = "A busy page";
    for (int r = 1; r < 25; ++r) {
        for (int c = 0; c < 40; ++c) {
            int code;
            if (c % 8 == 0)
                code = 0x11 + (r + c / 8) % 7;  // mosaic colours
            else if (c % 8 == 1)
                code = 0x1D;  // new background
            else if (c % 8 == 2)
                code = 0x01 + (r * 3 + c) % 7;
            else
                code = 0x21 + (r * 7 + c * 13) % 0x5E;
            SetCell(p, r, c, code);
        }
        if (r % 6 == 3) SetCell(p, r, 0, 0x0D);
    }
}

struct Figures {
    double mean, p99;
};

template <typename F>
Figures Time(F&& step) {
    std::vector<double> us;
    us.reserve(kRounds);
    for (int i = 0; i < kRounds; ++i) {
        auto t = Clock::now();
        step();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
    double sum = 0;
    for (double u : us) sum += u;
    std::sort(us.begin(), us.end());
    return {sum / us.size(), us[static_cast<size_t>(0.99 * (us.size() - 1))]};
}

}  // namespace

int main() {
    FillBusyPage();
    Node node;
    node.ansi = 1;
    node.charset = kCharsetUtf8;
    node.colourMode = kColourTrue;
    TeletextPage into;
    Figures load = Time([&] { LoadPageForDisplay(0x300, 0, into, 100); });
    size_t bytes = 0;
    Figures draw = Time([&] {
        LoadPageForDisplay(0x300, 0, into, 100);
        node.outLen = node.outSent = 0;
        RenderPageAnsi(node, into, 1, 1, false, 0, 23, true);
        bytes = static_cast<size_t>(node.outLen);
    });
    std::printf("load alone:          mean %8.1f us  p99 %8.1f us\n", load.mean, load.p99);
    std::printf("load + decode + ANSI: mean %8.1f us  p99 %8.1f us  (%zu bytes a page)\n",
                draw.mean, draw.p99, bytes);
    return 0;
}
