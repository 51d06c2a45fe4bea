// Searching messages, files and pages, and the search screens.
#include "messages/search.h"

#include <gmock/gmock.h>

#include <fstream>

#include "community_fixture.h"
#include "core/settings.h"
#include "teletext/page.h"
#include "teletext/page_store.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A bare word becomes a quoted prefix, so sun also finds Sunday, while a typed phrase gets no star
// and has to match as it stands. Operator characters are removed, not split on, which makes e-mail
// the one word email. If nothing is left the result is empty.
TEST(SearchMatchQuery, WordsPhrasesAndDroppedCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"sun \"solar wind\"", "\"sun\"* \"solar wind\""},
        {"e-mail", "\"email\"*"},
        {"  a   b ", "\"a\"* \"b\"*"},
        {"\"open phrase", "\"open phrase\""},
        {"(x) ^y:", "\"x\"* \"y\"*"},
        {"()*:^-+ \"\"", ""},
    };
    for (auto [typed, match] : cases) EXPECT_EQ(SearchMatchQuery(typed), match) << typed;
}

TEST(FormatSearchSnippet, BarsLineEndsAndMarks) {
    // Bytes 1 and 2 around a match become the colours |14 and |07. A bar in the text turns into a
    // broken bar, so a|03b can't set a colour, and CR and LF give one space apiece, hence two
    // before end.
    EXPECT_EQ(FormatSearchSnippet("a|03b\x01sun\x02\r\nend", 80), "a\u00a603b|14sun|07  end");
    EXPECT_EQ(FormatSearchSnippet("abcdefgh", 5), "abcde");
}

// In the third case ESC [3 is dropped as unfinished before the mark, and the b after it is still
// shown. That literal is split in two because b is a hex digit and would otherwise be read into
// the \x01 escape.
TEST(FormatSearchSnippet, OnlyTextReachesTheTerminal) {
    struct Case {
        const char* snip;
        const char* shown;
    } cases[] = {
        {"x\x1b[2J\x1b]0;owned\x07y", "xy"},
        // A mark inside a sequence ends it there: its pieces are cleaned alone.
        {"\x1b]0;\x01owned\x02\x07 z", "0;|14owned|07 z"},
        {"a\x1b[3\x01" "b\x02", "a|14b|07"},
        {"\x1bPq#0;2\x1b\\ok\xc2\x9b\x08", "ok"},
        {"red \x1b[31mword", "red \x1b[31mword"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSearchSnippet(c.snip, 80), c.shown) << c.snip;
    // Macros are shown as typed, not expanded.
    const std::string at = FormatSearchSnippet("@SYSOP@", 80);
    // Just the absence of the sign is checked; what stands in its place is left open.
    EXPECT_EQ(at.find('@'), std::string::npos);
    // The cleaning step keeps bytes 1 and 2 so that the colours can still be put in afterwards.
    EXPECT_EQ(CleanSearchSnippet("q\x1b[2J\x01w\x02\r\n"), "q\x01w\x02  ");
}

// Gives a test one open area, one a level 20 caller can't read, and an empty page store. The store
// and FtsAvailable are shared by the whole process, so they are put back before the base fixture
// is torn down.
class SearchTest : public CommunityTest {
  protected:
    int64_t open = 0, hidden = 0;
    void SetUp() override {
        CommunityTest::SetUp();
        open = AddArea("Chat");
        hidden = AddArea("Staff", 90);
        ClearPageStore();
    }
    void TearDown() override {
        ClearPageStore();
        FtsAvailable = fts;
        CommunityTest::TearDown();
    }
    // Read when the fixture is constructed, before a test body can switch the index off; TearDown
    // writes it back.
    bool fts = FtsAvailable;
    // Keeps the order of the hits, so comparing the result also checks their ranking.
    static std::vector<std::string> Subjects(const std::vector<SearchHitRow>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.subject);
        return out;
    }
};

TEST_F(SearchTest, MessagesByIndexAndWordByWordOnlyInReadableAreas) {
    // Without the index the first half would quietly test the word-by-word path instead.
    ASSERT_TRUE(FtsAvailable);
    Post(open, "ann", 0, "Solar power", "the sun and the solar wind");
    Post(open, "bob", 0, "Sunday", "a sunny day, no wind");
    Post(hidden, "sys", 0, "Sun staff", "sun secrets");
    std::vector<SearchHitRow> hits;
    // Sunday has no solar wind in it and the staff message is out of reach at level 20, which
    // leaves one hit.
    EXPECT_EQ(SearchMessages("sun \"solar wind\"", 20, hits, 40, 0), 1);
    EXPECT_THAT(Subjects(hits), ElementsAre("Solar power"));
    EXPECT_THAT(hits[0].snip, HasSubstr("\x01sun\x02"));
    // The prefix brings in Sunday, making two. Level 100 adds the staff message for three, and a
    // limit of 1 caps the returned count as well as the list.
    EXPECT_EQ(SearchMessages("sun", 20, hits, 40, 0), 2);
    EXPECT_EQ(SearchMessages("sun", 100, hits, 40, 0), 3);
    EXPECT_EQ(SearchMessages("sun", 100, hits, 1, 0), 1);
    // The subject weighs most: a hit there ranks above one in the body, whatever the order.
    Post(open, "cat", 0, "Birds", "a kestrel over the field and more words besides");
    Post(open, "dan", 0, "Kestrel", "seen today");
    EXPECT_EQ(SearchMessages("kestrel", 20, hits, 40, 0), 2);
    EXPECT_THAT(Subjects(hits), ElementsAre("Kestrel", "Birds"));
    EXPECT_THAT(hits[1].snip, HasSubstr("\x01kestrel\x02"));
    // Emptied so that nothing logged by the earlier steps can be taken for output of the next
    // search.
    ConsoleLogRing.clear();
    EXPECT_EQ(SearchMessages("-+*", 100, hits, 40, 0), 0);  // no empty MATCH is run
    EXPECT_THAT(Logged(), IsEmpty());

    // From here words are matched as plain pieces of text: there is no ranking, and the snippet
    // carries no marks.
    FtsAvailable = false;
    EXPECT_EQ(SearchMessages("sun wind", 20, hits, 40, 0), 2);
    EXPECT_THAT(Subjects(hits), ElementsAre("Sunday", "Solar power"));  // newest first
    EXPECT_EQ(hits[1].snip, "the sun and the solar wind");
    // The quote marks stay in the pieces.
    EXPECT_EQ(SearchMessages("sun \"solar wind\"", 20, hits, 40, 0), 0);
    EXPECT_EQ(SearchMessages("100%", 20, hits, 40, 0), 0);
}

// A hit needs a line in FILES.BBS, a file of that name on disk and an area the level may see.
TEST_F(SearchTest, FilesOnlyListedPresentAndInsideVisibleAreas) {
    const auto files = dir / "files";
    for (const char* area : {"pub", "staff", ".hidden"})
        std::filesystem::create_directories(files / area);
    std::ofstream(files / "pub" / "demo.zip") << "x";
    // Of these six lines the second alone counts: DEMO.ZIP is another name where case matters,
    // gone.zip isn't on disk, the semicolon starts a comment, and the last two carry a path.
    std::ofstream(files / "pub" / "FILES.BBS") << "DEMO.ZIP  nothing\r\n"
                                                  "demo.zip   A Demo disk  \r\n"
                                                  "gone.zip   A demo that is not there\r\n"
                                                  "; demo.zip a comment\r\n"
                                                  "../pub/demo.zip demo escape\r\n"
                                                  "/etc/passwd demo absolute\r\n";
    std::ofstream(files / "staff" / "demo.zip") << "x";
    std::ofstream(files / "staff" / "FILES.BBS") << "demo.zip staff demo\n";
    std::ofstream(files / "staff" / "area.txt") << "Staff only\nlevel = 50\n";
    std::ofstream(files / ".hidden" / "demo.zip") << "x";
    // This area has both file and listing and sets no level, yet it stays out at level 50 too: the
    // leading dot hides it.
    std::ofstream(files / ".hidden" / "FILES.BBS") << "demo.zip hidden demo\n";
    BoardSettings.files_dir = files.string() + "/";
    std::vector<std::string> hits;
    EXPECT_EQ(SearchFiles("DEMO", 20, 0, hits, 15), 1);
    EXPECT_THAT(hits, ElementsAre("pub/demo.zip|A Demo disk"));
    EXPECT_EQ(SearchFiles("demo", 50, 0, hits, 15), 2);
    EXPECT_EQ(hits[1], "staff/demo.zip|staff demo");
    EXPECT_EQ(SearchFiles("demo", 50, 0, hits, 1), 1);
    EXPECT_EQ(SearchFiles("demo disk", 20, 0, hits, 15), 1);
    // Every word has to occur in the entry, and tape doesn't.
    EXPECT_EQ(SearchFiles("demo tape", 20, 0, hits, 15), 0);
}

TEST_F(SearchTest, PagesTheLevelMaySeeWithTheirSnippetRow) {
    // The reference points into PageStore, so a page is filled in before SortPageStore moves the
    // pages about.
    const auto add = [](int64_t number, int64_t level, int64_t function) -> TeletextPage& {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, 0);
        p.accessLevel = level;
        p.pageFunction = function;
        return p;
    };
    WriteTextToPage(add(0x200, 0, 0), 3, 0, "  Weather    for  today  ");
    WriteTextToPage(add(0x201, 50, 0), 3, 0, "Weather for staff");
    WriteTextToPage(add(0x202, 0, 2), 3, 0, "Weather function");
    TeletextPage& split = add(0x203, 0, 0);
    // Storm fills columns 34 to 38 of a 40 column row, so a blank parts it from the warning on the
    // next row. The two words match across rows, the joined word doesn't, and the hit shows the
    // first row alone.
    WriteTextToPage(split, 5, 34, "Storm");
    WriteTextToPage(split, 6, 0, "warning");
    SortPageStore();
    std::vector<std::string> hits;
    EXPECT_EQ(SearchPages("weather", 20, hits, 15), 1);
    // Each pair of spaces becomes one, so a run of four leaves two.
    EXPECT_THAT(hits, ElementsAre("200|Weather  for today"));
    // Level 50 adds page 201 but not 202, which its page function keeps out at both levels.
    EXPECT_EQ(SearchPages("weather", 50, hits, 15), 2);
    EXPECT_EQ(SearchPages("storm warning", 20, hits, 15), 1);
    EXPECT_THAT(hits, ElementsAre("203|Storm"));
    EXPECT_EQ(SearchPages("stormwarning", 20, hits, 15), 0);
}

TEST_F(SearchTest, TheScreenGathersHitsInThePagerAndOpensTheReader) {
    const int64_t id = Post(open, "ann", 0, "Welcome to Orvik", "welcome | all");
    Node& ann = Member("ann", 20);
    GoToState(ann, kStateSearchStart);
    EXPECT_EQ(ann.state, kStateSearchWords);
    Line(ann, "welcome");
    EXPECT_EQ(Var(ann, "lastSearch"), "welcome");
    // The ids stay on the node, and the search screen later turns a typed number into one of them.
    EXPECT_EQ(Var(ann, "searchIds"), std::to_string(id));
    ASSERT_GE(ann.pagerLines.size(), 3u);
    EXPECT_EQ(ann.pagerLines[0], "|11Messages: |151");
    EXPECT_THAT(ann.pagerLines[1], HasSubstr("  1 |14Welcome to Orvik"));
    EXPECT_THAT(ann.pagerLines[2], HasSubstr("|14welcome|07 \u00a6 all"));
    EXPECT_EQ(StatValue("searches", ""), "1");
    EXPECT_EQ(ann.state, kStatePager);

    GoToState(ann, kStateSearch);
    Line(ann, "1");
    EXPECT_EQ(ann.state, kStateReader);
    EXPECT_EQ(Var(ann, "readRet"), std::to_string(kStateSearch));

    // The failed search has to replace the ids of the one before, or the old hit could still be
    // picked.
    GoToState(ann, kStateSearchStart);
    Line(ann, "nothing-like-it");
    GoToState(ann, kStateSearch);
    EXPECT_EQ(ann.state, kStateSearchWords);  // no hits: a new search is asked
}
