/*
 * Picks a handler from a table by one segment of the request path and sends the JSON body it
 * fills, or an empty array when the body is empty. Some handlers run a fixed SELECT and return its
 * rows; others build their objects from the nodes, the page store or the settings. The status
 * counts are held in a static and refreshed only when the database stamp moves, which relies on a
 * single thread. A handler that has already answered returns false, so that nothing is sent twice.
 * The health check stands outside the table and queries the database on each request, so that it
 * can report a failure.
 */
#include "web/api.h"

#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/database_stamp.h"
#include "core/node.h"
#include "core/page_number.h"
#include "core/server_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "federation/board_network.h"
#include "files/file_areas.h"
#include "files/file_screens.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "teletext/page_store.h"
#include "web/http_params.h"
#include "web/page_json.h"
#include "web/public_site.h"
#include "web/routes.h"
#include "web/web_server.h"

namespace {

std::string Number(int64_t n) {
    return std::to_string(n);
}

// The status's figures from the database, read again only once a row has changed, here or by
// another program: counting users and calls on every request would hold the loop at a high rate.
struct StatusFigures {
    DatabaseStamp stamp;
    // Held as decimal text, ready to be spliced into the JSON unquoted.
    std::string users, messages, calls;
};

const StatusFigures& KeptStatusFigures() {
    static StatusFigures kept;  // main thread only
    // Taken before the counts and stored after them, so a row that changes while they are being
    // read makes the next call count again.
    DatabaseStamp stamp = DatabaseStampNow();
    if (stamp == kept.stamp) return kept;
    // Counts are numbers in the document, whatever the query gives back.
    const auto count = [](const char* sql) {
        return Number(LeadingInteger(QueryText(sql, {}, "0")));
    };
    kept.users = count("SELECT COUNT(*) FROM users");
    // A negative total is shown as 0.
    kept.messages = Number(std::max<int64_t>(MessageTotal(), 0));
    kept.calls = Number(LeadingInteger(StatValue("calls", "0")));
    kept.stamp = stamp;
    return kept;
}

// The three kept figures are joined by hand because they are already decimal text; the other
// members go through the JSON helpers.
std::string StatusJson() {
    const auto& s = BoardSettings;
    const StatusFigures& figures = KeptStatusFigures();
    return "{" + JsonTextMember("name", s.name) + "," + JsonTextMember("sysop", s.sysop) + "," +
           JsonTextMember("location", s.location) + "," +
           JsonTextMember("software", std::string("Orvik ") + kSoftwareVersion) + "," +
           JsonNumberMember("nodes", s.max_nodes) + "," +
           JsonNumberMember("online", CountActiveNodes()) + ",\"users\":" + figures.users +
           ",\"messages\":" + figures.messages + ",\"calls\":" + figures.calls + "," +
           JsonNumberMember("telnet", s.telnet_port) + "," +
           JsonNumberMember("viewdata", s.viewdata_port) + "," +
           JsonNumberMember("minitel", s.minitel_port) + "," +
           JsonTextMember("hostname", s.hostname) + "}";
}

std::string PagesJson() {
    std::vector<int64_t> pages;
    // Level 10 is the guest's, so pages that need more than that are left out.
    VisiblePageNumbers(pages, 10, false);
    std::string out = "[";
    for (int64_t page : pages) {
        // Until the first entry is added the text is just the bracket, so a length over 1 means a
        // comma is due.
        if (out.size() > 1) out += ',';
        out += "{" + JsonTextMember("page", PageNumberText(static_cast<int>(page))) + "," +
               JsonTextMember("desc", PageDescription(page)) + "}";
    }
    return out + "]";
}

// Gives "" for a file that isn't found or isn't a teletext page file, which ServeApi then sends as
// an empty array. The segments are decoded after the path is split, so an encoded slash in a name
// doesn't shift them.
std::string FileJson(const std::string& path, const std::string& query) {
    const std::string file =
        FindPublicFile(PercentDecode(PathSegment(path, 4)), PercentDecode(PathSegment(path, 5)));
    // Without a slash, npos + 1 wraps to 0 and the whole text is taken, so an empty path passes
    // through here without throwing and is caught by the next test.
    const std::string ext = FileExtension(file.substr(file.find_last_of('/') + 1));
    if (file.empty() || (ext != "tti" && ext != "ttix")) return "";
    return TtiFileJson(file, LeadingInteger(QueryParam(query, "sub")));
}

struct ApiCall {
    const char* name;
    // Fills the body to be sent; false when the call has answered by itself (its 404).
    bool (*answer)(HttpConnection& http, const std::string& path, const std::string& query,
                   std::string& body);
};

// Both statements that splice this in call the areas table "a", and a new one should do the same.
const std::string kPublicAreas = kPublicAreaSql;

// In their fixed order; the name is compared exactly, the first match answers.
const ApiCall kApiCalls[] = {
    {"status",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         body = StatusJson();
         return true;
     }},
    {"who",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         body = WhoIsOnJson();
         return true;
     }},
    {"file",
     [](HttpConnection&, const std::string& path, const std::string& query, std::string& body) {
         body = FileJson(path, query);
         return true;
     }},
    {"pages",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         body = PagesJson();
         return true;
     }},
    {"page",
     [](HttpConnection& http, const std::string& path, const std::string& query,
        std::string& body) {
         body = DisplayPageJson(ParsePageNumber(PathSegment(path, 4)),
                                LeadingInteger(QueryParam(query, "sub")));
         // An empty body means no such page. The 404 is sent here, and false keeps ServeApi from
         // sending a second answer.
         if (!body.empty()) return true;
         SendHttpText(http, "404 Not Found", "application/json", "{\"error\":\"no such page\"}",
                      "");
         return false;
     }},
    {"areas",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         // The count is a subquery, not a join, so an area without messages is still listed, with
         // 0.
         body = QueryRowsJson(
             "SELECT a.id, a.name, a.description, (SELECT COUNT(*) FROM "
             "messages m WHERE m.area = a.id) AS messages FROM areas a WHERE " +
             kPublicAreas + " ORDER BY a.sort, a.id");
         return true;
     }},
    {"messages",
     [](HttpConnection&, const std::string&, const std::string& query, std::string& body) {
         // Only the integer's decimal text reaches the statement.
         const int64_t area = LeadingInteger(QueryParam(query, "area"));
         // The public-area condition is applied next to the requested number, so naming an area
         // outside it gives no rows. The newest 50 come first.
         body = QueryRowsJson(
             "SELECT m.id, m.fromname AS 'from', m.toname AS 'to', m.subject, "
             "m.body, m.posted FROM messages m JOIN areas a ON a.id = m.area "
             "WHERE m.area = " +
             Number(area) + " AND " + kPublicAreas + " ORDER BY m.id DESC LIMIT 50");
         return true;
     }},
    {"oneliners",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         body = QueryRowsJson("SELECT name, text, posted FROM oneliners ORDER BY id DESC LIMIT 30");
         return true;
     }},
    {"callers",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         body =
             QueryRowsJson("SELECT name, node, iface, at FROM callers ORDER BY id DESC LIMIT 30");
         return true;
     }},
    {"polls",
     [](HttpConnection&, const std::string&, const std::string&, std::string& body) {
         // Gives one row per option, with the poll's id, question and closed state repeated on
         // each. An option without votes shows 0, and a poll without options doesn't appear
         // because of the inner join.
         body = QueryRowsJson(
             "SELECT p.id, p.question, p.closed, o.id AS option, o.text, (SELECT "
             "COUNT(*) FROM votes v WHERE v.opt = o.id) AS votes FROM polls p "
             "JOIN pollopts o ON o.poll = p.id ORDER BY p.id DESC, o.id");
         return true;
     }},
};

}  // namespace

std::string WhoIsOnJson() {
    std::string out = "[";
    // Read once, so that all entries are measured against the same tick. The division drops the
    // fraction: 59900 ms gives 59 seconds.
    const int64_t now = TickMs();
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        const Node& node = Nodes[n];
        if (!node.inUse) continue;
        if (out.size() > 1) out += ',';
        out += "{" + JsonNumberMember("node", n) + "," + JsonTextMember("handle", node.handle) +
               "," + JsonTextMember("via", node.iface) + "," +
               JsonNumberMember("seconds", (now - node.connectedMs) / 1000) + "}";
    }
    return out + "]";
}

std::string PageDescription(int64_t page) {
    for (const LivePage& live : LivePageTable)
        if (live.page == page) return live.title;
    for (const TeletextPage& rec : PageStore)
        if (rec.page == page) return rec.description;
    return "";
}

std::string QueryRowsJson(const std::string& sql) {
    std::string out;
    // Whatever a failed query left in the text is dropped.
    return QueryRowsAsJson(sql, out) ? out : "";
}

void ServeHealth(HttpConnection& http) {
    // The "x" is the fallback for a query that gives no value. A count can never be "x", whereas
    // "0" would look the same as an empty users table.
    const bool up = QueryText("SELECT COUNT(*) FROM users", {}, "x") != "x";
    const std::string body = "{" + JsonTextMember("status", up ? "ok" : "database") + "," +
                             JsonTextMember("version", kSoftwareVersion) + "," +
                             JsonNumberMember("uptime", NowSeconds() - ServerStartedAt) + "," +
                             JsonNumberMember("online", CountActiveNodes()) + "," +
                             JsonNumberMember("nodes", BoardSettings.max_nodes) + "," +
                             JsonNumberMember("orvlink_links", CountLinkedBoards()) + "}";
    // The status code alone tells a monitor whether the database answers, and no-store keeps an
    // earlier answer from being served in its place.
    SendHttpText(http, up ? "200 OK" : "503 Service Unavailable", "application/json", body,
                 "Cache-Control: no-store\r\n");
}

void ServeApi(HttpConnection& http, const std::string& path, const std::string& query) {
    const std::string call = PathSegment(path, 3);
    for (const ApiCall& c : kApiCalls) {
        if (call != c.name) continue;
        std::string body;
        if (!c.answer(http, path, query, body)) return;
        // A failed query leaves the body empty, and the array keeps the answer valid JSON.
        SendJson(http, body.empty() ? "[]" : body);
        return;
    }
    SendHttpText(http, "404 Not Found", "application/json", "{\"error\":\"no such call\"}", "");
}
