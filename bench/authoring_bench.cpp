// Page editor and ANSI art benchmark, run by hand (Release): the bytes and time of one typed key
// in the page editor beside a whole-screen redraw, and an 80 x 200 picture saved and loaded
// beside writing and reading the same bytes as a plain file. In memory, no sockets.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "authoring/ansi_art.h"
#include "authoring/page_editor.h"
#include "authoring/page_editor_screen.h"
#include "core/node.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "teletext/page_store.h"
#include "terminal/charset.h"

namespace {

// The duration is in floating point, so the parts of a microsecond survive the division by the
// rounds.
double Micros(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since)
        .count();
}

}  // namespace

int main() {
    BuildCp437Map();
    // The node is filled in by hand, as no caller connects. Its number, 1, is also the index of
    // its page in PageEditBuffers, and outCap must agree with the size given to outBuf.
    Node& n = Nodes[1];
    n.inUse = 1;
    n.number = 1;
    n.connKind = kConnTelnet;
    n.ansi = 1;
    n.colourOn = 1;
    n.cols = 80;
    n.rows = 25;
    n.outBuf.assign(65536, 0);
    n.outCap = 65536;
    TeletextPage& page = PageEditBuffers[1];
    ClearPage(page, 0x1A0, 0);
    // The fixed seed gives the same page and picture in each run of the program, so the byte
    // counts can be compared.
    std::mt19937 random(39);
    // Fills rows 1 to 24 with codes from 32 to 127; row 0 stays as ClearPage left it.
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 40; ++c) SetCell(page, r, c, 32 + random() % 96);
    n.vars["peSubs"] = "1";
    n.editorRow = 12;
    n.state = kStatePageEditor;

    constexpr int kRounds = 2000;
    size_t redrawBytes = 0, keyBytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        RedrawPageEditor(n);
        redrawBytes += static_cast<size_t>(n.outLen);
        // No socket takes the output away, so it is thrown away by hand. Otherwise outLen would
        // count earlier rounds again and the 65,536 bytes could fill up.
        n.outLen = n.outSent = 0;
    }
    const double redrawUs = Micros(start) / kRounds;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) {
        // The column is set before each key and runs from 0 to 38, so the letter is never typed in
        // column 39, the last of the row.
        n.editorCol = i % 39;
        PageEditorInput(n, "A");
        keyBytes += static_cast<size_t>(n.outLen);
        n.outLen = n.outSent = 0;
    }
    const double keyUs = Micros(start) / kRounds;
    // The bytes per round are whole numbers, but the percentage comes from the two totals and
    // loses nothing to rounding.
    std::printf(
        "page editor, one key:    %6zu bytes %8.1f us   whole redraw: %6zu bytes %8.1f us"
        "   (%.0f%% of its bytes)\n",
        keyBytes / kRounds, keyUs, redrawBytes / kRounds, redrawUs,
        100.0 * static_cast<double>(keyBytes) / static_cast<double>(redrawBytes));

    TempFolder dir;
    ArtCanvas canvas;
    ClearArtCanvas(canvas);
    // Characters run from 33 to 232 and attributes from 0 to 127, a picture with hardly any runs
    // of equal cells.
    for (int i = 0; i < kArtCells; ++i) {
        canvas.characters[i] = static_cast<uint8_t>(33 + random() % 200);
        canvas.attributes[i] = static_cast<uint8_t>(random() % 128);
    }
    n.handle = "Bencher";
    const std::string path = dir.path + "/pic.ans";
    constexpr int kFiles = 50;
    start = std::chrono::steady_clock::now();
    // Save and load are timed as a pair, and each round writes over the same file.
    for (int i = 0; i < kFiles; ++i) {
        SaveAnsiArt(n, canvas, path, "pic");
        LoadAnsiArt(canvas, path);
    }
    const double artMs = Micros(start) / kFiles / 1000;
    std::string bytes;
    // Takes the bytes of the last save, so the plain files of the reference are exactly as long as
    // the picture's. This read is outside both timings.
    ReadWholeFile(path, bytes);
    const std::string copy = dir.path + "/plain.bin";
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFiles; ++i) {
        // A new string for each round makes each read start from an empty one.
        std::string back;
        WriteWholeFile(copy, bytes);
        ReadWholeFile(copy, back);
    }
    const double plainMs = Micros(start) / kFiles / 1000;
    std::printf(
        "80 x 200 picture (%zu bytes): SaveAnsiArt + LoadAnsiArt %.3f ms   "
        "WriteWholeFile + ReadWholeFile %.3f ms\n",
        bytes.size(), artMs, plainMs);
    ClearPageStore();
    return 0;
}
