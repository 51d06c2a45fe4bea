// HTTP connection records: the time-out of an unanswered connection, and the answer's head.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "web/routes.h"
#include "web/web_server.h"

namespace {

// Checks when an HTTP connection record is given up, what text an answer leaves in its
// outputBuffer, and how a request's head and path are taken apart. The time tests put a record in
// the shared WebConnections map, move a pinned tick to either side of a deadline and call
// PumpWebOutput, which drops the record once it is due. PinnedTick holds that tick and, at the end
// of the test, puts back -1 and empties the map, so neither reaches the next test.
struct PinnedTick {
    explicit PinnedTick(int64_t ms) { SetTestTickMs(ms); }
    ~PinnedTick() {
        SetTestTickMs(-1);
        WebConnections.clear();
    }
};

TEST(HttpConnection, UnansweredClosesAfter30001Ms) {
    PinnedTick tick(500000);
    HttpConnection& http = WebConnections["987654"];
    http.connection = 987654;
    http.acceptedMs = 500000;
    // Exactly 30000 ms after acceptedMs the record is still kept; one more millisecond ends it.
    // WebNextDueMs has to name that same millisecond, 500000 + 30001.
    SetTestTickMs(530000);
    PumpWebOutput();
    EXPECT_TRUE(IsHttpConnection(987654));
    EXPECT_EQ(WebNextDueMs(), 530001);
    SetTestTickMs(530001);
    PumpWebOutput();
    EXPECT_FALSE(IsHttpConnection(987654));
}

TEST(HttpConnection, AnswerThatNothingOfLeavesClosesAfter60s) {
    PinnedTick tick(500000);
    // A connection the socket layer doesn't know takes nothing, like a peer that never reads.
    HttpConnection& http = WebConnections["987655"];
    http.connection = 987655;
    http.acceptedMs = 500000;
    SendHttpText(http, "200 OK", "text/plain", "body", "");
    // An answer given at 500000 replaces the 30 s wait with 60 s. Here the limit itself already
    // closes: 559999 keeps the record, 560000 drops it.
    SetTestTickMs(559999);
    PumpWebOutput();
    EXPECT_TRUE(IsHttpConnection(987655));
    EXPECT_EQ(WebNextDueMs(), 560000);
    SetTestTickMs(560000);
    PumpWebOutput();
    EXPECT_FALSE(IsHttpConnection(987655));
}

TEST(HttpConnection, AnswerHeadAndHeadRequest) {
    PinnedTick tick(1000);
    HttpConnection http;
    SendHttpText(http, "200 OK", "text/plain", "hi", "X-A: 1\r\n");
    EXPECT_EQ(http.outputBuffer,
              "HTTP/1.1 200 OK\r\nServer: Orvik/1.1.0\r\nContent-Type: text/plain\r\n"
              "Content-Length: 2\r\nConnection: close\r\nCache-Control: no-cache\r\nX-A: 1\r\n\r\n"
              "hi");
    HttpConnection head;
    head.headRequest = true;
    // For HEAD the length still counts the three bytes of "abc", but they aren't sent. A
    // Cache-Control among the extra lines takes the place of the default no-cache.
    SendHttpText(head, "200 OK", "font/ttf", "abc", "Cache-Control: max-age=86400\r\n");
    EXPECT_EQ(head.outputBuffer,
              "HTTP/1.1 200 OK\r\nServer: Orvik/1.1.0\r\nContent-Type: font/ttf\r\n"
              "Content-Length: 3\r\nConnection: close\r\nCache-Control: max-age=86400\r\n\r\n");
    // Written once: a second answer changes nothing.
    SendHttpText(head, "404 Not Found", "text/plain", "x", "");
    EXPECT_NE(head.outputBuffer.find("200 OK"), std::string::npos);
}

TEST(HttpRequestParse, HeadFieldsAndSegments) {
    // Field names match in either case and the later of two keys wins. Upgrade and protocol are
    // lowercased, while the key keeps its case.
    const HttpRequest r = ParseHttpRequest(
        "GET /ws?cols=1 HTTP/1.1\r\nCookie:  a=1 \r\nUPGRADE: WebSocket\r\n"
        "Sec-WebSocket-Key: k1\r\nsec-websocket-key: K2\r\nSec-WebSocket-Protocol: Binary\r\n\r\n");
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/ws");
    EXPECT_EQ(r.query, "cols=1");
    EXPECT_EQ(r.cookie, "a=1");
    EXPECT_EQ(r.upgrade, "websocket");
    EXPECT_EQ(r.webSocketKey, "K2");
    EXPECT_EQ(r.webSocketProtocol, "binary");
    // Segments count from 1, and the first is the empty text before the leading slash.
    struct Case {
        const char* path;
        int n;
        const char* want;
    } cases[] = {{"/teletext", 2, "teletext"},
                 {"/teletext/", 2, "teletext"},
                 {"/teletext/x", 3, "x"},
                 {"/", 2, ""},
                 {"/a", 5, ""},
                 {"/", 1, ""}};
    for (const Case& c : cases) EXPECT_EQ(PathSegment(c.path, c.n), c.want) << c.path;
    // The literal is split so that the d isn't read as part of the \x7f escape.
    EXPECT_EQ(DispositionName("/x/a\"b\r\n\x7f"
                              "d.zip"),
              "abd.zip");
    EXPECT_EQ(DispositionName("C:\\up\\z.zip"), "z.zip");
}

}  // namespace
