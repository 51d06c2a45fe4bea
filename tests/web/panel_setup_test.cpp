// The first-run setup: who may open it, its form token and Origin check, the form's checks,
// and what a successful setup stores, writes into the ini and changes in memory.
#include <algorithm>
#include <filesystem>

#include "core/settings.h"
#include "federation/orvlink.h"
#include "platform/files.h"
#include "support/e2e.h"
#include "web/panel_fixture.h"
#include "web/setup_page.h"
#include "web/site_page.h"

namespace {

// Runs the setup form against a temporary database and an ini file written fresh for each test. A
// test draws a token with FormToken, sends it back with its fields through Post, then checks the
// answer, the users table, the ini text and the settings in memory. Most refusal tests also check
// that no user was made, since the first local user closes the form for good. The last test leaves
// the form and checks how LoadBoardLinkConfig picks the link's name from an ini.
class SetupTest : public PanelTest {
  protected:
    std::string ini;
    void SetUp() override {
        PanelTest::SetUp();
        // Setup tokens live outside the fixture, so they are cleared before and after each test;
        // one test's token must not be good in another.
        ResetSetupTokens();
        ini = temp.dir.string() + "/orvik.ini";
        // Made to show what a rewrite keeps: comments, a blank line, CRLF ends, and a section and
        // key with capitals. It has no location line, so a setup that is given one has to add it.
        ASSERT_TRUE(WriteWholeFile(ini,
                                   "; the board\r\n[System]\r\nName = Orvik BBS\r\n\r\n"
                                   "; who runs it\r\nsysop = Sysop\r\n[network]\r\n"
                                   "telnet_port = 2323\r\n"));
        BoardSettings.iniPath = ini;
        // Starts equal to the board's name, the state in which a rename has to carry over to the
        // link.
        OrvlinkSettings.name = BoardSettings.name;
    }
    void TearDown() override {
        ResetSetupTokens();
        PanelTest::TearDown();
    }
    // A token from a GET of the form.
    std::string FormToken(const std::string& peer = "127.0.0.1") {
        const std::string body = Request("GET", "/setup", "", "", peer).body;
        const std::string mark = "name=f value=";
        const size_t at = body.find(mark);
        // Without a form in the answer this gives "", which a later post then sends as an empty
        // token.
        return at == std::string::npos ? "" : body.substr(at + mark.size(), 32);
    }
    // Sends no cookie: before setup there is no session, so the token in the body stands on its
    // own.
    PanelAnswer Post(const std::string& fields, const std::string& token,
                     const std::string& headers = "") {
        return Request("POST", "/setup", "", "f=" + token + "&" + fields, "127.0.0.1", headers);
    }
};

// Passes every check on the fields, so a refusal of it comes from the token, the Origin or the
// Host.
const char* const kGood = "name=My+Board&u=The+Boss&l=Leeds&p=password1&p2=password1";

TEST_F(SetupTest, OpenOnlyOnTheLocalNetworkWhileNoLocalUserExists) {
    // Takes in both ends of the 172.16 to 172.31 range, both halves of fc00::/7, and an IPv4
    // address mapped into IPv6, which is judged by its IPv4 part.
    for (const char* peer : {"127.0.0.1", "::1", "10.2.3.4", "172.16.0.1", "172.31.9.9",
                             "192.168.1.1", "fd12::1", "fc00::5", "::ffff:192.168.0.3"})
        EXPECT_EQ(Request("GET", "/setup", "", "", peer).status, "200 OK") << peer;
    for (const char* peer : {"8.8.8.8", "172.32.0.1", "2001:db8::1", "::ffff:8.8.8.8"}) {
        const PanelAnswer a = Request("GET", "/setup", "", "", peer);
        EXPECT_EQ(a.status, "403 Forbidden") << peer;
        EXPECT_EQ(a.body, "Setting up is for this machine and its local network.");
    }
    // A stub of a player on another board is no local user.
    ExecSql("INSERT INTO users(handle, level, net) VALUES('far@Other', 20, 1)");
    EXPECT_EQ(Request("GET", "/setup").status, "200 OK");
    EXPECT_EQ(Request("GET", "/setup/").status, "404 Not Found");
    // A plain user of level 20 is enough to close the form; it needn't be a sysop.
    AddUser("Someone", 20);
    const PanelAnswer a = Request("GET", "/setup");
    EXPECT_EQ(a.status, "404 Not Found");
    EXPECT_EQ(a.body, "This BBS is set up: its sysop is at /sysop.");
}

TEST_F(SetupTest, APostNeedsALiveTokenAndItsOwnOrigin) {
    const std::string token = FormToken();
    ASSERT_EQ(token.size(), 32u);
    struct Case {
        std::string token, headers;
    } cases[] = {
        {"", ""},
        {std::string(32, 'a'), ""},
        {token, "Origin: http://evil.example\r\n"},
        {token, "Origin: http://127.0.0.1:9999\r\n"},
        {token, "Origin: null\r\n"},
    };
    for (const Case& c : cases) {
        const PanelAnswer a = Post(kGood, c.token, c.headers);
        EXPECT_EQ(a.status, "403 Forbidden") << c.headers;
        EXPECT_EQ(a.body, "Reload the page and try again.");
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
    // An hour later the token is gone.
    const std::string old = FormToken();
    // The limit is exclusive here as well: at exactly 3600 s the token is already dead.
    SetTestNowSeconds(NowSeconds() + 3600);
    EXPECT_EQ(Post(kGood, old).status, "403 Forbidden");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
}

TEST_F(SetupTest, OnlyAHostNamingThisMachineGetsTheForm) {
    // The board's configured name is accepted beside localhost and private addresses.
    BoardSettings.hostname = "bbs.example.org";
    // Case and a numeric port make no difference, and IPv6 addresses come in brackets.
    for (const char* host : {"localhost", "LocalHost:8080", "127.0.0.1", "127.0.0.1:8080",
                             "192.168.1.20:80", "10.0.0.7", "[::1]", "[::1]:8080", "[fd00::2]:81",
                             "bbs.example.org", "BBS.example.org:8080"}) {
        const std::string headers = std::string("Host: ") + host + "\r\n";
        EXPECT_EQ(Request("GET", "/setup", "", "", "127.0.0.1", headers).status, "200 OK") << host;
    }
    // A token drawn through a good Host is no use through another one.
    const std::string token = FormToken();
    // Near misses: names that only begin like a private address, public addresses, a port that is
    // no number, a trailing dot, an open bracket, the short form 127.1, IPv6 without brackets, and
    // an empty Host.
    for (const char* host :
         {"evil.example", "evil.example:8080", "10.evil.example", "127.0.0.1.evil.example",
          "8.8.8.8", "[2001:db8::1]", "localhost:x", "localhost.", "[::1", "127.1", "::1", ""}) {
        const std::string headers = std::string("Host: ") + host + "\r\n";
        const PanelAnswer get = Request("GET", "/setup", "", "", "127.0.0.1", headers);
        EXPECT_EQ(get.status, "403 Forbidden") << host;
        EXPECT_EQ(get.body, "Setting up is for this machine and its local network.") << host;
        // The Origin is made to agree with the Host, so a mismatch between the two can't be the
        // reason for the refusal.
        const PanelAnswer post =
            Post(kGood, token, headers + "Origin: http://" + std::string(host) + "\r\n");
        EXPECT_EQ(post.status, "403 Forbidden") << host;
    }
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
    // The same token still works, so the refused posts above didn't use it up.
    EXPECT_EQ(
        Post(kGood, token, "Host: localhost:8080\r\nOrigin: http://localhost:8080\r\n").status,
        "200 OK");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users WHERE level = 100"), 1);
    // BoardSettings is global, so the example name is not left in it.
    BoardSettings.hostname = "localhost";
}

TEST_F(SetupTest, RefusalsKeepWhatWasTyped) {
    // Each row breaks one rule and keeps the others, mostly one step past a limit: a name of 31
    // characters, handles of 2 and 21, a password of 7.
    struct Case {
        const char* fields;
        const char* message;
    } cases[] = {
        {"name=&u=Boss&p=password1&p2=password1", "The BBS needs a name (30 characters at most)."},
        {"name=1234567890123456789012345678901&u=Boss&p=password1&p2=password1",
         "The BBS needs a name (30 characters at most)."},
        {"name=B&u=Bo&p=password1&p2=password1",
         "A handle is 3 to 20 letters, digits, spaces, - _ and dots."},
        {"name=B&u=123456789012345678901&p=password1&p2=password1",
         "A handle is 3 to 20 letters, digits, spaces, - _ and dots."},
        {"name=B&u=Boss!&p=password1&p2=password1",
         "A handle is 3 to 20 letters, digits, spaces, - _ and dots."},
        {"name=B&u=Boss&p=passwor&p2=passwor",
         "The passwords must be the same, and 8 characters or more."},
        {"name=B&u=Boss&p=password1&p2=password2",
         "The passwords must be the same, and 8 characters or more."},
    };
    for (const Case& c : cases) {
        const PanelAnswer a = Post(c.fields, FormToken());
        EXPECT_EQ(a.status, "200 OK");
        EXPECT_NE(a.body.find("<p class=bad>" + EscapeForHtml(c.message) + "</p>"),
                  std::string::npos)
            << c.fields;
        // A refused form comes back with a token in it, so it can be corrected and sent again
        // without a reload.
        EXPECT_NE(a.body.find("name=f value="), std::string::npos);
    }
    // The handle "Bo" is too short, so the form returns with the typed name and location, both
    // escaped to stay inside their quoted attributes.
    const PanelAnswer a = Post("name=It%27s+%3Cmine%3E&u=Bo&l=%27&p=x&p2=x", FormToken());
    EXPECT_NE(a.body.find("value='It&#39;s &lt;mine&gt;'"), std::string::npos);
    EXPECT_NE(a.body.find("name=l size=30 maxlength=30 value='&#39;'"), std::string::npos);
    // The passwords are the one thing not filled in again.
    EXPECT_EQ(a.body.find("value='x'"), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
}

TEST_F(SetupTest, ASetupMakesTheSysopAndWritesItsKeys) {
    // Ten characters over the limit: a long location is cut to 30, where a long name would be
    // refused.
    const std::string loc(40, 'L');
    const PanelAnswer a = Post("name=+My+Board+&u=The+Boss&l=" + loc + "&p=password1&p2=password1",
                               FormToken(), "Origin: http://127.0.0.1:8080\r\n");
    ASSERT_EQ(a.status, "200 OK");
    EXPECT_NE(a.body.find("<h1>Set up</h1><p>My Board is ready, and The Boss is its sysop.</p>"),
              std::string::npos);
    EXPECT_NE(a.body.find("call it by telnet on port 2323.</p>"), std::string::npos);
    const auto row =
        QueryRow("SELECT id, level, pass, location FROM users WHERE handle = 'The Boss'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int(1), 100);
    // The start of a bcrypt hash with cost 10, so the password isn't stored as typed.
    EXPECT_TRUE(row->Text(2).starts_with("$2b$10$"));
    EXPECT_EQ(row->Text(3), loc.substr(0, 30));
    EXPECT_TRUE(CheckPassword(row->Int(0), "password1"));
    // The whole text is compared: the two changed keys stay on their lines, location goes in at
    // the end of its section, before [network], and comments, section names and line ends are
    // kept. A rewritten key is in lower case, so "Name" became "name".
    EXPECT_EQ(ReadTextFile(ini),
              "; the board\r\n[System]\r\nname = My Board\r\n\r\n"
              "; who runs it\r\nsysop = The Boss\r\nlocation = " +
                  loc.substr(0, 30) + "\r\n[network]\r\ntelnet_port = 2323\r\n");
    // Only the owner may read or write the rewritten file.
    EXPECT_EQ(std::filesystem::status(ini).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(BoardSettings.name, "My Board");
    EXPECT_EQ(BoardSettings.sysop, "The Boss");
    EXPECT_EQ(BoardSettings.location, loc.substr(0, 30));
    // The link's name was the same as the board's old name, so it follows the change.
    EXPECT_EQ(OrvlinkSettings.name, "My Board");
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "setup: The Boss is the sysop of My Board (set up from 127.0.0.1)"),
              lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find("not made sysop"), std::string::npos);
    // The sysop just made is a local user, so the form is closed at once, without a restart.
    EXPECT_EQ(Request("GET", "/setup").status, "404 Not Found");
}

TEST_F(SetupTest, AnUnchangedNameLeavesItsLineAndAnOwnNetworkNameStays) {
    // Differs from the board's name, which marks it as a name of its own that a setup must leave.
    OrvlinkSettings.name = "Net Name";
    ASSERT_EQ(Post("name=Orvik+BBS&u=Boss&p=password1&p2=password1", FormToken()).status, "200 OK");
    // The capital N shows that the line wasn't written again: the posted name equals the current
    // one.
    EXPECT_NE(ReadTextFile(ini).find("Name = Orvik BBS\r\n"), std::string::npos);
    EXPECT_NE(ReadTextFile(ini).find("sysop = Boss\r\n"), std::string::npos);
    // Where the board is was left empty: the ini's own line (here none) stays.
    EXPECT_EQ(ReadTextFile(ini).find("location"), std::string::npos);
    EXPECT_EQ(OrvlinkSettings.name, "Net Name");
}

}  // namespace

namespace {

TEST(OrvlinkName, ReadFromItsSectionOrTheBoardsName) {
    TempDb temp;
    const std::string ini = temp.dir.string() + "/orvik.ini";
    BoardSettings.iniPath = ini;
    BoardSettings.name = "Home Board";
    // The second ini has no board name at all, so "Home Board" can only come from
    // BoardSettings.name. The third shows that a name in the link's own section wins, and that
    // sections and keys are read without regard to case.
    struct Case {
        const char *text, *want;
    } cases[] = {
        {"[system]\r\nname = Home Board\r\n", "Home Board"},
        {"[orvlink]\r\nsecret = x\r\n", "Home Board"},
        {"[ORVLINK]\r\nName = Net Side\r\n", "Net Side"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteWholeFile(ini, c.text));
        LoadBoardLinkConfig();
        EXPECT_EQ(OrvlinkSettings.name, c.want) << c.text;
    }
}

}  // namespace
