// Web BBS sessions and logins.
#include "web/bbs/bbs_login.h"

#include "accounts/accounts.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/clock.h"
#include "terminal/bans.h"
#include "web/bbs/bbs_page.h"
#include "web/http_params.h"
#include "web/site_page.h"
#include "web/web_server.h"

namespace {

// Must give the same text as the keys of WebConnections, because the password callback finds its
// connection again by it.
std::string ConnectionKey(const HttpConnection& http) {
    return std::to_string(http.connection);
}

// Makes the session and answers the redirect with the login cookie.
void FinishRightLogin(HttpConnection& http, int64_t id, const std::string& back) {
    const std::string token = RandomWebToken(kSessionTokenLength);
    const std::string form = RandomWebToken(kFormTokenLength);
    // An empty token means none could be made. FindBbsSession turns an empty token away, so a
    // session stored under one could never be used.
    if (token.empty() || form.empty()) {
        SendHttpText(http, "503 Service Unavailable", "text/plain",
                     "The server can't make a session just now.", "");
        return;
    }
    const int64_t now = NowSeconds();
    WebSession session;
    session.userId = id;
    session.handle = HandleByUserId(id);
    session.level = QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}});
    session.formToken = form;
    session.expires = now + kBbsSessionSeconds;
    // Stored before the redirect goes out, since the browser's next request already carries the
    // token.
    BbsSessions[token] = session;
    LogLine("web: " + session.handle + " logged in from " + http.peerAddress);
    RecordCall(id, session.handle, 0, "web");
    SendBbsRedirect(http, LoginLocation(back), BbsLoginCookie(token, IsHttpsConnection(http)));
}

// An unknown handle, an empty password and a wrong password all end here with the same message, so
// the form doesn't tell which handles exist.
void FinishWrongLogin(HttpConnection& http, const std::string& handle, const std::string& back) {
    CountLoginFailure(http.peerAddress, NowSeconds());
    LogLine("web: failed login as " + handle + " from " + http.peerAddress);
    CountAddressFailure(http.peerAddress);
    SendBbsLoginForm(http, "That handle and password aren't right.", back);
}

}  // namespace

// The pointer leads into BbsSessions and must not be kept once that entry may be erased. Each
// successful lookup also pushes the expiry forward, so a session ends only after a full period
// without use.
WebSession* FindBbsSession(const std::string& token, int64_t now) {
    if (token.empty()) return nullptr;
    auto it = BbsSessions.find(token);
    if (it == BbsSessions.end()) return nullptr;
    if (it->second.expires <= now) {
        BbsSessions.erase(it);
        return nullptr;
    }
    WebSession& session = it->second;
    // Read again on each lookup, so a changed level takes effect at the next request without a new
    // login.
    session.level = QueryInt("SELECT level FROM users WHERE id = :id", {{":id", session.userId}});
    session.expires = now + kBbsSessionSeconds;
    return &session;
}

// A lookup removes an expired session only when its token is presented again; this removes the
// rest. Both treat an expiry equal to now as over.
void SweepBbsSessions(int64_t now) {
    std::erase_if(BbsSessions, [&](const auto& entry) { return entry.second.expires <= now; });
    SweepLoginFailures(now);
}

// Max-Age is 7 days (7 * 86400 seconds). The expiry kept in the session is a separate limit,
// checked in FindBbsSession.
std::string BbsLoginCookie(const std::string& token, bool secure) {
    return "Set-Cookie: ovbbs=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=604800" +
           (secure ? "; Secure" : "") + "\r\n";
}

// Max-Age=0 makes the browser drop the cookie; the name and Path have to match the login cookie's,
// or that one would stay.
std::string BbsLogoutCookie(bool secure) {
    return std::string("Set-Cookie: ovbbs=; Path=/; Max-Age=0") + (secure ? "; Secure" : "") +
           "\r\n";
}

// Keeps the redirect inside the BBS: "/bbs/area/3" is returned as it is, and a full address or an
// empty text gives "/bbs".
std::string LoginLocation(const std::string& back) {
    if (back.rfind("/bbs/", 0) != 0) return "/bbs";
    // Control characters are refused because a CR or LF would end the Location header early. The
    // unsigned type keeps UTF-8 bytes above 0x7F from comparing as negative.
    for (unsigned char c : back)
        if (c < 0x20) return "/bbs";
    return back;
}

void SendBbsLoginForm(HttpConnection& http, const std::string& message, const std::string& back) {
    std::string body;
    if (!message.empty()) body += "<p class=bad>" + EscapeForHtml(message) + "</p>";
    body +=
        "<form method=post action=/bbs/login class=narrow><input type=hidden name=back "
        "value='" +
        EscapeForHtml(back) +
        "'><p>Handle<br><input name=u autocomplete=username autofocus></p>"
        "<p>Password<br><input name=p type=password autocomplete=current-password></p>"
        "<p><button>Log in</button></p></form>"
        "<p class=dim>Your BBS handle and password. New here? Join in <a href=/term>the "
        "terminal</a> (type NEW), then come back.</p>";
    SendHttpText(http, "200 OK", "text/html; charset=utf-8", BbsPage("Log in", body, nullptr), "");
}

void LogInWebBbs(HttpConnection& http, const std::string& peerAddress) {
    const std::string handle = TrimSpaces(FormField(http, "u"));
    // Not trimmed, unlike the handle, since spaces may belong to the password.
    const std::string password = FormField(http, "p");
    const std::string back = FormField(http, "back");
    // Comes before the handle is looked up, so a refused try starts no password check and isn't
    // counted as a further failure.
    if (LoginFailuresRefuse(peerAddress, NowSeconds())) {
        SendBbsLoginForm(http, "Too many wrong passwords: try again in ten minutes.", "");
        return;
    }
    const int64_t id = UserIdByHandle(handle);
    if (id == 0 || password.empty()) {
        FinishWrongLogin(http, handle, back);
        return;
    }
    // The answer waits for the check; the connection may be gone (or its number reused by a
    // new one) by then, which the key and the accept tick tell.
    const std::string key = ConnectionKey(http);
    const int64_t accepted = http.acceptedMs;
    // The callback copies what it needs and looks the connection up afresh; the http reference
    // must not be used inside it. A connection that has already been answered is left alone.
    StartLoginPasswordCheck(id, password, peerAddress,
                            [key, accepted, id, handle, back](bool ok, bool) {
                                auto it = WebConnections.find(key);
                                if (it == WebConnections.end() ||
                                    it->second.acceptedMs != accepted || it->second.answered)
                                    return;
                                if (ok)
                                    FinishRightLogin(it->second, id, back);
                                else
                                    FinishWrongLogin(it->second, handle, back);
                            });
}
