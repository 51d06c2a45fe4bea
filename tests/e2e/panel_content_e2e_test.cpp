// The sysop panel's content pages on the real binary: held posts from a telnet caller decided
// with curl, groups, FILES.BBS checked with diff through every file step, raw-body uploads of
// screens and teletext pages, the pages and feeds tables with a python3 http.server feed, the
// FidoNet page with rows put in by sqlite3, and headless Chromium using the upload boxes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

#include "support/board_db.h"
#include "support/browser.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/panel_board.h"

namespace {

// Works the panel's content pages over HTTP and checks the outcome elsewhere: in the database, in
// the files on disk or in the HTML of a later page. Sysop logs in once when it is built, so the
// board must already be running, and its cookie and form token then go with the requests it makes.
// SeedContent supplies the account it logs in with. Diff leaves its wanted copy beside the checked
// file, and later folder listings count on that. The last test has Chromium press the buttons
// instead.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Binary mode and the string's own length keep CRs, zero bytes and CP437 letters as given. A
// failed ASSERT here only leaves this helper, not the test that called it.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The panel with a logged-in sysop: GETs and form posts with the cookie and token, raw-body
// uploads from a file.
struct Sysop {
    // Only a reference is kept, so the board has to outlive this object.
    const PanelBoard& board;
    std::string cookie, token;
    // Logs in as Boss, so the board must have been seeded with that account. The first value of
    // the pair is the cookie and the second the token that posts send as f.
    explicit Sysop(const PanelBoard& b) : board(b) {
        const auto [c, t] = board.LogIn("Boss");
        cookie = c;
        token = t;
    }
    // The answer includes the status line and headers, which the check of the FidoNet redirect
    // relies on.
    std::string Get(const std::string& path) const {
        return board.Curl("-b '" + cookie + "'", path);
    }
    // The fields go into the body as they are, inside single quotes for the shell. They must
    // already be form-encoded and hold no single quote.
    std::string Post(const std::string& action, const std::string& fields) const {
        return board.Curl("-b '" + cookie + "' -d 'f=" + token + "&" + fields + "'",
                          "/sysop/" + action);
    }
    // The decoded ok message of an action's redirect.
    std::string Ok(const std::string& action, const std::string& fields) const {
        const std::string answer = Post(action, fields);
        // The message runs from after "ok=" to the end of the header line. For "ok=Turned%20down."
        // the line ends 17 characters after the o, and taking off 3 for "ok=" leaves the 14 of the
        // message.
        const std::string encoded = Between(
            answer, "ok=", answer.find("\r\n", answer.find("ok=")) - answer.find("ok=") - 3);
        // The message is still percent-encoded here, an apostrophe as %27, so it can stand between
        // single quotes in the shell command.
        return ShellOutput(
            "/usr/bin/python3 -c 'import sys,urllib.parse;"
            "sys.stdout.write(urllib.parse.unquote(sys.argv[1]))' '" +
            encoded + "'");
    }
    // The body of a raw-body upload of the file.
    std::string Upload(const std::string& page, const std::string& query,
                       const std::string& file) const {
        // The body is the file itself, so the token has to travel in the query. With --data-binary
        // curl sends the line ends too, which -d would strip from a file.
        const std::string answer = board.Curl("-b '" + cookie + "' --data-binary @" + file +
                                                  " -H 'Content-Type: "
                                                  "application/octet-stream'",
                                              "/sysop/" + page + "?f=" + token + query);
        // The blank line that ends the headers is four bytes, \r\n\r\n; the text after it is the
        // answer.
        return answer.substr(answer.find("\r\n\r\n") + 4);
    }
};

// Posts in area 2 are held for the sysop because of this setting; the telnet test posts there for
// that reason.
void SeedContent(BoardDb& db) {
    db.User(1, "Boss", 100);
    db.Exec("UPDATE areas SET moderated = 1 WHERE id = 2");
}

// Gives an empty string when the two files are the same. Errors are joined to the output, so a
// missing file gives text and fails the comparison as well.
std::string Diff(const std::string& path, const std::string& want) {
    WriteFile(path + ".want", want);
    return ShellOutput("diff '" + path + ".want' '" + path + "' 2>&1");
}

TEST(PanelContentE2e, HeldPostsFromTelnetAreDecidedInTheBrowser) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedContent));
    Caller writer;
    ASSERT_TRUE(writer.Connect(board.telnet, Probes::kXterm));
    ASSERT_TRUE(writer.Join("Writer"));
    // 70 lines of 71 letters and a return make 5040 characters, enough to go past the 4000 that
    // the held page shows.
    std::string longBody;
    for (int i = 0; i < 70; ++i)
        longBody += std::string(71, static_cast<char>('a' + i % 26)) + "\r";
    // One case for each decision below: approved, turned down with a reason, and turned down
    // without one.
    const std::vector<std::pair<std::string, std::string>> posts = {
        {"One", "As written\r"}, {"Two", "Second\r"}, {"Three", longBody}};
    ASSERT_TRUE(writer.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(writer.Answer("2\r", "[P] Post a message"));
    for (const auto& [subject, body] : posts) {
        ASSERT_TRUE(writer.Answer("P", "To (Enter for All): "));
        ASSERT_TRUE(writer.Answer("\r", "Subject: "));
        ASSERT_TRUE(writer.Type(subject + "\r"));
        ASSERT_TRUE(writer.Type(body));
        // Ctrl-Z ends the message. The wait is a full minute because the third body is long to
        // type in and be echoed.
        ASSERT_TRUE(writer.Answer("\x1a", "waiting for the sysop", 60000)) << subject;
        ASSERT_TRUE(writer.WaitFor("[Press a key]"));
        ASSERT_TRUE(writer.Answer(" ", "[P] Post a message"));
    }
    Sysop sysop(board);
    EXPECT_TRUE(Has(sysop.Get("/sysop"), "<a href=/sysop/held>Held (3)</a>"));
    std::string page = sysop.Get("/sysop/held");
    // The long post was sent last and is the last on the page, so the last <pre holds its body.
    // The search for > then skips whatever attributes the tag has.
    const size_t last = page.rfind("<pre");
    ASSERT_NE(last, std::string::npos) << page;
    const size_t open = page.find('>', last) + 1;
    // Of the 5040 characters sent, exactly 4000 are shown.
    EXPECT_EQ(page.find("</pre>", open) - open, 4000u);

    const std::string one =
        QueryBoardValue(board.dir.path, "SELECT id FROM heldposts WHERE subject = 'One'");
    const std::string two =
        QueryBoardValue(board.dir.path, "SELECT id FROM heldposts WHERE subject = 'Two'");
    const std::string three =
        QueryBoardValue(board.dir.path, "SELECT id FROM heldposts WHERE subject = 'Three'");
    const std::string written =
        QueryBoardValue(board.dir.path, "SELECT body FROM heldposts WHERE subject = 'One'");
    // The caller's return is stored as a line feed; the approved message must then match the held
    // text exactly.
    EXPECT_EQ(written, "As written\n");
    EXPECT_EQ(sysop.Ok("held", "id=" + one + "&do=ok"), "Approved: it's posted.");
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT body FROM messages WHERE subject = 'One'"),
              written);
    EXPECT_EQ(sysop.Ok("held", "id=" + two + "&do=no&why=Not+here"), "Turned down.");
    EXPECT_EQ(sysop.Ok("held", "id=" + three + "&do=no"), "Turned down.");
    const auto mails = QueryBoardDb(
        board.dir.path,
        "SELECT fromname, body LIKE '%Not here%' FROM mail WHERE touser = (SELECT id FROM users "
        "WHERE handle = 'Writer') ORDER BY id");
    // The writer hears of each decision, the approval included. In order of id the second mail
    // belongs to Two, so that is the one that must carry the reason.
    ASSERT_EQ(mails.size(), 3u);
    for (const auto& m : mails) EXPECT_EQ(m[0], "Sysop");
    EXPECT_EQ(mails[1][1], "1");
    page = sysop.Get("/sysop/held");
    EXPECT_TRUE(Has(page, "<p>Nothing is waiting.</p>"));
    // With nothing left to decide, the page has no decision form and the menu link loses its
    // count.
    EXPECT_FALSE(Has(page, "action=/sysop/held"));
    EXPECT_TRUE(Has(sysop.Get("/sysop"), "<a href=/sysop/held>Held</a>"));
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(PanelContentE2e, FilesScreensAndGroupsOverCurl) {
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedContent));
    const std::string files = board.dir.path + "/files/";
    ShellOutput("mkdir -p '" + files + "games' '" + files + "demos'");
    const std::string bbs = files + "games/FILES.BBS";
    // The starting list mixes what an edit must leave alone: a remark, an indented line under an
    // entry, and CP437 bytes. Its CRLF line ends come back as plain LF in the comparisons below.
    WriteFile(
        bbs,
        "; the games\r\nGAME.ZIP      Old\r\n  indented\r\nOLD.ZIP       Caf\x82 \xC9\xCD\xBB\r\n");
    WriteFile(files + "games/GAME.ZIP", "g");
    WriteFile(files + "games/OLD.ZIP", "o");
    // Eight bytes: PK, two control bytes, a space and "new". The answers give the size as 8B.
    WriteFile(board.dir.path + "/new.zip", "PK\x03\x04 new");
    Sysop sysop(board);

    // The name is already in the list, so its description is replaced where it stands. The remark,
    // the indented line and the other entry keep their places.
    EXPECT_EQ(
        sysop.Upload("fileup", "&a=games&n=GAME.ZIP&d=Fresh+one", board.dir.path + "/new.zip"),
        "Saved: GAME.ZIP (8B).");
    // The bytes above 0x7F must come back as they were, not turned into UTF-8.
    const std::string cp437 = "OLD.ZIP       Caf\x82 \xC9\xCD\xBB\n";
    EXPECT_EQ(Diff(bbs, "; the games\nGAME.ZIP      Fresh one\n  indented\n" + cp437), "");
    // %26 decodes to &, which isn't allowed in a name. The upload is refused rather than stored
    // under an altered name.
    EXPECT_EQ(sysop.Upload("fileup", "&a=games&n=a%26b.txt", board.dir.path + "/new.zip"),
              "Letters, digits, . - and _ only in the name (40 at most).");
    // Without a description a new file still gets an entry, added at the end. The name is padded
    // to 14 characters, seven letters and seven spaces here, where a description would start.
    EXPECT_EQ(sysop.Upload("fileup", "&a=games&n=NEW.ZIP", board.dir.path + "/new.zip"),
              "Saved: NEW.ZIP (8B).");
    EXPECT_EQ(Diff(bbs, "; the games\nGAME.ZIP      Fresh one\n  indented\n" + cp437 +
                            "NEW.ZIP       \n"),
              "");
    EXPECT_EQ(sysop.Ok("file", "a=games&n=NEW.ZIP&do=save&d=Described"), "NEW.ZIP saved.");
    EXPECT_EQ(Diff(bbs, "; the games\nGAME.ZIP      Fresh one\n  indented\n" + cp437 +
                            "NEW.ZIP       Described\n"),
              "");
    // A move to the area the file is already in is refused, and the entry stays for the real move
    // that follows.
    EXPECT_EQ(sysop.Ok("file", "a=games&n=NEW.ZIP&do=move&to=games"),
              "Pick another area to move it to.");
    EXPECT_EQ(sysop.Ok("file", "a=games&n=NEW.ZIP&do=move&to=demos&d=Described"),
              "NEW.ZIP is in demos now.");
    // The demos folder was made empty, so the move created this list. The entry has to leave the
    // old list as well, which the next comparison checks.
    EXPECT_EQ(Diff(files + "demos/FILES.BBS", "NEW.ZIP       Described\n"), "");
    EXPECT_EQ(Diff(bbs, "; the games\nGAME.ZIP      Fresh one\n  indented\n" + cp437), "");
    EXPECT_EQ(sysop.Ok("file", "a=games&n=GAME.ZIP&do=delete"), "GAME.ZIP deleted.");
    // The indented line belonged to GAME.ZIP and goes with it; the remark above it stays.
    EXPECT_EQ(Diff(bbs, "; the games\n" + cp437), "");
    // FILES.BBS.want is the copy Diff left behind. The moved and the deleted archive are gone from
    // the disk, not just from the list.
    EXPECT_EQ(ShellOutput("ls -A '" + files + "games'"), "FILES.BBS\nFILES.BBS.want\nOLD.ZIP\n");

    // A file area made, saved and listed.
    EXPECT_EQ(sysop.Ok("filearea", "new=1&a=Retro_Games-2&d=Old+ones"), "Retro_Games-2 is ready.");
    EXPECT_EQ(ReadTextFile(files + "Retro_Games-2/area.txt"), "Old ones\n");
    // Not each field leaves a line in area.txt: lv=10 and the two empty groups write none, while
    // ulv=0 is written as upload_level.
    EXPECT_EQ(sysop.Ok("filearea", "a=Retro_Games-2&d=Old+ones&lv=10&g=&ulv=0&ug="),
              "Retro_Games-2 saved.");
    EXPECT_EQ(ReadTextFile(files + "Retro_Games-2/area.txt"), "Old ones\nupload_level = 0\n");
    // An unknown area gives a message but still lists the areas there are.
    const std::string nosuch = sysop.Get("/sysop/files?a=nosuch");
    EXPECT_TRUE(Has(nosuch, "<p class=bad>There's no file area nosuch.</p>"));
    EXPECT_TRUE(Has(nosuch, ">Retro_Games-2</a>") && Has(nosuch, ">demos</a>"));

    // Screens: uploaded, drawn, refused and deleted.
    WriteFile(board.dir.path + "/welcome.ans", "\x1b[1;33mHello\x1b[0m");
    EXPECT_EQ(sysop.Upload("screenup", "&w=screens&n=welcome.ans", board.dir.path + "/welcome.ans"),
              "Saved as screens/welcome.ans.");
    // The w field chooses the folder, and a value other than the two kinds is refused.
    EXPECT_EQ(sysop.Upload("screenup", "&w=art&n=welcome.ans", board.dir.path + "/welcome.ans"),
              "Screens or bulletins?");
    // 1 MB is 1048576 bytes, so this file is one byte over.
    ShellOutput("head -c 1048577 /dev/zero > '" + board.dir.path + "/big'");
    EXPECT_EQ(sysop.Upload("screenup", "&w=bulletins&n=big.txt", board.dir.path + "/big"),
              "Nothing came (or it's over 1 MB).");
    // The screen is drawn as HTML spans, so its text is there but no raw escape character reaches
    // the browser.
    const std::string view = sysop.Get("/sysop/screens?v=screens/welcome.ans");
    EXPECT_TRUE(Has(view, "Orvik Mosaic")) << view;
    EXPECT_TRUE(Has(view, "Hello</span>"));
    EXPECT_FALSE(Has(view, "\x1b"));
    // This path leads out of the screens folder, and the answer is still the page with its
    // Bulletins heading.
    EXPECT_TRUE(Has(sysop.Get("/sysop/screens?v=screens/../welcome.txt"), "<h2>Bulletins"));
    EXPECT_EQ(sysop.Ok("screen", "w=screens&n=welcome.ans"), "welcome.ans deleted.");
    EXPECT_FALSE(Has(ShellOutput("ls '" + board.dir.path + "/screens'"), "welcome.ans"));

    // Groups: a name with a space and a quote shows as text.
    EXPECT_EQ(sysop.Ok("group", "do=new&g=The+%22A%22+team&d=x"), "The \"A\" team is ready.");
    // The quotes must be escaped in the form's value too, where a bare one would end the attribute
    // and cut the name short.
    const std::string groups = sysop.Get("/sysop/groups");
    EXPECT_TRUE(Has(groups, "<b>The &quot;A&quot; team</b>"));
    EXPECT_TRUE(Has(groups, "name=g value=\"The &quot;A&quot; team\">"));

    // Every page's posting forms carry f; actions without it and uploads with it in the body
    // are refused.
    const auto [otherCookie, otherToken] = board.LogIn("Boss");
    // The script gets the cookie of one login and the token of another, both for the same account.
    const std::string forms = ShellOutput(
        "/usr/bin/python3 " + std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/panel_forms.py '" +
        board.Url("") + "' '" + sysop.cookie + "' '" + otherToken + "' /files?a=demos 2>&1");
    EXPECT_TRUE(Has(forms, " passed, 0 failed")) << forms;
    // One group, the one made above, shows that the script's posts added none; the listing after
    // it shows the same for files.
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM groups"), "1");
    EXPECT_EQ(ShellOutput("ls '" + files + "demos'"), "FILES.BBS\nFILES.BBS.want\nNEW.ZIP\n");
    EXPECT_EQ(StopServer(board.server), 0);
}

// A feed server from the feed tests, stopped when the object goes.
struct FeedServer {
    TempFolder site;
    // Chosen when the object is built, so the test can write the address into the board's ini.
    int port = FreeTcpPort();
    std::string pid;
    bool Start() {
        ShellOutput("cp " ORVIK_SOURCE_DIR "/tests/e2e/feeds/rss.xml '" + site.path + "/'");
        // The server stays in the background and $! gives its process id, with -n so that no
        // newline follows. Its output goes to /dev/null; otherwise it would hold the pipe open and
        // the call would wait for it to end.
        pid =
            ShellOutput("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/feed_server.py " +
                        std::to_string(port) + " '" + site.path + "' >/dev/null 2>&1 & echo -n $!");
        // The script needs a moment to listen, so the port is tried up to 100 times with 50 ms
        // between tries.
        for (int i = 0; i < 100; ++i) {
            TcpClient probe;
            if (probe.Connect(port, 200)) return true;
            usleep(50000);
        }
        return false;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // An empty pid means the server was never started; there is nothing to stop, and stol would
    // throw on it.
    ~FeedServer() {
        if (!pid.empty()) kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
    }
};

TEST(PanelContentE2e, TeletextPagesFeedsAndFidoNet) {
    // Declared before the board, so the feed server outlives the board that fetches from it.
    FeedServer feeds;
    ASSERT_TRUE(feeds.Start());
    PanelBoard board;
    // The first link has a host to call and two areas; the second has no host and takes them all
    // with *. Of the feeds, one address serves rss.xml and the other leads to no usable feed, so
    // the tables show both outcomes.
    const std::string fidoIni =
        "[fido]\r\naddress = 2:250/1\r\ndomain =\r\nbinkp_port = " + std::to_string(FreeTcpPort()) +
        "\r\nnodelist = nodelists/NODELIST.*\r\n\r\n[fido.link.1]\r\naddress = 2:250/0\r\nhost = "
        "127.0.0.1\r\nport = 1\r\nareas = fsx_gen, fsx_bbs\r\npoll = 0\r\n\r\n[fido.link.2]\r\n"
        "address = 2:250/7\r\nareas = *\r\n\r\n[feeds]\r\nnews1 = 300, 30, " +
        feeds.Url("/rss.xml") + ", Good news\r\nnews2 = 400, 30, " + feeds.Url("/broken") +
        ", Bad news\r\n";
    ASSERT_TRUE(board.Start(fidoIni, [&](BoardDb& db) {
        SeedContent(db);
        ShellOutput("mkdir -p '" + board.dir.path + "/nodelists' '" + board.dir.path +
                    "/data/fido/out/2.250.0'");
        WriteFile(board.dir.path + "/nodelists/NODELIST.001", ";A old\r\n");
        WriteFile(board.dir.path + "/nodelists/NODELIST.002", ";A new\r\n");
        // This name fits NODELIST.* as well, but the FidoNet page must still name NODELIST.002 as
        // its source.
        WriteFile(board.dir.path + "/nodelists/NODELIST.zip", "PK");
        // A fixed old date, not one relative to now: under a faked clock "2 days ago" can still
        // be newer than the file just written, which has the real time.
        ShellOutput("touch -d '2020-01-01 00:00' '" + board.dir.path + "/nodelists/NODELIST.001'");
        // Both files wait in the folder for 2:250/0, but only the .pkt may count: the page must
        // say 1 files.
        WriteFile(board.dir.path + "/data/fido/out/2.250.0/x.pkt", "p");
        WriteFile(board.dir.path + "/data/fido/out/2.250.0/y.tmp", "t");
        // Page 150 is stored yet must not appear in the pages table, while 201 must, with its
        // AC,11 shown as level 11+.
        WriteFile(board.dir.path + "/pages/P150.tti", "DE,Stored news\r\nPN,15000\r\nOL,1,x\r\n");
        WriteFile(board.dir.path + "/pages/P201.tti",
                  "DE,Staff\r\nPN,20100\r\nAC,11\r\nOL,1,x\r\n");
    }));
    Sysop sysop(board);

    // Teletext uploads.
    WriteFile(board.dir.path + "/up.tti", "DE,Uploaded\r\npn,1A001\r\nOL,1,Uploaded here\r\n");
    // The name on disk comes from the page number in the file, not from up.tti, and the lower-case
    // pn is accepted.
    EXPECT_EQ(sysop.Upload("upload", "&name=up.tti", board.dir.path + "/up.tti"),
              "Saved as P1A0.tti.");
    // The uploaded page is served straight away, without a restart.
    const std::string json = board.Curl("", "/api/page/1A0");
    EXPECT_TRUE(Has(json, "\"desc\":\"Uploaded\"")) << json;
    // The PN line takes 9 bytes and the filling 1048567, which makes exactly 1048576. That size is
    // accepted, and the same content with one byte more is refused.
    std::string exact = "PN,20200\n";
    exact += std::string(1048576 - exact.size(), 'x');
    WriteFile(board.dir.path + "/exact.tti", exact);
    EXPECT_EQ(sysop.Upload("upload", "", board.dir.path + "/exact.tti"), "Saved as P202.tti.");
    WriteFile(board.dir.path + "/over.tti", exact + "x");
    EXPECT_EQ(sysop.Upload("upload", "", board.dir.path + "/over.tti"), "That isn't a page file.");
    // 0FF is below the first page number, 100, so the line doesn't count as a page number.
    WriteFile(board.dir.path + "/0ff.tti", "PN,0FF00\r\n");
    EXPECT_EQ(sysop.Upload("upload", "", board.dir.path + "/0ff.tti"),
              "There's no PN line (the page number) in that file.");
    WriteFile(board.dir.path + "/888.tti", "PN,88800\r\n");
    EXPECT_EQ(sysop.Upload("upload", "", board.dir.path + "/888.tti"),
              "Page 888 is a live page, made by the BBS.");
    EXPECT_FALSE(Has(ShellOutput("ls '" + board.dir.path + "/pages'"), "P888"));

    // The pages table, with the feed's pages once it has been fetched.
    std::string pages;
    // The feed is fetched in the background, so the page is asked for again every 100 ms, up to
    // 100 times, until a feed page is listed.
    for (int i = 0; i < 100 && !Has(pages, "(live feed)"); ++i) {
        usleep(100000);
        pages = sysop.Get("/sysop/pages");
    }
    EXPECT_TRUE(Has(pages, "(live feed)")) << pages;
    EXPECT_FALSE(Has(pages, "<tr><td>150<td>"));
    EXPECT_TRUE(Has(pages,
                    "<tr><td>201<td>Staff <span style='color:#777'>P201.tti</span><td>1<td>"
                    "level 11+<td>"))
        << pages.substr(pages.find("<h2>The pages"));
    EXPECT_TRUE(Has(pages,
                    "<td>Good news <span style='color:#777'>127.0.0.1</span><td>30 "
                    "min<td>20"));
    // A feed that has given nothing stays in the table as "not yet", and its failure doesn't keep
    // the good one from being listed.
    EXPECT_TRUE(Has(pages,
                    "<td>Bad news <span style='color:#777'>127.0.0.1</span><td>30 "
                    "min<td>not yet</tr>"));

    // The FidoNet page.
    ShellOutput("sqlite3 '" + board.dir.path +
                "/data/orvik.db' \"INSERT INTO netmail_out(made, "
                "fromname, toname, toaddr, subject, via, delivered, sent) VALUES(0, 'Ann', 'Bob', "
                "'2:250/9', 'Routed', 'routed via 2:250/0', 0, 1), (0, 'Ann', 'Cy', '1:2/3', "
                "'Crash', '1:2/3', 0, 1); INSERT INTO nodelist(addr, host) VALUES('2:250/9', "
                "'bbs.example'), ('2:250/10', '');\"");
    const std::string fido = sysop.Get("/sysop/fido");
    EXPECT_TRUE(Has(fido, "This system is <b>2:250/1</b>, answering")) << fido;
    // The area names are written in capitals here, though the ini has them in small letters.
    EXPECT_TRUE(
        Has(fido, "<tr><td>2:250/0<td>127.0.0.1:1<td>FSX_GEN,FSX_BBS<td>*<td>1 files<td>-</tr>"));
    EXPECT_TRUE(Has(fido, "<tr><td>2:250/7<td>it calls here<td>*<td>*<td>0 files<td>-</tr>"));
    // The text in via decides the wording: one that starts with "routed via" is shown as it is,
    // while a bare address such as 1:2/3 becomes a crash call to it.
    EXPECT_TRUE(Has(fido, "<td>routed via 2:250/0</tr>"));
    EXPECT_TRUE(Has(fido, "<td>crash: calling 1:2/3</tr>"));
    // Two rows were put in the nodelist table, and the one with an empty host isn't counted as
    // reachable.
    EXPECT_TRUE(Has(fido, "<p>2 systems, 1 on BinkP, from NODELIST.002."));
    EXPECT_EQ(StopServer(board.server), 0);

    // A second board without a [fido] section: the menu leaves the page out, and asking for it
    // directly leads back to /sysop.
    PanelBoard off;
    ASSERT_TRUE(off.Start("", SeedContent));
    Sysop offSysop(off);
    EXPECT_FALSE(Has(offSysop.Get("/sysop"), "/sysop/fido"));
    const std::string redirect = offSysop.Get("/sysop/fido");
    EXPECT_TRUE(Has(redirect, "303 See Other") && Has(redirect, "Location: /sysop\r\n"))
        << redirect;
    EXPECT_EQ(StopServer(off.server), 0);
}

}  // namespace

namespace {

TEST(PanelContentBrowserE2e, UploadBoxesAndADeleteButton) {
    ASSERT_TRUE(BrowserReady()) << "node, npm or chromium missing";
    PanelBoard board;
    ASSERT_TRUE(board.Start("", SeedContent));
    ShellOutput("mkdir -p '" + board.dir.path + "/files/games'");
    // The script logs in through the form, as the seeded Boss.
    const BrowserRun run =
        RunBrowserScript("panel_uploads.mjs", {board.Url(""), "Boss", "secret12"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The lines are looked up one at a time, so their order in the output isn't checked; the
    // question before deleting stands last here.
    for (const char* line :
         {"name: my_game__1_.zip", "answer: Saved: my_game__1_.zip (6B).", "listed: 1",
          "name: news.ans", "answer: Saved as bulletins/news.ans.", "answer: Saved as P1B0.tti.",
          "page row: 1", "ok: my_game__1_.zip deleted.", "asked: Delete my_game__1_.zip?"})
        EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
    EXPECT_EQ(ReadTextFile(board.dir.path + "/bulletins/news.ans"), "\x1b[32mNews");
    // Deleting the only file empties the list but leaves FILES.BBS itself in place.
    EXPECT_EQ(ShellOutput("ls -A '" + board.dir.path + "/files/games'"), "FILES.BBS\n");
    EXPECT_EQ(ReadTextFile(board.dir.path + "/files/games/FILES.BBS"), "");
    EXPECT_EQ(StopServer(board.server), 0);
}

}  // namespace
