// The panel's second set of pages, actions and uploads, each a row of a table.
#include "web/sysop/panel_later.h"

#include <map>

#include "fidonet/fido_settings.h"
#include "web/http_params.h"
#include "web/sysop/content_actions.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/content_uploads.h"
#include "web/sysop/panel_layout.h"
#include "web/web_server.h"

namespace {
// Looks up a panel name in fixed tables and hands the request to the code behind it, for pages,
// form actions and raw-body uploads. A page row returns HTML, which ServeMoreSysopPages wraps in
// the panel's frame and sends. An action returns a location that the caller must answer with,
// while an upload returns a text that is sent here as the answer. No state is kept: the session is
// passed on to whichever function is chosen.
struct MorePage {
    const char* name;
    const char* title;
    std::string (*body)(const WebSession& session, const std::string& query);
};

// Each lambda picks out the query fields its page needs, so all rows can share one signature:
// files also takes a, and screens also takes v. The name is the path segment after /sysop/.
const MorePage kMorePages[] = {
    {"held", "Held messages",
     [](const WebSession& s, const std::string& q) {
         return SysopHeldPage(s, QueryParam(q, "ok"));
     }},
    {"groups", "Groups",
     [](const WebSession& s, const std::string& q) {
         return SysopGroupsPage(s, QueryParam(q, "ok"));
     }},
    {"files", "File areas",
     [](const WebSession& s, const std::string& q) {
         return SysopFilesPage(s, QueryParam(q, "a"), QueryParam(q, "ok"));
     }},
    {"screens", "Screens and bulletins",
     [](const WebSession& s, const std::string& q) {
         return SysopScreensPage(s, QueryParam(q, "v"), QueryParam(q, "ok"));
     }},
    {"pages", "Teletext pages",
     [](const WebSession& s, const std::string& q) {
         return SysopTeletextPage(s, QueryParam(q, "ok"));
     }},
    {"fido", "FidoNet",
     [](const WebSession& s, const std::string& q) {
         return SysopFidoPage(s, QueryParam(q, "ok"));
     }},
};

using MoreAction = std::string (*)(WebSession&, HttpConnection&);
const std::map<std::string, MoreAction> kMoreActions = {
    {"held", HeldPostAction}, {"group", GroupAction},   {"filearea", FileAreaAction},
    {"file", AreaFileAction}, {"screen", ScreenAction},
};
}  // namespace

bool ServeMoreSysopPages(HttpConnection& http, WebSession& session, const std::string& page,
                         const std::string& query) {
    // Tested before the table, whose fido row would build the page with FidoNet off. The result is
    // true because the redirect is the answer; false would make the router send a 404 too.
    if (page == "fido" && !FidoSettings.on) {
        SendSysopRedirect(http, "/sysop");
        return true;
    }
    // Gets the first chance at files: true means the answer is taken care of, so nothing more may
    // be sent. On false the files row below builds the page.
    if (page == "files" &&
        ServeAreaFilesLater(http, session, QueryParam(query, "a"), QueryParam(query, "ok")))
        return true;
    for (const MorePage& row : kMorePages) {
        if (page != row.name) continue;
        SendHttpText(http, "200 OK", "text/html; charset=utf-8",
                     SysopPage(row.title, row.body(session, query), &session), "");
        return true;
    }
    return false;
}

std::string DoMoreSysopActions(WebSession& session, const std::string& action,
                               HttpConnection& http) {
    auto it = kMoreActions.find(action);
    // The action's result is passed on untouched, so an empty location still tells the router to
    // send no redirect.
    return it == kMoreActions.end() ? "/sysop" : it->second(session, http);
}

void ReceiveSysopUpload(HttpConnection& http, WebSession& session, const std::string& page,
                        const std::string& query) {
    const std::string_view body = HttpBody(http);
    std::string answer;
    if (page == "upload") {
        answer = ReceivePageUpload(session, body);
    } else if (page == "fileup") {
        answer = ReceiveAreaFileUpload(session, body, query);
    } else if (page == "screenup") {
        answer = ReceiveScreenUpload(session, body, query);
    } else {
        return SendHttpText(http, "404 Not Found", "text/plain", "No such page.", "");
    }
    // The status is 200 whatever the receiving function had to say, so the outcome is only in the
    // text.
    SendHttpText(http, "200 OK", "text/plain; charset=utf-8", answer, "");
}
