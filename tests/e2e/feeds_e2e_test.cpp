// Feeds and the inserter on the real binary: feeds served on loopback by python3's
// http.server (and a misbehaving handler of its own), the pages read back through /api/page
// with curl and jq, the sysop panel's "Run now", a lobby line reaching P888.tti, and the T42
// stream read by a checker written from ETS 300 706.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/files.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/teletext_files.h"
#include "teletext/tti_file.h"

namespace {

// A child process (a feed server), stopped when the object goes.
struct Child {
    // Stays -1 until Start forks. The destructor must skip anything not positive: kill with -1
    // would signal every process the test may signal, and 0 its own process group.
    pid_t pid = -1;
    ~Child() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // Reaps the child, so the destructor returns only once the process is really gone and
        // leaves no zombie behind.
        waitpid(pid, nullptr, 0);
    }
    // Forks and runs argv[0], which must be a full path because execv doesn't search PATH, then
    // tries the port up to 100 times with 50 ms between tries. A program that can't start shows up
    // as false after the last try, not as an error of its own.
    bool Start(const std::vector<std::string>& argv, int port) {
        pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            // The child is a copy of the test process, so it leaves by _exit: a normal exit would
            // run the parent's exit handlers and flush its buffered output a second time.
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            TcpClient probe;
            if (probe.Connect(port, 200)) return true;
            usleep(50000);
        }
        return false;
    }
};

// Checks, sleeps 100 ms and checks again, with one last check after the final sleep. Only the
// sleeps are counted, not the time done() takes, so a check that runs curl can stretch the wait
// past timeoutMs: 20000 means 200 sleeps, however long each request lasts.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (done()) return true;
        usleep(100000);
    }
    return done();
}

// Returns void because the ASSERT macros need it; a failed copy fails the test but doesn't stop
// the caller. The target must hold a slash, since everything before the last one is made as a
// folder: ".../v1/forecast" makes ".../v1" first.
void CopyFixture(const std::string& name, const std::string& to) {
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(ORVIK_SOURCE_DIR "/tests/e2e/feeds/" + name, bytes)) << name;
    ASSERT_TRUE(MakeFolders(to.substr(0, to.rfind('/'))));
    ASSERT_TRUE(WriteWholeFile(to, bytes));
}

// A board, its folders and its feed server. Members go in reverse order after the destructor's
// body, so the board stops first, then the feed server, and the two folders are removed when
// neither process uses them any more.
struct FeedBoard {
    TempFolder dir, site;
    int telnet = FreeTcpPort(), http = FreeTcpPort(), feeds = FreeTcpPort();
    ServerProcess server;
    Child feedServer;
    ~FeedBoard() {
        // Tests stop the board themselves to check its exit code. This covers a test that an
        // ASSERT ended early, while exitCode is still negative.
        if (server.pid > 0 && server.exitCode < 0) StopServer(server);
    }
    std::string Feed(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(feeds) + path;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(http) + path;
    }
    // Starts once for the schema, seeds a sysop, and starts again with an empty log.
    bool Start(const std::string& extra) {
        WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"http_port", http}}, extra);
        server = StartServer(dir.path);
        // The first run must be down before the database is seeded. If the board didn't come up,
        // StopServer isn't reached here and the destructor does the stopping.
        if (!WaitForLogLine(dir.path, "is up:", kBoardUpMs) || StopServer(server) != 0)
            return false;
        {
            // The block closes the database before the board opens it again.
            BoardDb db(dir.path);
            db.User(1, "Boss", 100);
            if (!db.ok) return false;
        }
        // Without this the wait below would find the first run's "is up:" line and return before
        // the second run is ready.
        std::remove((dir.path + "/data/orvik.log").c_str());
        server = StartServer(dir.path);
        return WaitForLogLine(dir.path, "is up:", kBoardUpMs);
    }
    // The test feed server (feed_server.py) on its port, serving the RSS fixture and its paths.
    bool StartFeedServer() {
        CopyFixture("rss.xml", site.path + "/rss.xml");
        return feedServer.Start({"/usr/bin/python3", ORVIK_SOURCE_DIR "/tests/e2e/feed_server.py",
                                 std::to_string(feeds), site.path},
                                feeds);
    }
    std::string Log() const { return AllLogText(dir.path); }
    // The page through the web API, as jq prints the field asked for; "" when there is none.
    std::string Api(const std::string& page, const std::string& filter) const {
        // The filter stands in single quotes for the shell, so it may hold double quotes but no
        // single ones. With -f curl prints nothing for an error status, jq then has no input, and
        // the result is "". Otherwise jq ends its output with a newline, which callers must
        // include when they compare.
        return ShellOutput("curl -sf --max-time 5 '" + Url("/api/page/" + page) + "' | jq -r '" +
                           filter + "'");
    }
    std::string Cells(const std::string& page) const { return Api(page, ".cells|@base64d"); }
    // A page is 25 rows of 40 cells, 1000 in all, so row 3 starts at cell 120. A missing page
    // gives "" instead of reading past the end; row must be 0 to 24.
    static std::string Row(const std::string& cells, int row) {
        return cells.size() >= 1000 ? cells.substr(static_cast<size_t>(row) * 40, 40) : "";
    }
    bool HasPage(const std::string& page) const { return Api(page, ".page") == page + "\n"; }
    // "Run now" on the panel for the event; the answer's Location line.
    std::string RunNow(const std::string& event) const {
        // Goes the way a browser would: log in for the session cookie, load the schedule page for
        // its form token, then post the event with both. Each step needs the one before. A step
        // that fails returns text that can't equal a Location line, so the caller's EXPECT_EQ
        // shows what came instead.
        const std::string login =
            ShellOutput("curl -si --max-time 5 -d 'u=Boss&p=" + std::string(kCallerPassword) +
                        "' '" + Url("/sysop/login") + "'");
        const size_t at = login.find("Set-Cookie: ovsysop=");
        if (at == std::string::npos) return "no login: " + login;
        // The 20 skipped characters are "Set-Cookie: ovsysop=", and the session value is the 32
        // after them. The token below is cut the same way: 13 characters of "name=f value=", then
        // 24.
        const std::string cookie = "ovsysop=" + login.substr(at + 20, 32);
        const std::string page = ShellOutput("curl -s --max-time 5 -b '" + cookie + "' '" +
                                             Url("/sysop/schedule") + "'");
        const size_t f = page.find("name=f value=");
        if (f == std::string::npos) return "no form token";
        const std::string token = page.substr(f + 13, 24);
        // Sends the board's own address as Origin, as a browser does when it posts a form from the
        // same site.
        const std::string answer =
            ShellOutput("curl -si --max-time 5 -b '" + cookie + "' -H 'Origin: " + Url("") +
                        "' -d 'e=" + event + "&f=" + token + "' '" + Url("/sysop/runevent") + "'");
        const size_t location = answer.find("Location: ");
        return location == std::string::npos
                   ? answer
                   : answer.substr(location, answer.find('\r', location) - location);
    }
};

// Splits on CR LF only. Text after the last CR LF is dropped, so the last element is the last
// complete line, and a lone LF stays inside its line.
std::vector<std::string> TtiLines(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = ReadTextFile(path);
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(FeedsE2e, NewsAndWeatherPagesTheInserterAndItsStream) {
    FeedBoard board;
    // http.server finds a file by path and ignores the query, so a plain file at v1/forecast can
    // answer the weather request whatever parameters follow.
    CopyFixture("rss.xml", board.site.path + "/rss.xml");
    CopyFixture("atom.xml", board.site.path + "/atom.xml");
    CopyFixture("v1/forecast", board.site.path + "/v1/forecast");
    ASSERT_TRUE(
        board.feedServer.Start({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1",
                                "--directory", board.site.path, std::to_string(board.feeds)},
                               board.feeds));
    // A page whose POP link asks for magazine 5's MOT.
    TeletextPage pop;
    ClearPage(pop, 0x500, 0);
    pop.description = "Objects";
    WriteTextToPage(pop, 1, 0, "Level 2.5");
    SetLevel25Link(pop, 1, 0x5A0);
    ASSERT_TRUE(MakeFolders(board.dir.path + "/pages"));
    ASSERT_TRUE(WritePageFile(pop, board.dir.path + "/pages/P500.tti"));
    // The name comes last in a news line and may hold commas itself, as news1 shows; news2 gives
    // none. event1 is there so that RunNow has something to start.
    ASSERT_TRUE(board.Start("[feeds]\r\nopen_meteo = " + board.Feed("/v1/forecast") +
                            "\r\nstories = 20\r\n"
                            "news1 = 300, 60, " +
                            board.Feed("/rss.xml") +
                            ", Loopback News, Views, and More\r\n"
                            "news2 = 320, 60, " +
                            board.Feed("/atom.xml") +
                            "\r\n"
                            "weather1 = 350, 60, 53.8, -1.55, Leeds\r\n\r\n"
                            "[inserter]\r\ntti_folder = out\r\nt42 = out/service.t42\r\n"
                            "seconds = 10\r\n\r\n"
                            "[schedule]\r\nevent1 = 03:30, sun, feeds\r\n"));
    EXPECT_NE(board.Log().find("feeds: 3 feeds for live pages"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return board.HasPage("350") && board.HasPage("321"); }, 20000))
        << board.Log();

    const std::string headlines = board.Cells("300");
    EXPECT_EQ(board.Api("300", ".desc"), "Loopback News, Views, and More\n");
    EXPECT_EQ(FeedBoard::Row(headlines, 3).substr(0, 17), "\x06Loopback Gazette");
    // Nine headlines stand two rows apart: i = 0 is row 5 with 301, i = 8 is row 21 with 309.
    // Cells 34 to 37 hold the yellow colour code and three digits. The literal is split because
    // "\x0330" would be read as one long hex escape; the other split literals here have the same
    // reason.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(FeedBoard::Row(headlines, 5 + 2 * i).substr(34, 4),
                  "\x03"
                  "30" +
                      std::to_string(i + 1));
    EXPECT_EQ(FeedBoard::Row(headlines, 5).substr(0, 33),
              "\x07"
              "Fish & chips, peas, and vinegar ");
    EXPECT_EQ(FeedBoard::Row(headlines, 7).substr(0, 19), "\x06Tom & Jerry, again");
    // Reads the first four links, with "-" for a null one, so a missing link can't shift the
    // others.
    EXPECT_EQ(board.Api("300", ".links[0:4]|map(.//\"-\")|join(\",\")"), "301,100,102,100\n");
    EXPECT_TRUE(board.HasPage("309"));
    EXPECT_FALSE(board.HasPage("310"));
    // A story links to the one before, the one after, the headlines and page 100. At the ends the
    // headlines stand in: 301 has 300 as its previous page, and 309 has 300 as its next.
    EXPECT_EQ(board.Api("301", ".links[0:4]|map(.//\"-\")|join(\",\")"), "300,302,300,100\n");
    EXPECT_EQ(board.Api("305", ".links[0:4]|map(.//\"-\")|join(\",\")"), "304,306,300,100\n");
    EXPECT_EQ(board.Api("309", ".links[0:4]|map(.//\"-\")|join(\",\")"), "308,300,300,100\n");
    const std::string first = board.Cells("301");
    EXPECT_EQ(FeedBoard::Row(first, 3).substr(0, 13),
              "\x06"
              "02 Jun 04:01");
    EXPECT_NE(first.find("The first story, with \"quotes\"."), std::string::npos);
    EXPECT_NE(board.Cells("302").find("&copy; nobody"), std::string::npos);

    // With no name in the ini line, the feed's host becomes the description.
    EXPECT_EQ(board.Api("320", ".desc"), "127.0.0.1\n");
    EXPECT_EQ(FeedBoard::Row(board.Cells("321"), 3).substr(0, 13),
              "\x06"
              "05 Mar 14:07");
    EXPECT_EQ(FeedBoard::Row(board.Cells("322"), 3).substr(0, 11),
              "\x06"
              "2024-03-06");

    const std::string weather = board.Cells("350");
    // White, then double height: two control codes and 22 characters of text make the 24 cells.
    EXPECT_EQ(FeedBoard::Row(weather, 4).substr(0, 24), "\x07\x0DNow -3C  Partly cloudy");
    // Yellow mosaics start here. The mosaic two cells on is 32 plus one bit per lit block: 1 is
    // top left and 8 is middle right.
    EXPECT_EQ(FeedBoard::Row(weather, 7)[1], '\x13');
    EXPECT_EQ(FeedBoard::Row(weather, 7)[3], static_cast<char>(32 + 1 + 8));
    EXPECT_EQ(FeedBoard::Row(weather, 22).substr(0, 29),
              "\x07"
              "Forecast data from 127.0.0.1");

    // The first full run comes 15 s after the start.
    const std::string out = board.dir.path + "/out/";
    // The page files are read as soon as the stream exists, so the checks below count on the
    // stream being put in place after them.
    ASSERT_TRUE(WaitUntil([&] { return PathExists(out + "service.t42"); }, 20000));
    const std::vector<std::string> p300 = TtiLines(out + "P300.tti");
    ASSERT_GE(p300.size(), 6u);
    EXPECT_EQ(p300[0], "DE,Loopback News, Views, and More");
    EXPECT_EQ(p300[1], "CT,8,T");
    EXPECT_EQ(p300[2], "PN,30001");
    EXPECT_EQ(p300[3], "SC,0000");
    EXPECT_EQ(p300[4], "PS,8000");
    // The four links seen through the API come first, and 8FF fills the last two places.
    EXPECT_EQ(p300.back(), "FL,301,100,102,100,8FF,8FF");
    for (const std::string& line : p300) EXPECT_FALSE(line.starts_with("OL,0,")) << line;
    EXPECT_TRUE(PathExists(out + "P350.tti"));
    EXPECT_TRUE(PathExists(out + "P888.tti"));
    EXPECT_TRUE(ListFolder(out, ".*.tmp").empty());
    int code = -1;
    const std::string check =
        ShellOutput("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/t42_check.py " + out +
                        "service.t42 " + out + " 5 2>&1",
                    &code);
    // The checker's error output is merged into its text, so a failure shows its reason here.
    EXPECT_EQ(code, 0) << check;
    EXPECT_NE(check.find("ok "), std::string::npos) << check;

    // A line said in the lobby reaches the subtitles page.
    Caller alice;
    alice.name = "alice";
    ASSERT_TRUE(alice.Connect(board.telnet, Probes::kXterm));
    ASSERT_TRUE(alice.Join("Alice"));
    // Waits for the lobby to list Alice before typing, so that the line is taken as chat and not
    // as a menu key.
    ASSERT_TRUE(alice.Answer("C", "In #lobby now: Alice"));
    ASSERT_TRUE(alice.Type("hello transmitter\r"));
    // The 4 s allowed are shorter than the 10 s between timed runs, so P888 has to follow the chat
    // without waiting for the next of those.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ReadTextFile(out + "P888.tti").find("hello transmitter") != std::string::npos;
        },
        4000));

    // A shorter feed, fetched at once by "Run now": no stale story pages.
    std::string rss = ReadTextFile(board.site.path + "/rss.xml");
    size_t cut = 0;
    // Moves past three closing tags of 7 characters each, so cut lies just after the third story.
    // The fixture must hold at least three. The write below closes the channel and rss elements
    // again to keep the file well formed.
    for (int i = 0; i < 3; ++i) cut = rss.find("</item>", cut) + 7;
    ASSERT_TRUE(WriteWholeFile(board.site.path + "/rss.xml",
                               rss.substr(0, cut) + "\n</channel>\n</rss>\n"));
    EXPECT_EQ(board.RunNow("event1"),
              "Location: /sysop/schedule?ok=event1%3A%203%20feeds%20fetching");
    // The panel's answer says only that fetching has begun, so the change has to be waited for.
    // Three stories leave 301 to 303, and 304 is the first page that must go.
    EXPECT_TRUE(WaitUntil([&] { return !board.HasPage("304"); }, 10000));
    EXPECT_TRUE(board.HasPage("303"));
    EXPECT_FALSE(board.HasPage("309"));

    // A page file of the headlines' number wins at the next reload of the folder.
    TeletextPage own;
    ClearPage(own, 0x300, 0);
    own.description = "The sysop's own";
    ASSERT_TRUE(WritePageFile(own, board.dir.path + "/pages/P300.tti"));
    EXPECT_TRUE(WaitUntil([&] { return board.Api("300", ".desc") == "The sysop's own\n"; }, 10000));
    // Reloading the folder replaces only page 300; the stories stay until the feed is fetched
    // again. That fetch finds its number taken, logs it and takes the stories away, as the checks
    // after it show.
    EXPECT_TRUE(board.HasPage("301"));
    EXPECT_EQ(board.RunNow("event1"),
              "Location: /sysop/schedule?ok=event1%3A%203%20feeds%20fetching");
    EXPECT_TRUE(WaitForLogLine(board.dir.path,
                               "feeds: page 300 is a page from a file already; Loopback News, "
                               "Views, and More needs another",
                               10000));
    EXPECT_EQ(board.Api("300", ".desc"), "The sysop's own\n");
    EXPECT_FALSE(board.HasPage("301"));
    EXPECT_EQ(StopServer(board.server), 0);
}

// Resident memory in kB from /proc. stol skips the blanks after "VmRSS:" and stops before the
// unit. Gives -1 when the process is gone or the line is missing.
long VmRssKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

TEST(FeedsE2e, FailedFetchesKeepThePages) {
    FeedBoard board;
    ASSERT_TRUE(board.StartFeedServer());
    ASSERT_TRUE(
        board.Start("[feeds]\r\n"
                    "news1 = 300, 60, " +
                    board.Feed("/flaky") +
                    ", Flaky\r\n"
                    "news2 = 400, 60, " +
                    board.Feed("/endless") +
                    ", Endless\r\n"
                    "news3 = 500, 60, " +
                    board.Feed("/tofile") +
                    ", Elsewhere\r\n\r\n"
                    "[schedule]\r\nevent1 = 03:30, sun, feeds\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return board.HasPage("300"); }, 15000)) << board.Log();
    EXPECT_TRUE(board.HasPage("309"));
    // Taken once the first feed's pages are made (the endless one is fetched a second after):
    // what the board grows by is then the endless answer's, not the first pages' and caches'.
    const long before = VmRssKb(board.server.pid);

    const std::string endless = "feeds: couldn't fetch " + board.Feed("/endless") +
                                " (the answer is larger than 8 MiB); page 400 keeps what it had";
    ASSERT_TRUE(WaitForLogLine(board.dir.path, endless, 30000)) << board.Log();
    const long after = VmRssKb(board.server.pid);
    // Both numbers are in kB, so the limit is 20 MB: room for the 8 MiB an answer may reach, but
    // not for an answer that is kept without end.
    EXPECT_LT(after - before, 20 * 1024) << before << " kB, then " << after << " kB";
    EXPECT_FALSE(board.HasPage("400"));

    EXPECT_TRUE(WaitForLogLine(board.dir.path,
                               "feeds: couldn't fetch " + board.Feed("/tofile") + " (", 10000));
    EXPECT_FALSE(board.HasPage("500"));
    // "root:" is how a Linux password file usually begins; none of it may turn up in the log.
    EXPECT_EQ(board.Log().find("root:"), std::string::npos);

    EXPECT_EQ(board.RunNow("event1"),
              "Location: /sysop/schedule?ok=event1%3A%203%20feeds%20fetching");
    EXPECT_TRUE(WaitForLogLine(board.dir.path,
                               "feeds: couldn't fetch " + board.Feed("/flaky") +
                                   " (status 500); page 300 keeps what it had",
                               10000))
        << board.Log();
    // Read after the log line above, so both requests belong to the one failed fetch: a status 500
    // is tried again before the feed gives up.
    EXPECT_EQ(ReadTextFile(board.site.path + "/count500"), "2") << "asked twice";
    EXPECT_TRUE(board.HasPage("300"));
    EXPECT_TRUE(board.HasPage("309"));
    EXPECT_EQ(StopServer(board.server), 0);
}

// A feed on loopback is the sysop's choice, but a redirect into this machine is not followed:
// feeds that answered once and then redirect to an inside service keep their pages, and the
// inside services (python3's http.server on 127.0.0.1 and on [::1], serving a "secret" feed)
// are never asked. (Redirects to internal addresses that are not loopback are judged, without
// any traffic, by HttpGetRedirects.)
TEST(FeedsE2e, RedirectsInwardAreRefusedAndThePagesKept) {
    FeedBoard board;
    ASSERT_TRUE(board.StartFeedServer());
    TempFolder inside;
    // A valid feed with other words in it. If a redirect were followed, the pages would visibly
    // change, where a broken answer would leave them as they were and prove nothing.
    std::string secret = ReadTextFile(board.site.path + "/rss.xml");
    ReplaceAll(secret, "Loopback Gazette", "Inside Secrets");
    ReplaceAll(secret, "Fish &amp;amp; chips", "The admin token");
    ASSERT_TRUE(WriteWholeFile(inside.path + "/admin", secret));
    const int p2 = FreeTcpPort(), p6 = FreeTcpPort();
    std::vector<pid_t> servers;
    // exec lets python take over the background shell's process, so the pid from $! is the
    // server's own. Its output is sent away because it would otherwise hold the pipe to
    // ShellOutput open. http.server logs each request on stderr, which makes the asked file a
    // record of who came.
    for (const auto& [bind, port] : {std::pair<std::string, int>{"127.0.0.1", p2}, {"::1", p6}})
        servers.push_back(static_cast<pid_t>(std::atoi(
            ShellOutput("cd '" + inside.path + "' && exec /usr/bin/python3 -m http.server --bind " +
                        bind + " " + std::to_string(port) + " >/dev/null 2>asked" +
                        std::to_string(port) + ".txt & echo $!")
                .c_str())));
    // The servers were started by a shell and aren't children of the test, so they are signalled
    // but can't be waited for. Standing before the first ASSERT that follows, this also stops them
    // when the test ends early.
    struct Stop {
        std::vector<pid_t>& pids;
        ~Stop() {
            for (pid_t pid : pids)
                if (pid > 0) kill(pid, SIGTERM);
        }
    } stop{servers};
    const std::string v4 = "http://127.0.0.1:" + std::to_string(p2) + "/admin";
    const std::string v6 = "http://[::1]:" + std::to_string(p6) + "/admin";
    // Shows that both services really answer, so that silence later means they weren't asked. The
    // -g keeps curl from reading the brackets of [::1] as a pattern.
    for (const std::string& url : {v4, v6})
        ASSERT_TRUE(WaitUntil(
            [&] { return ShellOutput("curl -sfg --max-time 2 '" + url + "'") == secret; }, 10000))
            << url;
    const std::string asked4 = inside.path + "/asked" + std::to_string(p2) + ".txt";
    const std::string asked6 = inside.path + "/asked" + std::to_string(p6) + ".txt";
    // Taken after the test's own requests, which are in these logs too.
    const size_t before4 = ReadTextFile(asked4).size(), before6 = ReadTextFile(asked6).size();

    // Each feed answers with its stories once and redirects inward from then on.
    struct Case {
        const char* page;
        std::string to;
    } cases[] = {
        {"300", v4 + "?token=x"},
        {"400", v6},
        {"500", "http://localhost:" + std::to_string(p2) + "/admin"},
    };
    std::string feeds = "[feeds]\r\n";
    for (const Case& c : cases) {
        std::string to = c.to;
        // Encodes the target so that it travels as one query value: ":" becomes "%3A", which with
        // its end mark fills the 4 bytes. "%" isn't in the list, so what is already coded isn't
        // coded twice.
        for (const char* plain : {":", "/", "?", "=", "[", "]"}) {
            char coded[4];
            std::snprintf(coded, sizeof coded, "%%%02X", static_cast<unsigned char>(plain[0]));
            ReplaceAll(to, plain, coded);
        }
        feeds += std::string("news") + c.page + " = " + c.page + ", 60, " +
                 board.Feed("/moved?to=" + to) + ", Moved " + c.page + "\r\n";
    }
    ASSERT_TRUE(board.Start(feeds + "\r\n[schedule]\r\nevent1 = 03:30, sun, feeds\r\n"));
    // The last story page of each feed must be there before the pages are noted down below; a feed
    // still arriving would look like a change.
    ASSERT_TRUE(WaitUntil(
        [&] { return board.HasPage("309") && board.HasPage("409") && board.HasPage("509"); },
        15000))
        << board.Log();
    // Rows 1 to 24: the header row shows the clock.
    auto rows = [&board](const char* page) {
        const std::string cells = board.Cells(page);
        return cells.size() > 40 ? cells.substr(40) : cells;
    };
    std::vector<std::string> pages;
    for (const char* page : {"300", "301", "400", "401", "500", "501"}) pages.push_back(rows(page));

    EXPECT_EQ(board.RunNow("event1"),
              "Location: /sysop/schedule?ok=event1%3A%203%20feeds%20fetching");
    // All three refusals must be logged before the pages are compared, or the comparison could run
    // ahead of the fetches and pass too early.
    for (const Case& c : cases)
        EXPECT_TRUE(WaitForLogLine(
            board.dir.path,
            ", which isn't a public address); page " + std::string(c.page) + " keeps what it had",
            10000))
            << c.page << "\n"
            << board.Log();
    // The comma follows the host directly, so the port, path and token of the redirect aren't part
    // of the reason given.
    EXPECT_NE(board.Log().find(" (redirected to 127.0.0.1, which isn't a public"),
              std::string::npos);
    EXPECT_NE(board.Log().find(" (redirected to ::1, which isn't a public"), std::string::npos);
    // The list below must keep the order of the one that filled pages, since i walks both
    // together.
    size_t i = 0;
    for (const char* page : {"300", "301", "400", "401", "500", "501"})
        EXPECT_EQ(rows(page), pages[i++]) << page;
    EXPECT_EQ(board.Cells("301").find("admin token"), std::string::npos);
    // Any request would have added a line, so an unchanged size means the service wasn't asked.
    EXPECT_EQ(ReadTextFile(asked4).size(), before4) << ReadTextFile(asked4);
    EXPECT_EQ(ReadTextFile(asked6).size(), before6) << ReadTextFile(asked6);
    EXPECT_EQ(StopServer(board.server), 0);
}

// The files are written by a thread of their own: a run made just before the board stops still
// lands whole, every page and the stream, with no temporary left.
TEST(FeedsE2e, AnInserterRunJustBeforeTheStopLandsWhole) {
    FeedBoard board;
    ASSERT_TRUE(MakeFolders(board.dir.path + "/pages"));
    // 1536 is 0x600, so the pages run from 0x200 to 0x7FF, hex numbers included. That gives the
    // writer enough work to be still busy when the stop comes.
    for (int i = 0; i < 1536; ++i) {
        TeletextPage page;
        ClearPage(page, 0x200 + i, 0);
        WriteTextToPage(page, 1, 0, "Page " + std::to_string(i));
        char name[16];
        std::snprintf(name, sizeof name, "/P%03X.tti", 0x200 + i);
        ASSERT_TRUE(WritePageFile(page, board.dir.path + "/pages" + name));
    }
    // An hour between timed runs keeps them out of the test, which starts its own run from the
    // panel.
    ASSERT_TRUE(board.Start(
        "[inserter]\r\ntti_folder = out\r\nt42 = out/service.t42\r\nseconds = 3600\r\n\r\n"
        "[schedule]\r\nevent1 = 03:30, sun, inserter\r\n"));
    EXPECT_EQ(board.RunNow("event1"), "Location: /sysop/schedule?ok=event1%3A%20made");
    // Stops at once, with no wait for the files: the checks below hold only if the board finishes
    // the writing before it exits.
    EXPECT_EQ(StopServer(board.server), 0);
    const std::string out = board.dir.path + "/out/";
    EXPECT_TRUE(PathExists(out + "P7FF.tti") && PathExists(out + "P888.tti"));
    // More than the 1536 pages made above, because P888 is written as well.
    EXPECT_GT(ListFolder(out, "*.tti").size(), 1536u);
    const std::string stream = ReadTextFile(out + "service.t42");
    EXPECT_FALSE(stream.empty());
    // A T42 packet is 42 bytes, so a remainder would mean the stream was cut off inside one.
    EXPECT_EQ(stream.size() % 42, 0u);
    EXPECT_TRUE(ListFolder(out, ".*.tmp").empty());
}

}  // namespace
