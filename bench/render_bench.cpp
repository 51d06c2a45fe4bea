// Output-layer benchmark, run by hand: the cost of rendering a menu screen (title bar, rule and
// 24 coloured items with box characters, about 2 KB on the wire) into a node's output buffer,
// per terminal kind, with no sockets and no database. Prints microseconds a screen and the
// output rate.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/node.h"
#include "terminal/charset.h"
#include "terminal/output.h"

namespace {

std::string MenuText() {
    std::string t;
    const char* labels[] = {"Message areas", "New scan", "Private mail", "Teleconference",
                            "Files",         "Doors",    "Who is on",    "Your settings"};
    for (int i = 0; i < 24; ++i) {
        t += "|08[|15" + std::string(1, static_cast<char>('A' + i)) + "|08] |07" + labels[i % 8] +
             " \u2502 |11" + std::to_string(i * 7) + " new";
        t += (i % 2 == 1) ? "\n" : "     ";
    }
    t += "|08 ? on most screens shows what its keys do.\n|08[|07@TIMELEFT@|08] |14Main |08\u00bb "
         "|15";
    return t;
}

struct Kind {
    const char* name;
    int64_t connKind, family, charset, ansi, colourMode;
};

}  // namespace

int main() {
    BuildCp437Map();
    const std::string text = MenuText();
    const Kind kinds[] = {
        {"telnet, ANSI UTF-8, 16 colours", kConnTelnet, kFamilyAnsi, kCharsetUtf8, 1, kColour16},
        {"telnet, ANSI UTF-8, truecolour", kConnTelnet, kFamilyAnsi, kCharsetUtf8, 1, kColourTrue},
        {"telnet, ANSI CP437", kConnTelnet, kFamilyAnsi, kCharsetCp437, 1, kColour16},
        {"raw, plain ASCII", kConnRaw, kFamilyAnsi, kCharsetAscii, 0, kColour16},
        {"telnet, PETSCII", kConnTelnet, kFamilyPetscii, kCharsetUtf8, 0, kColour16},
    };
    constexpr int kScreens = 20000;
    for (const Kind& k : kinds) {
        Node n;
        n.inUse = 1;
        n.number = 1;
        n.connKind = k.connKind;
        n.family = k.family;
        n.charset = k.charset;
        n.ansi = k.ansi;
        n.colourOn = 1;
        n.colourMode = k.colourMode;
        n.outBuf.assign(8192, 0);
        n.outCap = 8192;
        size_t bytes = 0;
        uint64_t hash = 1469598103934665603ull;  // FNV-1a of the first screen, to compare builds
        const auto start = std::chrono::steady_clock::now();
        for (int s = 0; s < kScreens; ++s) {
            ShowTitleBar(n, "Main menu");
            DrawRule(n, 8);
            RenderPipeText(n, text);
            bytes += static_cast<size_t>(n.outLen - n.outSent);
            if (s == 0)
                for (int64_t i = n.outSent; i < n.outLen; ++i)
                    hash = (hash ^ n.outBuf[static_cast<size_t>(i)]) * 1099511628211ull;
            n.outLen = n.outSent = 0;
        }
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("%-32s %5zu bytes  %7.2f us a screen  %7.1f MB/s  %016llx\n", k.name,
                    bytes / kScreens, us / kScreens, static_cast<double>(bytes) / us,
                    static_cast<unsigned long long>(hash));
    }
    return 0;
}
