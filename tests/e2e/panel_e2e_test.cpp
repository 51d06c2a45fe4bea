// The sysop panel and the first-run setup on the real binary: curl for the setup and the
// login, python3's html.parser over every page, telnet callers that are kicked and reached
// by a broadcast, bans tried with netcat from another loopback address, a backup checked by
// sqlite3.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/panel_board.h"

namespace {

// Starts the real board and works its setup and panel from outside, with curl, telnet callers,
// plain sockets and a browser, then checks the database, the ini, the log or what callers see. A
// board started without SeedStaff has no users, which is what opens /setup; the others get Boss,
// whose level lets him into the panel, and two lower accounts. LogIn returns a cookie and a form
// token, and a post needs both from the same login. Tests that change the ini stop the server
// first and restart it to have the change read.
void SeedStaff(BoardDb& db) {
    db.User(1, "Boss", 100);
    db.User(2, "Member", 50);
    db.User(3, "Other", 20);
}

TEST(PanelE2e, SetupFromCurlMakesTheSysopAndKeepsTheIni) {
    PanelBoard board;
    ASSERT_TRUE(board.Start());
    ASSERT_TRUE(StopServer(board.server) == 0);
    // An ini with comments, blank lines and the keys the setup writes.
    const std::string ini = board.dir.path + "/orvik.ini";
    std::string text = ReadTextFile(ini);
    text = "; my board\r\n" + text;
    // The 21 characters replaced are the whole line: 19 for "name = E2E Test BBS" and two for its
    // line end.
    text.replace(text.find("name = E2E Test BBS\r\n"), 21,
                 "name = E2E Test BBS\r\n; who runs it\r\nsysop = Sysop\r\n");
    {
        // Written in binary so the CRLF line ends stay, because the file is compared byte for byte
        // later.
        FILE* f = std::fopen(ini.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(board.Restart());

    const std::string form = board.Curl("", "/setup");
    ASSERT_NE(form.find("HTTP/1.1 200 OK"), std::string::npos) << form;
    const std::string token = Between(form, "name=f value=", 32);
    ASSERT_EQ(token.size(), 32u);
    // The single quote opened here is left open: each use adds its own f or nothing, and then
    // closes it.
    const std::string fields = "-d 'name=Night+Owl&u=Owl&l=Attic&p=password1&p2=password1";
    // Three posts that must fail: one without a token, one with a made-up token of the right
    // length, 32, and one with the real token but an Origin from elsewhere.
    for (const std::string& args :
         {fields + "'", fields + "&f=madeupmadeupmadeupmadeupmadeupma'",
          fields + "&f=" + token + "' -H 'Origin: http://evil.example'"}) {
        const std::string answer = board.Curl(args, "/setup");
        EXPECT_NE(answer.find("403 Forbidden"), std::string::npos) << args;
        EXPECT_NE(answer.find("Reload the page and try again."), std::string::npos);
    }
    // A page elsewhere whose name was pointed at this machine names itself in Host: it gets
    // neither the form nor a setup, even with its own Origin and a live token.
    const std::string evil = "-H 'Host: evil.example'";
    const std::string evilForm = board.Curl(evil, "/setup");
    EXPECT_NE(evilForm.find("HTTP/1.1 403 Forbidden"), std::string::npos) << evilForm;
    EXPECT_NE(evilForm.find("Setting up is for this machine and its local network."),
              std::string::npos);
    EXPECT_EQ(evilForm.find("name=f value="), std::string::npos);
    const std::string evilPost = board.Curl(
        fields + "&f=" + token + "' " + evil + " -H 'Origin: http://evil.example'", "/setup");
    EXPECT_NE(evilPost.find("HTTP/1.1 403 Forbidden"), std::string::npos) << evilPost;
    // None of the refused posts may have made an account. This has to be checked before the setup
    // that succeeds.
    EXPECT_EQ(QueryBoardDb(board.dir.path, "SELECT COUNT(*) FROM users")[0][0], "0");
    // Named as localhost with the port, the form works as before.
    const std::string local = "localhost:" + std::to_string(board.http);
    const std::string localForm = board.Curl("-H 'Host: " + local + "'", "/setup");
    ASSERT_NE(localForm.find("HTTP/1.1 200 OK"), std::string::npos) << localForm;
    EXPECT_EQ(Between(localForm, "name=f value=", 32).size(), 32u);
    // Uses the token from the first form, which still holds after the refused posts and after the
    // form was served again.
    const std::string done = board.Curl(
        fields + "&f=" + token + "' -H 'Host: " + local + "' -H 'Origin: http://" + local + "'",
        "/setup");
    EXPECT_NE(done.find("Night Owl is ready, and Owl is its sysop."), std::string::npos) << done;
    // $2b$ is how a bcrypt hash begins, so the password isn't stored as typed.
    const auto rows = QueryBoardDb(board.dir.path, "SELECT level, substr(pass, 1, 4) FROM users");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "100");
    EXPECT_EQ(rows[0][1], "$2b$");
    EXPECT_TRUE(WaitForLogLine(
        board.dir.path, "setup: Owl is the sysop of Night Owl (set up from 127.0.0.1)", 3000));

    // The expected ini is the text written above with just three changes: name, sysop and the new
    // location. Remarks, CRLF line ends and the order of keys must therefore survive the setup.
    std::string want = text;
    want.replace(want.find("name = E2E Test BBS"), 19, "name = Night Owl");
    want.replace(want.find("sysop = Sysop"), 13, "sysop = Owl");
    // Where the board is ends its section, and the file is the owner's only.
    want.replace(want.find("[network]"), 9, "location = Attic\r\n[network]");
    EXPECT_EQ(ReadTextFile(ini), want);
    // The permission bits must be exactly read and write for the owner, so a bit too many or too
    // few fails.
    EXPECT_EQ(std::filesystem::status(ini).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Shown at once, without a restart, and after one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "at once" : "after a restart");
        EXPECT_NE(board.Curl("", "/").find("Owl in Attic."), std::string::npos);
        EXPECT_NE(board.Curl("", "/api/status").find("\"location\":\"Attic\""), std::string::npos);
        // The first round sees the running server; it then restarts the board so that the second
        // sees what was read from the ini.
        if (round == 0) {
            ASSERT_EQ(StopServer(board.server), 0);
            ASSERT_TRUE(board.Restart());
        }
    }
    // Once the board has a sysop, the setup page is gone, even after a restart.
    const std::string again = board.Curl("", "/setup");
    EXPECT_NE(again.find("404 Not Found"), std::string::npos);
    EXPECT_NE(again.find("This BBS is set up: its sysop is at /sysop."), std::string::npos);
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(PanelE2e, LoginCookieFormsAndTokensOverHttp) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedStaff));
    // +boss+ decodes to the name with a space on either side and a small b, and still has to match
    // Boss.
    const std::string login = board.Curl("-d 'u=+boss+&p=secret12'", "/sysop/login");
    EXPECT_NE(login.find("303 See Other"), std::string::npos) << login;
    const std::string token = Between(login, "Set-Cookie: ovsysop=", 32);
    EXPECT_NE(
        login.find("Set-Cookie: ovsysop=" + token + "; Path=/sysop; HttpOnly; SameSite=Strict\r\n"),
        std::string::npos);
    // The password is right but the level, 50, is too low. The answer doesn't say which of the two
    // was wrong, and no cookie is set.
    const std::string member = board.Curl("-d 'u=Member&p=secret12'", "/sysop/login");
    EXPECT_NE(member.find("That isn&#39;t a sysop&#39;s handle and password."), std::string::npos);
    EXPECT_EQ(member.find("Set-Cookie"), std::string::npos);
    // The panel's cookie opens nothing of the web BBS.
    EXPECT_EQ(board.Curl("-b 'ovsysop=" + token + "'", "/bbs").find("Log out"), std::string::npos);

    // Two logins of the same account must get different form tokens, since a token belongs to one
    // login.
    const auto [cookie, formToken] = board.LogIn("Boss");
    const auto [otherCookie, otherToken] = board.LogIn("Boss");
    ASSERT_EQ(formToken.size(), 24u);
    ASSERT_NE(formToken, otherToken);
    // The script pairs the first login's cookie with the second login's token, to see that one
    // doesn't serve the other.
    const std::string forms = ShellOutput("/usr/bin/python3 " + std::string(ORVIK_SOURCE_DIR) +
                                          "/tests/e2e/panel_forms.py '" + board.Url("") + "' '" +
                                          cookie + "' '" + otherToken + "' 2>&1");
    EXPECT_NE(forms.find(" passed, 0 failed"), std::string::npos) << forms;
    // Still the three seeded accounts, and no bans: the script's posts changed neither table.
    EXPECT_EQ(QueryBoardDb(board.dir.path, "SELECT COUNT(*) FROM users")[0][0], "3");
    EXPECT_EQ(QueryBoardDb(board.dir.path, "SELECT COUNT(*) FROM bans")[0][0], "0");
    EXPECT_EQ(StopServer(board.server), 0);

    PanelBoard off;
    ASSERT_TRUE(off.Start("", SeedStaff));
    StopServer(off.server);
    std::string ini = ReadTextFile(off.dir.path + "/orvik.ini");
    // The new key goes right after the section header, whose 11 characters, line end included, are
    // put back in front of it.
    ini.replace(ini.find("[network]\r\n"), 11, "[network]\r\nweb_sysop = 0\r\n");
    FILE* f = std::fopen((off.dir.path + "/orvik.ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(ini.data(), 1, ini.size(), f);
    std::fclose(f);
    ASSERT_TRUE(off.Restart());
    // Without arguments this fetches the panel, with them it posts a login; turning the panel off
    // has to close both.
    for (const std::string& args : {std::string(""), std::string("-d 'u=Boss&p=secret12'")}) {
        const std::string answer = off.Curl(args, args.empty() ? "/sysop" : "/sysop/login");
        EXPECT_NE(answer.find("404 Not Found"), std::string::npos);
        EXPECT_NE(answer.find("The web sysop panel is turned off (web_sysop in orvik.ini)."),
                  std::string::npos);
    }
    EXPECT_EQ(StopServer(off.server), 0);
}

// Wrong passwords at either login count against both; each side's cookie opens nothing at the
// other.
TEST(PanelE2e, BothLoginsShareTheWrongPasswordCountAndNotTheirSessions) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedStaff));
    const std::string member = board.Curl("-d 'u=Boss&p=secret12'", "/bbs/login");
    const std::string bbsToken = Between(member, "Set-Cookie: ovbbs=", 32);
    ASSERT_EQ(bbsToken.size(), 32u) << member;
    // With the web BBS cookie the panel shows its login form, which has the field u, and none of
    // its call list.
    const std::string atPanel = board.Curl("-b 'ovbbs=" + bbsToken + "'", "/sysop");
    EXPECT_EQ(atPanel.find("End the call"), std::string::npos) << atPanel;
    EXPECT_NE(atPanel.find("name=u"), std::string::npos) << atPanel;

    const std::string refused = "Too many wrong passwords: try again in ten minutes.";
    // Four wrong tries here and one at the panel make five. None of the five is refused for the
    // count, but the next try is, at either login.
    for (int i = 0; i < 4; ++i) {
        const std::string wrong = board.Curl("-d 'u=Boss&p=wrongpass'", "/bbs/login");
        EXPECT_EQ(wrong.find(refused), std::string::npos) << i;
    }
    EXPECT_EQ(board.Curl("-d 'u=Boss&p=wrongpass'", "/sysop/login").find(refused),
              std::string::npos);
    // Even the right password is refused now, and no session is given.
    for (const char* path : {"/bbs/login", "/sysop/login"}) {
        const std::string right = board.Curl("-d 'u=Boss&p=secret12'", path);
        EXPECT_NE(right.find(refused), std::string::npos) << path << right;
        EXPECT_EQ(right.find("Set-Cookie: ov"), std::string::npos) << path;
    }
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(PanelE2e, TelnetCallersAreListedReachedAndKicked) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedStaff));
    Caller member, other, stranger;
    member.name = "member";
    other.name = "other";
    ASSERT_TRUE(member.Connect(board.telnet, Probes::kXterm));
    ASSERT_TRUE(member.LogOn("Member"));
    ASSERT_TRUE(other.Connect(board.telnet, Probes::kXterm));
    ASSERT_TRUE(other.LogOn("Other"));
    // Connected but not logged on, so the overview must list this call with an empty handle.
    ASSERT_TRUE(stranger.Connect(board.telnet, Probes::kXterm));
    const auto [cookie, token] = board.LogIn("Boss");
    const std::string overview = board.Curl("-b '" + cookie + "'", "/sysop");
    EXPECT_NE(overview.find("<td>Member<td>telnet<td>"), std::string::npos) << overview;
    EXPECT_NE(overview.find("<td>Other<td>telnet<td>"), std::string::npos);
    EXPECT_NE(overview.find("<td><td>telnet<td>"), std::string::npos);

    board.Curl("-b '" + cookie + "' -d 'f=" + token + "&t=Going+down+soon'", "/sysop/broadcast");
    // Both callers have logged on; the broadcast must reach them and name its sender.
    for (Caller* c : {&member, &other})
        EXPECT_TRUE(c->client.ReadUntil("** Boss (sysop): Going down soon **", 5000)) << c->name;

    // The member's node number is in the overview, before its handle.
    const size_t at = overview.find("<td>Member<td>");
    // The row's start tags, <tr><td>, are 8 characters. In "<tr><td>1<td>Member<td>" the row is at
    // 0 and the handle's cell at 9, so 9 - 0 - 8 leaves one character, the node number 1.
    const size_t row = overview.rfind("<tr><td>", at);
    const std::string node = overview.substr(row + 8, at - row - 8);
    const std::string kick =
        board.Curl("-b '" + cookie + "' -d 'f=" + token + "&n=" + node + "'", "/sysop/kick");
    // The message in the address is percent-encoded: %20 for a space and %27 for the apostrophe.
    EXPECT_NE(kick.find("Location: /sysop?ok=Node%20" + node + "%27s%20call%20is%20over."),
              std::string::npos)
        << kick;
    // The caller must be told before the line closes, so the text is awaited first.
    EXPECT_TRUE(member.client.ReadUntil("** The sysop has ended your call. **", 5000));
    EXPECT_TRUE(member.client.WaitForClose(8000));
    EXPECT_FALSE(other.client.peerClosed);
    EXPECT_EQ(StopServer(board.server), 0);
}

// A connection to the port from the source address; -1 when it could not be made.
int ConnectFrom(const std::string& source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // Binding first fixes the source address; the port stays 0, so the system picks a free one. If
    // binding fails, connect isn't tried.
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    // From here on the caller owns the descriptor and has to close it.
    return fd;
}

// Whether the peer closes the connection within the time.
bool ClosedWithin(int fd, int ms) {
    // The time is counted in polls of up to 100 ms, so 500 means at most five of them.
    for (int waited = 0; waited < ms; waited += 100) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            // Data such as a greeting is read and dropped, so that only the end of the connection
            // counts. Zero is an orderly close, and an error such as a reset counts as closed too.
            if (read(fd, buf, sizeof buf) <= 0) return true;
        }
    }
    return false;
}

TEST(PanelE2e, BansHangUpAndRefuseTheAddressAndBackupsAreWhole) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedStaff));
    const auto [cookie, token] = board.LogIn("Boss");
    const int caller = ConnectFrom("127.0.0.2", board.telnet);
    ASSERT_GE(caller, 0);
    // Shows the line stays open by itself; otherwise its closing after the ban would prove
    // nothing.
    ASSERT_FALSE(ClosedWithin(caller, 500));
    // The quote is left open for the uses below, which add their own fields and close it.
    const std::string post = "-b '" + cookie + "' -d 'f=" + token;
    // min=0 means no end: the security page must show this ban as "for good".
    const std::string ban = board.Curl(post + "&ip=127.0.0.2&min=0&why=test&do=ban'", "/sysop/ban");
    EXPECT_NE(ban.find("ok=127.0.0.2%20is%20banned."), std::string::npos) << ban;
    // The ban ends a call that is already connected, and the netcat run below shows that new ones
    // are turned away too.
    EXPECT_TRUE(ClosedWithin(caller, 8000));
    close(caller);
    const std::string nc =
        "nc -s 127.0.0.2 -w 3 127.0.0.1 " + std::to_string(board.telnet) + " </dev/null 2>&1";
    EXPECT_NE(ShellOutput(nc).find("Sorry, connections from 127.0.0.2 are not allowed"),
              std::string::npos);
    const std::string security = board.Curl("-b '" + cookie + "'", "/sysop/security");
    EXPECT_NE(security.find("<td>127.0.0.2<td>for good<td>by Boss: test"), std::string::npos);
    // After the ban is lifted the same netcat command must no longer be refused.
    board.Curl(post + "&ip=127.0.0.2&do=unban'", "/sysop/ban");
    EXPECT_EQ(ShellOutput(nc).find("not allowed"), std::string::npos);
    const std::string own = board.Curl(post + "&ip=127.0.0.1&min=60&do=ban'", "/sysop/ban");
    EXPECT_NE(own.find("is%20on%20the%20allow%20list"), std::string::npos) << own;
    // Lifting the first ban removed its row, and the refused one never made any.
    EXPECT_EQ(QueryBoardDb(board.dir.path, "SELECT COUNT(*) FROM bans")[0][0], "0");

    const std::string backup = board.Curl(post + "'", "/sysop/backup");
    const std::string folder = board.dir.path + "/data/backups/";
    // The ten characters after "orvik-" name the new backup, both for the file on disk and for its
    // row on the security page.
    const std::string name = Between(backup, "orvik-", 10);
    ASSERT_EQ(name.size(), 10u) << backup;
    // SQLite reads through the copy and prints a single ok when it finds nothing wrong.
    EXPECT_EQ(ShellOutput("sqlite3 '" + folder + "orvik-" + name + ".db' 'PRAGMA integrity_check'"),
              "ok\n");
    EXPECT_NE(
        board.Curl("-b '" + cookie + "'", "/sysop/security").find("<td>orvik-" + name + ".db<td>"),
        std::string::npos);
    EXPECT_EQ(StopServer(board.server), 0);
}

}  // namespace

namespace {

// The board starts without accounts, so the first script can go through the setup; the second then
// logs in as the sysop that setup made.
TEST(PanelBrowserE2e, SetupThenDeleteAndMergeThroughTheButtons) {
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    PanelBoard board;
    ASSERT_TRUE(board.Start());
    const BrowserRun setup = RunBrowserScript("panel_setup.mjs", {board.Url("")});
    EXPECT_EQ(setup.exitCode, 0) << setup.output;
    EXPECT_NE(setup.output.find("Browser Board is ready, and Chief is its sysop."),
              std::string::npos)
        << setup.output;
    {
        // The accounts go straight into the running board's database. The inner block closes the
        // connection before the browser starts work on them.
        BoardDb db(board.dir.path);
        db.User(50, "Gone", 20);
        db.User(51, "Anne", 20);
        db.User(52, "Bert", 20);
        ASSERT_TRUE(db.ok);
    }
    const BrowserRun users =
        RunBrowserScript("panel_users.mjs", {board.Url(""), "Chief", "password1"});
    EXPECT_EQ(users.exitCode, 0) << users.output;
    EXPECT_NE(users.output.find("ok: Gone deleted."), std::string::npos) << users.output;
    EXPECT_NE(users.output.find("ok: Anne is now part of Bert."), std::string::npos);
    // These are the questions the page asks before it acts, so the buttons must not delete or
    // merge without them.
    EXPECT_NE(users.output.find("asked: Delete Gone? Their mail goes too; their messages stay."),
              std::string::npos);
    EXPECT_NE(users.output.find("asked: Merge them? This can't be undone."), std::string::npos);
    // Sorting by id in the inner query puts Chief, made by the setup, before Bert with 52. Gone
    // was deleted and Anne went into Bert, so neither is left.
    EXPECT_EQ(QueryBoardDb(
                  board.dir.path,
                  "SELECT group_concat(handle) FROM (SELECT handle FROM users ORDER BY id)")[0][0],
              "Chief,Bert");
    EXPECT_EQ(StopServer(board.server), 0);
}

}  // namespace
