// The RIPscrip page form: the command text for mosaic, separated, double-height, text and DRCS
// cells, background runs, and the fastext mouse regions.
#include "teletext/page_render_rip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "terminal/output_test_node.h"
#include "terminal/rip.h"

namespace {

std::string M(int64_t n) {
    return RipMegaNum(n);
}
std::string Bar(int x0, int y0, int x1, int y1) {
    return "|B" + M(x0) + M(y0) + M(x1) + M(y1);
}

std::string Rendered(const TeletextPage& page, bool reveal = false) {
    Node node = MakeTestNode();
    ResetRipCommandLine();
    RenderPageRip(node, page, reveal);
    EXPECT_EQ(node.vars["ripWin"], "1");
    std::string out = TakeOutput(node);
    // The command lines joined: "!" starts each, CR LF ends it.
    std::string joined;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find("\r\n", at);
        const std::string line =
            out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] == '!') joined += line.substr(1);
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return joined;
}

TeletextPage BlankPage() {
    TeletextPage p;
    ClearPage(p, 0x100, 0);
    return p;
}

}  // namespace

TEST(PageRenderRip, StartPaletteAndBackgroundRuns) {
    TeletextPage p = BlankPage();
    SetCell(p, 3, 10, 0x04);  // blue text
    SetCell(p, 3, 11, 0x1D);  // new background: blue from here
    const std::string out = Rendered(p);
    EXPECT_EQ(out.rfind("|*|Q00100I1I09190R1R1K1L1M1N1O1P1Q1R|w0000000000", 0), 0u) << out;
    // Row 0 is one black bar; row 3 black up to column 10, blue from the new background on.
    EXPECT_NE(out.find("|S0100" + Bar(0, 0, 639, 13)), std::string::npos);
    EXPECT_NE(
        out.find("|S0100" + Bar(0, 42, 16 * 10 + 15, 55) + "|S0104" + Bar(16 * 11, 42, 639, 55)),
        std::string::npos)
        << out;
    EXPECT_EQ(out.find("|1M"), std::string::npos);  // no fastext links, no mouse regions
}

TEST(PageRenderRip, MosaicsTextDoubleHeightAndFastext) {
    TeletextPage p = BlankPage();
    SetCell(p, 1, 0, 0x17);  // white mosaics
    SetCell(p, 1, 1, 0x7F);  // all six sextants
    SetCell(p, 1, 2, 0x1A);  // separated
    SetCell(p, 1, 3, 0x21);  // top left only
    SetCell(p, 5, 0, 0x0D);  // double height
    SetCell(p, 5, 1, 'A');
    SetCell(p, 6, 1, 'Z');  // the lower half: never drawn
    SetCell(p, 8, 2, 'b');
    p.fastext = {0, 0x200, 0, 0x400, 0, 0};
    const std::string out = Rendered(p);
    std::string six = "|S0107";
    const int edges[4] = {0, 5, 10, 14};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 2; ++l)
            six += Bar(16 + 8 * l, 14 + edges[k], 16 + 8 * l + 7, 14 + edges[k + 1] - 1);
    EXPECT_NE(out.find(six), std::string::npos) << out;
    // The separated sextant: 2 pixels in from the left, 3 up from the band's bottom.
    EXPECT_NE(out.find("|S0107" + Bar(48 + 2, 14, 48 + 7, 14 + 5 - 1 - 3)), std::string::npos)
        << out;
    // Double height: a 28-pixel background band, text size 2 at (x, y + 6), row 6 skipped.
    EXPECT_NE(out.find(Bar(0, 70, 639, 70 + 27)), std::string::npos);
    EXPECT_NE(out.find("|c07|Y0000" + M(2) + "00|@" + M(16) + M(76) + "A"), std::string::npos)
        << out;
    size_t texts = 0;
    for (size_t at = out.find("|@"); at != std::string::npos; at = out.find("|@", at + 1)) ++texts;
    EXPECT_EQ(texts, 2u);  // "A" and "b", never the lower half's "Z"
    EXPECT_EQ(out.find(Bar(0, 84, 639, 97)), std::string::npos);
    EXPECT_NE(out.find("|c07|Y0000" + M(1) + "00|@" + M(36) + M(115) + "b"), std::string::npos);
    // Mouse regions only for the set links among the first four: green and cyan.
    EXPECT_EQ(out.find("|1M00" + M(0) + M(322)), std::string::npos);
    EXPECT_NE(out.find("|1M00" + M(160) + M(322) + M(319) + M(349) + "1000000G"), std::string::npos)
        << out;
    EXPECT_NE(out.find("|1M00" + M(480) + M(322) + M(639) + M(349) + "1000000C"),
              std::string::npos);
    EXPECT_EQ(out.find("|1M00" + M(320)), std::string::npos);
}

TEST(PageRenderRip, ConcealedCellsOnlyOnReveal) {
    TeletextPage p = BlankPage();
    SetCell(p, 2, 0, 0x18);  // conceal
    SetCell(p, 2, 1, 'S');
    EXPECT_EQ(Rendered(p).find("|@"), std::string::npos);
    EXPECT_NE(Rendered(p, true).find("@" + M(20) + M(31) + "S"), std::string::npos);
}

namespace {

// A page whose row 2 column 0 shows DRCS character 5 of its DRCS page 1F5: glyph row 0 has
// pixels 0, 1 and 11 set, every other row is clear.
TeletextPage PageWithDrcs() {
    ClearPageStore();
    TeletextPage drcs;
    ClearPage(drcs, 0x1F5, 0);
    for (int c = 0; c < 40; ++c) SetCell(drcs, 3, c, 0x40);
    SetCell(drcs, 3, 20, 0x70);
    SetCell(drcs, 3, 21, 0x41);
    PageStore.push_back(drcs);
    TeletextPage p = BlankPage();
    p.drcsPage = 0x1F5;
    p.triplets = {PackTriplet(42, 0x04, 0), 1u << 18 | PackTriplet(0, 0x2D, 0x45)};
    ApplyEnhancements(p);
    return p;
}

}  // namespace

TEST(PageRenderRip, DrcsGlyphAsOnePixelBars) {
    const TeletextPage p = PageWithDrcs();
    const std::string out = Rendered(p);
    ClearPageStore();
    EXPECT_NE(out.find("|S0107" + Bar(2, 30, 3, 30) + Bar(13, 30, 13, 30) + "|"), std::string::npos)
        << out;
    EXPECT_EQ(out.find(Bar(2, 31, 3, 31)), std::string::npos);
}
