// Rich page output benchmark, run by hand: one sixel page picture (drawing and encoding) at
// 80 x 24 and 132 x 50 with the bytes it sends, against the ANSI truecolour draw of the same
// page (and its bytes); ApplyEnhancements of a page of 208 triplets
// that invoke POP objects, against ReadTtiFile of the same page's file. Median and maximum.
//
//   rich_page_bench [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "teletext/enhancements.h"
#include "teletext/page_render.h"
#include "teletext/page_render_sixel.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "terminal/output_test_node.h"

namespace {

// Runs f once and returns its wall time in milliseconds; whatever shouldn't count has to stay
// outside f.
double Ms(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Sorts its own copy, so the caller's list keeps its order. It needs at least one time, because it
// reads the middle and last elements; with 51 runs the median is element 25. A byte count of 0
// leaves that column out.
void Report(const char* what, std::vector<double> times, size_t bytes = 0) {
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %8.3f ms   max %8.3f ms", what, times[times.size() / 2],
                times.back());
    if (bytes) std::printf("   %zu bytes", bytes);
    std::printf("\n");
}

// A busy page: every row coloured text and mosaics, a double-height row.
TeletextPage BusyPage() {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    for (int r = 1; r < 24; ++r) {
        SetCell(p, r, 0, r % 2 ? 0x13 : 0x01);
        // Odd rows run through the codes 0x20 to 0x7F: row 1, column 1 gives 0x20 + 8 = 0x28. Even
        // rows repeat the lower-case letters.
        for (int c = 1; c < 40; ++c)
            SetCell(p, r, c, r % 2 ? 0x20 + (c * 7 + r) % 96 : 'a' + c % 26);
        if (r % 5 == 0) SetCell(p, r, 20, 0x1D);
    }
    // Has to follow the loop, which puts 0x01 in this same cell.
    SetCell(p, 10, 0, 0x0D);
    return p;
}

// An object page: pointer table in row 1, an active object in the OL,26 line invoking
// passive objects.
TeletextPage ObjectPage() {
    TeletextPage o;
    ClearPage(o, 0x1F0, 0);
    SetCell(o, 1, 0, 0);
    // Fills the whole row first, so that the cells no pointer is written to below keep their low
    // six bits set.
    for (int c = 1; c < 40; ++c) SetCell(o, 1, c, 0x7F);
    const uint32_t pointers[2] = {299, 299 + 6};  // active at 325, passive at 331
    for (int t = 0; t < 3; t += 2) {
        const uint32_t v = pointers[t / 2];
        // Each pointer is spread over three cells, low six bits first, with 0x40 set in each. For
        // 299 the cells 4 to 6 get 0x6B, 0x44 and 0x40; the second pointer goes to cells 10 to 12.
        SetCell(o, 1, 3 * (1 + t) + 1, 0x40 | (v & 0x3F));
        SetCell(o, 1, 3 * (1 + t) + 2, 0x40 | (v >> 6 & 0x3F));
        SetCell(o, 1, 3 * (1 + t) + 3, 0x40);
    }
    // The bits from 18 up number the triplets 0 to 9 in list order, so moving one means
    // renumbering it and adjusting the pointers above.
    o.triplets = {0u << 18 | PackTriplet(40, 0x15, 0),  1u << 18 | PackTriplet(1, 0x29, 'X'),
                  2u << 18 | PackTriplet(41, 0x10, 1),  3u << 18 | PackTriplet(48, 0x13, 0),
                  4u << 18 | PackTriplet(2, 0x20, 2),   5u << 18 | PackTriplet(40, 0x1F, 0),
                  6u << 18 | PackTriplet(40, 0x17, 0),  7u << 18 | PackTriplet(0, 0x21, 0x7F),
                  8u << 18 | PackTriplet(1, 0x29, 'p'), 9u << 18 | PackTriplet(2, 0x2F, 0x41)};
    WriteEnhancementLines(o);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 51;
    // Arguments are read in pairs, so a last flag without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);

    const TeletextPage page = BusyPage();
    for (auto [cols, rows] : {std::pair<int, int>{80, 24}, {132, 50}}) {
        Node node = MakeTestNode();
        // Nothing drains the buffer during a draw, so it is made large enough for a whole picture;
        // outCap has to agree with its size.
        node.outBuf.resize(4 << 20);
        node.outCap = 4 << 20;
        node.cols = cols;
        node.rows = rows;
        std::vector<double> times;
        size_t bytes = 0;
        for (int r = 0; r < runs; ++r) {
            times.push_back(Ms([&] { RenderPageSixel(node, page, false, 23); }));
            // Taken outside the timed call, so that each run starts with an empty buffer and the
            // copying isn't counted.
            bytes = TakeOutput(node).size();
        }
        const std::string what =
            "sixel picture " + std::to_string(cols) + " x " + std::to_string(rows);
        Report(what.c_str(), times, bytes);

        node.charset = kCharsetUtf8;
        node.colourMode = kColourTrue;
        times.clear();
        for (int r = 0; r < runs; ++r) {
            times.push_back(Ms([&] { RenderPageAnsi(node, page, 1, 1, false, 0, 23, false); }));
            bytes = TakeOutput(node).size();
        }
        const std::string ansi =
            "ANSI truecolour page " + std::to_string(cols) + " x " + std::to_string(rows);
        Report(ansi.c_str(), times, bytes);
    }

    TempFolder dir;
    ClearPageStore();
    TeletextPage enhanced = page;
    enhanced.popPage = 0x1F0;
    // 208 triplets are 16 lines of 13, made of 104 pairs: an even one sets a position, the odd one
    // after it invokes the object there. The row address 41 + i % 23 stays within 41 to 63.
    for (uint32_t i = 0; i < 208; ++i)
        enhanced.triplets.push_back(
            i << 18 | (i % 2 ? PackTriplet(48, 0x11, 0) : PackTriplet(41 + i % 23, 0x04, i % 40)));
    SetLevel25Link(enhanced, 1, 0x1F0);
    WriteEnhancementLines(enhanced);
    PageStore.push_back(enhanced);
    WriteTtiFile(0x100, dir.path + "/p100.tti");
    // The enhanced page was in the store only to be written to the file; from here the store holds
    // just the object page that the invocations refer to.
    ClearPageStore();
    PageStore.push_back(ObjectPage());
    PageStoreComplete = true;
    TeletextPage target = enhanced;
    std::vector<double> apply, read;
    for (int r = 0; r < runs; ++r) {
        apply.push_back(Ms([&] { ApplyEnhancements(target); }));
        read.push_back(Ms([&] {
            ReadTtiFile(dir.path + "/p100.tti");
            // Takes off the page just read, so the store doesn't grow from run to run. This is
            // inside the timed span.
            PageStore.pop_back();
        }));
    }
    std::printf("(%zu effects from 104 POP invocations)\n", target.enhancements.size());
    Report("ApplyEnhancements, 208 triplets, POP objects", apply);
    Report("ReadTtiFile of the same page", read);
    return 0;
}
