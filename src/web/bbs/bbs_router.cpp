// The /bbs router: the nine steps of every request and the GET and POST tables.
#include "web/bbs/bbs_router.h"

#include "core/database.h"
#include "core/node.h"
#include "core/page_number.h"
#include "core/text.h"
#include "files/web_links.h"
#include "messages/follow.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "web/bbs/bbs_actions.h"
#include "web/bbs/bbs_login.h"
#include "web/bbs/bbs_mail.h"
#include "web/bbs/bbs_page.h"
#include "web/bbs/bbs_reading.h"
#include "web/bbs/bbs_search.h"
#include "web/bbs/page_editor_web.h"
#include "web/http_params.h"
#include "web/routes.h"
#include "web/web_server.h"

namespace {

// Sessions and failure entries that nobody presents again are swept this often.
constexpr int64_t kSweepSeconds = 300;

// What one request's handlers share. The references are valid only while RouteWebBbs runs, so
// nothing may keep this object. s3 and s4 are the path segments after /bbs: "/bbs/msg/12" gives
// "msg" and "12".
struct BbsRequest {
    HttpConnection& http;
    const HttpRequest& req;
    WebSession& session;
    std::string s3, s4;
};

void SendNotHere(HttpConnection& http, const WebSession& session) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8",
                 BbsPage("Not here", kBbsNotHereBody, &session), "");
}

void SendBbsPage(BbsRequest& r, const std::string& title, const std::string& body) {
    // The page builders report a missing or unreadable item with an empty body, so this one test
    // turns all of them into a 404.
    if (body.empty()) return SendNotHere(r.http, r.session);
    SendHttpText(r.http, "200 OK", "text/html; charset=utf-8", BbsPage(title, body, &r.session),
                 "");
}

std::string Query(const BbsRequest& r, const char* name) {
    return QueryParam(r.req.query, name);
}

void GetArea(BbsRequest& r) {
    const int64_t area = LeadingInteger(r.s4);
    if (!SessionCanReadArea(r.session, area)) return SendNotHere(r.http, r.session);
    const std::string body = BbsAreaPage(r.session, area, LeadingInteger(Query(r, "before")));
    // The note is added only to a body that has content; otherwise the joined text would no longer
    // be empty and the 404 would be lost.
    SendBbsPage(r, AreaName(area), body.empty() ? "" : BbsPostingNote(Query(r, "note")) + body);
}

void GetMessage(BbsRequest& r) {
    MessageRow message;
    if (!LoadMessage(LeadingInteger(r.s4), message)) return SendNotHere(r.http, r.session);
    // The message is loaded here for its title only. BbsMessagePage makes the read test, and its
    // empty body leads to the 404 page, so the subject of an unreadable message is not shown.
    SendBbsPage(r, message.subject, BbsMessagePage(r.session, message.id));
}

void GetMail(BbsRequest& r) {
    if (r.s4.empty()) {
        const std::string sent = Query(r, "sent") == "1" ? "<p class=ok>Sent.</p>" : "";
        return SendBbsPage(r, "Mail", sent + BbsMailListPage(r.session));
    }
    // Has to be tested before the segment is read as a mail number.
    if (r.s4 == "new") {
        const std::string to = Query(r, "to");
        const std::string note = Query(r, "bad") == "1" ? BbsNoSuchUserNote(to) : "";
        return SendBbsPage(r, "Write mail", note + BbsMailComposeForm(r.session, to, "", ""));
    }
    SendBbsPage(r, "Mail", BbsMailReadPage(r.session, LeadingInteger(r.s4)));
}

void GetProfile(BbsRequest& r) {
    // The profile builder's result is sent as it is, without BbsPage around it, which is why this
    // handler does not go through SendBbsPage.
    const std::string page = BbsProfilePage(r.session, PercentDecode(r.s4));
    if (page.empty()) return SendNotHere(r.http, r.session);
    SendHttpText(r.http, "200 OK", "text/html; charset=utf-8", page, "");
}

// The page editor's rows: co-sysops and sysops only; below level 90 they give the 404 page.
void GetEditor(BbsRequest& r) {
    if (r.session.level < kLevelCoSysop) return SendNotHere(r.http, r.session);
    // Three rows share this handler. "edit" gives an HTML page; "editload" and "edittemplate" give
    // JSON, the first taking the page number from the path, the second taking a name there and the
    // page from the query.
    if (r.s3 == "edit")
        return SendBbsPage(r, "Teletext page editor", BuildPageEditor(r.session, Query(r, "page")));
    const std::string json =
        r.s3 == "editload"
            ? EditorPageJson(ParsePageNumber(r.s4), LeadingInteger(Query(r, "sub")))
            : TemplatePageJson(PercentDecode(r.s4), ParsePageNumber(Query(r, "page")));
    if (json.empty()) return SendNotHere(r.http, r.session);
    SendJson(r.http, json);
}

struct GetRow {
    const char* segment;
    void (*answer)(BbsRequest& r);
};

// Segments are compared in full, and the empty one stands for plain /bbs. The lambdas capture
// nothing, which is what lets them convert to the function pointers in GetRow.
const GetRow GetTable[] = {
    {"", [](BbsRequest& r) { SendBbsPage(r, "Message areas", BbsAreasPage(r.session)); }},
    {"new", [](BbsRequest& r) { SendBbsPage(r, "New messages", BbsNewMessagesPage(r.session)); }},
    {"search",
     [](BbsRequest& r) { SendBbsPage(r, "Search", BbsSearchPage(r.session, Query(r, "q"))); }},
    {"following", [](BbsRequest& r) { SendBbsPage(r, "Following", BbsFollowingPage(r.session)); }},
    {"upload", [](BbsRequest& r) { SendBbsPage(r, "Upload a file", BbsUploadPage(r.session)); }},
    {"user", GetProfile},
    {"area", GetArea},
    {"msg", GetMessage},
    {"post",
     [](BbsRequest& r) {
         SendBbsPage(r, "Write a message",
                     BbsWriteMessagePage(r.session, LeadingInteger(Query(r, "area"))));
     }},
    {"mail", GetMail},
    {"edit", GetEditor},
    {"edittemplate", GetEditor},
    {"editload", GetEditor},
};

std::string DeleteMailFromWeb(BbsRequest& r) {
    // Any action under mail other than send and delete changes nothing and leads back to the start
    // page.
    if (r.s4 != "delete") return "/bbs";
    // The condition on touser limits the deletion to the member's own mail; the id of somebody
    // else's matches no row.
    ExecSql("DELETE FROM mail WHERE id = :id AND touser = :u",
            {{":id", LeadingInteger(FormField(r.http, "id"))}, {":u", r.session.userId}});
    return "/bbs/mail";
}

std::string MailAction(BbsRequest& r) {
    if (r.s4 == "send") return SendMailFromWeb(r.session, r.http);
    return DeleteMailFromWeb(r);
}

// The editor's saves: co-sysops and sysops only.
bool EditorSave(BbsRequest& r) {
    if (r.session.level < kLevelCoSysop) {
        SendHttpText(r.http, "403 Forbidden", "text/plain", "For sysops.", "");
        return true;
    }
    // The outcome is told in the text, with status 200 either way. Returning true on both paths
    // tells RoutePost that the answer has gone out.
    const std::string answer = r.s3 == "editsave" ? SaveEditedPage(r.session, r.http)
                                                  : SetPageFontStyle(r.session, r.http);
    SendHttpText(r.http, "200 OK", "text/plain; charset=utf-8", answer, "");
    return true;
}

// Each row sets one of the two pointers: location does the work and names the page to go to next,
// while answer sends its own response.
struct PostRow {
    const char* segment;
    std::string (*location)(BbsRequest& r);
    bool (*answer)(BbsRequest& r);  // set for rows that answer themselves (true when they did)
};

const PostRow PostTable[] = {
    {"post", [](BbsRequest& r) { return PostFromWeb(r.session, r.http); }, nullptr},
    {"follow", [](BbsRequest& r) { return FollowFromWeb(r.session, r.http); }, nullptr},
    {"react", [](BbsRequest& r) { return ReactFromWeb(r.session, r.http); }, nullptr},
    {"mail", MailAction, nullptr},
    {"editsave", nullptr, EditorSave},
    {"editstyle", nullptr, EditorSave},
};

void RoutePost(BbsRequest& r) {
    std::string location = "/bbs";
    for (const PostRow& row : PostTable) {
        if (r.s3 != row.segment) continue;
        // Must return at once, since the redirect below would be a second answer to the same
        // request.
        if (row.answer && row.answer(r)) return;
        if (row.location) location = row.location(r);
        break;
    }
    // An unknown segment or an empty location ends at /bbs. Answering with a redirect means that
    // reloading the resulting page does not repeat the post.
    SendBbsRedirect(r.http, location.empty() ? "/bbs" : location, "");
}

void RouteGet(BbsRequest& r) {
    for (const GetRow& row : GetTable)
        if (r.s3 == row.segment) return row.answer(r);
    SendNotHere(r.http, r.session);
}

void Forbidden(HttpConnection& http) {
    SendHttpText(http, "403 Forbidden", "text/plain", "Reload the page and try again.", "");
}

}  // namespace

std::string FollowFromWeb(const WebSession& session, const HttpConnection& http) {
    const std::string kind = FormField(http, "kind");
    int64_t target = LeadingInteger(FormField(http, "t"));
    const std::string who = FormField(http, "who");
    // The following can be named by handle or by number. When a handle is typed, it replaces the
    // number from field t.
    const bool byName = kind == "user" && !who.empty();
    if (byName) target = UserIdByHandle(TrimSpaces(who));
    // Stays false unless the target passes the test for its kind, so an unknown kind toggles
    // nothing. For a person, 0 and the member's own id are refused.
    bool counts = false;
    if (kind == "area") {
        counts = SessionCanReadArea(session, target);
    } else if (kind == "thread") {
        MessageRow message;
        counts = LoadMessage(target, message) && SessionCanReadArea(session, message.area);
    } else if (kind == "user") {
        counts = target != 0 && target != session.userId;
    }
    // Naming a person never stops following them; only the Stop and profile buttons do.
    if (counts && !(byName && IsFollowing(session.userId, "user", target)))
        ToggleFollow(session.userId, kind, target);
    // The back field decides first: "following" leads to that page, and anything else is read as a
    // message number. Without it, only an area has a page of its own to return to.
    const std::string back = FormField(http, "back");
    if (back == "following") return "/bbs/following";
    if (!back.empty()) return "/bbs/msg/" + std::to_string(LeadingInteger(back));
    if (kind == "area") return "/bbs/area/" + std::to_string(target);
    return "/bbs";
}

std::string ReactFromWeb(const WebSession& session, const HttpConnection& http) {
    const int64_t m = LeadingInteger(FormField(http, "m"));
    MessageRow message;
    // A reaction needs the same read right as the message; otherwise nothing is stored.
    if (LoadMessage(m, message) && SessionCanReadArea(session, message.area)) {
        const int64_t k = LeadingInteger(FormField(http, "k"));
        // 1 to 5 sets the reaction. Everything else removes it, including the 0 sent by the button
        // of the member's present choice.
        if (k >= 1 && k <= 5)
            ExecSql("INSERT OR REPLACE INTO reactions(msg, user, kind) VALUES(:m, :u, :k)",
                    {{":m", m}, {":u", session.userId}, {":k", k}});
        else
            ExecSql("DELETE FROM reactions WHERE msg = :m AND user = :u",
                    {{":m", m}, {":u", session.userId}});
    }
    return "/bbs/msg/" + std::to_string(m);
}

void RouteWebBbs(HttpConnection& http, const HttpRequest& req) {
    const int64_t now = NowSeconds();
    static int64_t lastSweep = 0;
    // With lastSweep starting at 0, the first request sweeps. The second test covers a clock that
    // was set back: without it, sweeping would pause until the clock had caught up with the old
    // time.
    if (now - lastSweep >= kSweepSeconds || now < lastSweep) {
        SweepBbsSessions(now);
        lastSweep = now;
    }
    const std::string token = CookieValue(req.cookie, "ovbbs");
    const std::string s3 = PathSegment(req.path, 3);
    // Handled before the session lookup, because a caller without a session is redirected to this
    // very page and would otherwise go round in circles.
    if (s3 == "login") {
        if (req.method == "POST")
            LogInWebBbs(http, http.peerAddress);
        else
            SendBbsLoginForm(http, "", QueryParam(req.query, "back"));
        return;
    }
    WebSession* session = FindBbsSession(token, now);
    if (!session) {
        // A GET can be repeated after the login, so its path travels along as back. A POST cannot
        // be repeated by a redirect, so the form is shown directly and no return path is given.
        if (req.method == "GET")
            SendBbsRedirect(http, "/bbs/login?back=" + PercentEncodeLink(req.path), "");
        else
            SendBbsLoginForm(http, "Log in again, please.", "");
        return;
    }
    if (s3 == "logout") {
        // The session is removed here and its cookie is cleared in the browser. The session
        // pointer must not be used after this line.
        BbsSessions.erase(token);
        SendBbsRedirect(http, "/", BbsLogoutCookie(IsHttpsConnection(http)));
        return;
    }
    BbsRequest r{http, req, *session, s3, PathSegment(req.path, 4)};
    // Uploads are taken out before the common token test because their body is the raw file, not
    // form fields; the token is therefore compared from the query, before anything is stored.
    if (req.method == "POST" && s3 == "upload") {
        if (QueryParam(req.query, "f") != session->formToken) return Forbidden(http);
        SendHttpText(http, "200 OK", "text/plain; charset=utf-8",
                     UploadFromWeb(*session, http, req.query), "");
        return;
    }
    if (req.method != "POST") return RouteGet(r);
    // Comes before the table lookup, so the POST handlers can rely on the token having matched.
    if (FormField(http, "f") != session->formToken) return Forbidden(http);
    RoutePost(r);
}
