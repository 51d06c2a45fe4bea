// The panel's router: the switch, the login and its shared failure count, the sessions and
// their hour, the form token, the layout's navigation and the ok line.
#include "web/sysop/panel_router.h"

#include <algorithm>

#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "web/panel_fixture.h"

namespace {

// Sends requests to the sysop panel through the PanelTest fixture and checks both the answer and
// what it leaves in the shared state: SysopSessions, WebLoginFailures, Nodes and the caught log. A
// test gets its session either by posting the login form or from SessionFor, and passes it on as
// the cookie argument of later requests. Time is moved with SetTestNowSeconds, so expiry is tested
// to the second without waiting. The last test builds an HttpConnection by hand instead, because
// it has to take the connection away between the request and the end of the password check.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The login page is sent with 200 like a panel page, so the status alone can't tell them apart;
// the form's action does.
bool IsLoginPage(const PanelAnswer& a) {
    return a.status == "200 OK" && Has(a.body, "action=/sysop/login");
}

TEST_F(PanelTest, TurnedOffAnswersEverythingWith404) {
    AddUser("Boss", 100);
    BoardSettings.web_sysop = 0;
    // The first element names std::pair so that the list's type can be deduced; the bare braces
    // after it then convert to the same pair of C strings.
    for (const auto& [method, target] :
         {std::pair{"GET", "/sysop"}, {"POST", "/sysop/login"}, {"GET", "/sysop/users/x"}}) {
        const PanelAnswer a = Request(method, target, "", "u=Boss&p=secret12");
        EXPECT_EQ(a.status, "404 Not Found") << target;
        EXPECT_EQ(a.body, "The web sysop panel is turned off (web_sysop in orvik.ini).");
    }
    // The POST above carried a sysop's right handle and password, so an empty map shows that the
    // switch is looked at before the login.
    EXPECT_TRUE(SysopSessions.empty());
}

TEST_F(PanelTest, WithoutSessionEveryPathShowsTheLoginPage) {
    AddUser("Boss", 100);
    nodes.Open();
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop/users")));
    const PanelAnswer kick = Request("POST", "/sysop/kick", "", "n=1");
    EXPECT_TRUE(IsLoginPage(kick));
    // A post to another path without a session is not taken for a failed login: the page comes
    // without an error line.
    EXPECT_FALSE(Has(kick.body, "class=bad"));
    // The login page alone wouldn't prove that nothing happened; the untouched node shows that the
    // kick was not carried out.
    EXPECT_EQ(Nodes[1].hangingUp, 0);
    const PanelAnswer logout = Request("GET", "/sysop/logout", "ovsysop=nosuchtoken");
    EXPECT_TRUE(IsLoginPage(logout));
    // Logging out with a token that no session has leaves the browser's cookies alone, unlike a
    // real logout, which sends an expiring one.
    EXPECT_EQ(logout.Header("Set-Cookie"), "");
}

TEST_F(PanelTest, LoginSetsTheCookieAndLogs) {
    AddUser("Boss", 100);
    struct Case {
        // The listener the request came in on decides the cookie's tail: 5 adds Secure, 3 doesn't.
        int listener;
        const char* tail;
    } cases[] = {{3, ""}, {5, "; Secure"}};
    for (const Case& c : cases) {
        // In a form body + is a space, so the handle arrives as "  bOSS ". It must be trimmed and
        // matched without regard to case to find Boss.
        const PanelAnswer a = Request("POST", "/sysop/login", "", "u=++bOSS+&p=secret12",
                                      "127.0.0.1", "", c.listener);
        ASSERT_EQ(a.status, "303 See Other");
        EXPECT_EQ(a.Header("Location"), "/sysop");
        const std::string cookie = a.Header("Set-Cookie");
        // Asserted first, as the substr below relies on it: the fixed text, 32 characters of token
        // and the tail.
        ASSERT_EQ(cookie.size(),
                  std::string("ovsysop=; Path=/sysop; HttpOnly; SameSite=Strict").size() + 32 +
                      std::string(c.tail).size());
        // "ovsysop=" is 8 characters long, so the token is at positions 8 to 39.
        const std::string token = cookie.substr(8, 32);
        EXPECT_EQ(cookie, "ovsysop=" + token + "; Path=/sysop; HttpOnly; SameSite=Strict" + c.tail);
        // Must come before the [] below, which would itself add an empty session for an unknown
        // token.
        ASSERT_EQ(SysopSessions.count(token), 1u);
        EXPECT_EQ(SysopSessions[token].formToken.size(), 24u);
        // The session holds the handle as the users table spells it, not as it was typed.
        EXPECT_EQ(SysopSessions[token].handle, "Boss");
        EXPECT_TRUE(Request("GET", "/sysop", "ovsysop=" + token).body.find("Running ") !=
                    std::string::npos);
    }
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "web sysop: Boss logged in from 127.0.0.1"),
              lines.end());
}

TEST_F(PanelTest, RefusedLoginsAreCountedWithTheWebBbs) {
    AddUser("Boss", 100);
    AddUser("Member", 50);
    const std::string refusal = "That isn't a sysop's handle and password.";
    // A member's right password is no sysop's login, and counts as a failure.
    PanelAnswer a = Request("POST", "/sysop/login", "", "u=Member&p=secret12");
    // The page escapes the apostrophes, so the text is looked for in its escaped form.
    EXPECT_TRUE(Has(a.body, "That isn&#39;t a sysop&#39;s handle and password."));
    EXPECT_EQ(LoginFailureCount("127.0.0.1", NowSeconds()), 1);
    // Three more as the web BBS login counts them, one wrong one here: five in all.
    for (int i = 0; i < 3; ++i) CountLoginFailure("127.0.0.1", NowSeconds());
    Request("POST", "/sysop/login", "", "u=Boss&p=wrong");
    // The refusal starts at the fifth failure: 1 from Member, 3 counted directly and 1 from Boss.
    EXPECT_TRUE(LoginFailuresRefuse("127.0.0.1", NowSeconds()));
    // While the address is refused, even the right password opens no session.
    a = Request("POST", "/sysop/login", "", "u=Boss&p=secret12");
    EXPECT_TRUE(Has(a.body, "Too many wrong passwords: try again in ten minutes."));
    EXPECT_TRUE(SysopSessions.empty());
    // 601 s after the first failure the address may try again, and a success clears it.
    SetTestNowSeconds(NowSeconds() + 601);
    a = Request("POST", "/sysop/login", "", "u=Boss&p=secret12");
    EXPECT_EQ(a.status, "303 See Other");
    // The address's entry is gone altogether, not just out of its ten minutes, so the next failure
    // starts again from one.
    EXPECT_EQ(WebLoginFailures.count("127.0.0.1"), 0u);
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "web sysop: failed login as Member from 127.0.0.1"),
        lines.end());
}

TEST_F(PanelTest, SessionsSlideForAnHourAndEndBelowLevel90) {
    // 90 is the lowest level that keeps a session open.
    const int64_t co = AddUser("Co", 90);
    const std::string cookie = SessionFor(co);
    SetTestNowSeconds(NowSeconds() + 3599);
    EXPECT_FALSE(IsLoginPage(Request("GET", "/sysop", cookie)));
    // Now 7198 s after the start, but only 3599 s after the last request: each use starts the hour
    // again.
    SetTestNowSeconds(NowSeconds() + 3599);
    EXPECT_FALSE(IsLoginPage(Request("GET", "/sysop", cookie)));
    // The limit is exclusive: 3599 s idle still passes, 3600 s does not.
    SetTestNowSeconds(NowSeconds() + 3600);
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop", cookie)));
    // The expired session is erased by the request that finds it, not merely passed over.
    EXPECT_TRUE(SysopSessions.empty());

    const std::string again = SessionFor(co);
    // The level is looked up again on a request, so lowering it takes effect without a new login.
    SetUserInt(co, "level", 50);
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop", again)));
    // The refused request above has already ended the session, so giving the level back doesn't
    // revive it.
    SetUserInt(co, "level", 90);
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop", again)));
}

TEST_F(PanelTest, TheTwoSidesSessionsOpenNothingOfEachOther) {
    const int64_t boss = AddUser("Boss", 100);
    const std::string cookie = SessionFor(boss, std::string(32, 'p'));
    // A web BBS session of the same sysop opens nothing here, nor does the panel's token
    // under the web BBS's cookie name.
    BbsSessions[std::string(32, 'w')] = SysopSessions[std::string(32, 'p')];
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop", "ovbbs=" + std::string(32, 'w'))));
    EXPECT_TRUE(IsLoginPage(Request("GET", "/sysop", "ovbbs=" + std::string(32, 'p'))));
    // The counterpart: the same session under its own cookie name works, so the two refusals come
    // from the map and the name.
    EXPECT_FALSE(IsLoginPage(Request("GET", "/sysop", cookie)));
}

TEST_F(PanelTest, PostsNeedTheSessionsOwnFormToken) {
    const int64_t boss = AddUser("Boss", 100);
    const int64_t other = AddUser("Other", 100);
    const std::string cookie = SessionFor(boss);
    const std::string otherCookie = SessionFor(other);
    nodes.Open();
    // Two ways to fail: no token at all, and a live token that belongs to another session. The
    // second shows that the token is compared with the cookie's own session.
    for (const std::string& body : {std::string("n=1"), "f=" + FormTokenOf(otherCookie) + "&n=1"}) {
        const PanelAnswer a = Request("POST", "/sysop/kick", cookie, body);
        EXPECT_EQ(a.status, "403 Forbidden");
        EXPECT_EQ(a.body, "Reload the page and try again.");
    }
    EXPECT_EQ(Nodes[1].hangingUp, 0);
    // With the right token an unknown or empty action gets past the check and is sent back to the
    // front page, not refused.
    EXPECT_EQ(Act(cookie, "anything").Header("Location"), "/sysop");
    EXPECT_EQ(Act(cookie, "").Header("Location"), "/sysop");
    // Uploads carry the token in the query.
    EXPECT_EQ(Request("POST", "/sysop/upload", cookie, "x").status, "403 Forbidden");
    const PanelAnswer upload =
        Request("POST", "/sysop/upload?f=" + FormTokenOf(cookie), cookie, "x");
    // The complaint about the file's content shows that the upload was really read, so the token
    // in the query was accepted.
    EXPECT_EQ(upload.status, "200 OK");
    EXPECT_EQ(upload.body, "There's no PN line (the page number) in that file.");
}

TEST_F(PanelTest, UnknownNamesAreNoPage) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    // login and upload are names for posts only, and Held shows that page names are
    // case-sensitive.
    for (const char* page : {"/sysop/nosuch", "/sysop/login", "/sysop/upload", "/sysop/Held"}) {
        const PanelAnswer a = Request("GET", page, cookie);
        EXPECT_EQ(a.status, "404 Not Found") << page;
        EXPECT_EQ(a.body, "No such page.") << page;
    }
    ResetFidoSettings();
    // fido is a known page, so while FidoNet is off it redirects instead of answering 404.
    EXPECT_EQ(Request("GET", "/sysop/fido", cookie).Header("Location"), "/sysop");
    // A second login with a session still open makes a second session.
    EXPECT_EQ(Request("POST", "/sysop/login", cookie, "u=Boss&p=secret12").status, "303 See Other");
    // One session from SessionFor and one from the login: the new one doesn't replace the old.
    EXPECT_EQ(SysopSessions.size(), 2u);
}

TEST_F(PanelTest, LogoutEndsTheSession) {
    const int64_t boss = AddUser("Boss", 100);
    const PanelAnswer a = Request("GET", "/sysop/logout", SessionFor(boss));
    EXPECT_EQ(a.status, "303 See Other");
    // Path must be the one the login set, or the browser would treat this as another cookie and
    // keep the old one.
    EXPECT_EQ(a.Header("Set-Cookie"), "ovsysop=; Path=/sysop; Max-Age=0");
    EXPECT_TRUE(SysopSessions.empty());
    const PanelAnswer secure =
        Request("GET", "/sysop/logout", SessionFor(boss), "", "127.0.0.1", "", 5);
    // Logout follows the same listener rule as login, so the clearing cookie is Secure too.
    EXPECT_EQ(secure.Header("Set-Cookie"), "ovsysop=; Path=/sysop; Max-Age=0; Secure");
}

TEST_F(PanelTest, NavigationCountsHeldPostsAndShowsFidoOnlyWhenOn) {
    const std::string cookie = SessionFor(AddUser("O'Boss", 100));
    ResetFidoSettings();
    std::string page = Request("GET", "/sysop", cookie).body;
    // With nothing held the link has no number, rather than "(0)".
    EXPECT_TRUE(Has(page, "<a href=/sysop/held>Held</a>"));
    EXPECT_FALSE(Has(page, "/sysop/fido"));
    EXPECT_TRUE(Has(page, "<span style='color:#777'>(O&#39;Boss)</span></nav>"));
    for (int i = 0; i < 3; ++i) ExecSql("INSERT INTO heldposts(area, subject) VALUES(1, 'x')");
    FidoSettings.on = true;
    page = Request("GET", "/sysop", cookie).body;
    EXPECT_TRUE(Has(page, "<a href=/sysop/held>Held (3)</a>"));
    EXPECT_TRUE(Has(page, "<a href=/sysop/fido>FidoNet</a>"));
    // FidoSettings is global, so a later test would otherwise find it on.
    ResetFidoSettings();
}

TEST_F(PanelTest, OkMessagesComeBackWhole) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    // Decoded, the name is "A&B #+1 <x>". The characters &, # and + have their own meaning in a
    // URL, and the ok text travels in the redirect's Location.
    const PanelAnswer a = Act(
        cookie, "area", "id=0&name=" + std::string("A%26B+%23%2B1+%3Cx%3E") + "&desc=&r=10&w=20");
    EXPECT_EQ(OkOf(a), "A&B #+1 <x> added.");
    // Following the redirect checks the whole way: encoded into the URL, decoded again, then
    // escaped for HTML.
    const std::string page = Request("GET", a.Header("Location"), cookie).body;
    EXPECT_TRUE(Has(page, "<p class=ok>A&amp;B #+1 &lt;x&gt; added.</p>"));
}

}  // namespace

namespace {

TEST_F(PanelTest, ALoginWhoseConnectionWentMeanwhileMakesNoSession) {
    AddUser("Boss", 100);
    HttpConnection& http = WebConnections["980001"];
    http.connection = 980001;
    http.peerAddress = "127.0.0.1";
    const std::string body = "u=Boss&p=secret12";
    const std::string head =
        "POST /sysop/login HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    http.inputBuffer = head + body;
    // The head includes its blank line, so its size is also the position of the body's first byte.
    http.headEnd = static_cast<int64_t>(head.size());
    http.bodyLength = static_cast<int64_t>(body.size());
    http.expectedTotal = http.received = static_cast<int64_t>(http.inputBuffer.size());
    RouteRequest(http);
    EXPECT_TRUE(http.outputBuffer.empty());  // the answer waits for the password check
    // Destroys the connection, so http is a dangling reference from here on and must not be used.
    WebConnections.erase("980001");
    EXPECT_TRUE(FinishAllWork(5000));
    // The handle and password were right, so only the missing connection keeps a session from
    // being made.
    EXPECT_TRUE(SysopSessions.empty());
}

}  // namespace
