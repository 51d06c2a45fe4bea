// Which row of the route table a request reaches, by path, method and upgrade headers. Several
// rows answer alike while their pages are missing, so the row number is what is compared; the
// status is checked too where the row is answered here.
#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/temp_db.h"
#include "web/routes.h"
#include "web/web_server.h"

namespace {

// Feeds raw request text to RouteRequestRow on a connection built by hand and compares the number
// of the row that took it, with the answer where that is useful. The tests cover plain paths and
// methods, then WebSocket upgrades, then the texts of refusals and the emulator's files. An
// upgrade can be tested without a socket because the fixture leaves no node free, so it ends in a
// 503 after its row is chosen.
class RouteTableTest : public ::testing::Test {
  protected:
    TempDb temp;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        // No node is free, so an upgrade is answered 503 and never reaches a socket.
        BoardSettings.max_nodes = 0;
    }
    void TearDown() override { WebConnections.clear(); }

    struct Routed {
        int row;
        std::string answer;
    };
    Routed Route(const std::string& request) {
        // Not entered in WebConnections, so the answer has to be in outputBuffer by the time the
        // call returns; a row that answers later would show as empty.
        HttpConnection http;
        http.inputBuffer = request;
        http.received = static_cast<int64_t>(request.size());
        // The request must contain a blank line: without one, find gives npos and adding 4 wraps
        // round to 3.
        http.headEnd = static_cast<int64_t>(request.find("\r\n\r\n") + 4);
        // Nothing here sends a body, so the head is the whole request and it counts as fully
        // received.
        http.expectedTotal = http.received;
        const int row = RouteRequestRow(http);
        return {row, http.outputBuffer};
    }
};

std::string Upgrade(const std::string& target, const std::string& protocols) {
    std::string r = "GET " + target +
                    " HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: "
                    "dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // Without protocols the header is left out, not sent empty, so a request that offers nothing
    // can be tested.
    if (!protocols.empty()) r += "Sec-WebSocket-Protocol: " + protocols + "\r\n";
    return r + "\r\n";
}

TEST_F(RouteTableTest, PathsAndMethodsReachTheirRows) {
    // Row 30 takes the paths nothing else does, and row 8 the methods other than GET and HEAD that
    // no earlier row wanted. So POST /rep/TOKEN reaches its own row 7, while GET of the same path
    // goes on to 19. Methods and paths are case-sensitive: "get" lands in 8 and /Teletext in 30.
    // Prefixes end at a slash or the query, so /sysopx is not the panel. Row 31 is still reached
    // although it is numbered after 30.
    struct Case {
        const char* method;
        const char* target;
        int row;
    } cases[] = {
        {"GET", "/sysop", 1},
        {"GET", "/sysop/", 1},
        {"GET", "/sysop/users?x=1", 1},
        {"POST", "/sysop/users", 1},
        {"GET", "/sysopx", 30},
        {"GET", "/setup", 2},
        {"POST", "/setup", 2},
        {"GET", "/setup/", 30},
        {"GET", "/orvlink", 3},
        {"GET", "/health", 4},
        {"GET", "/bbs", 6},
        {"POST", "/bbs/post", 6},
        {"POST", "/rep/TOKEN", 7},
        {"GET", "/rep/TOKEN", 19},
        {"POST", "/", 8},
        {"PUT", "/files", 8},
        {"get", "/", 8},
        {"GET", "/ws", 10},
        {"GET", "/telnet", 30},
        {"GET", "/", 11},
        {"HEAD", "/", 11},
        {"GET", "/?x=1", 11},
        {"GET", "/teletext", 12},
        {"GET", "/teletext/anything", 12},
        {"GET", "/Teletext", 30},
        {"GET", "/term", 13},
        {"GET", "/api/pages", 14},
        {"GET", "/tti/100", 15},
        {"GET", "/edit/1A0?sub=1", 16},
        {"GET", "/dl/tok/name.zip", 17},
        {"GET", "/qwk/tok", 18},
        {"GET", "/files", 20},
        {"GET", "/files/Area", 20},
        {"GET", "/file/a/b.png", 21},
        {"GET", "/preview/a/b.ans", 22},
        {"GET", "/msg/12", 23},
        {"GET", "/rss", 24},
        {"GET", "/rss/files", 24},
        {"GET", "/league", 25},
        {"GET", "/stats", 26},
        {"GET", "/atom/files", 27},
        {"GET", "/atom/3", 27},
        {"HEAD", "/font/orvik-mosaic.ttf", 28},
        {"GET", "/favicon.ico", 29},
        {"GET", "/emulator/xterm.js", 31},
        {"GET", "/emulator/nosuch.js", 31},
        {"GET", "/favicon.png", 30},
        {"GET", "/nosuch", 30},
        // WebFinger answers even with ActivityPub off; its other routes decline then and the
        // walk goes on.
        {"GET", "/.well-known/webfinger", 5},
        {"GET", "/.well-known/other", 30},
        {"GET", "/ap/actor", 30},
        {"POST", "/ap/inbox", 8},
    };
    for (const Case& c : cases) {
        const Routed r = Route(std::string(c.method) + " " + c.target + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(r.row, c.row) << c.method << " " << c.target;
    }
}

TEST_F(RouteTableTest, UpgradesByPathAndOfferedProtocol) {
    // Row 9 takes an upgrade to /telnet whatever it offers, one that offers telnet even on /ws,
    // and one that offers binary or plain on another path, in any case of letters. Other upgrades
    // to /ws go to row 10, which also answers plain requests there with 400.
    struct Case {
        std::string request;
        int row;
        const char* status;
    } cases[] = {
        {Upgrade("/ws?cols=100", ""), 10, "503 Service Unavailable"},
        {Upgrade("/ws", "binary"), 10, "503"},
        {Upgrade("/ws", "plain, x"), 10, "503"},
        {Upgrade("/ws", "telnet"), 9, "503"},
        {Upgrade("/telnet", ""), 9, "503"},
        {Upgrade("/telnet", "chat"), 9, "503"},
        {Upgrade("/x", "binary"), 9, "503"},
        {Upgrade("/term", "Plain"), 9, "503"},
        // An upgrade nothing asks telnet of is an ordinary GET of its path.
        {Upgrade("/x", ""), 30, "404 Not Found"},
        {Upgrade("/favicon.ico", "chat"), 29, "204"},
        // No key: not an upgrade.
        {"GET /ws HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", 10, "400 Bad Request"},
        {"GET /telnet HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", 30, "404"},
        {"GET /ws HTTP/1.1\r\nSec-WebSocket-Key: k\r\n\r\n", 10, "400"},
    };
    for (const Case& c : cases) {
        const Routed r = Route(c.request);
        EXPECT_EQ(r.row, c.row) << c.request;
        // rfind from position 0 tests only the start of the answer, so a status given as "503"
        // matches whatever reason follows it.
        EXPECT_EQ(r.answer.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u)
            << c.request << r.answer;
    }
    const Routed busy = Route(Upgrade("/ws", ""));
    // The blank line in front ties the text to the start of the body.
    EXPECT_NE(busy.answer.find("\r\n\r\nAll nodes are busy."), std::string::npos);
}

TEST_F(RouteTableTest, RefusalTextsOfTheInlineRows) {
    // /tti/100 and /tti/xyz get the same answer, so a page that is missing and a name that is no
    // page number look alike from outside.
    struct Case {
        const char* target;
        const char* status;
        const char* body;
    } cases[] = {
        {"/tti/100", "404 Not Found", "That page isn't from a file."},
        {"/tti/xyz", "404 Not Found", "That page isn't from a file."},
        {"/edit/900", "404 Not Found", "No such page."},
        {"/dl/nosuch/x", "404 Not Found", "That link has expired."},
        {"/file/none/x.png", "404 Not Found", "No such file."},
        {"/ws", "400 Bad Request", "This is the web terminal's WebSocket."},
        {"/nosuch", "404 Not Found", kNotFoundPage},
    };
    for (const Case& c : cases) {
        const Routed r = Route(std::string("GET ") + c.target + " HTTP/1.1\r\n\r\n");
        // With the line end included the whole status line must match, not just its beginning as
        // in the upgrade test.
        EXPECT_EQ(r.answer.rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << c.target;
        // Checks how the body begins; anything after the given text is not compared.
        EXPECT_NE(r.answer.find(std::string("\r\n\r\n") + c.body), std::string::npos)
            << c.target << r.answer;
    }
    // The terminal's emulator comes from the board, cached like the font, its licence ahead.
    const Routed xterm = Route("GET /emulator/xterm.js HTTP/1.1\r\n\r\n");
    EXPECT_EQ(xterm.answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(xterm.answer.find("Content-Type: text/javascript; charset=utf-8\r\n"),
              std::string::npos);
    EXPECT_NE(xterm.answer.find("Cache-Control: max-age=86400\r\n"), std::string::npos);
    // The blank line directly before the comment shows that the licence is the first thing in the
    // body, ahead of the script.
    EXPECT_NE(xterm.answer.find("\r\n\r\n/*! @xterm/xterm 5.5.0, under this licence:\nCopyright "
                                "(c) 2017-2019, The xterm.js authors"),
              std::string::npos);
    EXPECT_NE(Route("GET /emulator/addon-fit.js HTTP/1.1\r\n\r\n").answer.find("FitAddon"),
              std::string::npos);
    EXPECT_NE(Route("GET /emulator/xterm.css HTTP/1.1\r\n\r\n").answer.find(".xterm"),
              std::string::npos);
    // A path with .. in it is just an unknown name here and gets a 404.
    EXPECT_EQ(Route("GET /emulator/../x HTTP/1.1\r\n\r\n").answer.rfind("HTTP/1.1 404", 0), 0u);
    // An unparsable head has no method: 405.
    EXPECT_EQ(Route("\r\n\r\n").row, 8);
}

}  // namespace
