// The browser harness itself: Debian's Chromium, driven by playwright-core, reads a page the
// real binary serves.
#include "support/browser.h"

#include <gtest/gtest.h>

#include "support/e2e.h"

TEST(BrowserE2e, ChromiumReadsThePageTheBoardServes) {
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"http_port", port}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    const BrowserRun run =
        RunBrowserScript("smoke.mjs", {"http://127.0.0.1:" + std::to_string(port) + "/nosuch"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("No such page."), std::string::npos) << run.output;
    EXPECT_EQ(StopServer(server), 0);
}
