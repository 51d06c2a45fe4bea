// The panel's pages of content and the held-post and group actions: held posts decided,
// groups and members kept, the file-area, screens, teletext and FidoNet pages read through the
// router with a session.
#include <algorithm>

#include "authoring/feed_pages.h"
#include "authoring/feeds.h"
#include "core/settings.h"
#include "fidonet/fido_settings.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "web/panel_fixture.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

namespace {

// Reads the panel's content pages as a sysop and compares pieces of their HTML, and posts the
// decisions on held posts and groups. Tests put rows, files, stored pages or settings in place
// directly and then ask the router for the page, so what is shown can be traced to known data. The
// main things checked are that names are escaped, that defaults and limits show, and that a wrong
// choice falls back to a list. Has looks for an exact piece of markup, so a change of layout
// breaks a test as surely as a change of content.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Adds cleanup for the feeds and FidoNet settings, which are globals that outlive a test. Tests
// fill feed slots by index, so each slot is overwritten with an empty definition instead of being
// removed.
class PanelContentTest : public PanelFoldersTest {
  protected:
    void TearDown() override {
        FeedPageNumbers.clear();
        for (FeedDefinition& f : FeedSlots) f = FeedDefinition{};
        ResetFidoSettings();
        ResetCrashDestinations();
        PanelFoldersTest::TearDown();
    }
    std::string Page(const std::string& path) { return Request("GET", path, cookie).body; }
    // Puts a row in heldposts as if the post had been held five minutes ago in the first area. The
    // id has to be read straight after the insert, because another insert would change what
    // LastInsertId gives.
    int64_t Held(int64_t writer, const std::string& subject, const std::string& body) {
        ExecSql(
            "INSERT INTO heldposts(area, fromuser, fromname, toname, subject, body, posted, "
            "replyto, reason) VALUES((SELECT MIN(id) FROM areas), :u, :n, 'All', :s, :b, :t, 0, "
            "'moderated area')",
            {{":u", writer},
             {":n", HandleByUserId(writer)},
             {":s", subject},
             {":b", body},
             {":t", NowSeconds() - 300}});
        return LastInsertId();
    }
    // Counts only mail signed Sysop. The text is a LIKE pattern, so a caller puts % around a part
    // of the body.
    int64_t MailsTo(int64_t user, const std::string& like) {
        return QueryInt(
            "SELECT COUNT(*) FROM mail WHERE touser = :u AND fromname = 'Sysop' AND body LIKE :l",
            {{":u", user}, {":l", like}});
    }
};

TEST_F(PanelContentTest, HeldPostsAreApprovedOrTurnedDown) {
    std::string page = Page("/sysop/held");
    EXPECT_TRUE(Has(page, "<p>Nothing is waiting.</p>"));
    EXPECT_FALSE(Has(page, "action=/sysop/held"));

    const int64_t writer = AddUser("Writer", 50);
    // The body is 4001 characters long and the page shows 4000 of them, so it ends in b and the c
    // is cut off.
    const int64_t first = Held(writer, "First <one>", std::string(3999, 'a') + "bc");
    const int64_t second = Held(writer, "Second", "body");
    page = Page("/sysop/held");
    EXPECT_TRUE(Has(page, "<a href=/sysop/held>Held (2)</a>"));
    EXPECT_TRUE(Has(page, std::string(3999, 'a') + "b</pre>"));
    // The post held first is listed first, and its <one> is shown as text.
    EXPECT_LT(page.find("First &lt;one&gt;"), page.find("Second"));
    EXPECT_TRUE(Has(page, "<span class=bad>moderated area</span>"));
    EXPECT_TRUE(Has(page, "<input type=hidden name=id value=" + std::to_string(first) + ">"));

    // Taken before the approval, so that exactly one new message can be proved.
    const int64_t messages = QueryInt("SELECT COUNT(*) FROM messages");
    PanelAnswer a = Act(cookie, "held", "id=" + std::to_string(first) + "&do=ok");
    EXPECT_EQ(OkOf(a), "Approved: it's posted.");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages"), messages + 1);
    EXPECT_EQ(QueryText("SELECT subject FROM messages ORDER BY id DESC LIMIT 1"), "First <one>");
    // The post has already been decided, so approving it again only goes back to the list. It
    // isn't posted twice.
    EXPECT_EQ(Act(cookie, "held", "id=" + std::to_string(first) + "&do=ok").Header("Location"),
              "/sysop/held");
    // The reason typed here reaches the writer in a mail from Sysop.
    a = Act(cookie, "held", "id=" + std::to_string(second) + "&do=no&why=Off+topic%07");
    EXPECT_EQ(OkOf(a), "Turned down.");
    EXPECT_EQ(MailsTo(writer, "%Off topic%"), 1);
    // Approving and turning down both take the row out of heldposts.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM heldposts"), 0);
    EXPECT_TRUE(Has(Page("/sysop/held"), "<p>Nothing is waiting.</p>"));
}

TEST_F(PanelContentTest, GroupActionsKeepNamesAndMembers) {
    AddUser("Ann Lee", 50);
    // The rows build on each other. A 25-letter name is cut to 20. A comma is refused, and so is a
    // name with nothing left after spaces and control characters go. Group and user names match in
    // either case, so "ops" and "OPS" both mean Ops, and making it again only changes the
    // description. Messages mostly repeat the spelling that was typed, but a user who is put in is
    // named by handle.
    struct Case {
        const char* fields;
        const char* ok;
    } cases[] = {
        {"do=new&g=abcdefghijklmnopqrstuvwxy&d=Long", "abcdefghijklmnopqrst is ready."},
        {"do=new&g=a,b", "A group needs a name (and no commas)."},
        {"do=in&g=+%01+&u=Boss", "A group needs a name (and no commas)."},
        {"do=new&g=Ops&d=First", "Ops is ready."},
        {"do=in&g=Ops&u=ann+lee", "Ann Lee is in Ops."},
        {"do=in&g=ops&u=Ann+Lee", "Ann Lee is in ops."},
        {"do=new&g=OPS&d=Second", "OPS is ready."},
        {"do=in&g=Ops&u=Nobody", "There's no user Nobody."},
        {"do=in&g=Ops&u=Boss", "Boss is in Ops."},
        {"do=out&g=Ops&u=boss", "boss is out of Ops."},
    };
    for (const Case& c : cases) EXPECT_EQ(OkOf(Act(cookie, "group", c.fields)), c.ok) << c.fields;
    EXPECT_EQ(QueryText("SELECT name FROM groups WHERE name LIKE 'abc%'"), "abcdefghijklmnopqrst");
    EXPECT_EQ(QueryText("SELECT description FROM groups WHERE name = 'Ops'"), "Second");
    // Ann Lee was put in twice and Boss was put in and taken out, which leaves a single row.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM usergroups WHERE grp = 'Ops'"), 1);
    // An unknown do changes nothing and goes back to the page without a message.
    EXPECT_EQ(Act(cookie, "group", "do=what&g=Ops").Header("Location"), "/sysop/groups");

    ExecSql("UPDATE areas SET rgroup = 'Ops' WHERE id = (SELECT MIN(id) FROM areas)");
    std::string page = Page("/sysop/groups");
    EXPECT_TRUE(Has(page, "<input type=hidden name=u value=\"Ann Lee\">Ann Lee<button"));
    EXPECT_TRUE(Has(page, " (read)<br>"));
    // The memberships go with the group, but an area that names it keeps the name, so deleting a
    // group doesn't clear the area's read restriction.
    EXPECT_EQ(OkOf(Act(cookie, "group", "do=delete&g=ops")), "ops deleted.");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM usergroups"), 0);
    EXPECT_EQ(QueryText("SELECT rgroup FROM areas WHERE id = (SELECT MIN(id) FROM areas)"), "Ops");
}

TEST_F(PanelContentTest, NamesFromDataMakeNoElementOrAttribute) {
    AddUser("Ann Lee", 50);
    // The group's name decodes to a "b" <i>, with characters that would end an attribute or open
    // an element if they were written out raw.
    Act(cookie, "group", "do=new&g=a+%22b%22+%3Ci%3E&d=x");
    Act(cookie, "group", "do=in&g=a+%22b%22+%3Ci%3E&u=Ann+Lee");
    std::string page = Page("/sysop/groups");
    EXPECT_TRUE(Has(page, "<b>a &quot;b&quot; &lt;i&gt;</b>"));
    EXPECT_TRUE(Has(page, "name=g value=\"a &quot;b&quot; &lt;i&gt;\">"));
    // No <i> may appear anywhere on the page, not only at the two places checked above.
    EXPECT_FALSE(Has(page, "<i>"));

    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "games"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/a&b.txt", "x"));
    page = Page("/sysop/files?a=games");
    // The same file name needs two kinds of escaping: &amp; in text and attributes, and %26 in the
    // link's path.
    EXPECT_TRUE(Has(page, "name=n value=\"a&amp;b.txt\">"));
    EXPECT_TRUE(Has(page, "<a href=\"/preview/games/a%26b.txt\">a&amp;b.txt</a>"));
}

TEST_F(PanelContentTest, FileAreasPageListsAreasOrOneAreasFiles) {
    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "games"));
    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "demos"));
    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + ".hidden"));
    // This area.txt sets no levels, so the page shows the defaults, 10 to read and 20 to upload.
    // The demos file sets both, and its upload level of 0 has to show as 0 and not be taken for
    // unset.
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/area.txt", "Games only\n"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "demos/area.txt",
                               "Demos\nlevel = 50\nupload_level = 0\n"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/DOOM.ZIP", "x"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/FILES.BBS", "DOOM.ZIP  The one\n"));
    std::string page = Page("/sysop/files");
    EXPECT_TRUE(Has(page, "value=\"Games only\"><td><input name=lv size=3 value=\"10\"><td>"));
    EXPECT_TRUE(Has(page, "<input name=ulv size=3 value=\"20\">"));
    EXPECT_TRUE(Has(page, "value=\"Demos\"><td><input name=lv size=3 value=\"50\">"));
    EXPECT_TRUE(Has(page, "<input name=ulv size=3 value=\"0\">"));
    // The areas are sorted by name, since games was made first. A folder starting with a dot isn't
    // listed.
    EXPECT_LT(page.find(">demos</a>"), page.find(">games</a>"));
    EXPECT_FALSE(Has(page, "hidden</a>"));

    // An unknown area gives the error and still shows the full list.
    page = Page("/sysop/files?a=nosuch");
    EXPECT_TRUE(Has(page, "<p class=bad>There's no file area nosuch.</p>"));
    // Only DOOM.ZIP counts as a file here; area.txt and FILES.BBS describe the area and are left
    // out.
    EXPECT_TRUE(Has(page, ">games</a><td>1<td>"));
    EXPECT_TRUE(Has(page, ">demos</a><td>0<td>"));

    page = Page("/sysop/files?a=games");
    // The description comes from the file's line in FILES.BBS.
    EXPECT_TRUE(Has(page, "<input name=d size=40 maxlength=60 value=\"The one\">"));
    EXPECT_TRUE(Has(page, "<option value=\"demos\">demos</option>"));
    EXPECT_TRUE(Has(page, "confirm('Delete DOOM.ZIP?')"));
    EXPECT_TRUE(Has(page, "/sysop/fileup?f=" + FormTokenOf(cookie) + "&a=games&n="));
    EXPECT_FALSE(Has(page, "A new file area"));
    // Area names are matched with their case, so Games isn't games.
    EXPECT_TRUE(Has(Page("/sysop/files?a=Games"), "There's no file area Games."));
}

TEST_F(PanelContentTest, OneAreasPageIsBuiltWholeOffTheLoop) {
    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "games"));
    ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "demos"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/a&b.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/DOOM.ZIP", "xyz"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.files_dir + "games/FILES.BBS",
                               "DOOM.ZIP  It's \"the\" one\n"));
    // The page a worker builds is byte for byte the page built in place.
    const WebSession& session = SysopSessions[cookie.substr(cookie.find('=') + 1)];
    // Built with the same area and message as the request below, and with no change to the files
    // in between. Any difference in the bytes would then come from how the worker builds or sends
    // the page.
    const std::string inPlace =
        SysopPage("File areas", SysopFilesPage(session, "games", "Saved."), &session);
    const PanelAnswer got = Request("GET", "/sysop/files?a=games&ok=Saved.", cookie);
    EXPECT_EQ(got.status, "200 OK");
    EXPECT_EQ(got.body, inPlace);
    // The length has to count the finished body; a wrong number would leave the browser with a cut
    // page or waiting for more.
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
    EXPECT_EQ(got.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(Has(got.body, "<p class=ok>Saved.</p>"));
    EXPECT_TRUE(Has(got.body, "value=\"It&#39;s &quot;the&quot; one\">"));
    EXPECT_TRUE(Has(got.body, ">a&amp;b.txt</a><td>1B<td>"));
    EXPECT_TRUE(got.body.ends_with("</html>"));
    // HEAD: the same head, no body.
    const PanelAnswer head = Request("HEAD", "/sysop/files?a=games&ok=Saved.", cookie);
    EXPECT_EQ(head.status, "200 OK");
    EXPECT_EQ(head.Header("Content-Length"), got.Header("Content-Length"));
    EXPECT_EQ(head.body, "");
}

TEST_F(PanelContentTest, ScreensPageDrawsOneFileOrTheLists) {
    ASSERT_TRUE(MakeFolders(BoardSettings.screens_dir));
    // The extension is in capitals and the text has a colour code and a <, so one file tests all
    // three.
    ASSERT_TRUE(WriteWholeFile(BoardSettings.screens_dir + "welcome.ANS", "\x1b[1;31mRed<"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.screens_dir + "welcome.txt", "|14Hi <there>"));
    ASSERT_TRUE(WriteWholeFile(BoardSettings.screens_dir + "empty.txt", ""));
    std::string page = Page("/sysop/screens?v=screens/welcome.ANS");
    EXPECT_TRUE(
        Has(page, "<h2>screens/welcome.ANS</h2><pre style='font:16px/1.0 \"Orvik Mosaic\""));
    EXPECT_TRUE(Has(page, "Red&lt;"));
    // Colour codes in an .ANS file are drawn and not printed, so no escape byte may reach the
    // page.
    EXPECT_FALSE(Has(page, "\x1b["));
    page = Page("/sysop/screens?v=screens/welcome.txt");
    // A .txt file is shown as it was written: |14 stays in the text, and only the HTML characters
    // are escaped.
    EXPECT_TRUE(Has(page, "|14Hi &lt;there&gt;</pre>"));
    // These are a path with .. in it, a file that isn't in the art folder, an empty file, a file
    // that isn't in the bulletins folder and a folder without a file name. Each gives the lists
    // instead of a drawing.
    for (const char* view : {"screens/../welcome.txt", "art/welcome.txt", "screens/empty.txt",
                             "bulletins/welcome.txt", "screens"}) {
        page = Page(std::string("/sysop/screens?v=") + view);
        EXPECT_TRUE(Has(page, "<h2>Screens <span class=dim")) << view;
        EXPECT_TRUE(Has(page, "<a href=\"/sysop/screens?v=screens/welcome.ANS\">welcome.ANS</a>"))
            << view;
    }
    // The page still holds the answer to the last view of the loop.
    EXPECT_TRUE(Has(page, "<h2>Bulletins <span class=dim style='font-size:14px'>"));
    EXPECT_TRUE(Has(page,
                    "<input type=hidden name=w value=\"screens\"><input type=hidden "
                    "name=n value=\"welcome.txt\">"));
}

TEST_F(PanelContentTest, TeletextPageListsStoredPagesAndFeeds) {
    // Fills the store directly, with no files on disk. The number goes into the description in
    // decimal, so page 200, stored as 0x200, is described as "Page <512>".
    const auto store = [](int64_t number, int64_t level, const char* file) {
        TeletextPage& p = PageStore.emplace_back();
        p.page = number;
        p.description = "Page <" + std::to_string(number) + ">";
        p.sourceFile = std::string("/x/pages/") + file;
        p.accessLevel = level;
    };
    store(0x150, 0, "P150.tti");
    store(0x200, 10, "P200.tti");
    store(0x201, 11, "P201.tti");
    store(0x202, 100, "P202.tti");
    // This page has no source file and its number is among the feed pages, so it is marked as a
    // live feed where the others show a file name.
    store(0x300, 0, "");
    FeedPageNumbers.insert(0x300);
    // The pages were added by hand, so the store has to be put in order before it is read.
    SortPageStore();
    std::string page = Page("/sysop/pages");
    // Page 150 is in the store too, but this list leaves it out.
    EXPECT_FALSE(Has(page, "<tr><td>150<td>"));
    EXPECT_TRUE(Has(page,
                    "<tr><td>200<td>Page &lt;512&gt; <span style='color:#777'>P200.tti</span>"
                    "<td>1<td>everyone<td><a href=/teletext?page=200>view</a>"));
    // A level of 10 still reads as "everyone"; from 11 on the level itself is shown.
    EXPECT_TRUE(Has(page, "<td>1<td>level 11+<td>"));
    EXPECT_TRUE(Has(page, "<td>1<td>level 100+<td>"));
    EXPECT_TRUE(Has(page, "<span style='color:#777'>(live feed)</span>"));
    EXPECT_TRUE(Has(page, "/sysop/upload?f=" + FormTokenOf(cookie) + "&name="));
    // The section for feeds appears only once a slot is active.
    EXPECT_FALSE(Has(page, "Live feeds"));
    EXPECT_TRUE(page.find("888 subtitles.</p>") != std::string::npos);

    // The time is pinned so that the date of the last fetch comes out the same on every run.
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 5, 6, 0));
    FeedSlots[0].active = true;
    FeedSlots[0].page = 0x300;
    FeedSlots[0].minutes = 30;
    FeedSlots[0].title = "News & more";
    FeedSlots[0].url = "http://127.0.0.1:8000/feed.xml";
    FeedSlots[0].lastFetched = NowSeconds();
    // Slot 1 stays unused, so the list has to step over a gap. This feed has no lastFetched and
    // shows "not yet". From a URL only the host is shown, without port or path.
    FeedSlots[2].active = true;
    FeedSlots[2].page = 0x310;
    FeedSlots[2].minutes = 60;
    FeedSlots[2].url = "http://example.org/rss";
    page = Page("/sysop/pages");
    EXPECT_TRUE(Has(page,
                    "<tr><td>300<td>News &amp; more <span style='color:#777'>127.0.0.1</span>"
                    "<td>30 min<td>2026-03-04 05:06</tr>"));
    EXPECT_TRUE(Has(page, "example.org</span><td>60 min<td>not yet</tr>"));
}

TEST_F(PanelContentTest, FidoPageShowsTheLinksMailAndLog) {
    // While FidoNet is off the page isn't served and the request goes back to /sysop.
    EXPECT_EQ(Request("GET", "/sysop/fido", cookie).Header("Location"), "/sysop");
    FidoSettings.on = true;
    FidoSettings.address = "2:250/1";
    FidoSettings.domain = "";
    FidoLink& a = FidoLinks.emplace_back();
    a.addressText = "2:250/0";
    a.host = "hub.example";
    a.port = 24555;
    // The list is stored with a comma at both ends, and the page shows it without them.
    a.areas = ",FSX_GEN,FSX_BBS,";
    a.fileareas = "*";
    a.outboundFolder = root + "out/";
    // Five minutes and 10 ms back, so the call shows as 5m ago.
    a.lastCallStart = TickMs() - 5 * 60000 - 10;
    // This link shows what unset fields become: no host reads as "it calls here", no areas as *,
    // no call as a dash, and an outbound folder that doesn't exist as 0 files.
    FidoLink& b = FidoLinks.emplace_back();
    b.addressText = "2:250/7";
    b.outboundFolder = root + "none/";
    ASSERT_TRUE(MakeFolders(root + "out"));
    WriteWholeFile(root + "out/x.pkt", "p");
    // A .tmp file isn't counted, so the folder holds 1 file to send and not 2.
    WriteWholeFile(root + "out/y.tmp", "t");
    // One row for each state a netmail can show: routed through a link, called directly because
    // via is its own address, not scanned yet because sent is 0, and delivered at a given time.
    // That time is shown with the day before the month.
    ExecSql(
        "INSERT INTO netmail_out(made, fromname, toname, toaddr, subject, via, delivered, sent) "
        "VALUES(0, 'Ann', 'Bob', '2:250/9', 'Hi <b>', 'routed via 2:250/0', 0, 1), "
        "(0, 'Ann', 'Cy', '1:2/3', 's', '1:2/3', 0, 1), (0, 'A', 'B', '1:1/1', 's', '', 0, 0), "
        "(0, 'A', 'B', '1:1/1', 's', '', :d, 1)",
        {{":d", MakeLocalSeconds(2026, 5, 6, 7, 8, 0)}});
    std::string log;
    for (int i = 0; i < 100; ++i)
        log += "12:00:00 fido: line " + std::to_string(i) + "\n12:00:00 web: other\n";
    WriteWholeFile(BoardSettings.data_dir + "orvik.log", log);

    std::string page = Page("/sysop/fido");
    EXPECT_TRUE(Has(page, "<a href=/sysop/fido>FidoNet</a>"));
    EXPECT_TRUE(Has(page, "This system is <b>2:250/1</b>, answering BinkP calls on port 24554."));
    EXPECT_TRUE(Has(page,
                    "<tr><td>2:250/0<td>hub.example:24555<td>FSX_GEN,FSX_BBS<td>*<td>1 "
                    "files<td>5m ago</tr>"));
    EXPECT_TRUE(Has(page, "<tr><td>2:250/7<td>it calls here<td>*<td>*<td>0 files<td>-</tr>"));
    EXPECT_TRUE(Has(page, "<td>Bob (2:250/9)<td>Hi &lt;b&gt;<td>routed via 2:250/0</tr>"));
    EXPECT_TRUE(Has(page, "<td>crash: calling 1:2/3</tr>"));
    EXPECT_TRUE(Has(page, "<td>waiting to be scanned</tr>"));
    EXPECT_TRUE(Has(page, "<td>delivered straight, 06/05 07:08</tr>"));
    EXPECT_TRUE(Has(page, "No nodelist"));
    EXPECT_FALSE(Has(page, "Crash mail</h2>"));
    EXPECT_TRUE(Has(page, "fido: line 60\n"));
    EXPECT_TRUE(Has(page, "fido: line 99\n</pre>"));
    EXPECT_FALSE(Has(page, "fido: line 59\n"));
    EXPECT_FALSE(Has(page, "web: other"));

    // The domain is shown in brackets after the address, and only when there is one.
    FidoSettings.domain = "fidonet";
    page = Page("/sysop/fido");
    EXPECT_TRUE(Has(page, "<b>2:250/1</b> (fidonet), answering"));
    // A call that failed says so (why is in the log below).
    FidoLinks[0].lastCallFailed = true;
    page = Page("/sysop/fido");
    EXPECT_TRUE(Has(page, "<td>FSX_GEN,FSX_BBS<td>*<td>1 files<td>failed 5m ago</tr>")) << page;
}

}  // namespace
