// The /bbs router: sessions and their cookie, the login with its back rule and wrong-login
// count, the form token of every POST, and the follow, react and mail-delete actions.
#include <gtest/gtest.h>

#include "bbs_fixture.h"
#include "core/settings.h"
#include "messages/follow.h"
#include "web/bbs/bbs_page.h"

namespace {

// Sends whole requests through the web BBS router and checks status, headers and body. A GET
// without a live session is sent to the login page; a login makes a session in BbsSessions, keyed
// by the token in the ovbbs cookie, and later POSTs must carry that session's form token in f.
// Request sends a form as given, while Post supplies the right token, so the token tests use
// Request. Sessions, wrong-login counts and the test clock are shared state, set before the
// request that depends on them.
class BbsRouterTest : public BbsTest {};

// The way back keeps the path and drops the query. It is encoded once more, so the %20 in the path
// becomes %2520 and decodes to %20 again at login.
TEST_F(BbsRouterTest, NoSessionRedirectsGetsAndRefusesOthers) {
    BbsAnswer a = Get("/bbs", "");
    EXPECT_EQ(a.status, "303 See Other");
    EXPECT_EQ(a.Header("Location"), "/bbs/login?back=/bbs");
    a = Get("/bbs/area/3?before=100", "ovbbs=nosuch");
    EXPECT_EQ(a.Header("Location"), "/bbs/login?back=/bbs/area/3");
    a = Get("/bbs/user/A%20b<c>", "");
    EXPECT_EQ(a.Header("Location"), "/bbs/login?back=/bbs/user/A%2520b%3Cc%3E");
    // Other methods get a 200 answer and no redirect; the text is checked for POST alone, as a
    // HEAD answer carries no body.
    for (const char* method : {"POST", "HEAD"}) {
        a = Request(method, "/bbs/post", "", "f=x");
        EXPECT_EQ(a.status, "200 OK") << method;
        if (std::string(method) == "POST") {
            EXPECT_TRUE(Has(a.body, "Log in again, please."));
        }
    }
}

TEST_F(BbsRouterTest, ExpiredSessionIsRemoved) {
    const std::string cookie = LogIn(Member("Ann", 50));
    // A session is over at the very second in expires, not one later, and the request that finds
    // it so erases it.
    BbsSessions.begin()->second.expires = kNow;
    EXPECT_EQ(Get("/bbs", cookie).status, "303 See Other");
    EXPECT_TRUE(BbsSessions.empty());
}

TEST_F(BbsRouterTest, HeadWithASessionIsRoutedLikeGet) {
    const std::string cookie = LogIn(Member("Ann", 50));
    const BbsAnswer a = Request("HEAD", "/bbs/new", cookie);
    EXPECT_EQ(a.status, "200 OK");
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(Request("HEAD", "/bbs/nowhere", cookie).status, "404 Not Found");
}

TEST_F(BbsRouterTest, SweepDropsOnlyWhatNoLongerCounts) {
    const std::string live = LogIn(Member("Ann", 50)), dead = LogIn(Member("Bob", 50));
    BbsSessions.at(dead.substr(6)).expires = kNow;
    // A failure still counts at 600 seconds and is dropped at 601; a sweep that also removed the
    // second entry would end the wait too early.
    CountLoginFailure("10.0.0.1", kNow - 601);
    CountLoginFailure("10.0.0.2", kNow - 600);
    SweepBbsSessions(kNow);
    EXPECT_EQ(BbsSessions.size(), 1u);
    EXPECT_TRUE(BbsSessions.count(live.substr(6)));
    EXPECT_FALSE(WebLoginFailures.count("10.0.0.1"));
    EXPECT_EQ(LoginFailureCount("10.0.0.2", kNow), 1);
}

TEST_F(BbsRouterTest, SessionSlidesAndRereadsLevel) {
    const int64_t ann = Member("Ann", 50);
    const std::string cookie = LogIn(ann);
    // The level changes in the database after the login. The next request reads it again, so the
    // change takes effect without a new login.
    ExecSql("UPDATE users SET level = 90 WHERE id = :id", {{":id", ann}});
    SetTestNowSeconds(kNow + 1000);
    const BbsAnswer a = Get("/bbs", cookie);
    EXPECT_EQ(a.status, "200 OK");
    EXPECT_EQ(SessionOf(cookie).level, 90);
    // The request pushes the end to seven days ahead, 7 * 86400 = 604800 s, counted from the moved
    // clock.
    EXPECT_EQ(SessionOf(cookie).expires, kNow + 1000 + 604800);
    EXPECT_TRUE(Has(a.body, "<a href=/sysop>Sysop</a>"));
    EXPECT_EQ(a.Header("Set-Cookie"), "");  // the cookie is set once, at login
}

TEST_F(BbsRouterTest, RightLoginMakesSessionCookieAndCall) {
    Member("Ann", 50);
    struct Case {
        // Only /bbs itself or a path under /bbs/ is kept. /bbsx/y merely shares the first letters,
        // the full address leaves the site, and %0A decodes to a line break, which has no place in
        // a Location header, so those three fall back to /bbs.
        const char *back, *location;
    } cases[] = {
        {"/bbs/msg/9", "/bbs/msg/9"},         {"/bbs", "/bbs"},       {"/bbsx/y", "/bbs"},
        {"http://evil.example/bbs/", "/bbs"}, {"/bbs/a%0Ab", "/bbs"},
    };
    for (const Case& c : cases) {
        BbsSessions.clear();
        // The plus signs decode to blanks; " ann " has to be trimmed and matched without regard to
        // case to find Ann.
        const BbsAnswer a =
            Request("POST", "/bbs/login", "", "u=+ann+&p=secret&back=" + std::string(c.back));
        EXPECT_EQ(a.status, "303 See Other") << c.back;
        EXPECT_EQ(a.Header("Location"), c.location) << c.back;
        ASSERT_EQ(BbsSessions.size(), 1u);
        const auto& [token, session] = *BbsSessions.begin();
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(session.formToken.size(), 24u);
        EXPECT_EQ(session.handle, "Ann");
        EXPECT_EQ(a.Header("Set-Cookie"),
                  "ovbbs=" + token + "; Path=/; HttpOnly; SameSite=Lax; Max-Age=604800");
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM callers WHERE iface = 'web' AND node = 0"), 5);
    EXPECT_EQ(StatValue("calls", "0"), "5");
    bool logged = false;
    for (const std::string& line : Logged())
        logged |= Has(line, "web: Ann logged in from 10.1.2.3");
    EXPECT_TRUE(logged);
}

TEST_F(BbsRouterTest, CookiesAreSecureOverHttps) {
    EXPECT_EQ(BbsLoginCookie("t", true),
              "Set-Cookie: ovbbs=t; Path=/; HttpOnly; SameSite=Lax; Max-Age=604800; Secure\r\n");
    EXPECT_EQ(BbsLogoutCookie(false), "Set-Cookie: ovbbs=; Path=/; Max-Age=0\r\n");
    EXPECT_EQ(BbsLogoutCookie(true), "Set-Cookie: ovbbs=; Path=/; Max-Age=0; Secure\r\n");
}

TEST_F(BbsRouterTest, LogoutEndsSession) {
    const std::string cookie = LogIn(Member("Ann", 50));
    const BbsAnswer a = Get("/bbs/logout", cookie);
    EXPECT_EQ(a.Header("Location"), "/");
    EXPECT_EQ(a.Header("Set-Cookie"), "ovbbs=; Path=/; Max-Age=0");
    EXPECT_EQ(Get("/bbs", cookie).status, "303 See Other");
}

TEST_F(BbsRouterTest, FiveWrongLoginsRefuseTheSixthEvenWhenRight) {
    Member("Ann", 50);
    for (int i = 0; i < 5; ++i) {
        const BbsAnswer a = Request("POST", "/bbs/login", "", "u=Ann&p=wrong&back=/bbs/new");
        EXPECT_TRUE(Has(a.body, "That handle and password aren&#39;t right."));
        EXPECT_TRUE(Has(a.body, "value='/bbs/new'"));
    }
    // The entry holds the count and the time of the first failure with a bar between. Keeping the
    // first time means that later failures don't extend the wait.
    EXPECT_EQ(WebLoginFailures["10.1.2.3"], "5|" + std::to_string(kNow));
    BbsAnswer a = Request("POST", "/bbs/login", "", "u=Ann&p=secret");
    EXPECT_TRUE(Has(a.body, "Too many wrong passwords: try again in ten minutes."));
    EXPECT_TRUE(BbsSessions.empty());
    // Another address is not held back, and the window ends 600 s after the first failure.
    EXPECT_EQ(Request("POST", "/bbs/login", "", "u=Ann&p=secret", "10.9.9.9").status,
              "303 See Other");
    SetTestNowSeconds(kNow + 601);
    EXPECT_EQ(Request("POST", "/bbs/login", "", "u=Ann&p=secret").status, "303 See Other");
}

TEST_F(BbsRouterTest, UnknownHandleCountsAsWrong) {
    const BbsAnswer a = Request("POST", "/bbs/login", "", "u=Nobody&p=x");
    // The text is the same as for a wrong password, so the answer doesn't tell whether the handle
    // exists, and the try counts against the address all the same.
    EXPECT_TRUE(Has(a.body, "That handle and password aren&#39;t right."));
    EXPECT_EQ(LeadingInteger(WebLoginFailures["10.1.2.3"]), 1);
}

TEST_F(BbsRouterTest, LoginPageEscapesBack) {
    const BbsAnswer a = Get("/bbs/login?back=%27%3E%3Cscript%3E", "");
    EXPECT_TRUE(Has(a.body, "value='&#39;&gt;&lt;script&gt;'"));
    EXPECT_FALSE(Has(a.body, "<script>"));
}

TEST_F(BbsRouterTest, PostsWithoutTheRightTokenAreRefused) {
    const int64_t ann = Member("Ann", 50), bob = Member("Bob", 50);
    // Bob's token is a real one but belongs to his session, so with Ann's cookie it must fail just
    // as a missing one does.
    const std::string cookie = LogIn(ann), other = LogIn(bob);
    const int64_t area = AddArea("General");
    const int64_t msg = AddMessage(area, "Hi", "x\n");
    ExecSql(
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(2, 'Bob', "
        ":u, 's', 'b', 0)",
        {{":u", ann}});
    // fields[i] goes with paths[i]. The forms name things that exist and that Ann may use, so the
    // token is the only reason to refuse them, and the row counts below would show an action that
    // ran before the check.
    const std::string fields[] = {
        "area=" + std::to_string(area) + "&subject=s&body=b", "kind=area&t=" + std::to_string(area),
        "m=" + std::to_string(msg) + "&k=1", "to=Bob&subject=s&body=b", "id=1"};
    const char* paths[] = {"/bbs/post", "/bbs/follow", "/bbs/react", "/bbs/mail/send",
                           "/bbs/mail/delete"};
    for (int i = 0; i < 5; ++i) {
        for (const std::string& token : {std::string(""), "f=" + Form(other) + "&"}) {
            const BbsAnswer a = Request("POST", paths[i], cookie, token + fields[i]);
            EXPECT_EQ(a.status, "403 Forbidden") << paths[i];
            EXPECT_EQ(a.body, "Reload the page and try again.");
        }
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM follows"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM reactions"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail"), 1);
    // The upload's token is the query field f: one in the body is refused.
    EXPECT_EQ(Request("POST", "/bbs/upload?area=a&name=x", cookie, "f=" + Form(cookie)).status,
              "403 Forbidden");
}

TEST_F(BbsRouterTest, UnknownPostsGoHomeAndUnknownPagesAreNotHere) {
    const std::string cookie = LogIn(Member("Ann", 50));
    // Post supplies the token, so these two reach the routing; an unknown POST ends in a redirect
    // home, not a 404.
    EXPECT_EQ(Post("/bbs/anything", cookie, "").Header("Location"), "/bbs");
    EXPECT_EQ(Post("/bbs/mail/xyz", cookie, "").Header("Location"), "/bbs");
    // A missing message, area, letter or user gives the same page as an unknown address, and so
    // does the editor for someone who is no sysop.
    for (const char* path : {"/bbs/nowhere", "/bbs/msg/77", "/bbs/area/5", "/bbs/mail/3",
                             "/bbs/user/Nobody", "/bbs/edit"}) {
        const BbsAnswer a = Get(path, cookie);
        EXPECT_EQ(a.status, "404 Not Found") << path;
        EXPECT_TRUE(Has(a.body, "<h1>Not here</h1>")) << path;
    }
    const BbsAnswer save = Post("/bbs/editsave", cookie, "");
    EXPECT_EQ(save.status, "403 Forbidden");
    EXPECT_EQ(save.body, "For sysops.");
}

TEST_F(BbsRouterTest, FollowRules) {
    const int64_t ann = Member("Ann", 50), bob = Member("Bob", 50);
    const std::string cookie = LogIn(ann);
    const int64_t open = AddArea("Open"), closed = AddArea("Closed", 90);
    const int64_t root = AddMessage(open, "Root", "r\n");
    const std::string a = std::to_string(open);
    EXPECT_EQ(Post("/bbs/follow", cookie, "kind=area&t=" + a).Header("Location"), "/bbs/area/" + a);
    EXPECT_EQ(IsFollowing(ann, "area", open), 1);
    Post("/bbs/follow", cookie, "kind=area&t=" + std::to_string(closed));
    EXPECT_EQ(IsFollowing(ann, "area", closed), 0);
    // back=12 sends the reader to that message although this board holds no message 12: the number
    // isn't looked up.
    EXPECT_EQ(Post("/bbs/follow", cookie, "kind=thread&t=" + std::to_string(root) + "&back=12")
                  .Header("Location"),
              "/bbs/msg/12");
    EXPECT_EQ(IsFollowing(ann, "thread", root), 1);
    // By name: oneself and a second naming change nothing; Stop (kind and t) removes.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            Post("/bbs/follow", cookie, "kind=user&who=+bob+&back=following").Header("Location"),
            "/bbs/following");
    // Two requests by name leave the follow in place, as naming only adds; a plain toggle would
    // have ended with none.
    EXPECT_EQ(IsFollowing(ann, "user", bob), 1);
    Post("/bbs/follow", cookie, "kind=user&who=Ann");
    EXPECT_EQ(IsFollowing(ann, "user", ann), 0);
    Post("/bbs/follow", cookie, "kind=user&t=" + std::to_string(bob) + "&back=following");
    EXPECT_EQ(IsFollowing(ann, "user", bob), 0);
}

TEST_F(BbsRouterTest, ReactSetsOneAndZeroOrSixClears) {
    const int64_t ann = Member("Ann", 50);
    const std::string cookie = LogIn(ann);
    const int64_t msg = AddMessage(AddArea("Open"), "Hi", "x\n");
    const int64_t hidden = AddMessage(AddArea("Closed", 90), "No", "x\n");
    const std::string m = "m=" + std::to_string(msg);
    auto kind = [&] {
        return QueryInt(
            "SELECT COALESCE(MAX(kind), -1) FROM reactions WHERE msg = :m AND user = :u",
            {{":m", msg}, {":u", ann}});
    };
    EXPECT_EQ(Post("/bbs/react", cookie, m + "&k=2").Header("Location"),
              "/bbs/msg/" + std::to_string(msg));
    EXPECT_EQ(kind(), 2);
    Post("/bbs/react", cookie, m + "&k=5");
    EXPECT_EQ(kind(), 5);
    // Kinds run from 1 to 5. Zero, six and a missing k all clear, and k=3 is set first in each
    // round so that there is something to clear.
    for (const char* k : {"&k=0", "&k=6", ""}) {
        Post("/bbs/react", cookie, m + "&k=3");
        Post("/bbs/react", cookie, m + k);
        EXPECT_EQ(kind(), -1) << k;
    }
    // Ann can't read the area of the hidden message, so nothing is stored; her own reaction was
    // cleared in the last round, which makes the total 0.
    Post("/bbs/react", cookie, "m=" + std::to_string(hidden) + "&k=1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM reactions"), 0);
}

TEST_F(BbsRouterTest, MailDeleteOnlyTouchesOwnMail) {
    const int64_t ann = Member("Ann", 50), bob = Member("Bob", 50);
    const std::string cookie = LogIn(ann);
    ExecSql(
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(0, 'x', :u, "
        "'s', 'b', 0)",
        {{":u", bob}});
    const int64_t bobs = LastInsertId();
    EXPECT_EQ(Post("/bbs/mail/delete", cookie, "id=" + std::to_string(bobs)).Header("Location"),
              "/bbs/mail");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail"), 1);
}

TEST_F(BbsRouterTest, NavigationCounts) {
    const int64_t ann = Member("Ann", 50);
    WebSession s;
    s.userId = ann;
    s.handle = "A<nn";
    s.level = 50;
    // With nothing unread the link carries no number; a zero is left out, not shown as (0).
    EXPECT_TRUE(Has(BbsPage("T", "", &s), "<a href=/bbs/mail>Mail</a>"));
    for (int i = 0; i < 3; ++i)
        ExecSql(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(0, 'x', "
            ":u, 's', 'b', 0)",
            {{":u", ann}});
    ExecSql("INSERT INTO alerts(user, msg, why, made, seen) VALUES(:u, 1, 'w', 0, 0)",
            {{":u", ann}});
    const std::string page = BbsPage("T", "", &s);
    EXPECT_TRUE(Has(page, "<a href=/bbs/mail>Mail (3)</a>"));
    EXPECT_TRUE(Has(page, "<a href=/bbs/following>Following (1)</a>"));
    EXPECT_TRUE(Has(page, "<span class=me>A&lt;nn &middot;"));
    EXPECT_FALSE(Has(page, "Page editor"));
}

}  // namespace
