// The news and mail services end to end: the real server on free ports, python3's nntplib,
// poplib and smtplib (tests/e2e/mail_news_client.py), openssl s_client for STARTTLS and the
// TLS ports, and Debian's suck fetching a group.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/board_db.h"
#include "support/e2e_caller.h"
#include "support/small_quarantine.h"

namespace {

// The order matters: Client pairs these keys by index with its own list of protocol names, so a
// key added or moved here must be added or moved there too.
const char* const kPorts[] = {"nntp_port",  "nntps_port", "pop3_port",
                              "pop3s_port", "smtp_port",  "smtps_port"};

// Wraps the text in single quotes for the shell but escapes nothing inside, so it suits only text
// without a single quote, such as the paths used here.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

struct MailNewsBoard {
    TempFolder dir;
    ServerProcess server;
    std::map<std::string, int> ports;

    // The three strings are ini text that has to bring its own line ends: keys such as "guest =
    // 0\r\n", TLS keys such as "plain_passwords = 0\r\n", and whole sections with their headers.
    // An empty string adds nothing.
    bool Start(const std::string& system, const std::string& tlsExtra,
               const std::string& sections) {
        for (const char* k : kPorts) ports[k] = FreeTcpPort();
        return StartSeededServer(
            dir.path, server, ports, {system, tlsExtra, sections},
            [](BoardDb& db) {
                db.User(11, "Ann", 50);
                db.User(12, "Bob", 50);
                db.User(13, "Newbie", 20);
                db.Area(21, "General Chat", 1);
                db.Area(22, "Announcements", 2);
                db.Area(23, "Sysop Corner", 3);
                db.Area(24, "Moderated", 4);
                // 100 lies above the levels the seeded users have (50, 50 and 20), so
                // Announcements and Sysop Corner test what is closed to ordinary callers.
                db.Exec("UPDATE areas SET writelevel = 100 WHERE id = 22");
                db.Exec("UPDATE areas SET readlevel = 100 WHERE id = 23");
                db.Exec("UPDATE areas SET moderated = 1 WHERE id = 24");
                // NNTP and POP3 end a text with a lone dot, so a body line that starts with a dot
                // must be sent with that dot doubled.
                db.Message(101, 21, 12, "Bob", "First post", "Hello.\n.hidden dot line\nBye.\n");
                // Copied raw into an article, these line breaks would end the header early and
                // make X-Injected a header of its own.
                db.Message(102, 21, 12, "Bad\r\nName", "Evil\r\nX-Injected: yes", "Body.\n");
                db.Message(103, 22, 12, "Bob", "News", "Read me.\n");
                db.Message(104, 23, 12, "Bob", "Secret", "Sysops only.\n");
                db.Exec(
                    "INSERT INTO mail(id, fromuser, fromname, touser, subject, body, sent) "
                    "VALUES(1, 12, 'Bob', 11, 'Hi Ann', 'Line one\r\n.starts with a dot\r\n', "
                    "CAST(strftime('%s','now') AS INTEGER))");
                // The second mail has no local sender (user 0), a network reply address, a line
                // break in its subject, a body without a final newline and a date of 0.
                db.Exec(
                    "INSERT INTO mail(id, fromuser, fromname, touser, subject, body, sent, "
                    "replyaddr) VALUES(2, 0, 'Bob Smith (1:234/56)', 11, 'Evil\r\nX-Injected: "
                    "1', 'From far away.', 0, 'Bob Smith@1:234/56')");
            },
            "listening: SMTP over TLS");
    }
    // Each test ends by stopping its server and expecting exit status 0. The pid check skips this
    // when no server came up.
    ~MailNewsBoard() {
        if (server.pid > 0) {
            EXPECT_EQ(StopServer(server), 0);
        }
    }
    std::string Db() const { return dir.path + "/data/orvik.db"; }
    std::string Log() const { return AllLogText(dir.path); }
    // Runs one check of the client script; its output, the test failing when it did.
    std::string Client(const std::string& check) {
        // The check name goes in unquoted, so it must be a single shell word.
        std::string cmd = "/usr/bin/python3 " +
                          Quoted(std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/mail_news_client.py") +
                          " " + check + " " + Quoted(Db());
        const char* names[] = {"nntp", "nntps", "pop3", "pop3s", "smtp", "smtps"};
        for (size_t i = 0; i < 6; ++i)
            cmd += " " + std::string(names[i]) + "=" + std::to_string(ports[kPorts[i]]);
        cmd += " pid=" + std::to_string(server.pid) + " 2>&1";
        int code = -1;
        // A hung script is ended by timeout after 120 seconds with a status other than 0, so it
        // fails the test below instead of blocking the run.
        const std::string out = ShellOutput("timeout 120 " + cmd, &code);
        EXPECT_EQ(code, 0) << check << ":\n" << out << "\n" << Log();
        return out;
    }
    // The key must be one of kPorts: operator[] would quietly add an unknown one with port 0.
    int Port(const char* key) { return ports[key]; }
};

}  // namespace

TEST(MailNewsE2e, NewsreadersReadListAndPost) {
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("", "", "[moderation]\r\nwords = spamword\r\naction = reject\r\n"));
    EXPECT_NE(board.Client("nntp").find("nntp ok"), std::string::npos);
    const std::string log = board.Log();
    EXPECT_NE(log.find("nntp: 127.0.0.1 is on TLS now (STARTTLS)"), std::string::npos) << log;
    EXPECT_NE(log.find("nntp: Ann logged in from 127.0.0.1"), std::string::npos) << log;
    EXPECT_NE(log.find("nntp: Ann posted in General Chat"), std::string::npos) << log;

    // suck fetches the group with a login and gets the same articles.
    const std::string out = board.dir.path + "/suck";
    std::filesystem::create_directories(out + "/tmp");
    std::filesystem::create_directories(out + "/msgs");
    // Each line names a group and the last article already fetched; 0 makes suck start from the
    // beginning.
    std::ofstream(out + "/sucknewsrc") << "orvik.general-chat 0\n";
    int code = -1;
    // The files left in msgs decide the result; suck's own output is kept to explain a failure.
    const std::string suck = ShellOutput(
        "cd " + Quoted(out) + " && timeout 60 suck 127.0.0.1 -N " +
            std::to_string(board.Port("nntp_port")) + " -U Ann -P secret12 -dd " + Quoted(out) +
            " -dt " + Quoted(out + "/tmp") + " -dm " + Quoted(out + "/msgs") + " -m -q 2>&1",
        &code);
    int articles = 0;
    bool first = false;
    for (const auto& e : std::filesystem::directory_iterator(out + "/msgs")) {
        if (!e.is_regular_file()) continue;
        ++articles;
        if (ReadTextFile(e.path()).find("Subject: First post") != std::string::npos) first = true;
    }
    EXPECT_EQ(articles, 3) << suck;  // two seeded and the reply posted above
    EXPECT_TRUE(first) << suck;
}

TEST(MailNewsE2e, GuestsOffNeedALogin) {
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("guest = 0\r\n", "", ""));
    EXPECT_NE(board.Client("nntp_no_guest").find("no guest ok"), std::string::npos);
}

TEST(MailNewsE2e, MailProgramsCollectAndSend) {
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("", "", "[fido]\r\naddress = 2:250/1\r\n"));
    EXPECT_NE(board.Client("pop3").find("pop3 ok"), std::string::npos);
    EXPECT_NE(board.Client("smtp").find("smtp ok"), std::string::npos);
    EXPECT_NE(board.Client("smtp_fido").find("fido ok"), std::string::npos);
    EXPECT_NE(board.Client("two_at_once").find("two ok"), std::string::npos);
    const std::string log = board.Log();
    EXPECT_NE(log.find("pop3: Ann deleted 1 messages"), std::string::npos) << log;
    EXPECT_NE(log.find("smtp: 127.0.0.2 is on TLS now (STARTTLS)"), std::string::npos) << log;
    EXPECT_NE(log.find("smtp: 127.0.0.3 is on TLS now (STARTTLS)"), std::string::npos) << log;
    EXPECT_NE(log.find("smtp: Ann logged in from 127.0.0.2"), std::string::npos) << log;
    EXPECT_NE(log.find("smtp: wrong handle or password ('Ann') from 127.0.0.3"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("wrong handle or password ('Ann') from 127.0.0.2"), std::string::npos);
}

TEST(MailNewsE2e, PasswordsOnlyOverTls) {
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("", "plain_passwords = 0\r\n", ""));
    EXPECT_NE(board.Client("tls_only").find("tls only ok"), std::string::npos);
    // A login refused for lack of TLS must not be logged as a wrong password.
    EXPECT_EQ(board.Log().find("wrong handle or password"), std::string::npos) << board.Log();
}

TEST(MailNewsE2e, OpensslStartTlsAndTlsPorts) {
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("", "", ""));
    const struct {
        const char *proto, *plain, *tls, *greeting, *word;
    } cases[] = {{"nntp", "nntp_port", "nntps_port", "200 E2E Test BBS news server", "nntp"},
                 {"pop3", "pop3_port", "pop3s_port", "+OK E2E Test BBS mail", "pop3"},
                 {"smtp", "smtp_port", "smtps_port", "220 localhost ESMTP Orvik", "smtp"}};
    for (const auto& c : cases) {
        int code = -1;
        // The sleep holds the input open until the handshake is over; QUIT then ends the session,
        // and timeout limits a stuck one.
        std::string out = ShellOutput(
            "(sleep 2; echo QUIT) | timeout 20 openssl s_client -starttls " + std::string(c.proto) +
                " -connect 127.0.0.1:" + std::to_string(board.Port(c.plain)) + " 2>&1",
            &code);
        // Only the presence of the line is checked, not its code, so the certificate need not
        // verify.
        EXPECT_NE(out.find("Verify return code"), std::string::npos) << c.proto << out;
        // The log line may be written after openssl has ended, hence the wait of up to 5 seconds.
        EXPECT_TRUE(WaitForLogLine(
            board.dir.path, std::string(c.word) + ": 127.0.0.1 is on TLS now (STARTTLS)", 5000))
            << board.Log();
        // With -quiet and stderr dropped, the output holds just what the server sent, so the
        // greeting must stand at position 0.
        out = ShellOutput(
            "(sleep 2; echo QUIT) | timeout 20 openssl s_client -quiet -connect 127.0.0.1:" +
                std::to_string(board.Port(c.tls)) + " 2>/dev/null",
            &code);
        EXPECT_EQ(out.rfind(c.greeting, 0), 0u) << c.proto << out;
    }
}

TEST(MailNewsE2e, AClientThatNeverReadsCostsLittle) {
    SmallQuarantine quarantine;  // the growth measured is what the server holds
    // Declared after the quarantine, so that is in place before the server starts and lasts until
    // it has stopped.
    MailNewsBoard board;
    ASSERT_TRUE(board.Start("", "", ""));
    EXPECT_NE(board.Client("flood").find("flood ok"), std::string::npos);
}
