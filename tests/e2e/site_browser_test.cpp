// The public site in headless Chromium: styles applied, links followed, and texts holding
// quotes, "<", "&" and spaces shown as text everywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"

namespace {

// Makes a JSON string by putting a backslash before each quote and backslash, so `a"b` becomes
// `"a\"b"`. Control characters go through as they are, so the texts given must hold none.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

TEST(SiteBrowserE2e, LinksStylesAndTextsFromData) {
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"http_port", port}});
    // Each text here mixes quotes, an ampersand and a tag, so one left unescaped in an attribute
    // or in the page body changes what the browser shows. The subject's img would even run its
    // alert, and its two spaces in a row would show as one in ordinary HTML.
    const std::string subject = "Say \"hi\" & 'bye' <img src=x onerror=alert(1)>  <b>x</b>";
    const std::string from = "O'Neil \"<i>\" & co";
    const std::string area = "Q \"a\" & 'b' <s>";
    const std::string fileArea = "my \"files\" & 'co' <u>";
    const std::string fileName = "read \"me\" & 'now' <u>.txt";
    const std::string description = "A \"text\" & 'more' <i>x</i>";
    const std::string content = "Content <b>bold</b> & \"quoted\"";
    const std::filesystem::path files = std::filesystem::path(dir.path) / "files" / fileArea;
    std::filesystem::create_directories(files);
    std::ofstream(files / fileName, std::ios::binary) << content;
    // A FILES.BBS name ends at its first space, so the description is the area's own.
    std::ofstream(files / "area.txt", std::ios::binary) << description << "\r\n";
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    ASSERT_EQ(StopServer(server), 0);
    {
        BoardDb db(dir.path);
        // Empties both tables of what the first start put there, so the ids 1 below are free and
        // the seeded texts are the only ones.
        db.Exec("DELETE FROM messages; DELETE FROM areas");
        db.Area(1, area, 1);
        db.Message(1, 1, 0, from, subject, "body");
        ASSERT_TRUE(db.ok);
    }
    server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    // The texts travel as one JSON object in one argument, keyed by name.
    const std::string texts =
        "{\"subject\":" + JsonText(subject) + ",\"from\":" + JsonText(from) +
        ",\"area\":" + JsonText(area) + ",\"fileArea\":" + JsonText(fileArea) +
        ",\"fileName\":" + JsonText(fileName) + ",\"description\":" + JsonText(description) +
        ",\"content\":" + JsonText(content) + "}";
    const BrowserRun run = RunBrowserScript(
        "site_links.mjs",
        {"http://127.0.0.1:" + std::to_string(port), texts, std::to_string(FreeTcpPort())});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The closing line is checked besides the exit code, so a script that ends early with 0 still
    // fails.
    EXPECT_NE(run.output.find("site checks passed"), std::string::npos) << run.output;
    EXPECT_EQ(StopServer(server), 0);
}

}  // namespace
