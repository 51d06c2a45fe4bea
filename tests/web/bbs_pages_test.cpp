// The web BBS pages: areas, new messages, an area, a message with its reactions, thread and
// reply form, the write page, search, following, profiles, mail and the upload page.
#include <gtest/gtest.h>

#include "accounts/badges.h"
#include "bbs_fixture.h"
#include "messages/follow.h"
#include "web/bbs/bbs_mail.h"
#include "web/bbs/bbs_reading.h"
#include "web/bbs/bbs_search.h"

namespace {

// Calls the page builders, mostly directly with Ann's session, and looks for exact pieces of HTML
// in the strings they return. A test first stores areas, messages, mail or files, then builds the
// page, then checks its text and what the visit changed in the database, such as read marks, seen
// alerts and search counts. A page Ann may not see, or whose subject doesn't exist, comes back as
// an empty string. Building a page can itself mark things as read, so the order of the calls is
// part of what is tested.
class BbsPagesTest : public BbsMemberTest {};

// Forty messages fill one page exactly, so the Older link shows although nothing older exists.
// Their ids run from 1 to 40, and before=1 asks for ids below 1, which gives the empty page.
TEST_F(BbsPagesTest, AreaListsNewestFortyWithOlderLink) {
    const int64_t area = AddArea("Ge<n>");
    for (int i = 1; i <= 40; ++i) AddMessage(area, "S" + std::to_string(i), "b\n");
    // With the mark at 39, only message 40 lies above it and gets the new class; 39 is drawn
    // plain.
    RaiseLastRead(ann, area, 39);
    const std::string page = BbsAreaPage(Me(), area, 0);
    EXPECT_TRUE(Has(page, "<a href=/bbs/msg/40><b class=new>S40</b></a>"));
    EXPECT_TRUE(Has(page, "<a href=/bbs/msg/39>S39</a>"));
    EXPECT_TRUE(Has(page, "?before=1>Older &rarr;</a>"));
    EXPECT_TRUE(Has(page, "Follow this area"));
    EXPECT_TRUE(Has(BbsAreaPage(Me(), area, 1), "<p class=dim>Nothing here yet.</p>"));
    EXPECT_EQ(BbsAreaPage(Me(), AddArea("Closed", 90), 0), "");
    const BbsAnswer held = Get("/bbs/area/" + std::to_string(area) + "?note=held", cookie);
    EXPECT_TRUE(Has(held.body, "<h1>Ge&lt;n&gt;</h1><p class=note>Your message is waiting"));
}

TEST_F(BbsPagesTest, NewMessagesOldestFiftyAnArea) {
    EXPECT_TRUE(Has(BbsNewMessagesPage(Me()), "You&#39;ve read everything.") ||
                Has(BbsNewMessagesPage(Me()), "You've read everything."));
    const int64_t area = AddArea("Busy");
    for (int i = 1; i <= 70; ++i) AddMessage(area, "M" + std::to_string(i), "b\n");
    // Seventy unread messages meet a limit of fifty an area. The listing starts at the oldest, so
    // M51 to M70 are left out.
    const std::string page = BbsNewMessagesPage(Me());
    EXPECT_TRUE(Has(page, ">M1</a>"));
    EXPECT_TRUE(Has(page, ">M50</a>"));
    EXPECT_FALSE(Has(page, ">M51</a>"));
    EXPECT_EQ(LastReadId(ann, area), 0);  // listing moves no mark
}

TEST_F(BbsPagesTest, MessagePageNeighboursReactionsThreadAndReply) {
    const int64_t area = AddArea("Talk");
    const int64_t root = AddMessage(area, "Plans", "one\n");
    const int64_t reply = AddMessage(area, "Re: Plans", "l1\nl2\n-- \nsig\n", root, 0, "Bo'b");
    const int64_t last = AddMessage(area, "Other", "x\n");
    // Kind 2 comes from Ann and user 99, kind 4 from user 98, so the buttons must show 2 and 1,
    // and only kind 2 is Ann's own.
    ExecSql("INSERT INTO reactions(msg, user, kind) VALUES(:m, :u, 2), (:m, 99, 2), (:m, 98, 4)",
            {{":m", reply}, {":u", ann}});
    const std::string page = BbsMessagePage(Me(), reply);
    EXPECT_EQ(LastReadId(ann, area), reply);
    // Neighbours go by area and not by thread: Other is no reply to Plans, yet it is the newer
    // one.
    EXPECT_TRUE(Has(page, "<a href=/bbs/msg/" + std::to_string(root) + ">&larr; older</a>"));
    EXPECT_TRUE(Has(page, "<a href=/bbs/msg/" + std::to_string(last) + ">newer &rarr;</a>"));
    EXPECT_TRUE(Has(page, "<input type=hidden name=t value=" + std::to_string(root) + ">"));
    // Ann's own reaction is sent as k=0, because pressing it again has to clear it; the kinds she
    // hasn't chosen send their own number.
    EXPECT_TRUE(
        Has(page, "<button name=k value=0 class=mine title='Love'>\xE2\x99\xA5 2</button>"));
    EXPECT_TRUE(Has(page, "<button name=k value=1 title='Like'>\xF0\x9F\x91\x8D</button>"));
    EXPECT_TRUE(Has(page, "<button name=k value=4 title='Wow'>\xF0\x9F\x98\xAE 1</button>"));
    EXPECT_TRUE(Has(page, "<h2>The thread</h2><ul class=thread>"));
    EXPECT_TRUE(Has(page, "href=/bbs/msg/" + std::to_string(root)));
    EXPECT_FALSE(Has(page, "href=/msg/"));
    EXPECT_TRUE(Has(page, "value='Bo&#39;b'"));
    EXPECT_TRUE(Has(page, "value='Re: Plans'"));  // no second prefix
    EXPECT_TRUE(Has(page,
                    "<textarea name=body rows=8> Bo&#39;b wrote:\n &gt; l1\n &gt; l2\n\n"
                    "</textarea>"));
    // Opening an older message does not lower the mark; the last one has no thread section.
    BbsMessagePage(Me(), root);
    EXPECT_EQ(LastReadId(ann, area), reply);
    EXPECT_FALSE(Has(BbsMessagePage(Me(), last), "The thread"));
    EXPECT_EQ(BbsMessagePage(Me(), AddMessage(AddArea("Closed", 90), "x", "y")), "");
}

// At most six lines are quoted, and a seventh adds the line of dots: ten lines give 1 to 6 and the
// dots, exactly six give no dots. A line that is only "--" once its blanks are trimmed starts the
// signature, and it and everything after it are dropped.
TEST_F(BbsPagesTest, ReplyQuoteTable) {
    struct Case {
        const char *body, *quote;
    } cases[] = {
        {"one\n", " > one\n"},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n", " > 1\n > 2\n > 3\n > 4\n > 5\n > 6\n > ...\n"},
        {"a\nb\n-- \nsig\n", " > a\n > b\n"},
        {"a\n  --  \nb", " > a\n"},
        {"1\n2\n3\n4\n5\n6\n", " > 1\n > 2\n > 3\n > 4\n > 5\n > 6\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyQuote(c.body), c.quote) << c.body;
}

TEST_F(BbsPagesTest, WritePageNeedsReadRightAndWriteLevel) {
    EXPECT_TRUE(Has(BbsWriteMessagePage(Me(), AddArea("Open")), "<button>Post it</button>"));
    EXPECT_TRUE(Has(BbsWriteMessagePage(Me(), AddArea("High", 10, 60)), "You can't post"));
}

TEST_F(BbsPagesTest, SearchHelpCountsMarksAndEscapes) {
    const std::string empty = BbsSearchPage(Me(), "  ");
    EXPECT_TRUE(Has(empty, "Every word must be there"));
    EXPECT_EQ(StatValue("searches", "0"), "0");
    const int64_t area = AddArea("Talk");
    AddMessage(area, "a <b> subject", "the zebra\nruns");
    const std::string page = BbsSearchPage(Me(), "zebra");
    EXPECT_EQ(StatValue("searches", "0"), "1");
    EXPECT_EQ(Count("SELECT n FROM ustats WHERE key = 'search'"), 1);
    EXPECT_TRUE(Has(page, "<h2>Messages (1)</h2>"));
    EXPECT_TRUE(Has(page, "a &lt;b&gt; subject"));
    // The match is marked only when full-text search is available; the count and subject above
    // hold either way.
    if (FtsAvailable) {
        EXPECT_TRUE(Has(page, "<mark>zebra</mark>"));
    }
    // The line break in the body, between zebra and runs, must not reach the page.
    EXPECT_FALSE(Has(page, "\n"));
    EXPECT_TRUE(Has(BbsSearchPage(Me(), "nothingmatches"), "<h2>Messages (0)</h2>"));
}

TEST_F(BbsPagesTest, SearchLeavesOutFilesOfHiddenAreas) {
    for (const char* area : {"open", "secret"}) {
        std::filesystem::create_directories(files / area);
        WriteWholeFile((files / area / "z.zip").string(), "z");
        WriteWholeFile((files / area / "FILES.BBS").string(), "z.zip zebra demo\r\n");
    }
    // Both folders list the same matching file, so the level of 90 set here is what hides one.
    // Neither the count nor the folder's name may give it away.
    WriteWholeFile((files / "secret" / "area.txt").string(), "Secret\r\nlevel = 90\r\n");
    const std::string page = BbsSearchPage(Me(), "zebra");
    EXPECT_TRUE(Has(page, "<h2>Files (1)</h2>"));
    EXPECT_TRUE(Has(page, "<a href='/file/open/z.zip'>z.zip</a>"));
    EXPECT_FALSE(Has(page, "secret"));
}

TEST_F(BbsPagesTest, FollowingListsAlertsMarksSeenAndFollows) {
    const int64_t bob = Member("Bob", 50);
    const int64_t area = AddArea("Talk");
    const int64_t msg = AddMessage(area, "News", "x\n");
    ExecSql("INSERT INTO alerts(user, msg, why, made, seen) VALUES(:u, :m, 'you follow Bob', 0, 0)",
            {{":u", ann}, {":m", msg}});
    ToggleFollow(ann, "user", bob);
    // Ten seconds between the two follows give them different times, so the expected order,
    // earliest first, doesn't hang on a tie.
    SetTestNowSeconds(kNow + 10);
    ToggleFollow(ann, "area", area);
    const std::string page = BbsFollowingPage(Me());
    EXPECT_TRUE(Has(page, "<a href=/bbs/msg/" + std::to_string(msg) + ">News</a>"));
    EXPECT_EQ(CountUnseenAlerts(ann), 0);
    const size_t first = page.find("Bob&#39;s posts"), second = page.find("the Talk area");
    // npos is the largest size_t, so a missing second text would pass the comparison below; both
    // are required first.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_TRUE(Has(page, "<button class=small>Stop</button>"));
    EXPECT_TRUE(Has(page, "Follow a person: <input name=who"));
}

TEST_F(BbsPagesTest, ProfileCountsBadgesLatestAndFollowButton) {
    const int64_t bob = Member("Bob", 50);
    // The age is shown in whole minutes: 90 seconds / 60 = 1, hence 1m.
    ExecSql("UPDATE users SET lastcall = :t, created = :c WHERE id = :id",
            {{":t", kNow - 90}, {":c", kNow}, {":id", bob}});
    ExecSql("INSERT INTO badges(user, badge, made) VALUES(:u, :b, :m)",
            {{":u", bob}, {":b", BadgeDefs.front().key}, {":m", kNow}});
    AddMessage(AddArea("Open"), "Seen", "x\n", 0, bob);
    // The area asks for the club group, which Ann isn't in, so her view of Bob's messages leaves
    // this one out.
    AddMessage(AddArea("Group", 10, 20, 0, "club"), "Unseen", "x\n", 0, bob);
    const std::string page = BbsProfilePage(Me(), "bob");
    EXPECT_TRUE(Has(page, "<p class=dim>joined "));
    EXPECT_TRUE(Has(page, "last on 1m ago</p>"));
    EXPECT_TRUE(Has(page, "Badges (1 of " + std::to_string(BadgeDefs.size()) + ")"));
    EXPECT_TRUE(Has(page, ">Seen</a>"));
    EXPECT_FALSE(Has(page, ">Unseen</a>"));
    EXPECT_TRUE(Has(page, "Follow Bob's posts"));
    const std::string own = BbsProfilePage(Me(), "Ann");
    EXPECT_TRUE(Has(own, "last on never</p>"));
    EXPECT_FALSE(Has(own, "action=/bbs/follow"));
    EXPECT_EQ(BbsProfilePage(Me(), "Nobody"), "");
}

TEST_F(BbsPagesTest, MailListReadAndReply) {
    const int64_t bob = Member("Bob", 50);
    // With 250 letters the list stops at the newest 200: M249 down to M50, since 249 - 50 + 1 =
    // 200.
    for (int i = 0; i < 250; ++i)
        ExecSql(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(:f, "
            "'Bob', :u, :s, 'a\nb\nc\nd\ne\nf\ng\nh\n', :t)",
            {{":f", bob}, {":u", ann}, {":s", "M" + std::to_string(i)}, {":t", kNow}});
    const std::string list = BbsMailListPage(Me());
    EXPECT_TRUE(Has(list, "<b class=new>M249</b>"));
    EXPECT_TRUE(Has(list, ">M50<"));
    EXPECT_FALSE(Has(list, ">M49<"));
    const int64_t id = QueryInt("SELECT MAX(id) FROM mail");
    // Opening the letter sets isread, so the list built afterwards no longer shows it as new; the
    // first list had to be taken before this.
    const std::string mail = BbsMailReadPage(Me(), id);
    EXPECT_EQ(Count("SELECT isread FROM mail WHERE id = " + std::to_string(id)), 1);
    EXPECT_TRUE(Has(mail, "onsubmit=\"return confirm('Delete it?')\""));
    EXPECT_TRUE(Has(mail, "value='Re: M249'"));
    // Six of the eight lines are quoted, and unlike in ReplyQuote's result no line of dots
    // follows.
    EXPECT_TRUE(Has(mail, " &gt; a\n &gt; b\n &gt; c\n &gt; d\n &gt; e\n &gt; f\n\n</textarea>"));
    EXPECT_FALSE(Has(BbsMailListPage(Me()), "<b class=new>M249</b>"));
    // This letter goes to Bob and must stay the latest insert, because its id is fetched with
    // LastInsertId right after.
    ExecSql(
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(0, 'Sysop', "
        ":u, 'RE: x', 'b', 0)",
        {{":u", bob}});
    EXPECT_EQ(BbsMailReadPage(Me(), LastInsertId()), "");  // not Ann's
    EXPECT_TRUE(Has(BbsNoSuchUserNote("a<b"), "nobody called a&lt;b here"));
}

TEST_F(BbsPagesTest, UploadPageByLevelAndArea) {
    std::filesystem::create_directories(files / "uploads");
    std::filesystem::create_directories(files / "readonly");
    WriteWholeFile((files / "readonly" / "area.txt").string(), "RO\r\nupload_level = 90\r\n");
    const std::string page = BbsUploadPage(Me());
    EXPECT_TRUE(Has(page, "<select id=area><option>uploads</select>"));
    EXPECT_TRUE(Has(page, "/bbs/upload?f=" + Me().formToken));
    WebSession guest = Me();
    guest.level = 10;
    EXPECT_EQ(BbsUploadPage(guest), "<p class=bad>Uploads are for members.</p>");
    // With uploads gone only readonly is left, and its upload_level of 90 is above Ann's, so she
    // has no folder to choose.
    std::filesystem::remove_all(files / "uploads");
    EXPECT_TRUE(Has(BbsUploadPage(Me()), "There's no file area you can upload to."));
}

}  // namespace
