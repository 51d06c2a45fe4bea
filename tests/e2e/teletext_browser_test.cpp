// Teletext and the terminal in headless Chromium against the real board: the canvas probed
// at cells that hold no text (fonts differ between machines), the viewer's controls, /term
// as a caller, and the page editor as a co-sysop. Screenshots go to browser-shots/ beside the
// test results.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/teletext_files.h"
#include "teletext/enhancements.h"
#include "teletext/page.h"

namespace {

namespace fs = std::filesystem;

// One OL line: codes below 32 as ESC and the code + 64, as the .tti files keep them.
std::string Row(int row, const std::vector<int>& codes) {
    std::string line = "OL," + std::to_string(row) + ",";
    for (int c : codes) {
        if (c < 32) {
            line += '\x1b';
            line += static_cast<char>(c + 64);
        } else {
            line += static_cast<char>(c);
        }
    }
    return line + "\r\n";
}

// Page 200: one probe a row (Level 1); page 201: a double-height code on row 23.
std::string Level1Probes() {
    return "DE,Probes\r\nPN,20001\r\n" + Row(2, {0x11, 0x21}) + Row(3, {0x12, 0x1A, 0x21}) +
           Row(5, {0x17, 0x18, 0x7F}) + Row(6, {0x17, 0x08, 0x7F}) +
           Row(7, {0x17, 0x7F, 0x1E, 0x11}) + Row(8, {0x17, 0x7F, 0x11}) +
           Row(22, {0x0D, 0x17, 0x7F}) + Row(23, {0x17, 0x20, 0x20}) + "DE,Row 23\r\nPN,20101\r\n" +
           Row(23, {0x0D, 0x17, 0x7F});
}

// Page 2F1: a Level 2.5 page through the server's own writer, reader and page JSON: colour 16
// of the table orange, row 10 in it with black background substitution, a colour-table
// foreground on row 12, a G1 mosaic on row 14 and a G3 stroke on row 18.
bool WriteLevel25Page(const std::string& path) {
    TeletextPage p;
    ClearPage(p, 0x2F1, 0);
    p.level25 = 1;
    p.clut[16] = 0x0F80;
    p.blackBackgroundSubstitution = 1;
    const std::vector<std::pair<int, std::vector<int>>> rows = {
        {10, {0x04, 0x1D, 0x20, 0x1C, 0x20}}, {12, {0x17, 0x7F, 0x7F}}, {14, {0x07}}, {18, {0x07}}};
    for (const auto& [row, codes] : rows)
        for (size_t c = 0; c < codes.size(); ++c)
            SetCell(p, row, static_cast<int64_t>(c), codes[c]);
    return SetEnhancementAt(p, 10, -1, 0, 16) && SetEnhancementAt(p, 12, 1, 0x20, 16) &&
           SetEnhancementAt(p, 14, 1, 0x21, 0x7F) && SetEnhancementAt(p, 18, 1, 0x2B, 0x50) &&
           WritePageFile(p, path);
}

class TeletextBrowserE2e : public ::testing::Test {
  protected:
    TempFolder dir;
    int port = 0;
    ServerProcess server;
    std::string shots = (fs::current_path() / "browser-shots").string();

    void SetUp() override {
        ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
        fs::create_directories(shots);
        const fs::path pages = fs::path(dir.path) / "pages";
        fs::create_directories(pages);
        auto put = [&](const fs::path& path, const std::string& text) {
            std::ofstream(path, std::ios::binary) << text;
        };
        put(pages / "P200.tti", Level1Probes());
        ASSERT_TRUE(WriteLevel25Page((pages / "P2F1.tti").string()));
        put(pages / "P100.tti", "DE,Front\r\nPN,10001\r\n" + Row(1, {'F', 'r', 'o', 'n', 't'}) +
                                    "FL,1A0,200,100,100,100,100\r\n");
        put(pages / "P1A0.tti", "DE,Two\r\nCT,20,T\r\nPN,1A001\r\n" + Row(1, {'O', 'n', 'e'}) +
                                    "PN,1A002\r\n" + Row(1, {'T', 'w', 'o'}));
        fs::create_directories(fs::path(dir.path) / "files" / "pub");
        put(fs::path(dir.path) / "files" / "pub" / "P1A0.tti",
            "DE,From a file\r\nPN,1A001\r\n" + Row(1, {'F', 'i', 'l', 'e'}));
        fs::create_directories(fs::path(dir.path) / "templates");
        put(fs::path(dir.path) / "templates" / "plain.tti",
            "DE,Template\r\nPN,10001\r\n" + Row(4, {'T', 'P', 'L', 'R', 'O', 'W'}));
    }
    void Start(const std::string& tls = "") {
        port = FreeTcpPort();
        std::map<std::string, int> ports{{"http_port", port}};
        if (!tls.empty()) ports["https_port"] = FreeTcpPort();
        const std::string ini = WriteMinimalIni(dir.path, ports);
        if (!tls.empty()) {
            std::string text = ReadTextFile(ini);
            text.insert(text.find("[tls]\r\n") + 7, tls);
            std::ofstream(ini, std::ios::binary) << text;
            httpsPort = ports["https_port"];
        }
        Restart();
    }
    // The log keeps the earlier starts' lines: each start waits for its own "is up:".
    void Restart() {
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogCount(dir.path, "is up:", ++starts, kBoardUpMs));
    }
    // Started once for the schema, then again with the member in its database.
    void StartWithMember(int64_t id, const std::string& handle, int64_t level,
                         const std::string& tls = "") {
        Start(tls);
        ASSERT_EQ(StopServer(server), 0);
        {
            BoardDb db(dir.path);
            db.User(id, handle, level);
            ASSERT_TRUE(db.ok);
        }
        Restart();
    }
    void TearDown() override {
        if (server.pid > 0) StopServer(server);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }
    void Check(const std::string& script, const std::vector<std::string>& args,
               const std::string& passed) {
        const BrowserRun run = RunBrowserScript(script, args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(passed), std::string::npos) << run.output;
    }
    int httpsPort = 0;
    int starts = 0;
};

TEST_F(TeletextBrowserE2e, CanvasDrawsLevel1AndLevel25) {
    Start();
    Check("teletext_canvas.mjs", {Base(), shots}, "canvas checks passed");
}

TEST_F(TeletextBrowserE2e, CanvasRedrawsWhatChanged) {
    Start();
    Check("teletext_canvas_redraw.mjs", {Base()}, "redraw checks passed");
}

TEST_F(TeletextBrowserE2e, ViewerControls) {
    Start();
    Check("teletext_viewer.mjs", {Base(), dir.path + "/files/pub"}, "viewer checks passed");
}

TEST_F(TeletextBrowserE2e, WebTerminalCallsTheBoard) {
    StartWithMember(11, "Alice", 50, "key = auto\r\ncert = auto\r\n");
    Check("web_terminal.mjs",
          {Base(), "https://127.0.0.1:" + std::to_string(httpsPort), "Alice", kCallerPassword,
           std::to_string(server.pid)},
          "terminal checks passed");
    EXPECT_TRUE(WaitForLogLine(dir.path, "Alice", 1000));
    // The script stopped the server itself, to see the closing line; a script that failed
    // before that leaves it running for TearDown to stop.
    EXPECT_EQ(WaitForExit(server, 10000), 0);
}

TEST_F(TeletextBrowserE2e, PageEditorAsACoSysop) {
    StartWithMember(12, "Cosy", 90);
    Check("page_editor.mjs", {Base(), "Cosy", kCallerPassword}, "editor checks passed");
    const std::string file = ReadTextFile(dir.path + "/pages/P300.tti");
    EXPECT_NE(file.find("FL,100,"), std::string::npos) << file;
    EXPECT_NE(file.find("OL,26,"), std::string::npos) << file;
    EXPECT_TRUE(WaitForLogLine(dir.path, "web: Cosy saved page 300", 1000));
}

// The editor's routes with curl and a co-sysop's cookie, a feed's page served from a loopback
// python3 http.server.
TEST_F(TeletextBrowserE2e, EditorRoutesWithCurl) {
    const fs::path site = fs::path(dir.path) / "site";
    fs::create_directories(site);
    fs::copy_file(ORVIK_SOURCE_DIR "/tests/e2e/feeds/rss.xml", site / "rss.xml");
    const int feedPort = FreeTcpPort();
    const std::string feedPid =
        ShellOutput("cd '" + site.string() + "' && /usr/bin/python3 -m http.server " +
                    std::to_string(feedPort) + " --bind 127.0.0.1 >/dev/null 2>&1 & echo $!");
    struct Stop {
        pid_t pid;
        ~Stop() {
            if (pid > 0) kill(pid, SIGTERM);
        }
    } stopFeed{static_cast<pid_t>(std::atoi(feedPid.c_str()))};
    std::ofstream(fs::path(dir.path) / "feeds.ini", std::ios::binary)
        << "[feeds]\r\nnews1 = 600, 60, http://127.0.0.1:" << feedPort << "/rss.xml, News\r\n";
    const std::string jar = dir.path + "/cookies.txt";
    auto curl = [&](const std::string& args) {
        return ShellOutput("curl -s --max-time 10 -b '" + jar + "' -c '" + jar + "' " + args);
    };
    StartWithMember(12, "Cosy", 90);
    // The feed section goes in after the seeding start; the board reads it on its next start.
    ASSERT_EQ(StopServer(server), 0);
    std::ofstream(dir.path + "/orvik.ini", std::ios::app | std::ios::binary)
        << ReadTextFile(dir.path + "/feeds.ini");
    Restart();
    for (int i = 0;
         i < 150 && curl("-o /dev/null -w '%{http_code}' " + Base() + "/api/page/600") != "200";
         ++i)
        usleep(100000);
    curl("-d 'u=Cosy&p=" + std::string(kCallerPassword) + "' " + Base() + "/bbs/login");
    EXPECT_EQ(curl(Base() + "/bbs/editload/150"), "{\"live\":1}");
    EXPECT_EQ(curl(Base() + "/bbs/editload/600"), "{\"live\":1}");
    EXPECT_EQ(curl("-o /dev/null -w '%{http_code}' " + Base() + "/bbs/editload/9FF"), "404");
    EXPECT_EQ(curl(Base() + "/bbs/editload/300"),
              "{\"page\":\"300\",\"sub\":0,\"subs\":0,\"new\":1}");
    const std::string editor = curl(Base() + "/bbs/edit");
    const size_t at = editor.find("const FORM = '");
    ASSERT_NE(at, std::string::npos) << editor;
    const std::string form = editor.substr(at + 14, 24);
    const std::string cells = ShellOutput("head -c 1000 /dev/zero | tr '\\0' 'A' | base64 -w0");
    EXPECT_EQ(
        curl("-o /dev/null -w '%{http_code}' --data-urlencode page=300 --data-urlencode cells=" +
             cells + " " + Base() + "/bbs/editsave"),
        "403");
    const std::string short999 = ShellOutput("head -c 999 /dev/zero | base64 -w0");
    EXPECT_EQ(curl("-d f=" + form + " -d page=300 --data-urlencode cells=" + short999 + " " +
                   Base() + "/bbs/editsave"),
              "The page didn't come through whole: try again.");
    EXPECT_EQ(curl("-d f=" + form + " -d page=300 -d sub=0 --data-urlencode cells=" + cells +
                   " -d l0=100 " + Base() + "/bbs/editsave"),
              "ok:0");
    EXPECT_TRUE(fs::exists(fs::path(dir.path) / "pages" / "P300.tti"));
    EXPECT_EQ(curl("-d f=" + form + " -d page=600 --data-urlencode cells=" + cells + " " + Base() +
                   "/bbs/editsave"),
              "That page can't be saved: it's made by Orvik.");
}

}  // namespace
