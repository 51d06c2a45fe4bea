// Routing of /sysop: the session, the level check, the page and action tables, the login.
#include "web/sysop/panel_router.h"

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "terminal/bans.h"
#include "web/http_params.h"
#include "web/routes.h"
#include "web/site_page.h"
#include "web/sysop/panel_actions.h"
#include "web/sysop/panel_later.h"
#include "web/sysop/panel_layout.h"
#include "web/sysop/panel_pages.h"
#include "web/web_server.h"

namespace {
// Serves the /sysop paths: it finds the session behind the cookie, then hands the request to a
// page, an action or an upload. RouteSysopPanel keeps a fixed order: panel switched on, login,
// session, logout, pages, form token, and only then a change. Sessions live in SysopSessions under
// the cookie's token; OpenPanelSession adds one, and FindPanelSession renews or removes it. A
// login runs from LogInSysopPanel to a worker for the password, then back through a callback that
// opens the session or refuses.
constexpr int64_t kSessionSeconds = 3600;
// The lowest level let in. It is tested before the password is checked, again once the check is
// back, and at each request after that.
constexpr int64_t kPanelLevel = 90;

// The body function gets only the ok field. A page that needs other query fields belongs in the
// MorePage table, whose functions are given the whole query.
struct PanelPage {
    const char* name;
    const char* title;  // nullptr: "Running " + the board's name
    std::string (*body)(WebSession& session, const std::string& ok);
};

// The empty name is /sysop itself. The log and the numbers page take neither session nor message,
// having no forms of their own.
const PanelPage kPages[] = {
    {"", nullptr, [](WebSession& s, const std::string& ok) { return SysopOverviewPage(s, ok); }},
    {"users", "Users", [](WebSession& s, const std::string& ok) { return SysopUsersPage(s, ok); }},
    {"areas", "Message areas",
     [](WebSession& s, const std::string& ok) { return SysopAreasPage(s, ok); }},
    {"log", "The log", [](WebSession&, const std::string&) { return SysopLogPage(); }},
    {"security", "Bans and backups",
     [](WebSession& s, const std::string& ok) { return SysopSecurityPage(s, ok); }},
    {"wyrm", "Varidada",
     [](WebSession& s, const std::string& ok) { return SysopVaridadaPage(s, ok); }},
    {"stats", "Numbers",
     [](WebSession&, const std::string&) {
         return SysopNumbersPage() + "<p><a href=/stats>The public numbers page &rarr;</a></p>";
     }},
    {"schedule", "Scheduled events",
     [](WebSession& s, const std::string& ok) { return SysopSchedulePage(s, ok); }},
};

void SendPlain(HttpConnection& http, const char* status, const char* text) {
    SendHttpText(http, status, "text/plain", text, "");
}

// The user's level as stored now; 0 for no user.
int64_t StoredLevel(int64_t id) {
    // Id 0 skips the query, and the level 0 it gives is below what the panel asks for, so callers
    // need no separate test before comparing.
    return id == 0 ? 0 : QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}}, 0);
}

// The valid session named by the cookie, its level read again; nullptr when there is none
// (an expired one, or one whose user fell below the panel's level, is removed).
WebSession* FindPanelSession(const std::string& token, int64_t now) {
    if (token.empty()) return nullptr;
    auto it = SysopSessions.find(token);
    if (it == SysopSessions.end()) return nullptr;
    // The moment in expires is already too late: a request one second earlier still passes and
    // renews the session.
    if (now >= it->second.expires) {
        SysopSessions.erase(it);
        return nullptr;
    }
    WebSession& session = it->second;
    // Taken from the database rather than from the session, so lowering a user's level shuts an
    // open session at its next request instead of when its hour runs out.
    session.level = StoredLevel(session.userId);
    if (session.level < kPanelLevel) {
        SysopSessions.erase(it);
        return nullptr;
    }
    // Moved on only after both checks have passed: a request at 10:00 keeps the session until
    // 11:00, and one at 10:50 until 11:50.
    session.expires = now + kSessionSeconds;
    // Points into SysopSessions, so it must not be used once the entry is erased, as logging out
    // does.
    return &session;
}

void ServePanelPage(HttpConnection& http, WebSession& session, const std::string& page,
                    const std::string& query) {
    for (const PanelPage& row : kPages) {
        if (page != row.name) continue;
        const std::string title =
            row.title ? std::string(row.title) : "Running " + BoardSettings.name;
        const std::string body = row.body(session, QueryParam(query, "ok"));
        SendHttpText(http, "200 OK", "text/html; charset=utf-8", SysopPage(title, body, &session),
                     "");
        return;
    }
    // False means nothing has been sent yet, so the 404 has to go out here. After true a second
    // answer would be wrong.
    if (!ServeMoreSysopPages(http, session, page, query))
        SendPlain(http, "404 Not Found", "No such page.");
}
}  // namespace

std::string SysopCookieLine(const std::string& token, bool secure) {
    // HttpOnly keeps the token from scripts, SameSite=Strict keeps the browser from adding it to
    // requests that other sites start, and Path limits it to the panel. No lifetime is given,
    // since the hour is kept in the session's expires.
    return "Set-Cookie: ovsysop=" + token + "; Path=/sysop; HttpOnly; SameSite=Strict" +
           (secure ? "; Secure" : "") + "\r\n";
}

void SendSysopLoginForm(HttpConnection& http, const std::string& message) {
    std::string body;
    if (!message.empty()) body += "<p class=bad>" + EscapeForHtml(message) + "</p>";
    body +=
        "<form method=post action=/sysop/login><p>Handle<br><input name=u autocomplete=username "
        "autofocus></p><p>Password<br><input name=p type=password "
        "autocomplete=current-password></p><p><button>Log in</button></p></form><p "
        "style='color:#777'>For the sysop and co-sysops of " +
        EscapeForHtml(BoardSettings.name) + ".</p>";
    SendHttpText(http, "200 OK", "text/html; charset=utf-8", SysopPage("Log in", body, nullptr),
                 "");
}

namespace {
// The shared way out for an unknown handle, too low a level and a wrong password, so the visitor
// gets the same words for each and can't tell which it was.
void RefuseLogin(HttpConnection& http, const std::string& handle, const std::string& address) {
    CountLoginFailure(address, NowSeconds());
    LogLine("web sysop: failed login as " + handle + " from " + address);
    CountAddressFailure(address);
    SendSysopLoginForm(http, "That isn't a sysop's handle and password.");
}

void OpenPanelSession(HttpConnection& http, int64_t id, const std::string& address) {
    // The right password wipes the address's earlier failures.
    WebLoginFailures.erase(address);
    const std::string token = RandomWebToken(kSessionTokenLength);
    const std::string formToken = RandomWebToken(kFormTokenLength);
    // An empty token means no random bytes could be had. A session stored under one could not be
    // found again, as FindPanelSession turns an empty token away, and an empty form token would
    // match a form sent without any.
    if (token.empty() || formToken.empty()) {
        LogLine("web sysop: no random source for a session");
        return SendSysopLoginForm(http, "That isn't a sysop's handle and password.");
    }
    WebSession session;
    session.userId = id;
    session.handle = HandleByUserId(id);
    // Read again: the level may have changed while the password was checked.
    session.level = StoredLevel(id);
    if (session.level < kPanelLevel) return RefuseLogin(http, session.handle, address);
    session.formToken = formToken;
    session.expires = NowSeconds() + kSessionSeconds;
    // Stored before the redirect goes out, so the browser's next request, which brings the new
    // cookie, finds it.
    SysopSessions[token] = session;
    LogLine("web sysop: " + session.handle + " logged in from " + address);
    SendSysopRedirect(http, "/sysop", SysopCookieLine(token, IsHttpsConnection(http)));
}
}  // namespace

void LogInSysopPanel(HttpConnection& http, const std::string& peerAddress) {
    // Spaces around the handle are dropped, but the password is taken exactly as typed.
    const std::string handle = TrimSpaces(FormField(http, "u"));
    const std::string password = FormField(http, "p");
    // Asked before any lookup, so an address over the limit starts no bcrypt run, and this refusal
    // isn't counted as another failure.
    if (LoginFailuresRefuse(peerAddress, NowSeconds()))
        return SendSysopLoginForm(http, "Too many wrong passwords: try again in ten minutes.");
    const int64_t id = UserIdByHandle(handle);
    const int64_t level = StoredLevel(id);
    // The password is only compared for a sysop's handle, so other accounts' counts stay.
    if (id == 0 || level < kPanelLevel) return RefuseLogin(http, handle, peerAddress);
    // bcrypt runs on a worker; the answer goes out when it is back, to the connection if it is
    // still there (connection ids are never reused).
    const std::string key = std::to_string(http.connection);
    // The callback captures copies and a key, not http itself, because the connection may be
    // closed before the worker is done.
    StartLoginPasswordCheck(id, password, peerAddress,
                            [key, id, handle, peerAddress](bool ok, bool) {
                                auto it = WebConnections.find(key);
                                // A connection that has been answered in the meantime must not get
                                // a second answer.
                                if (it == WebConnections.end() || it->second.answered) return;
                                if (ok) return OpenPanelSession(it->second, id, peerAddress);
                                RefuseLogin(it->second, handle, peerAddress);
                            });
}

void RouteSysopPanel(HttpConnection& http, const HttpRequest& req) {
    // Comes first, so turning the panel off also stops logins and sessions that are still open.
    if (BoardSettings.web_sysop == 0)
        return SendPlain(http, "404 Not Found",
                         "The web sysop panel is turned off (web_sysop in orvik.ini).");
    const std::string page = PathSegment(req.path, 3);
    if (page == "login" && req.method == "POST") return LogInSysopPanel(http, http.peerAddress);
    const int64_t now = NowSeconds();
    const std::string token = CookieValue(req.cookie, "ovsysop");
    WebSession* session = FindPanelSession(token, now);
    // Any path gets the login form when there is no session. A form posted after the session ran
    // out is not carried out, and its fields are not kept.
    if (!session) return SendSysopLoginForm(http, "");
    if (page == "logout") {
        // Erasing the entry ends the session even if the browser keeps its cookie. Max-Age=0 makes
        // the browser drop it, which works only with the same name and Path as when it was set.
        SysopSessions.erase(token);
        return SendSysopRedirect(http, "/sysop",
                                 std::string("Set-Cookie: ovsysop=; Path=/sysop; Max-Age=0") +
                                     (IsHttpsConnection(http) ? "; Secure" : "") + "\r\n");
    }
    if (req.method != "POST") return ServePanelPage(http, *session, page, req.query);
    // An upload's body is the raw file, with no form fields in it, so its token comes in the query
    // instead. These names must match those ReceiveSysopUpload knows.
    if (page == "upload" || page == "fileup" || page == "screenup") {
        if (QueryParam(req.query, "f") != session->formToken)
            return SendPlain(http, "403 Forbidden", "Reload the page and try again.");
        return ReceiveSysopUpload(http, *session, page, req.query);
    }
    if (FormField(http, "f") != session->formToken)
        return SendPlain(http, "403 Forbidden", "Reload the page and try again.");
    const std::string location = DoSysopAction(*session, page, http, req.query);
    if (!location.empty()) SendSysopRedirect(http, location);
}
