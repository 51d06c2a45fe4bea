// The web BBS against the real binary: the login and its cookie with curl, every page and
// action through python3's http.client and html.parser (with a telnet caller who hears of the
// post and the upload), the wrong-login limit and the ban, offline mail links, and headless
// Chromium logging in, replying, reacting and uploading.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/qwk.h"
#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

// Folds stderr into the output, so an error from curl or python3 shows up in the compared text and
// in the failure message.
std::string RunCommand(const std::string& command) {
    return ShellOutput(command + " 2>&1");
}

// The name is matched only right after a line break, so the same word inside another header's
// value is not taken. The case must match, and the first hit wins. The 4 added to the name's size
// skips the CRLF in front and the ": " behind. A missing header gives "".
std::string HeaderOf(const std::string& answer, const std::string& name) {
    const size_t at = answer.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 4;
    return answer.substr(start, answer.find("\r\n", start) - start);
}

class BbsE2e : public ::testing::Test {
  protected:
    TempFolder dir;
    // These stay 0 until Start picks free ports; https stays 0 unless the test asks for it.
    int telnet = 0, http = 0, https = 0;
    ServerProcess server;

    // Starts the board, seeds members, areas, messages, a mail and file areas, and starts it
    // again (the moderation words are read at start-up).
    void Start(const std::string& extra = "", bool withHttps = false) {
        telnet = FreeTcpPort();
        http = FreeTcpPort();
        std::map<std::string, int> ports{{"telnet_port", telnet}, {"http_port", http}};
        // The chained assignment puts one port both in the settings and in the member the test
        // builds its address from.
        if (withHttps) ports["https_port"] = https = FreeTcpPort();
        const std::string ini = WriteMinimalIni(
            dir.path, ports, "[moderation]\r\nwords = badword\r\naction = reject\r\n\r\n" + extra);
        if (withHttps) {
            // The settings are rewritten before StartServer runs, since the process must find the
            // keys there when it starts. "[tls]\r\n" is 7 characters, so both keys land directly
            // under the section's own line; this relies on WriteMinimalIni writing that section
            // with CRLF line ends.
            std::string text = ReadTextFile(ini);
            text.insert(text.find("[tls]\r\n") + 7, "key = auto\r\ncert = auto\r\n");
            std::ofstream(ini, std::ios::binary) << text;
        }
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs)) << CapturedStderr(dir.path);
        {
            // The rows go in after the log says the board is up and while it runs. The inner block
            // destroys db before the test goes on to its own requests and queries.
            BoardDb db(dir.path);
            db.User(11, "Ann", 50);
            db.User(12, "Bob", 50);
            db.User(13, "Cy", 10);
            db.Area(20, "Lounge", 1);
            db.Area(21, "Moderated", 2);
            db.Area(22, "Other", 3);
            db.Exec("UPDATE areas SET moderated = 1 WHERE id = 21");
            // Message 900 is the one the Chromium test replies to and reacts to, so its id and its
            // area 20 must stay in step with that test.
            db.Message(900, 20, 12, "Bob", "Hello there", "hello everyone\nthe zebra says hi\n");
            db.Message(901, 22, 12, "Bob", "Elsewhere", "x\n");
            // No isread is given, so the column's default applies. OfflineMailLinks counts this
            // row as one of Ann's two unread mails.
            db.Exec(
                "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(12, "
                "'Bob', 11, 'Welcome', 'hi\n', 0)");
            ASSERT_TRUE(db.ok);
        }
        for (const char* area : {"uploads", "open", "secret"})
            std::filesystem::create_directories(dir.path + "/files/" + area);
        // The 90 here and in secret's area.txt is above the 50 that Ann and Bob are seeded with.
        std::ofstream(dir.path + "/files/open/area.txt") << "Open\r\nupload_level = 90\r\n";
        std::ofstream(dir.path + "/files/secret/area.txt") << "Secret\r\nlevel = 90\r\n";
        // Both areas get the same file and description, so only their area.txt tells them apart.
        for (const char* area : {"open", "secret"}) {
            std::ofstream(dir.path + "/files/" + area + "/zebra.txt") << "z";
            std::ofstream(dir.path + "/files/" + area + "/FILES.BBS")
                << "zebra.txt zebra notes\r\n";
        }
    }
    void TearDown() override {
        // TearDown also runs when a test skipped before Start, as OfflineMailLinks can; there is
        // no process to stop then.
        if (server.pid > 0) StopServer(server);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(http); }
    // One jar is both read and written, so a cookie set by one answer goes out with the next
    // request. -i puts the headers in the output for HeaderOf, and without -L curl shows a
    // redirect instead of following it. args goes through the shell, so callers must quote
    // addresses holding ? or &.
    std::string Curl(const std::string& args) {
        return RunCommand("curl -s -i --max-time 10 -b " + dir.path + "/jar -c " + dir.path +
                          "/jar " + args);
    }
    // One raw request; what came back before the server closed.
    std::string Ask(const std::string& request) {
        // The checks are EXPECT because ASSERT can't be used in a function that returns a value.
        // The wait ends when the server closes the connection, so a server that kept it open would
        // fail here after 5 seconds.
        TcpClient c;
        EXPECT_TRUE(c.Connect(http, 2000));
        EXPECT_TRUE(c.Send(request));
        EXPECT_TRUE(c.WaitForClose(5000));
        return c.received;
    }
    // Handle and password go into the form as they are, so they must not hold &, %, + or other
    // characters that need encoding. Content-Length counts the whole body: "u=Ann&p=wrong" is 13.
    std::string LoginRequest(const std::string& handle, const std::string& password) {
        const std::string body = "u=" + handle + "&p=" + password;
        return Ask("POST /bbs/login HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
    }
};

TEST_F(BbsE2e, LoginCookieBackRuleAndLogout) {
    Start("", true);
    // The jar is still empty, so this request carries no cookie and must be sent to the login
    // page.
    std::string got = Curl(Base() + "/bbs");
    EXPECT_EQ(got.rfind("HTTP/1.1 303 See Other\r\n", 0), 0u) << got;
    EXPECT_EQ(HeaderOf(got, "Location"), "/bbs/login?back=/bbs");
    // The way back keeps the path but drops the query: ?before=100 is gone from the Location.
    got = Curl("'" + Base() + "/bbs/area/3?before=100'");
    EXPECT_EQ(HeaderOf(got, "Location"), "/bbs/login?back=/bbs/area/3");
    // The way back is taken only when it is /bbs itself or lies below /bbs/; otherwise the login
    // leads to /bbs. "/bbsx/y" merely shares the first letters. "/bbs/a%0Ab" does lie below, but
    // %0A decodes to a line feed, which would break the Location header in two.
    struct Case {
        const char *back, *location;
    } cases[] = {
        {"/bbs/msg/9", "/bbs/msg/9"},        {"/bbs", "/bbs"},       {"/bbsx/y", "/bbs"},
        {"http://example.com/bbs/", "/bbs"}, {"/bbs/a%0Ab", "/bbs"},
    };
    for (const Case& c : cases) {
        // --data-raw makes this a POST and sends the text unchanged, so %0A reaches the board
        // still encoded.
        got = Curl("--data-raw 'u=Ann&p=" + std::string(kCallerPassword) + "&back=" + c.back +
                   "' " + Base() + "/bbs/login");
        EXPECT_EQ(HeaderOf(got, "Location"), c.location) << c.back;
        const std::string cookie = HeaderOf(got, "Set-Cookie");
        // The fixed text is 54 characters, so a cookie line of 86 leaves exactly 32 for the
        // session value. The exact length also shows that no "; Secure" is added over plain HTTP.
        EXPECT_EQ(cookie.size(), std::string("ovbbs=; Path=/; HttpOnly; SameSite=Lax; "
                                             "Max-Age=604800")
                                         .size() +
                                     32)
            << cookie;
        EXPECT_NE(cookie.find("; Path=/; HttpOnly; SameSite=Lax; Max-Age=604800"),
                  std::string::npos);
    }
    // One row for each of the five logins above, also for those whose way back was refused. A new
    // entry in cases changes this number.
    EXPECT_EQ(QueryBoardValue(dir.path,
                              "SELECT COUNT(*) FROM callers WHERE iface = 'web' AND "
                              "node = 0 AND name = 'Ann'"),
              "5");
    got = Curl(Base() + "/bbs");
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got;
    // Max-Age=0 makes curl drop the cookie from the jar, so the next request goes out without one
    // and is redirected again.
    got = Curl(Base() + "/bbs/logout");
    EXPECT_EQ(HeaderOf(got, "Set-Cookie"), "ovbbs=; Path=/; Max-Age=0");
    got = Curl(Base() + "/bbs");
    EXPECT_EQ(got.rfind("HTTP/1.1 303 See Other\r\n", 0), 0u) << got;
    // Over HTTPS both cookie lines say Secure.
    got = RunCommand(
        "curl -s -i -k --max-time 10 --data-raw 'u=Ann&p=" + std::string(kCallerPassword) +
        "' https://127.0.0.1:" + std::to_string(https) + "/bbs/login");
    // This login was made without the jar, and with -k because curl can't verify the certificate
    // the board made for itself (cert = auto).
    EXPECT_NE(HeaderOf(got, "Set-Cookie").find("Max-Age=604800; Secure"), std::string::npos) << got;
}

TEST_F(BbsE2e, PagesActionsAndNoticesToATelnetCaller) {
    Start();
    Caller bob;
    bob.name = "Bob";
    // Bob must be logged on before the script acts, since the notices checked below go to a caller
    // who is online.
    ASSERT_TRUE(bob.Connect(telnet, Probes::kXterm));
    ASSERT_TRUE(bob.LogOn("Bob"));
    const std::string out =
        RunCommand("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/bbs_web_check.py " + Base() +
                   " " + dir.path + "/data/orvik.db " + kCallerPassword);
    // RunCommand includes stderr, so a Python traceback or even a warning breaks this comparison
    // and is shown in the failure.
    EXPECT_EQ(out, "ok\n") << out;
    EXPECT_TRUE(bob.WaitFor("** Ann wrote to you in Lounge **")) << bob.Screen();
    EXPECT_TRUE(bob.WaitFor("** Ann uploaded a.zip (from the web) **")) << bob.Screen();
    // The name is padded to 14 columns: "a.zip" and nine spaces. The uploader's handle follows the
    // description in brackets.
    EXPECT_EQ(ReadTextFile(dir.path + "/files/uploads/FILES.BBS"), "a.zip         Demo [Ann]\r\n");
    // "z" is no hex digit, so \x04 ends before it and the expected content is 7 bytes long.
    EXPECT_EQ(ReadTextFile(dir.path + "/files/uploads/a.zip"), std::string("PK\x03\x04zip"));
    // The two entries are a.zip and FILES.BBS, so no temporary file or refused upload may be left
    // in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path + "/files/uploads"),
                            std::filesystem::directory_iterator{}),
              2);
}

TEST_F(BbsE2e, SixthLoginRefusedEvenWhenRight) {
    Start();
    // Each of the five wrong tries must still get the ordinary answer, so the limit takes effect
    // at the sixth and not before. The page writes the apostrophe as &#39;.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(LoginRequest("Ann", "wrong").find("That handle and password aren&#39;t right."),
                  std::string::npos);
    // The password is right this time: the count of earlier failures decides, not the password.
    const std::string sixth = LoginRequest("Ann", kCallerPassword);
    EXPECT_NE(sixth.find("Too many wrong passwords: try again in ten minutes."), std::string::npos)
        << sixth;
    EXPECT_TRUE(WaitForLogLine(dir.path, "web: failed login as Ann from 127.0.0.1", 2000));
}

TEST_F(BbsE2e, WrongLoginsBanTheAddress) {
    // login_fails = 3 matches the three wrong logins below, so the last of them must bring the
    // ban.
    Start("[security]\r\nallow =\r\nlogin_fails = 3\r\n");
    for (int i = 0; i < 3; ++i) LoginRequest("Ann", "wrong");
    // Waiting for the log line makes sure the ban is in force before the next request tests it.
    EXPECT_TRUE(WaitForLogLine(dir.path, "banned 127.0.0.1", 3000));
    // Ask still expects to connect and send, so the ban shows as a connection closed without a
    // single byte of answer.
    EXPECT_EQ(Ask("GET /bbs HTTP/1.1\r\n\r\n"), "");
}

TEST_F(BbsE2e, OfflineMailLinks) {
    // The skip comes before Start, so no server is launched for a test that can't run.
    if (QwkPacketId().empty()) GTEST_SKIP() << "offline mail packets are not built yet";
    Start();
    {
        BoardDb db(dir.path);
        // With the mail seeded by Start, Ann now has two unread mails; the counts of 0 and 2 below
        // rest on that.
        db.Exec(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(12, "
            "'Bob', 11, 'Second', 'more\n', 0)");
    }
    Caller ann;
    ann.name = "Ann";
    ann.withoutCr = true;
    ASSERT_TRUE(ann.Connect(telnet, Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Ann"));
    ASSERT_TRUE(ann.Answer("R", "Offline mail"));
    ASSERT_TRUE(ann.Answer("D", "a web link"));
    ASSERT_TRUE(ann.Answer("W", "Press a key"));
    const std::string screen = ann.Screen();
    const size_t at = screen.find("/qwk/");
    ASSERT_NE(at, std::string::npos) << screen;
    // "/qwk/" is 5 characters, and the 24 after it are the token.
    const std::string token = screen.substr(at + 5, 24);
    const std::string qwkUrl = Base() + "/qwk/" + token + "/x.QWK";
    // The packet goes to a file, so the status code is all that curl prints.
    const std::string first = RunCommand("curl -s --max-time 10 -o " + dir.path +
                                         "/one.qwk -w "
                                         "'%{http_code}' " +
                                         qwkUrl);
    EXPECT_EQ(first, "200");
    // As long as its zip: python3's zipfile reads it, and it ends with the end record.
    const std::string zipCheck = RunCommand("/usr/bin/python3 " + std::string(ORVIK_SOURCE_DIR) +
                                            "/tests/e2e/zip_length.py " + dir.path + "/one.qwk");
    EXPECT_EQ(zipCheck.rfind("ok ", 0), 0u) << zipCheck;
    // Fetching the packet marks both mails as read.
    EXPECT_EQ(QueryBoardValue(dir.path,
                              "SELECT COUNT(*) FROM mail WHERE touser = 11 AND isread "
                              "= 0"),
              "0");
    {
        BoardDb db(dir.path);
        // The mails are set back to unread by hand, so that a second fetch which marked them again
        // would be noticed.
        db.Exec("UPDATE mail SET isread = 0 WHERE touser = 11");
    }
    EXPECT_EQ(
        RunCommand("curl -s --max-time 10 -o " + dir.path + "/two.qwk -w '%{http_code}' " + qwkUrl),
        "200");
    // The same link gives the same bytes again, although the mails changed in between, and the
    // count below shows that this fetch left both unread.
    EXPECT_EQ(ReadTextFile(dir.path + "/one.qwk"), ReadTextFile(dir.path + "/two.qwk"));
    EXPECT_EQ(QueryBoardValue(dir.path,
                              "SELECT COUNT(*) FROM mail WHERE touser = 11 AND isread "
                              "= 0"),
              "2");
    // The reply link: a QWK token there is refused, an empty body is "Nothing came.", and a
    // small REP packet is imported.
    std::string got = RunCommand("curl -s -i --max-time 10 " + Base() + "/rep/" + token);
    EXPECT_EQ(got.rfind("HTTP/1.1 404", 0), 0u) << got;
    EXPECT_NE(got.find("ask for a new one at the Offline mail menu."), std::string::npos);
    // The caller still stands at "Press a key" from the first link; the space brings back the menu
    // that "U" needs.
    ASSERT_TRUE(ann.Answer(" ", "Offline mail"));
    ASSERT_TRUE(ann.Answer("U", "(Q to stop)"));
    ASSERT_TRUE(ann.Answer("W", "Press a key"));
    const std::string repScreen = ann.Screen();
    const size_t repAt = repScreen.find("/rep/");
    ASSERT_NE(repAt, std::string::npos) << repScreen;
    const std::string repUrl = Base() + "/rep/" + repScreen.substr(repAt + 5, 24);
    // An empty post must not use up the link, because the same address takes the real packet
    // further down.
    got = RunCommand("curl -s -i --max-time 10 -X POST --data-binary '' " + repUrl);
    EXPECT_EQ(got.rfind("HTTP/1.1 400 Bad Request", 0), 0u) << got;
    EXPECT_NE(got.find("Nothing came."), std::string::npos);
    const std::string id = "E2ETESTB";  // the packet id of the board's name, E2E Test BBS
    const std::string rep = dir.path + "/" + id + ".REP";
    RunCommand("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/bbs_make_rep.py " + rep + " " + id +
               " 20");
    // Counted just before the upload, so the check is on one added message and does not depend on
    // what is already in area 20.
    const int64_t before =
        std::stoll(QueryBoardValue(dir.path, "SELECT COUNT(*) FROM messages WHERE area = 20"));
    // --data-binary with @ sends the file's bytes unchanged; plain --data would strip line breaks
    // and damage the packet.
    got = RunCommand("curl -s -i --max-time 10 -X POST --data-binary @" + rep + " " + repUrl);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 OK", 0), 0u) << got;
    EXPECT_EQ(
        std::stoll(QueryBoardValue(dir.path, "SELECT COUNT(*) FROM messages WHERE area = 20")),
        before + 1)
        << got;
}

TEST_F(BbsE2e, ChromiumLogsInRepliesReactsAndUploads) {
    // A missing browser fails this test; it is not skipped.
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    Start();
    // The spaces and brackets are there to be replaced: each of the four becomes one "_", which
    // turns "my photo (1).jpg" into "my_photo__1_.jpg".
    const std::string upload = dir.path + "/my photo (1).jpg";
    std::ofstream(upload, std::ios::binary) << "JPEGDATA";
    const BrowserRun run =
        RunBrowserScript("bbs_member.mjs", {Base(), "Ann", kCallerPassword, "900", upload});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Uploaded: my_photo__1_.jpg is in uploads"), std::string::npos)
        << run.output;
    // Exactly one reply: a form sent twice by the browser would give 2.
    EXPECT_EQ(QueryBoardValue(dir.path,
                              "SELECT COUNT(*) FROM messages WHERE replyto = 900 AND "
                              "fromname = 'Ann'"),
              "1");
    // User 11 is Ann and 900 is the message id handed to the script.
    EXPECT_EQ(QueryBoardValue(dir.path, "SELECT kind FROM reactions WHERE msg = 900 AND user = 11"),
              "2");
    EXPECT_EQ(ReadTextFile(dir.path + "/files/uploads/my_photo__1_.jpg"), "JPEGDATA");
}

}  // namespace
