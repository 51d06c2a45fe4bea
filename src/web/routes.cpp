// The route table and the inline routes. A row whose page has nothing to show answers the 404
// page, so a link to it fails plainly rather than half-working.
#include "web/routes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "core/database.h"
#include "core/page_number.h"
#include "core/text.h"
#include "federation/activitypub.h"
#include "files/file_screens.h"
#include "files/public_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/editor_link.h"
#include "teletext/mosaic_font.h"
#include "teletext/page_store.h"
#include "web/api.h"
#include "web/bbs/bbs_router.h"
#include "web/bbs/offline_mail_web.h"
#include "web/feeds.h"
#include "web/file_pages.h"
#include "web/home_page.h"
#include "web/http_params.h"
#include "web/league_page.h"
#include "web/message_page.h"
#include "web/orvlink_page.h"
#include "web/setup_page.h"
#include "web/site/teletext_pages.h"
#include "web/stats_page.h"
#include "web/sysop/panel_router.h"
#include "web/web_server.h"
#include "web/websocket.h"

namespace {

void NotFound(HttpConnection& http, const char* text) {
    SendHttpText(http, "404 Not Found", "text/plain", text, "");
}

void NotFoundPage(HttpConnection& http) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}

// An empty path is turned down before stat is asked, and a directory or device fails the
// regular-file test.
bool IsReadableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives a whole header line with its line end, ready to pass as the extra headers. DispositionName
// drops the characters that could close the quotes early.
std::string Attachment(std::string_view path) {
    return "Content-Disposition: attachment; filename=\"" + DispositionName(path) + "\"\r\n";
}

// Finds the file that a page was read from. The page must be in range, have a subpage and be open
// to level 10; otherwise first stays null and the 404 text is sent.
void ServeTti(HttpConnection& http, const std::string& segment) {
    const int page = ParsePageNumber(segment);
    const TeletextPage* first = nullptr;
    if (page >= 0x100 && CountSubpages(page) > 0 && PageAccessLevel(page) <= 10)
        first = FindSubpage(page, 0);
    // The order matters: first is tested before it is followed, and the file is checked before
    // sending is tried. A failed send ends in the same 404.
    if (!first || !IsReadableFile(first->sourceFile) ||
        !SendHttpFile(http, first->sourceFile, "application/octet-stream",
                      Attachment(first->sourceFile)))
        NotFound(http, "That page isn't from a file.");
}

void ServeEditorJump(HttpConnection& http, const std::string& segment, const HttpRequest& req) {
    const int page = ParsePageNumber(segment);
    // A missing or negative "sub" must not reach the loader as a negative index, hence the floor
    // of 0. The load fills SharedPageBuffer, and the link below is built from that buffer, so
    // nothing may refill it in between.
    if (page < 0x100 ||
        LoadPageForDisplay(page, std::max<int64_t>(0, LeadingInteger(QueryParam(req.query, "sub"))),
                           SharedPageBuffer, 10) < 1) {
        NotFound(http, "No such page.");
        return;
    }
    SendHttpText(http, "302 Found", "text/plain", "",
                 "Location: " + OnlineEditorLink(SharedPageBuffer) + "\r\n");
}

// Looks the token up in DownloadLinkTable, whose entries read "expiry|path". An unknown token, a
// passed expiry and a vanished file all get the same answer, so the caller can't tell them apart.
// A link that works stays in the table and can be used again until it expires.
void ServeDownloadLink(HttpConnection& http, const std::string& token) {
    auto it = DownloadLinkTable.find(token);
    if (it == DownloadLinkTable.end()) {
        NotFound(http, "That link has expired.");
        return;
    }
    const std::string& entry = it->second;
    // Split at the first bar, so a path may hold bars itself: "1000|/a|b" expires at 1000 and
    // names "/a|b". Without a bar the path is empty and the request ends in a 404.
    const size_t bar = entry.find('|');
    const int64_t expiry = std::strtoll(entry.substr(0, bar).c_str(), nullptr, 10);
    // The expiry second itself is already too late: an expiry of 1000 fails when the clock reads
    // 1000. The entry is erased here, when someone asks for it, and the reference to it must not
    // be used after that.
    if (NowSeconds() >= expiry) {
        DownloadLinkTable.erase(it);
        NotFound(http, "That link has expired.");
        return;
    }
    const std::string path = bar == std::string::npos ? "" : entry.substr(bar + 1);
    if (!IsReadableFile(path) ||
        !SendHttpFile(http, path, "application/octet-stream", Attachment(path))) {
        NotFound(http, "That link has expired.");
        return;
    }
    // Reached only when SendHttpFile reported success, so failed requests don't add to the count.
    AddToStat("downloads", 1);
}

// Sends images under their own type so that a browser shows them in place; everything else goes as
// a download. An area or name that gives an empty path fails IsReadableFile and gets the 404 text.
void ServePublicFile(HttpConnection& http, const std::string& area, const std::string& name) {
    const std::string path = FindPublicFile(area, name);
    const std::string ext = FileExtension(PathFileName(path));
    std::string type = "application/octet-stream", extra = Attachment(path);
    if (ext == "png" || ext == "gif" || ext == "webp") type = "image/" + ext;
    if (ext == "jpg" || ext == "jpeg") type = "image/jpeg";
    // A known image type drops the attachment header, which would make the browser save the
    // picture instead of showing it.
    if (type != "application/octet-stream") extra.clear();
    if (!IsReadableFile(path) || !SendHttpFile(http, path, type, extra))
        NotFound(http, "No such file.");
}

bool IsValidUpgrade(const HttpRequest& req) {
    // The parser has lower-cased the Upgrade value, so one exact comparison covers every spelling
    // of it.
    return req.upgrade == "websocket" && !req.webSocketKey.empty();
}

// Telnet over a WebSocket: /telnet, an offered "telnet", or "binary" or "plain" off /ws.
bool IsTelnetUpgrade(const HttpRequest& req) {
    // On /ws only an offer holding "telnet" counts here; "binary" or "plain" there is left for row
    // 10, which opens the connection in the other mode.
    const std::string& offered = req.webSocketProtocol;
    return IsValidUpgrade(req) &&
           (req.path == "/telnet" || offered.find("telnet") != std::string::npos ||
            (req.path != "/ws" && (offered.find("binary") != std::string::npos ||
                                   offered.find("plain") != std::string::npos)));
}

// The first offered protocol of the mode's own, named back in the answer: a browser drops a
// connection whose offered protocol the answer leaves out.
std::string ChosenProtocol(const std::string& offered, bool telnetToo) {
    // Takes the list in the browser's order: "chat, binary" gives "binary". "telnet, plain" gives
    // "telnet" when telnetToo is set and "plain" when it isn't. An empty result means nothing
    // offered was known.
    size_t start = 0;
    for (;;) {
        const size_t comma = offered.find(',', start);
        const std::string item(TrimSpaces(std::string_view(offered).substr(
            start, comma == std::string::npos ? comma : comma - start)));
        if ((telnetToo && item == "telnet") || item == "binary" || item == "plain") return item;
        if (comma == std::string::npos) return std::string();
        start = comma + 1;
    }
}

}  // namespace

// Splits a request head into its parts. "GET /msg/12?sub=1 HTTP/1.1" gives the method GET, the
// target "/msg/12?sub=1", the path "/msg/12" and the query "sub=1". Nothing is percent-decoded
// here; that is left to whoever reads a part. Malformed input raises no error but leaves fields
// empty.
HttpRequest ParseHttpRequest(std::string_view received) {
    HttpRequest req;
    size_t zero = received.find('\0');
    if (zero != std::string_view::npos) received = received.substr(0, zero);
    // Without a blank line end is npos, and substr then takes all that was received as the head.
    size_t end = received.find("\r\n\r\n");
    std::string_view head = received.substr(0, end);
    req.head = std::string(head);
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' ');
    req.method = std::string(requestLine.substr(0, sp1));
    // A request line without a space has only a method; target and path stay empty.
    if (sp1 != std::string_view::npos) {
        std::string_view rest = requestLine.substr(sp1 + 1);
        req.target = std::string(rest.substr(0, rest.find(' ')));
    }
    size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    // lineEnd is the end of the line before, and two more skips its CR and LF. It moves on before
    // the colon test, so the continue for a line without a colon can't loop for ever.
    while (lineEnd != std::string_view::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = LowerAscii(TrimSpaces(line.substr(0, colon)));
        const std::string value(TrimSpaces(line.substr(colon + 1)));
        // When a header comes twice the last one wins. Cookie and key keep their case because
        // their values depend on it; the upgrade and protocol names are lower-cased for the
        // comparisons in the rows.
        if (name == "cookie") req.cookie = value;
        if (name == "upgrade") req.upgrade = LowerAscii(value);
        if (name == "sec-websocket-key") req.webSocketKey = value;
        if (name == "sec-websocket-protocol") req.webSocketProtocol = LowerAscii(value);
    }
    return req;
}

// Segments count from 1, and the leading slash makes the first one empty: "/file/3/a.txt" has
// "file" as 2, "3" as 3 and "a.txt" as 4. Too short a path gives "". The segment comes back
// undecoded, so an escaped slash inside a name doesn't split it.
std::string PathSegment(std::string_view path, int n) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) return "";
        start = slash + 1;
    }
    size_t slash = path.find('/', start);
    return std::string(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
}

// Keeps what follows the last slash of either kind and drops controls and quotes, so the name
// can't end the quoted string or the header line. A path ending in a slash gives an empty name.
std::string DispositionName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name;
    for (char c : path.substr(slash == std::string_view::npos ? 0 : slash + 1)) {
        // Unsigned, so the bytes of UTF-8 letters, 128 and up, don't count as below 32 and get
        // dropped.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == '"' || c == '\\') continue;
        name += c;
    }
    return name;
}

namespace {

// What a row sees of the request: the parsed head and its second and third path segments.
struct RouteContext {
    // Both references point at objects held by RouteRequestRow's caller or frame, so a context
    // must not outlive the walk.
    HttpConnection& http;
    const HttpRequest& req;
    std::string s2, s3;
};

void SendPage(HttpConnection& http, const std::string& html) {
    // A page builder that has nothing to show gives the 404 page.
    if (html.empty()) return NotFoundPage(http);
    SendHttpText(http, "200 OK", "text/html; charset=utf-8", html, "");
}

void SendFeed(HttpConnection& http, const std::string& type, const std::string& xml) {
    if (xml.empty()) return NotFoundPage(http);
    SendHttpText(http, "200 OK", type, xml, "");
}

bool IsGetOrHead(const HttpRequest& req) {
    return req.method == "GET" || req.method == "HEAD";
}

void ServeMosaicFont(HttpConnection& http) {
    // Built at the first request and kept for the life of the process.
    static std::string font;
    // A build that yields nothing leaves the string empty, so the next request tries again instead
    // of keeping the failure.
    if (font.empty() && BuildMosaicFont(font) == 0) font.clear();
    if (font.empty()) return NotFoundPage(http);
    SendHttpResponse(http, "200 OK", "font/ttf", font, "Cache-Control: max-age=86400\r\n");
}

struct RouteRow {
    // What RouteRequestRow returns when this row answers; 30 is taken by its 404 answer.
    int number;
    // True when the row answered; false lets the walk go on (the ActivityPub row declines so).
    bool (*answer)(RouteContext& c);
};

// The rows in their fixed order; the first that answers ends the walk (row 31 came later and
// stands before the 404 answer, row 30). Rows 11 to 31 are
// reached only by GET and HEAD, row 8 turning every other method away.
const RouteRow RouteTable[] = {
    {1,
     [](RouteContext& c) {
         // s2 is the first name after the leading slash, so this takes "/sysop" and all below it.
         // It stands before row 8, so the panel receives POST requests too.
         if (c.s2 != "sysop") return false;
         RouteSysopPanel(c.http, c.req);
         return true;
     }},
    {2,
     [](RouteContext& c) {
         // Compares the whole path, so "/setup/" does not match, unlike the rows that test only
         // s2.
         if (c.req.path != "/setup") return false;
         ServeFirstRunSetup(c.http, c.req);
         return true;
     }},
    {3,
     [](RouteContext& c) {
         if (c.req.path != "/orvlink") return false;
         SendPage(c.http, BuildOrvlinkPage());
         return true;
     }},
    {4,
     [](RouteContext& c) {
         if (c.req.path != "/health") return false;
         ServeHealth(c.http);
         return true;
     }},
    {5,
     [](RouteContext& c) {
         // The handler's own result decides: when it returns false the request goes on to the
         // later rows and their method check.
         return (c.s2 == "ap" || c.s2 == ".well-known") &&
                ServeActivityPubRoutes(c.http, c.req.method, c.req.path, c.req.query, c.req.head);
     }},
    {6,
     [](RouteContext& c) {
         // Before row 8 as well, so requests of every method reach the web BBS.
         if (c.s2 != "bbs") return false;
         RouteWebBbs(c.http, c.req);
         return true;
     }},
    {7,
     [](RouteContext& c) {
         // Must stand before row 8, which would refuse the POST. A GET for the same address falls
         // through to row 19 and its upload page.
         if (c.req.method != "POST" || c.s2 != "rep") return false;
         ReceiveRepUpload(c.http, c.s3);
         return true;
     }},
    {8,
     [](RouteContext& c) {
         if (IsGetOrHead(c.req)) return false;
         SendHttpText(c.http, "405 Method Not Allowed", "text/plain",
                      "Orvik's web side only reads (and takes offline mail replies).", "");
         return true;
     }},
    {9,
     [](RouteContext& c) {
         // Looks at the headers more than the path, so a telnet client can connect at an address
         // such as "/". It must come before row 10, or a /ws request offering "telnet" would be
         // opened in the wrong mode.
         if (!IsTelnetUpgrade(c.req)) return false;
         UpgradeWebSocket(c.http, c.req.webSocketKey, c.req.query, true,
                          ChosenProtocol(c.req.webSocketProtocol, true));
         return true;
     }},
    {10,
     [](RouteContext& c) {
         if (c.req.path != "/ws") return false;
         // A plain visit to /ws is told what the address is for; passing it on would end in the
         // general 404.
         if (IsValidUpgrade(c.req))
             UpgradeWebSocket(c.http, c.req.webSocketKey, c.req.query, false,
                              ChosenProtocol(c.req.webSocketProtocol, false));
         else
             SendHttpText(c.http, "400 Bad Request", "text/plain",
                          "This is the web terminal's WebSocket.", "");
         return true;
     }},
    {11,
     [](RouteContext& c) {
         // Matches "/", whose second segment is empty, and also an empty path.
         if (!c.s2.empty()) return false;
         SendPage(c.http, HomePage());
         return true;
     }},
    {12,
     [](RouteContext& c) {
         if (c.s2 != "teletext") return false;
         SendPage(c.http, BuildTeletextViewerPage());
         return true;
     }},
    {13,
     [](RouteContext& c) {
         if (c.s2 != "term") return false;
         SendPage(c.http, BuildWebTerminalPage());
         return true;
     }},
    {14,
     [](RouteContext& c) {
         if (c.s2 != "api") return false;
         ServeApi(c.http, c.req.path, c.req.query);
         return true;
     }},
    {15,
     [](RouteContext& c) {
         if (c.s2 != "tti") return false;
         ServeTti(c.http, c.s3);
         return true;
     }},
    {16,
     [](RouteContext& c) {
         if (c.s2 != "edit") return false;
         ServeEditorJump(c.http, c.s3, c.req);
         return true;
     }},
    {17,
     [](RouteContext& c) {
         if (c.s2 != "dl") return false;
         ServeDownloadLink(c.http, c.s3);
         return true;
     }},
    {18,
     [](RouteContext& c) {
         if (c.s2 != "qwk") return false;
         ServeQwkDownload(c.http, c.s3);
         return true;
     }},
    {19,
     [](RouteContext& c) {
         if (c.s2 != "rep") return false;
         ServeRepUploadPage(c.http, c.s3);
         return true;
     }},
    {20,
     [](RouteContext& c) {
         if (c.s2 != "files") return false;
         // Decoded only after the path was split, so an escaped slash stays part of the area name.
         SendPage(c.http, BuildFilesPage(PercentDecode(c.s3)));
         return true;
     }},
    {21,
     [](RouteContext& c) {
         if (c.s2 != "file") return false;
         // The context carries segments 2 and 3 only, so the file name is cut from the path here.
         ServePublicFile(c.http, PercentDecode(c.s3), PercentDecode(PathSegment(c.req.path, 4)));
         return true;
     }},
    {22,
     [](RouteContext& c) {
         if (c.s2 != "preview") return false;
         const std::string html =
             BuildPreviewPage(PercentDecode(c.s3), PercentDecode(PathSegment(c.req.path, 4)));
         // Tested here to give a short plain text; SendPage would answer an empty page with the
         // HTML 404.
         if (html.empty())
             NotFound(c.http, "No such file.");
         else
             SendPage(c.http, html);
         return true;
     }},
    {23,
     [](RouteContext& c) {
         if (c.s2 != "msg") return false;
         const std::string html = BuildMessagePage(LeadingInteger(c.s3));
         if (html.empty())
             NotFound(c.http, "No such message.");
         else
             SendPage(c.http, html);
         return true;
     }},
    {24,
     [](RouteContext& c) {
         if (c.s2 != "rss") return false;
         // The word "files" chooses the feed of files; anything else is read as a number and
         // handed to the message feed.
         SendFeed(c.http, "application/rss+xml; charset=utf-8",
                  c.s3 == "files" ? BuildFilesFeed(false) : BuildRssFeed(LeadingInteger(c.s3)));
         return true;
     }},
    {25,
     [](RouteContext& c) {
         if (c.s2 != "league") return false;
         SendPage(c.http, BuildLeaguePage());
         return true;
     }},
    {26,
     [](RouteContext& c) {
         if (c.s2 != "stats") return false;
         SendPage(c.http, BuildStatsPage());
         return true;
     }},
    {27,
     [](RouteContext& c) {
         if (c.s2 != "atom") return false;
         SendFeed(c.http, "application/atom+xml; charset=utf-8",
                  c.s3 == "files" ? BuildFilesFeed(true) : BuildAtomFeed(LeadingInteger(c.s3)));
         return true;
     }},
    {28,
     [](RouteContext& c) {
         if (c.s2 != "font") return false;
         ServeMosaicFont(c.http);
         return true;
     }},
    {29,
     [](RouteContext& c) {
         if (c.s2 != "favicon.ico") return false;
         // Browsers ask for this icon on their own; an empty 204 answers them without sending the
         // 404 page.
         SendHttpText(c.http, "204 No Content", "text/plain", "", "");
         return true;
     }},
    {31,
     [](RouteContext& c) {  // the web terminal's emulator, from the board itself
         if (c.s2 != "emulator") return false;
         ServeEmulatorFile(c.http, c.s3);
         return true;
     }},
};

}  // namespace

// Parses the head, then offers the request to the rows in order until one answers, and returns
// that row's number. headEnd must already hold the length of the head within inputBuffer, as only
// that many bytes are read.
int RouteRequestRow(HttpConnection& http) {
    const HttpRequest req = ParseHttpRequest(
        std::string_view(http.inputBuffer.data(), static_cast<size_t>(http.headEnd)));
    // Set before the walk, because the rows send their answers themselves through this same
    // connection.
    http.headRequest = req.method == "HEAD";
    RouteContext context{http, req, PathSegment(req.path, 2), PathSegment(req.path, 3)};
    for (const RouteRow& row : RouteTable)
        if (row.answer(context)) return row.number;
    // No row took the request. Row 30 has no entry in the table; it is this answer.
    NotFoundPage(http);
    return 30;
}

// For callers that have no use for the row number.
void RouteRequest(HttpConnection& http) {
    RouteRequestRow(http);
}
