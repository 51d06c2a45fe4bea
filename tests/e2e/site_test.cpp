// The public site against the real binary on free ports: a small board with public and closed
// areas, a thread with reactions, events, oneliners, file areas a guest may and may not see,
// and teletext pages (one with Level 2.5 data). Read with curl, xmllint, python3's feedparser,
// jq and sqlite3.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Shell(const std::string& command) {
    return ShellOutput(command);
}

// Binary mode and a std::string keep line ends and NUL bytes exactly as given. The stream is a
// temporary, closed when its statement ends, so the file is complete before the server or a copy
// reads it.
void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The local date days from today as yyyy-mm-dd, as the board's clock counts it.
std::string DayFromToday(int days) {
    // Whole days are added in seconds before the change to local time, and a negative count gives
    // a past day.
    const time_t t = time(nullptr) + days * 86400;
    tm lt{};
    localtime_r(&t, &lt);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &lt);
    return buf;
}

// A page with two Level 2.5 enhancements, written by the board's own writer.
void WriteLevel25Page(const std::string& path) {
    // PageStore is shared by the whole process, so it is emptied before, to leave this page alone
    // in it, and again after the write. rec refers into the store: add no other page while it is
    // in use.
    PageStore.clear();
    TeletextPage& rec = PageStore.emplace_back();
    ClearPage(rec, 0x1B0, 0);
    rec.description = "Enhanced";
    // A row has 40 cells, so 80 is the start of row 2. The enhancements below use row 2 as well:
    // the colour falls on the "H" in column 0, the accent on the "e" in column 1.
    for (int c = 0; c < 5; ++c) rec.cells[80 + c] = "Hello"[c];
    SetEnhancementAt(rec, 2, 0, 32 + 0x00, 1);    // red foreground
    SetEnhancementAt(rec, 2, 1, 32 + 0x12, 'e');  // e with an acute accent
    rec.level25 = 1;
    WriteEnhancementLines(rec);
    WriteTtiFile(0x1B0, path);
    PageStore.clear();
}

class SiteE2e : public ::testing::Test {
  protected:
    TempFolder dir;
    int http = 0, telnet = 0;
    ServerProcess server;
    std::string base;

    // The order matters: ini and files first, then a start that makes the database, the seed while
    // the board is down, and a second start that serves it all. The tests depend on the exact ids,
    // counts and sizes set here.
    void SetUp() override {
        http = FreeTcpPort();
        telnet = FreeTcpPort();
        base = "http://127.0.0.1:" + std::to_string(http);
        WriteMinimalIni(dir.path, {{"http_port", http}, {"telnet_port", telnet}});
        const std::filesystem::path d(dir.path);
        Put(d / "pages" / "P100.tti",
            "DE,Index\r\nPN,10000\r\nOL,1,Welcome\r\nFL,101,102,103,104,1FE,100\r\n");
        // Two subpages under one number, so the API must report 2 of them and fall back to the
        // first when asked for one beyond.
        Put(d / "pages" / "P1A0.tti", "PN,1A000\r\nOL,1,one\r\nPN,1A001\r\nOL,1,two\r\n");
        // The AC line closes this page to a guest: the API must answer as if it didn't exist and
        // leave it out of its list.
        Put(d / "pages" / "P1C0.tti", "PN,1C000\r\nAC,20\r\nOL,1,members\r\n");
        WriteLevel25Page((d / "pages" / "P1B0.tti").string());
        const auto pub = d / "files" / "pub";
        Put(pub / "area.txt", "Public files\r\n");
        Put(pub / "Picture.PNG", "\x89PNG");
        Put(pub / "NAME.ANS", "\x1b[1;32mgreen\x1b[0m");
        // The length is given because a plain literal would end at the NUL: 4 + 1 + 6 = 11 bytes.
        // The preview must stop at that NUL.
        Put(pub / "zero.txt", std::string("seen\0unseen", 11));
        Put(pub / "a&b.txt", "amp");
        // The same file name as the board's own page 1A0, but with three subpages instead of two,
        // so reading this file through the API would show in the page list or not at all.
        Put(pub / "P1A0.tti",
            "PN,1A000\r\nOL,1,x\r\nFL,101,102,103,104,105,106\r\n"
            "PN,1A001\r\nOL,1,y\r\nPN,1A002\r\nOL,1,z\r\n");
        std::filesystem::copy_file(d / "pages" / "P100.tti", pub / "P100.tti");
        std::string big(5 * 1024 * 1024, 'x');
        // LAST fills the four bytes just before 1 MiB (1,048,572 to 1,048,575) and GONE starts at
        // 1,048,576, so a preview one byte too short or too long is caught.
        big.replace(1024 * 1024 - 4, 4, "LAST");
        big.replace(1024 * 1024, 4, "GONE");
        Put(pub / "big.txt", big);
        // The escape byte isn't allowed in XML 1.0, so the file feeds parse only if it is taken
        // out of the description.
        Put(pub / "FILES.BBS", "a&b.txt An \x1b[1mampersand\r\n");
        Put(d / "files" / "vault" / "area.txt", "Members only\r\nlevel = 20\r\n");
        Put(d / "files" / "vault" / "secret.txt", "hidden");
        // First start makes the schema; the seed goes in while it is down.
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
        ASSERT_EQ(StopServer(server), 0);
        {
            BoardDb db(dir.path);
            // Rows the first start made would upset the counts and the fixed ids used below.
            db.Exec(
                "DELETE FROM messages; DELETE FROM areas; DELETE FROM events; DELETE FROM "
                "oneliners");
            db.User(11, "Alice", 50);
            db.Area(1, "General", 1);
            db.Area(2, "Members", 2);
            db.Area(3, "Club", 3);
            // Two ways to close an area to a guest: area 2 by its read level, area 3 by its group.
            db.Exec("UPDATE areas SET readlevel = 11 WHERE id = 2");
            db.Exec("UPDATE areas SET rgroup = 'club' WHERE id = 3");
            // The last argument is the message answered: 3 answers 2, which answers 1. Message 4
            // answers 1 too but sits in closed area 2, so the thread on the site must leave it
            // out.
            db.Message(1, 1, 11, "Alice", "Root topic", "first");
            db.Message(2, 1, 11, "Alice", "Re: Root topic", "second", 1);
            db.Message(3, 1, 11, "Alice", "Re: Re: Root topic", "third", 2);
            db.Message(4, 2, 11, "Alice", "Other area reply", "x", 1);
            // Control characters that XML 1.0 forbids, to be dealt with before a feed goes out.
            db.Message(5, 1, 11, "Alice", "Controls", "bell\a esc\x1b[1m nul-free \x01\x02 end");
            // Longer than either feed's limit: RSS is expected to keep 2,000 characters, Atom
            // 4,000.
            db.Message(6, 1, 11, "Alice", "Long", std::string(5000, 'L'));
            db.Message(7, 1, 11, "Alice", "<b>Tagged</b>", "t");
            // Odd ids go to area 2 and even ids to area 3, both closed, so none of these may reach
            // a guest although they are newer than messages 1 to 7.
            for (int i = 8; i <= 15; ++i)
                db.Message(i, i % 2 ? 2 : 3, 11, "Alice", "Secret " + std::to_string(i), "s");
            for (int i = 16; i <= 20; ++i)
                db.Message(i, 1, 11, "Alice", "Public " + std::to_string(i), "p");
            db.Exec("INSERT INTO reactions(msg, user, kind) VALUES(3, 11, 1), (3, 12, 2)");
            db.Exec("INSERT INTO oneliners(name, text, posted) VALUES('Bob', 'Hi <there>', 0)");
            db.Exec("INSERT INTO events(day, time, title, place, name) VALUES('" +
                    DayFromToday(-2) + "', '10:00', 'Gone by', 'x', 'Bob')");
            // Added from the farthest day to the nearest, so the order of insertion is the reverse
            // of the order by date that the home page must show.
            for (int i = 10; i >= 1; --i)
                db.Exec("INSERT INTO events(day, time, title, place, name) VALUES('" +
                        DayFromToday(i) + "', '1" + std::to_string(i % 10) + ":00', 'Event " +
                        std::to_string(i) + "', 'Hall', 'Bob')");
            ASSERT_TRUE(db.ok);
        }
        // The first start's "is up:" line would otherwise still be there and could end the wait
        // below too soon.
        std::filesystem::remove(d / "data" / "orvik.log");
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after an ASSERT failed in SetUp, when there may be no
        // server to stop.
        if (server.pid > 0) StopServer(server);
    }
    // curl -s with the given options and path; the body (and the head too with -i).
    std::string Curl(const std::string& options, const std::string& path) {
        // The single quotes keep "&" and "?" from the shell, so a path must hold no single quote
        // itself. With -s a failed request prints no error: the result is just empty, and the time
        // limit keeps a silent server from hanging the test.
        return Shell("curl -s --max-time 10 " + options + " '" + base + path + "'");
    }
};

TEST_F(SiteE2e, HomePageWithCallersEventsAndMessages) {
    Caller alice;
    ASSERT_TRUE(alice.Connect(telnet, Probes::kXterm));
    ASSERT_TRUE(alice.LogOn("Alice"));
    Caller waiting;
    ASSERT_TRUE(waiting.Connect(telnet, Probes::kXterm));  // at the log-on prompt
    const std::string page = Curl("", "/");
    EXPECT_TRUE(Has(page, "<td>Alice</td><td>telnet</td>")) << page;
    // The caller still at the log-on prompt has a row with an empty name. Both callers must stay
    // connected until the page is fetched.
    EXPECT_TRUE(Has(page, "<td></td><td>telnet</td>"));
    EXPECT_TRUE(Has(page, "<h2>Coming up</h2>"));
    EXPECT_FALSE(Has(page, "Gone by"));
    // Only the six nearest events are shown. The closing tag in the pattern keeps "Event 1" from
    // matching "Event 10".
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(Has(page, "<b>Event " + std::to_string(i) + "</b>"), i <= 6) << i;
    EXPECT_LT(page.find("<b>Event 1</b>"), page.find("<b>Event 6</b>"));
    // The 8 newest of the public areas: 20 down to 16, 7, 6, 5.
    for (int id : {20, 16, 7, 6, 5}) EXPECT_TRUE(Has(page, "/msg/" + std::to_string(id) + ">"));
    // Message 3 is the ninth newest in the public area, one past the limit.
    EXPECT_FALSE(Has(page, "/msg/3>"));
    EXPECT_FALSE(Has(page, "Secret"));
    EXPECT_TRUE(Has(page, "&lt;b&gt;Tagged&lt;/b&gt;"));
    EXPECT_TRUE(Has(page, "<td>Bob</td><td>Hi &lt;there&gt;</td>"));
}

TEST_F(SiteE2e, MessagePages) {
    const std::string page = Curl("", "/msg/3");
    // Asking for a reply shows its whole thread from the root, each level 18 pixels further in (0,
    // 18, 36), with the message asked for in bold.
    EXPECT_TRUE(Has(page, "<li style='margin-left:0px'><a href=/msg/1>Root topic</a>")) << page;
    EXPECT_TRUE(Has(page, "<li style='margin-left:18px'><a href=/msg/2>"));
    EXPECT_TRUE(Has(page, "<li style='margin-left:36px'><b><a href=/msg/3>"));
    EXPECT_FALSE(Has(page, "Other area reply"));
    EXPECT_TRUE(Has(page, "<p style='font-size:20px'>\xF0\x9F\x91\x8D 1  \xE2\x99\xA5 1</p>"))
        << page;
    // Message 8 is in area 3 and 9 in area 2, both closed. They get the same answer as a malformed
    // or unknown id, so a guest can't tell that they exist.
    for (const char* path : {"/msg/8", "/msg/9", "/msg/abc", "/msg/999"}) {
        const std::string got = Curl("-i", path);
        EXPECT_TRUE(got.starts_with("HTTP/1.1 404 Not Found")) << path;
        EXPECT_TRUE(got.ends_with("\r\n\r\nNo such message.")) << path << got;
    }
}

TEST_F(SiteE2e, FilePagesAndPreviews) {
    for (const char* path : {"/files", "/files/"}) {
        const std::string index = Curl("", path);
        EXPECT_TRUE(Has(index, "<a href=\"/files/pub\">pub</a>")) << path;
        EXPECT_FALSE(Has(index, "vault"));
    }
    const std::string pub = Curl("", "/files/pub");
    EXPECT_TRUE(Has(pub, "<img src=\"/file/pub/Picture.PNG\""));
    EXPECT_TRUE(Has(pub, "<a href=\"/teletext?file=pub/P100.tti\">view the page</a>"));
    EXPECT_TRUE(Has(pub, "<a href=\"/preview/pub/NAME.ANS\">read it</a>"));
    EXPECT_TRUE(Has(pub, "href=\"/file/pub/a&amp;b.txt\">a&amp;b.txt</a>"));
    for (const char* path : {"/files/..", "/files/%2e%2e", "/files/../x", "/files/vault"}) {
        // Without --path-as-is curl would resolve the ".." itself and the server would never see
        // it. A refused path gets a file table with no rows, neither the files nor the list of
        // areas.
        const std::string got = Curl("--path-as-is", path);
        EXPECT_TRUE(Has(got, "<th>Description</th><th></th></tr></table>")) << path << got;
        EXPECT_FALSE(Has(got, "secret.txt")) << path;
        EXPECT_FALSE(Has(got, "/files/pub")) << path;
    }
    // Bold and colour 32 together make bright green.
    EXPECT_TRUE(Has(Curl("", "/preview/pub/NAME.ANS"), "<span style='color:#5f5"));
    const std::string zero = Curl("", "/preview/pub/zero.txt");
    EXPECT_TRUE(Has(zero, ">seen</pre>"));
    EXPECT_FALSE(Has(zero, "unseen"));
    const std::string big = Curl("", "/preview/pub/big.txt");
    EXPECT_TRUE(Has(big, "xLAST</pre>"));
    EXPECT_FALSE(Has(big, "GONE"));
    const std::string hidden = Curl("-i", "/preview/vault/secret.txt");
    EXPECT_TRUE(hidden.starts_with("HTTP/1.1 404 Not Found"));
    EXPECT_TRUE(hidden.ends_with("No such file."));
}

TEST_F(SiteE2e, FeedsParseEverywhere) {
    // The first line printed is "ok" or "bozo" (feedparser's mark for a feed that isn't well
    // formed), the number of entries and the title; then comes one LEN line per entry with the
    // length of its summary.
    const std::string script =
        "import feedparser,sys\n"
        "d=feedparser.parse(sys.stdin.buffer.read())\n"
        "print('bozo' if d.bozo else 'ok', len(d.entries), d.feed.get('title',''))\n"
        "for e in d.entries: print('LEN', e.title, len(e.get('summary','')))\n";
    std::ofstream(dir.path + "/feed.py") << script;
    for (const char* path : {"/rss", "/rss/1", "/rss/files", "/atom", "/atom/1", "/atom/files"}) {
        const std::string file = dir.path + "/feed.xml";
        Curl("-o " + file, path);
        // Errors are joined to the output, so exactly "rc=0" means that xmllint both succeeded and
        // had nothing to say.
        EXPECT_EQ(Shell("xmllint --noout " + file + " 2>&1; echo rc=$?"), "rc=0\n") << path;
        const std::string parsed = Shell("/usr/bin/python3 " + dir.path + "/feed.py < " + file);
        EXPECT_TRUE(parsed.starts_with("ok ")) << path << parsed;
        if (std::string(path).ends_with("files")) {
            EXPECT_TRUE(Has(parsed, "LEN a&b.txt")) << parsed;
        }
    }
    Curl("-o " + dir.path + "/rss.xml", "/rss");
    const std::string rss =
        Shell("/usr/bin/python3 " + dir.path + "/feed.py < " + dir.path + "/rss.xml");
    EXPECT_TRUE(Has(rss, "LEN Long 2000")) << rss;
    const std::string atom = Curl("", "/atom");
    EXPECT_TRUE(Has(atom, "<content type=\"text\">" + std::string(4000, 'L') + "</content>"));
    const std::string club = Curl("", "/rss/3");
    // A closed area still gives a valid feed, but with "?" for its name and no items.
    EXPECT_TRUE(Has(club, "<title>E2E Test BBS: ?</title>")) << club;
    EXPECT_FALSE(Has(club, "<item>"));
}

TEST_F(SiteE2e, ApiAndHealth) {
    // The cells are 25 rows of 40, 1,000 bytes. In base64 that is 334 groups of 4 characters,
    // 1,336, and the one byte left over in the last group gives the "==".
    EXPECT_EQ(Shell("curl -s " + base + "/api/page/100 | jq -r '.cells | length, .[-2:]'"),
              "1336\n==\n");
    EXPECT_EQ(Shell("curl -s " + base + "/api/page/100 | jq -c '.links'"),
              "[\"101\",\"102\",\"103\",\"104\",\"1FE\",\"100\"]\n");
    // A lower-case page number is accepted and shown in capitals, and a subpage beyond the last
    // gives the first, counted from 0.
    EXPECT_EQ(Shell("curl -s '" + base + "/api/page/1a0?sub=7' | jq -c '[.page,.sub,.subs]'"),
              "[\"1A0\",0,2]\n");
    const std::string enhanced = Curl("", "/api/page/1B0");
    EXPECT_TRUE(Has(enhanced, ",\"clut\":[\"#000000\",")) << enhanced;
    // Row 2, column 1, then 32 + 0x12 = 50 as set in WriteLevel25Page, and the "e" followed by a
    // combining acute accent in UTF-8.
    EXPECT_TRUE(Has(enhanced, "[2,1,50,\"e\xCC\x81\",0]")) << enhanced;
    EXPECT_FALSE(Has(Curl("", "/api/page/100"), "clut"));
    // Page 1C0 does exist but is closed, so it must answer just like a number with no page. Names
    // of calls are case-sensitive, hence the capital in Status.
    struct Case {
        const char *path, *body;
    } refusals[] = {
        {"/api/page/900", "{\"error\":\"no such page\"}"},
        {"/api/page/abc", "{\"error\":\"no such page\"}"},
        {"/api/page/1C0", "{\"error\":\"no such page\"}"},
        {"/api", "{\"error\":\"no such call\"}"},
        {"/api/", "{\"error\":\"no such call\"}"},
        {"/api/Status", "{\"error\":\"no such call\"}"},
    };
    for (const Case& c : refusals) {
        const std::string got = Curl("-i", c.path);
        EXPECT_TRUE(got.starts_with("HTTP/1.1 404 Not Found")) << c.path;
        EXPECT_TRUE(got.ends_with(c.body)) << c.path << got;
        EXPECT_FALSE(Has(got, "Access-Control-Allow-Origin")) << c.path;
    }
    const std::string status = Curl("-i", "/api/status");
    EXPECT_TRUE(Has(status, "Access-Control-Allow-Origin: *"));
    EXPECT_TRUE(Has(status, "\"name\":\"E2E Test BBS\""));
    EXPECT_EQ(Curl("", "/api/messages?area=2"), "[]");
    EXPECT_EQ(Curl("", "/api/messages?area=3"), "[]");
    // Public messages are 1 to 3, 5 to 7 and 16 to 20, 11 in all.
    EXPECT_EQ(Shell("curl -s '" + base + "/api/messages?area=1' | jq length"), "11\n");
    // Taken before a file is read as a page and compared after it: the reading must leave the
    // board's own pages alone.
    const std::string pagesBefore = Curl("", "/api/pages");
    // Subpage 5 is past the file's three, so the first is given. Its links come back as null even
    // though the file has an FL line.
    EXPECT_EQ(
        Shell("curl -s '" + base + "/api/file/pub/P1A0.tti?sub=5' | jq -c '[.sub,.subs,.links]'"),
        "[0,3,[null,null,null,null,null,null]]\n");
    EXPECT_EQ(Curl("", "/api/pages"), pagesBefore);
    EXPECT_TRUE(Has(pagesBefore, "{\"page\":\"100\",\"desc\":\"Index\"}"));
    EXPECT_FALSE(Has(pagesBefore, "1C0"));
    EXPECT_EQ(Curl("", "/api/file/vault/secret.txt"), "[]");

    const std::string healthy = Curl("-i", "/health");
    EXPECT_TRUE(healthy.starts_with("HTTP/1.1 200 OK")) << healthy;
    EXPECT_TRUE(Has(healthy, "Cache-Control: no-store"));
    EXPECT_FALSE(Has(healthy, "Access-Control-Allow-Origin"));
    EXPECT_TRUE(Has(healthy, "{\"status\":\"ok\",\"version\":\"1.1.0\",\"uptime\":"));
    // Taking the users table away under the running board makes the health check's database test
    // fail without stopping the server. The table gets its name back at the end, before TearDown
    // stops the board.
    Shell("sqlite3 " + dir.path + "/data/orvik.db 'ALTER TABLE users RENAME TO users_gone'");
    const std::string down = Curl("-i", "/health");
    EXPECT_TRUE(down.starts_with("HTTP/1.1 503 Service Unavailable")) << down;
    EXPECT_TRUE(Has(down, "{\"status\":\"database\","));
    EXPECT_TRUE(Has(down, "Cache-Control: no-store"));
    Shell("sqlite3 " + dir.path + "/data/orvik.db 'ALTER TABLE users_gone RENAME TO users'");
}

}  // namespace
