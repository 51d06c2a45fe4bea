// The viewer and terminal pages as the server builds them: titles, the start page, the
// renderer between the viewer's texts, and a terminal page that names no other host.
#include "web/site/teletext_pages.h"

#include <gtest/gtest.h>

#include "core/settings.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(TeletextPages, ViewerAndTerminalPages) {
    ResetBoardSettings();
    BoardSettings.name = "Cat & <Dog>";
    BoardSettings.start_page = 0x1A0;
    const std::string viewer = BuildTeletextViewerPage();
    EXPECT_TRUE(Has(viewer, "<title>Cat &amp; &lt;Dog&gt;: teletext</title>"));
    EXPECT_TRUE(Has(viewer, "var page = '1A0', subpage = 0"));
    const size_t renderer = viewer.find(TeletextCanvasScript);
    ASSERT_NE(renderer, std::string::npos);
    EXPECT_LT(viewer.find("<canvas id=\"tt\" width=\"480\" height=\"500\">"), renderer);
    EXPECT_GT(viewer.find("localStorage.setItem('orvikSize'"), renderer);
    EXPECT_FALSE(Has(viewer, "{{"));
    const std::string term = BuildWebTerminalPage();
    EXPECT_EQ(term.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_TRUE(Has(term, "<title>Cat &amp; &lt;Dog&gt;: log on</title>"));
    EXPECT_TRUE(Has(term, "<script src=\"/emulator/xterm.js\"></script>"));
    EXPECT_FALSE(Has(term, "http:") || Has(term, "https://") || Has(term, "src=\"//"));
    ResetBoardSettings();
}

}  // namespace
