// The feeds: their dates, cuts and escaping, the area titles, and the new files' order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "web/feeds.h"
#include "web/site_board.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The expected texts are UTC while the times are made as local ones, so the cases hold only where
// local time is UTC. They take in the epoch, a leap day and single digits that need a leading
// zero.
TEST(SiteFeedDates, IsoAndRfc822) {
    struct Case {
        int64_t t;
        const char *iso, *rfc;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z", "Thu, 01 Jan 1970 00:00:00 +0000"},
        {MakeLocalSeconds(2024, 2, 29, 23, 59, 58), "2024-02-29T23:59:58Z",
         "Thu, 29 Feb 2024 23:59:58 +0000"},
        {MakeLocalSeconds(2025, 3, 5, 19, 30, 0), "2025-03-05T19:30:00Z",
         "Wed, 05 Mar 2025 19:30:00 +0000"},
        {MakeLocalSeconds(2000, 12, 31, 7, 5, 9), "2000-12-31T07:05:09Z",
         "Sun, 31 Dec 2000 07:05:09 +0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsoUtcText(c.t), c.iso);
        EXPECT_EQ(Rfc822DateText(c.t), c.rfc);
    }
}

TEST(SiteFeedDates, XmlTextDropsForbiddenControls) {
    // Escape and 0x01 go, but the rest of the colour code, "[1m", is ordinary text and stays. Tab,
    // CR and LF are allowed in XML and are kept.
    EXPECT_EQ(XmlText("a\x1b[1mb\x01\tc\r\nd&<\"'"), "a[1mb\tc\r\nd&amp;&lt;&quot;&#39;");
    // A byte that isn't UTF-8 is dropped without a replacement character.
    EXPECT_EQ(XmlText("x\xff"
                      "y"),
              "xy");
}

class SiteFeeds : public ::testing::Test {
  protected:
    SiteBoard board;
    // Refers into board, so it must stay declared after it: members are set up in the order they
    // are declared.
    TempDb& temp = board.temp;
    // Areas 1 and 3 can be read by guests. Area 2 asks for a lower level but is tied to a group,
    // which is enough to close it.
    void SetUp() override {
        ASSERT_TRUE(board.Open());
        BoardSettings.name = "Test & Co";
        BoardSettings.hostname = "bbs.example";
        BoardSettings.http_port = 80;
        ASSERT_TRUE(
            ExecSql("INSERT INTO areas(id, name, readlevel, rgroup) VALUES(1, 'Open', "
                    "10, ''), (2, 'Club', 0, 'club'), (3, 'Other', 10, '')"));
    }
    // An ASSERT here leaves only this helper, not the test that called it: a failed insert is
    // reported and the test runs on. The posting time is the same for each message.
    void Message(int64_t id, int64_t area, const std::string& subject, const std::string& body) {
        ASSERT_TRUE(
            ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, "
                    "posted) VALUES(:i, :a, 1, 'Ann', :s, :b, :p)",
                    {{":i", id},
                     {":a", area},
                     {":s", subject},
                     {":b", body},
                     {":p", MakeLocalSeconds(2025, 3, 5, 19, 30, 0)}}));
    }
};

TEST_F(SiteFeeds, MessagesCutBeforeEscaping) {
    // 1,999 letters and then "&": the cut keeps the whole entity or none of it.
    std::string body =
        std::string(1999, 'a') + "&" + std::string(1999, 'b') + "&" + std::string(1000, 'c');
    Message(1, 1, "Fish & chips", body);
    const std::string rss = BuildRssFeed(0);
    EXPECT_TRUE(
        rss.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">"
                        "<channel><title>Test &amp; Co</title>"
                        "<link>http://bbs.example:80/</link>"));
    EXPECT_TRUE(Has(rss,
                    "<title>Fish &amp; chips</title><link>http://bbs.example:80/msg/1</link>"
                    "<guid>http://bbs.example:80/msg/1</guid><author>Ann</author>"
                    "<category>Open</category><pubDate>05 Mar 2025 19:30:00 +0000</pubDate>"));
    // The first "&" is character 2000, the last that fits the RSS cut. Had the text been escaped
    // first, the cut would have fallen inside "&amp;".
    EXPECT_TRUE(Has(rss, "<description>" + std::string(1999, 'a') + "&amp;</description>"));
    const std::string atom = BuildAtomFeed(0);
    // The feed's date is that of its newest message, not the pinned noon.
    EXPECT_TRUE(Has(atom, "<updated>2025-03-05T19:30:00Z</updated>"));
    // Atom cuts at 4000 characters: 1999 + 1 + 1999 + 1, so the second "&" is the last one in and
    // no "c" follows.
    EXPECT_TRUE(Has(atom, "<content type=\"text\">" + std::string(1999, 'a') + "&amp;" +
                              std::string(1999, 'b') + "&amp;</content>"));
    EXPECT_TRUE(Has(atom, "<link rel=\"self\" href=\"http://bbs.example:80/atom\"/>"));
    EXPECT_TRUE(Has(atom, "<generator version=\"1.1.0\">Orvik</generator>"));
}

TEST_F(SiteFeeds, AreaFeedsAndTitles) {
    Message(1, 1, "in open", "x");
    Message(2, 2, "in club", "x");
    Message(3, 3, "in other", "x\x1b[0m\x07");
    const std::string open = BuildRssFeed(1);
    EXPECT_TRUE(Has(open, "<title>Test &amp; Co: Open</title>"));
    EXPECT_TRUE(Has(open, "in open"));
    EXPECT_FALSE(Has(open, "in other"));
    const std::string club = BuildRssFeed(2);
    // A closed area is answered like area 42, which doesn't exist: a title with "?" and no items,
    // so its name doesn't show.
    EXPECT_TRUE(Has(club, "<title>Test &amp; Co: ?</title>"));
    EXPECT_FALSE(Has(club, "<item>"));
    EXPECT_TRUE(Has(BuildRssFeed(42), "<title>Test &amp; Co: ?</title>"));
    // Area 0 asks for the messages of the public areas together.
    const std::string all = BuildAtomFeed(0);
    EXPECT_FALSE(Has(all, "in club"));
    // The escape and the bell are gone from the body, while "[0m" stays as text.
    EXPECT_TRUE(Has(all, "<content type=\"text\">x[0m</content>"));
    EXPECT_TRUE(Has(BuildAtomFeed(3), "href=\"http://bbs.example:80/atom/3\""));
    // No public message at all: the feed is as new as now.
    ASSERT_TRUE(ExecSql("DELETE FROM messages"));
    EXPECT_TRUE(Has(BuildAtomFeed(0), "<updated>2025-03-05T12:00:00Z</updated>"));
}

TEST_F(SiteFeeds, NewFilesNewestFirstThenAreaThenName) {
    const auto files = temp.dir / "files";
    // Makes a four-byte file whose age follows from t: a higher t is newer. The time is set after
    // the stream has closed, because writing would set it again.
    const auto put = [&](const char* area, const char* name, int64_t t) {
        std::filesystem::create_directories(files / area);
        std::ofstream(files / area / name) << "data";
        const auto when = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(
            files / area / name,
            when + std::chrono::seconds(t - 1000000));  // relative: only the order matters
    };
    put("art", "same.txt", 500);
    put("docs", "same.txt", 500);
    put("docs", "a&b.txt", 900);
    put("art", "old.txt", 100);
    // The line in FILES.BBS gives a&b.txt its description; the markup in it must come out escaped.
    std::ofstream(files / "docs" / "FILES.BBS") << "a&b.txt Fish <and> chips\r\n";
    const std::string rss = BuildFilesFeed(false);
    // same.txt exists in two areas, so those two are found by their links, which hold the area,
    // and not by their titles.
    const size_t first = rss.find("a&amp;b.txt</title>");
    const size_t docs = rss.find("/file/docs/same.txt</link>");
    const size_t art = rss.find("/file/art/same.txt</link>");
    const size_t old = rss.find("old.txt</title>");
    // A missing text would give npos, the largest value, so this is checked before the positions
    // are compared.
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, docs);
    EXPECT_LT(docs, art);
    EXPECT_LT(art, old);
    EXPECT_TRUE(Has(rss, "<link>http://bbs.example:80/file/docs/a&amp;b.txt</link>"));
    // The file's size follows its description: "data" is four bytes, hence 4B.
    EXPECT_TRUE(Has(rss, "<description>Fish &lt;and&gt; chips (4B)</description>"));
    // True asks for Atom and false for RSS; both are built from the same files.
    const std::string atom = BuildFilesFeed(true);
    EXPECT_TRUE(Has(atom,
                    "<title>Test &amp; Co: new files</title>"
                    "<id>http://bbs.example:80/atom/files</id>"));
    EXPECT_TRUE(Has(atom, "<summary>Fish &lt;and&gt; chips (4B)</summary>"));
    // Unlike the message feed, the files feed names no generator.
    EXPECT_FALSE(Has(atom, "<generator"));
}

}  // namespace
