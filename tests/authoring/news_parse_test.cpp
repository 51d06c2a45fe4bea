// The RSS and Atom scanner: references, tags, dates, element texts and whole feeds.
#include <gtest/gtest.h>

#include "authoring/news_feed.h"

namespace {

// One pass over the text, so a twice-escaped ampersand comes out escaped once. Names match in
// either case, and unknown or unfinished references stay as they were.
TEST(NewsParse, DecodesReferencesAndLeavesTheRestAsWritten) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Typographic quotes and dashes become plain ASCII. Numbers must be real code points: 10FFFF
    // gives four UTF-8 bytes, while 0, the surrogate D800 and 110000 (1114112 in decimal) are left
    // as written. In the 43zz case the digits end at the first z and the rest up to the semicolon
    // is dropped.
    const Case cases[] = {
        {"plain text", "plain text"},
        {"Fish &amp; Chips", "Fish & Chips"},
        {"&LT;b&GT; &quot;q&quot; &apos;a&apos;", "<b> \"q\" 'a'"},
        {"a&nbsp;b &pound;5 &euro;9 wait&hellip;",
         "a b \xC2\xA3"
         "5 \xE2\x82\xAC"
         "9 wait..."},
        {"&mdash;&ndash;&lsquo;&rsquo;&ldquo;&rdquo;", "--''\"\""},
        {"&#8220;Hi&#8221; &#x2018;x&#X2019; &#8211;&#xa0;|", "\"Hi\" 'x' - |"},
        {"&#65;&#x42;&#x43zz;", "ABC"},
        {"&copy; 2024", "&copy; 2024"},
        {"&#0; &#x; &#;", "&#0; &#x; &#;"},
        {"&#x110000; &#xD800; &#1114112;", "&#x110000; &#xD800; &#1114112;"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"AT&T and &averyverylongname;", "AT&T and &averyverylongname;"},
        {"&amp;amp;", "&amp;"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.out) << c.in;
}

// A tag counts as white space, which keeps "one" and "two" apart across a line break. Runs fold to
// one space, the ends are trimmed, and a tag that isn't closed takes the rest of the text with it.
TEST(NewsParse, StripsTagsAndFoldsWhiteSpace) {
    EXPECT_EQ(StripTags("  <p>Hello</p>\r\n\t<b>big</b>   world  "), "Hello big world");
    EXPECT_EQ(StripTags("one<br/>two"), "one two");
    EXPECT_EQ(StripTags("kept <unclosed and dropped"), "kept");
    EXPECT_EQ(StripTags(""), "");
}

// Year, seconds and zone are dropped and the clock time isn't converted: 04:00 +0100 stays 04:00.
// The first form keeps its day as written (3 Jun), the ISO form keeps two digits (05 Mar). An ISO
// date without a time, or with month 13, gives its first ten characters.
TEST(NewsParse, ShortensRfc822AndIsoDates) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Tue, 10 Jun 2003 04:00:00 GMT", "10 Jun 04:00"},
        {"  10 Jun 2003 04:00:00 +0100 ", "10 Jun 04:00"},
        {"Tue,  3 Jun 2003", "3 Jun"},
        {"2024-03-05T14:07:00Z", "05 Mar 14:07"},
        {"2024-12-31T23:59:59+05:00", "31 Dec 23:59"},
        {"2024-03-05", "2024-03-05"},
        {"2024-13-05T14:07:00Z", "2024-13-05"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortFeedDate(c.in), c.out) << c.in;
}

// A name has to match to its end, so neither "titles" nor "content:encoded" is taken for the
// shorter name. Ordinary text is decoded once, CDATA is returned untouched, and an empty or
// unclosed element gives an empty string.
TEST(NewsParse, ElementTextMatchesWholeNamesAndKeepsCdata) {
    EXPECT_EQ(ElementText("<titles>no</titles><title>yes</title>", "title"), "yes");
    EXPECT_EQ(ElementText("<TITLE type=\"text\">Up &amp; down</Title>", "title"), "Up & down");
    EXPECT_EQ(ElementText("<title><![CDATA[A &amp; <b>B</b>]]></title>", "title"),
              "A &amp; <b>B</b>");
    EXPECT_EQ(ElementText("<title/>", "title"), "");
    EXPECT_EQ(ElementText("<title>never closed", "title"), "");
    EXPECT_EQ(ElementText("<content:encoded>x</content:encoded><content>y</content>", "content"),
              "y");
    EXPECT_EQ(ElementText("<dc:date>2024-01-02</dc:date>", "dc:date"), "2024-01-02");
}

TEST(NewsParse, ReadsRssItems) {
    // Feeds often escape HTML inside XML, so the texts are decoded twice: the first body becomes a
    // p element holding an escaped ampersand, then loses its tags and ends as "Hot & fresh".
    const char* rss =
        "<rss><channel><title>The &amp;amp; Times</title>"
        "<item><title>Fish &amp;amp; chips</title><pubDate>Tue, 10 Jun 2003 04:00:00 GMT"
        "</pubDate><description>&lt;p&gt;Hot &amp;amp; fresh&lt;/p&gt;</description></item>"
        "<item><title><![CDATA[Fish & chips]]></title><description><![CDATA[<p>Body</p>]]>"
        "</description></item>"
        "<item><link>http://x/</link></item>"
        "<item><description>Only a body</description></item>"
        "<item><title>cut off</title>";
    std::string channel;
    const std::vector<NewsItem> items = ParseFeedItems(rss, channel);
    EXPECT_EQ(channel, "The & Times");
    // Five items begin and three are kept. The one with just a link has neither title nor body,
    // and the last is never closed.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Fish & chips");
    EXPECT_EQ(items[0].date, "10 Jun 04:00");
    EXPECT_EQ(items[0].body, "Hot & fresh");
    EXPECT_EQ(items[1].title, "Fish & chips");
    EXPECT_EQ(items[1].body, "Body");
    EXPECT_EQ(items[2].title, "");
    EXPECT_EQ(items[2].body, "Only a body");
}

// The date comes from either "updated" or "published", and the body from either "summary" or
// "content".
TEST(NewsParse, ReadsAtomEntriesAndTreatsMixedTextAsRss) {
    const char* atom =
        "<feed><title type='text'>Reg</title>"
        "<entry><title>First</title><updated>2024-03-05T14:07:00Z</updated>"
        "<summary>Sum</summary></entry>"
        "<entry><title>Second</title><published>2024-03-05</published>"
        "<content type='html'>&lt;b&gt;C&lt;/b&gt;</content></entry></feed>";
    std::string channel;
    std::vector<NewsItem> items = ParseFeedItems(atom, channel);
    EXPECT_EQ(channel, "Reg");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].date, "05 Mar 14:07");
    EXPECT_EQ(items[0].body, "Sum");
    EXPECT_EQ(items[1].date, "2024-03-05");
    EXPECT_EQ(items[1].body, "C");

    // One RSS item is enough for the text to be read as RSS, and the Atom entry beside it is
    // ignored.
    items = ParseFeedItems("<entry><title>E</title></entry><item><title>I</title></item>", channel);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "I");
    EXPECT_TRUE(ParseFeedItems("<html>no feed</html>", channel).empty());
    // The "Reg" of the first call is gone: a text without a channel title leaves channel empty.
    EXPECT_EQ(channel, "");
}

}  // namespace
