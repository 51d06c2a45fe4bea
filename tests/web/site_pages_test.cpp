// The public pages against a small board: the home page's who-is-on, events, latest messages
// and wall; a message with its thread and reactions; the file areas and their previews.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "files/file_screens.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "web/file_pages.h"
#include "web/home_page.h"
#include "web/message_page.h"
#include "web/site_board.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Makes the folders first, as a stream can't create them. Binary mode lets NUL, 0x1A and CR LF
// reach the disk unchanged, and the temporary stream closes before the function returns.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class SitePages : public ::testing::Test {
  protected:
    SiteBoard board;
    TempDb& temp = board.temp;
    // Nodes is a global, so it is cleared before the test as well as after: someone left on by
    // another test would show up on the home page.
    void SetUp() override {
        ASSERT_TRUE(board.Open());
        for (auto& n : Nodes) n = Node{};
    }
    void TearDown() override {
        for (auto& n : Nodes) n = Node{};
    }
    // The level and the group together decide whether guests see the area: level 10 with an empty
    // group is public, while level 11 or a named group is not.
    void Area(int64_t id, const char* name, int64_t readlevel, const char* rgroup) {
        ASSERT_TRUE(ExecSql("INSERT INTO areas(id, name, readlevel, rgroup) VALUES(:i, :n, :l, :g)",
                            {{":i", id}, {":n", name}, {":l", readlevel}, {":g", rgroup}}));
    }
    // A replyto of 0 starts a thread. Since the posting time is the same for each message, only
    // the ids tell which is newer.
    void Message(int64_t id, int64_t area, const std::string& subject, int64_t replyto = 0,
                 const std::string& body = "body") {
        ASSERT_TRUE(
            ExecSql("INSERT INTO messages(id, area, fromuser, fromname, toname, subject, "
                    "body, posted, replyto) VALUES(:i, :a, 1, 'Ann', 'All', :s, :b, :p, "
                    ":r)",
                    {{":i", id},
                     {":a", area},
                     {":s", subject},
                     {":b", body},
                     {":p", MakeLocalSeconds(2025, 3, 5, 19, 30, 0)},
                     {":r", replyto}}));
    }
};

TEST_F(SitePages, HomePageListsCallersMessagesAndWall) {
    Nodes[1].inUse = 1;
    Nodes[1].handle = "Alice";
    Nodes[1].iface = "telnet";
    Nodes[2].inUse = 1;  // still at the login prompt
    Nodes[2].iface = "ssh";
    Nodes[3].inUse = 1;
    Nodes[3].handle = "bob@Far";
    Nodes[3].iface = "<i>Far</i>";
    Area(1, "Public", 10, "");
    Area(2, "Members", 11, "");
    Area(3, "Club", 0, "club");
    Message(1, 1, "<script>x</script>");
    // Eleven newer messages in closed areas, odd ids in area 2 and even ids in area 3. A page that
    // took the newest rows first and filtered afterwards could lose message 1.
    for (int64_t id = 2; id <= 12; ++id)
        Message(id, id % 2 ? 2 : 3, "hidden " + std::to_string(id));
    ASSERT_TRUE(ExecSql("INSERT INTO oneliners(name, text, posted) VALUES('Cy', 'a&b', 0)"));
    const std::string page = BuildHomePage();
    EXPECT_TRUE(Has(page, "<tr><td>1</td><td>Alice</td><td>telnet</td></tr>"));
    // Someone without a handle is still listed, with an empty cell.
    EXPECT_TRUE(Has(page, "<tr><td>2</td><td></td><td>ssh</td></tr>"));
    EXPECT_TRUE(Has(page, "<td>&lt;i&gt;Far&lt;/i&gt;</td>"));
    EXPECT_TRUE(Has(page, "<a href=/msg/1>&lt;script&gt;x&lt;/script&gt;</a>"));
    EXPECT_FALSE(Has(page, "hidden"));
    EXPECT_FALSE(Has(page, "<script>"));
    EXPECT_TRUE(Has(page, "<td>Cy</td><td>a&amp;b</td>"));
    // The board has no events here, so the heading is left out along with the table.
    EXPECT_FALSE(Has(page, "Coming up"));
    EXPECT_TRUE(Has(page, "<code>localhost 2323</code>"));
    EXPECT_TRUE(Has(page, "(see docs/PROTOCOLS.md)"));
}

TEST_F(SitePages, TheKeptHomePageIsTheBuiltOneUntilSomethingItShowsChanges) {
    // Half an hour after the message was posted, so its age is a sensible one and changes when the
    // clock moves on below.
    SetTestNowSeconds(MakeLocalSeconds(2025, 3, 5, 20, 0, 0));
    Area(1, "Public", 10, "");
    Message(1, 1, "First");
    const std::string first = HomePage();
    // BuildHomePage makes the page afresh, so it is the measure for the copy that HomePage keeps.
    EXPECT_EQ(first, BuildHomePage());
    EXPECT_EQ(HomePage(), first);
    // Each change shows at once: a row written, someone logging on, the board's name, the time
    // the "ago" texts count from.
    ASSERT_TRUE(ExecSql("INSERT INTO oneliners(name, text, posted) VALUES('Cy', 'hello', 0)"));
    EXPECT_TRUE(Has(HomePage(), "<td>Cy</td><td>hello</td>"));
    // Nodes are memory, not rows: this change writes nothing to the database, yet the kept page
    // must notice it.
    Nodes[4].inUse = 1;
    Nodes[4].handle = "Dora";
    EXPECT_TRUE(Has(HomePage(), "<td>Dora</td>"));
    // The name is put back afterwards because BoardSettings outlives the test.
    const std::string name = BoardSettings.name;
    BoardSettings.name = "Another Board";
    EXPECT_TRUE(Has(HomePage(), "Another Board"));
    BoardSettings.name = name;
    SetTestNowSeconds(MakeLocalSeconds(2025, 3, 5, 21, 0, 0));
    // Only the clock has moved since the name was restored, so a kept page that ignored the time
    // would differ from the fresh one here.
    EXPECT_EQ(HomePage(), BuildHomePage());
    EXPECT_NE(HomePage(), first);
}

TEST_F(SitePages, ComingEventsSixFromTodayByDayThenTime) {
    // No events give an empty text, not an empty table.
    EXPECT_EQ(ComingEventsBlock(), "");
    // Eleven events, put in out of order. From the pinned 5 March, "past" is a day too early and
    // "april" is the seventh in line, so the list stops at "mon".
    struct Ev {
        const char *day, *time, *title;
    } events[] = {
        {"2025-03-04", "10:00", "past"},     {"2025-03-05", "08:00", "today early"},
        {"2025-03-07", "21:00", "fri late"}, {"2025-03-07", "09:00", "fri early"},
        {"2025-03-06", "12:00", "thu"},      {"2025-04-01", "12:00", "april"},
        {"2025-03-10", "12:00", "mon"},      {"2025-03-05", "23:00", "today late"},
        {"2025-05-01", "12:00", "may"},      {"2025-06-01", "12:00", "june"},
        {"2025-07-01", "12:00", "july"},
    };
    for (const Ev& e : events)
        ASSERT_TRUE(
            ExecSql("INSERT INTO events(day, time, title, place, name) VALUES(:d, :t, "
                    ":x, 'Hall', 'Ann')",
                    {{":d", e.day}, {":t", e.time}, {":x", e.title}}));
    const std::string block = ComingEventsBlock();
    // Only the day decides what is past: "today early" at 08:00 is still listed although the clock
    // says 12:00. On the same day the time gives the order.
    const char* order[] = {"today early", "today late", "thu", "fri early", "fri late", "mon"};
    size_t at = 0;
    for (const char* title : order) {
        // The bold tags make the title match whole.
        const size_t found = block.find(std::string("<b>") + title + "</b>");
        ASSERT_NE(found, std::string::npos) << title;
        // Each title must stand after the one before it, which checks the order as well as the
        // presence.
        EXPECT_GT(found, at) << title;
        at = found;
    }
    for (const char* absent : {"past", "april", "may"}) EXPECT_FALSE(Has(block, absent));
    EXPECT_TRUE(Has(block, "<td>Wed 5 Mar</td><td>08:00</td>"));
    EXPECT_TRUE(Has(block, "<td>Mon 10 Mar</td>"));
    EXPECT_TRUE(Has(block, "href='/teletext?page=185'>page 185</a>"));
    EXPECT_TRUE(Has(BuildHomePage(), "<h2>Coming up</h2>"));
}

TEST_F(SitePages, MessagePageShowsThreadAndReactions) {
    Area(1, "Public", 10, "");
    Area(2, "Other", 10, "");
    Message(10, 1, "Root");
    // Message 11 answers 10 and 12 answers 11, a chain three deep. Message 13 also answers 10 but
    // lies in another area.
    Message(11, 1, "Reply", 10);
    Message(12, 1, "Deeper", 11, "a <b>body</b>");
    Message(13, 2, "Elsewhere", 10);
    ASSERT_TRUE(ExecSql("INSERT INTO reactions(msg, user, kind) VALUES(12, 1, 1), (12, 2, 1)"));
    const std::string page = BuildMessagePage(12);
    EXPECT_TRUE(Has(page, "<a href=/rss/1>Public</a>"));
    EXPECT_TRUE(Has(page, "<b>Ann</b> to All &middot; 05/03/2025 19:30"));
    EXPECT_TRUE(Has(page, "a &lt;b&gt;body&lt;/b&gt;</pre>"));
    // This style belongs to the line of reactions, so it shows that the line is there; message 13,
    // without reactions, must not have it.
    EXPECT_TRUE(Has(page, "<p style='font-size:20px'>"));
    EXPECT_TRUE(Has(page, "<h2>The thread</h2>"));
    // Each step down the thread moves the line in by 18 pixels: 0, 18, 36. The message being read
    // is the bold one.
    EXPECT_TRUE(Has(page, "<li style='margin-left:0px'><a href=/msg/10>Root</a>"));
    EXPECT_TRUE(Has(page, "<li style='margin-left:18px'><a href=/msg/11>Reply</a>"));
    EXPECT_TRUE(Has(page, "<li style='margin-left:36px'><b><a href=/msg/12>Deeper</a>"));
    // A reply in another area is left out of the thread, even though its replyto points here.
    EXPECT_FALSE(Has(page, "Elsewhere"));
    EXPECT_TRUE(Has(page, "To reply or react, <a href=/term>log on</a>."));
    // Alone in its thread, without reactions.
    const std::string alone = BuildMessagePage(13);
    // The message it answers is in area 1, so within its own area it stands alone and gets no
    // thread.
    EXPECT_FALSE(Has(alone, "The thread"));
    EXPECT_FALSE(Has(alone, "font-size:20px"));
}

TEST_F(SitePages, MessagePageOnlyForPublicAreas) {
    Area(1, "Open", 10, "");
    Area(2, "Level", 11, "");
    Area(3, "Group", 0, "club");
    Message(1, 1, "open");
    Message(2, 2, "level");
    Message(3, 3, "group");
    Message(4, 99, "orphan");  // its area is gone
    EXPECT_NE(BuildMessagePage(1), "");
    // A message in a closed area gives the same empty answer as an id that doesn't exist.
    EXPECT_EQ(BuildMessagePage(2), "");
    EXPECT_EQ(BuildMessagePage(3), "");
    // No area row forbids the reading, so a message whose area is gone is still shown.
    EXPECT_NE(BuildMessagePage(4), "");
    EXPECT_EQ(BuildMessagePage(0), "");
    EXPECT_EQ(BuildMessagePage(77), "");
}

class SiteFiles : public SitePages {
  protected:
    void SetUp() override {
        // The base has to run first: it opens the board, and the folder below is taken from it.
        SitePages::SetUp();
        const auto files = temp.dir / "files";
        WriteFile(files / "art" / "Picture.PNG", "png");
        WriteFile(files / "art" / "P100.tti", "PN,10000\r\n");
        WriteFile(files / "art" / ".txt", "dot");
        // Bold red, then a character that needs escaping, then 0x1A, after which the rest must not
        // be shown.
        WriteFile(files / "art" / "NAME.ANS", "\x1b[1;31mRed<\x1a tail");
        // The length is given because the literal holds a NUL: 6 + 1 + 5 = 12 bytes. Without it
        // the string would end after "before".
        WriteFile(files / "art" / "zero.txt", std::string("before\0after", 12));
        // The literal is split so that the "b" isn't read as another hex digit of \xff. The file
        // ends in the middle of a three-byte character.
        WriteFile(files / "art" / "bad.txt",
                  "a\xff"
                  "b\xe2\x82");
        WriteFile(files / "art" / "empty.txt", "");
        WriteFile(files / "art" / "a&b 'q'.txt", "amp");
        // The second line describes a file that isn't in the folder; the listing must not show it.
        WriteFile(files / "art" / "FILES.BBS", "P100.tti The index page\r\nghost.zip Not here\r\n");
        WriteFile(files / "art" / "area.txt", "Pictures & pages\r\n");
        WriteFile(files / "vault" / "secret.txt", "hidden");
        // The level line closes the area to guests.
        WriteFile(files / "vault" / "area.txt", "Members\r\nlevel = 20\r\n");
    }
};

TEST_F(SiteFiles, IndexAndAreaListing) {
    const std::string index = BuildFilesPage("");
    // Ten files are in the folder but seven count: .txt, FILES.BBS and area.txt are left out.
    EXPECT_TRUE(
        Has(index, "<a href=\"/files/art\">art</a></td><td>7</td><td>Pictures &amp; pages"));
    EXPECT_FALSE(Has(index, "vault"));
    const std::string art = BuildFilesPage("art");
    EXPECT_TRUE(Has(art, "<h1>art</h1><p>Pictures &amp; pages &middot; <a href=/files>"));
    EXPECT_TRUE(Has(art, "<img src=\"/file/art/Picture.PNG\""));
    EXPECT_TRUE(Has(art, "<a href=\"/teletext?file=art/P100.tti\">view the page</a>"));
    EXPECT_TRUE(Has(art, "<td>The index page</td>"));
    EXPECT_TRUE(Has(art, "<a href=\"/preview/art/zero.txt\">read it</a>"));
    EXPECT_FALSE(Has(art, "ghost.zip"));
    // The name reaches the attribute encoded and escaped, never raw.
    EXPECT_TRUE(Has(art, "href=\"/file/art/a&amp;b%20&#39;q&#39;.txt\">a&amp;b &#39;q&#39;.txt"));
    EXPECT_FALSE(Has(art, ">.txt</a>"));  // a dot name is never listed
}

TEST_F(SiteFiles, HiddenAndOutsideNamesListNothing) {
    for (const char* name : {"vault", "..", "../art", "art/..", "nosuch"}) {
        const std::string page = BuildFilesPage(name);
        // The heading row directly followed by the end of the table means no rows. A closed area
        // looks the same as a name that isn't there.
        EXPECT_TRUE(Has(page, "<th>Description</th><th></th></tr></table>")) << name;
    }
}

TEST_F(SiteFiles, Previews) {
    const std::string ans = BuildPreviewPage("art", "NAME.ANS");
    // Bold and red together give the bright red. The quote is left open in the match because more
    // style may follow the colour.
    EXPECT_TRUE(Has(ans, "<span style='color:#f55")) << ans;
    EXPECT_TRUE(Has(ans, "Red&lt;</span></pre>"));
    EXPECT_FALSE(Has(ans, "tail"));
    const std::string zero = BuildPreviewPage("art", "zero.txt");
    // The preview ends at the NUL, although the file goes on.
    EXPECT_TRUE(Has(zero, ">before</pre>"));
    EXPECT_FALSE(Has(zero, "after"));
    // U+FFFD stands once for the bad byte and once for the two bytes of the character cut short.
    EXPECT_TRUE(Has(BuildPreviewPage("art", "bad.txt"),
                    ">a\xEF\xBF\xBD"
                    "b\xEF\xBF\xBD</pre>"));
    // An empty file still gets its page, with nothing between the tags.
    EXPECT_TRUE(Has(BuildPreviewPage("art", "empty.txt"), "overflow-x:auto\"></pre>"));
    const std::string amp = BuildPreviewPage("art", "a&b 'q'.txt");
    EXPECT_TRUE(Has(amp, "<a href=\"/file/art/a&amp;b%20&#39;q&#39;.txt\">download it</a>"));
    EXPECT_TRUE(Has(amp, "<a href=\"/files/art\">art</a>"));
    // The closed area, the missing file and the area ".." are each answered with an empty text,
    // not with a page.
    EXPECT_EQ(BuildPreviewPage("vault", "secret.txt"), "");
    EXPECT_EQ(BuildPreviewPage("art", "ghost.zip"), "");
    EXPECT_EQ(BuildPreviewPage("..", "art/zero.txt"), "");
}

TEST_F(SiteFiles, PreviewStopsAfterOneMebibyte) {
    std::string big(5 * 1024 * 1024, 'x');
    // END fills the last three bytes that fit and LOST starts right at the limit. With one byte
    // fewer the page would end in "EN", with one more in "ENDL", so the match below pins the cut
    // exactly.
    big.replace(kPreviewBytes - 3, 3, "END");
    big.replace(kPreviewBytes, 4, "LOST");
    WriteFile(temp.dir / "files" / "art" / "big.txt", big);
    const std::string page = BuildPreviewPage("art", "big.txt");
    EXPECT_TRUE(Has(page, "xEND</pre>"));
    EXPECT_FALSE(Has(page, "LOST"));
}

// The extension is what follows the last dot, in lower case: a.b.TTI gives tti. A name that only
// starts with a dot has none, nor has one that ends with it.
TEST(SiteText, FileExtensionTable) {
    struct Case {
        const char *name, *want;
    } cases[] = {{"Picture.PNG", "png"}, {"a.b.TTI", "tti"}, {".txt", ""},
                 {"README", ""},         {"x.", ""},         {"..", ""}};
    for (const Case& c : cases) EXPECT_EQ(FileExtension(c.name), c.want) << c.name;
}

// Valid characters pass through unchanged. The number of replacements depends on the fault: the
// overlong pair gives two, one for each byte, while the three bytes of the surrogate give one.
// After a character cut short, the "x" that follows is kept.
TEST(SiteText, Utf8WithReplacement) {
    struct Case {
        const char* in;
        const char* want;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD"},          // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x82x", "\xEF\xBF\xBDx"},  // cut short
        {"\x80", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8WithReplacement(c.in), c.want) << c.in;
}

}  // namespace
