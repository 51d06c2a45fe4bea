// The web page editor's routes and saves, through the real /bbs router as a level-90 member:
// what it opens, what a save keeps and refuses, font styles, and the .tti files it writes.
#include "web/bbs/page_editor_web.h"

#include <gtest/gtest.h>

#include <fstream>

#include "authoring/feed_pages.h"
#include "bbs_fixture.h"
#include "platform/crypto.h"
#include "teletext/page_store.h"
#include "web/http_params.h"

namespace {

// Drives the page editor as a logged-in member: a page is opened with editload, saved with
// editsave and styled with editstyle, and the result is read back from the answer, the page store
// and the .tti file on disk. SetUp points the board at a fresh pages folder and logs in, so that
// the cookie is ready for the tests. Files and store must agree, so WriteFile reloads the pages
// after writing one. The store and the feed lists are globals, and TearDown empties them before
// the base fixture goes.
class PageEditorWebTest : public BbsTest {
  protected:
    std::filesystem::path pages = dir / "pages";
    std::string cookie;

    void SetUp() override {
        BbsTest::SetUp();
        std::filesystem::create_directories(pages);
        BoardSettings.pages_dir = pages.string() + "/";
        cookie = LogIn(Member("Cosy", 90));
    }
    void TearDown() override {
        FeedPageNumbers.clear();
        FeedPageList.clear();
        ClearPageStore();
        BbsTest::TearDown();
    }
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(pages / name, std::ios::binary) << text;
        ReloadPages();
    }
    // Page 305 made by a feed, as the feeds put it into the store.
    static void AddFeed305() {
        TeletextPage made;
        // A page number is stored as its three digits read as hex, so page 305 is 0x305 and page
        // 1A0 is 0x1A0.
        ClearPage(made, 0x305, 0);
        AddFeedPage(made);
    }
    // A whole page is 1000 cells, 25 rows of 40. Base64 can hold + and =, which mean something
    // else in a form body, so the text is percent-encoded as well.
    static std::string Cells(size_t size, char fill = 'A') {
        return PercentEncode(Base64Encode(std::string(size, fill)), "");
    }
    BbsAnswer Save(const std::string& page, int sub, const std::string& cells,
                   const std::string& more = "") {
        return Post("/bbs/editsave", cookie,
                    "page=" + page + "&sub=" + std::to_string(sub) + "&cells=" + cells + more);
    }
    std::string Style(const std::string& page, int sub, int row, int col, int style) {
        return Post("/bbs/editstyle", cookie,
                    "page=" + page + "&sub=" + std::to_string(sub) + "&row=" + std::to_string(row) +
                        "&col=" + std::to_string(col) + "&style=" + std::to_string(style) +
                        "&rows=0")
            .body;
    }
    std::string FileText(const std::string& name) {
        // Binary mode keeps each \r\n as it is on disk, which the comparison with kTwoPages needs.
        std::ifstream in(pages / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// One file with two pages: 1A0 with two subpages and 1A1 with one. PN carries the page and two
// digits for the subpage. Only the first subpage has links and a header row, so a test can tell
// what a save keeps from what it was sent.
constexpr const char* kTwoPages =
    "DE,Two in one\r\nPN,1A001\r\nOL,0,HEADER FROM FILE\r\nOL,1,First\r\n"
    "FL,111,112,113,114,115,116\r\nPN,1A002\r\nOL,1,Second\r\nPN,1A101\r\nOL,1,Other page\r\n";

TEST_F(PageEditorWebTest, OpensPagesAndRefusesLiveFeedAndOutOfRange) {
    AddFeed305();
    // Page 150 is live without the test adding it, while 305 is live because a feed made it. 300
    // is free and opens as new; 9FF is out of range.
    EXPECT_EQ(Get("/bbs/editload/150", cookie).body, "{\"live\":1}");
    EXPECT_EQ(Get("/bbs/editload/305", cookie).body, "{\"live\":1}");
    EXPECT_EQ(Get("/bbs/editload/9FF", cookie).status, "404 Not Found");
    EXPECT_EQ(Get("/bbs/editload/300", cookie).body,
              "{\"page\":\"300\",\"sub\":0,\"subs\":0,\"new\":1}");
    WriteFile("P1A0.tti", kTwoPages);
    // The file has two subpages, so asking for 7 opens the last one, index 1.
    const std::string json = Get("/bbs/editload/1A0?sub=7", cookie).body;
    EXPECT_TRUE(Has(json, "\"page\":\"1A0\",\"sub\":1,\"subs\":2")) << json;
    EXPECT_EQ(Post("/bbs/editsave", cookie, "page=150&sub=0&cells=" + Cells(1000)).body,
              "That page can't be saved: it's made by Orvik.");
    EXPECT_EQ(Save("305", 0, Cells(1000)).body, "That page can't be saved: it's made by Orvik.");
    // This goes through Request with no form token in the body. It is turned away with 403, and no
    // file may appear.
    EXPECT_EQ(
        Request("POST", "/bbs/editsave", cookie, "page=300&sub=0&cells=" + Cells(1000)).status,
        "403 Forbidden");
    EXPECT_FALSE(std::filesystem::exists(pages / "P300.tti"));
}

TEST_F(PageEditorWebTest, EditorPageOffersTheNumberAndTemplates) {
    const std::string fresh = Get("/bbs/edit", cookie).body;
    EXPECT_TRUE(Has(fresh, "<h1>Teletext page editor</h1>"));
    EXPECT_TRUE(Has(fresh, "id=\"pnum\" size=\"3\" maxlength=\"3\" value=\"\""));
    EXPECT_TRUE(Has(fresh, "const OPEN_FIRST = '1F0';"));
    EXPECT_TRUE(Has(fresh, "<option value=''>(none in templates/)</option>"));
    EXPECT_TRUE(Has(fresh, "const FORM = '" + SessionOf(cookie).formToken + "';"));
    EXPECT_TRUE(Has(fresh, "function draw()"));
    // The value decodes to <b>, which is no page number: it isn't echoed into the field, and the
    // editor opens its default 1F0.
    const std::string bad = Get("/bbs/edit?page=%3Cb%3E", cookie).body;
    EXPECT_TRUE(Has(bad, "value=\"\"") && Has(bad, "'1F0'"));
    EXPECT_TRUE(Has(Get("/bbs/edit?page=2a0", cookie).body, "const OPEN_FIRST = '2a0';"));
}

TEST_F(PageEditorWebTest, NewPageIsWrittenAndReadBack) {
    const std::string cells = Cells(1000, 'Z');
    // Of the three links only 100 is kept. 9FF is out of range and 1g0 isn't hex; both come back
    // as null without failing the save.
    EXPECT_EQ(Save("300", 0, cells, "&desc=Weather&l0=100&l1=9FF&l2=1g0").body, "ok:0");
    const std::string file = FileText("P300.tti");
    EXPECT_TRUE(Has(file, "DE,Weather\r\n")) << file;
    EXPECT_TRUE(Has(file, "FL,100,")) << file;
    const std::string json = Get("/bbs/editload/300", cookie).body;
    EXPECT_TRUE(Has(json, "\"links\":[\"100\",null,null,null")) << json;
    const TeletextPage* saved = FindSubpage(0x300, 0);
    ASSERT_TRUE(saved);
    // Row 0 is the header and isn't taken from the editor, so only the 960 cells from offset 40 on
    // are the posted Z's.
    EXPECT_EQ(saved->cells.substr(40), std::string(960, 'Z'));
    EXPECT_NE(saved->cells.substr(0, 40), std::string(40, 'Z'));
    bool logged = false;
    for (const std::string& line : Logged())
        logged |= Has(line, "web: Cosy saved page 300 (" + pages.string() + "/P300.tti)");
    EXPECT_TRUE(logged);
}

TEST_F(PageEditorWebTest, SaveKeepsHeaderLinksAndOtherPagesOfTheFile) {
    WriteFile("P1A0.tti", kTwoPages);
    // One cell too few, one too many and text that isn't base64 are all refused, and the file must
    // stay byte for byte as it was.
    for (size_t size : {999u, 1001u})
        EXPECT_EQ(Save("1A0", 0, Cells(size)).body,
                  "The page didn't come through whole: try again.");
    EXPECT_EQ(Save("1A0", 0, "%%%").body, "The page didn't come through whole: try again.");
    EXPECT_EQ(FileText("P1A0.tti"), kTwoPages);
    // Row 0 is filled with X to show that it is dropped, and row 1 gets the real change at offset
    // 40.
    std::string cells(1000, ' ');
    cells.replace(0, 40, std::string(40, 'X'));
    cells.replace(40, 7, "Changed");
    EXPECT_EQ(Save("1A0", 0, PercentEncode(Base64Encode(cells), ""), "&l0=200").body, "ok:0");
    const TeletextPage* first = FindSubpage(0x1A0, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cells.find('X'), std::string::npos);
    EXPECT_EQ(first->cells.substr(40, 7), "Changed");
    // Only l0 was posted. The last two links weren't, so they keep 115 and 116 from the file.
    EXPECT_EQ(first->fastext[0], 0x200);
    EXPECT_EQ(first->fastext[4], 0x115);
    EXPECT_EQ(first->fastext[5], 0x116);
    EXPECT_EQ(first->description, "Two in one");
    // Page 1A1 lives in the same file, so saving 1A0 has to write it back unharmed.
    ASSERT_EQ(CountSubpages(0x1A1), 1);
    EXPECT_EQ(FindSubpage(0x1A1, 0)->cells.substr(40, 10), "Other page");
    // A subpage past the end follows the last one.
    EXPECT_EQ(Save("1A0", 5, Cells(1000)).body, "ok:2");
    // Subpages count from 0. With two present, the save meant for index 5 lands at index 2, and
    // the answer names the index really used.
    EXPECT_EQ(CountSubpages(0x1A0), 3);
}

TEST_F(PageEditorWebTest, DescriptionsAreCutAndKeptOnOneLine) {
    WriteFile("P1A0.tti", kTwoPages);
    const std::string eighty(80, 'd');
    // The description belongs to the whole page: saved with subpage 1, it shows on subpage 0 too,
    // cut from 80 letters to 60.
    EXPECT_EQ(Save("1A0", 1, Cells(1000), "&desc=" + eighty).body, "ok:1");
    EXPECT_EQ(FindSubpage(0x1A0, 0)->description, std::string(60, 'd'));
    EXPECT_EQ(FindSubpage(0x1A0, 1)->description, std::string(60, 'd'));
    // An empty description leaves the old one in place.
    EXPECT_EQ(Save("1A0", 0, Cells(1000), "&desc=").body, "ok:0");
    EXPECT_EQ(FindSubpage(0x1A0, 1)->description, std::string(60, 'd'));
    // Kept as they are, the line breaks would start new PN and OL lines in the .tti file and so
    // make a page 1A2. They are removed and the rest stays as plain text.
    EXPECT_EQ(Save("1A0", 0, Cells(1000), "&desc=Evil%0D%0APN%2C1A201%0D%0AOL%2C1%2Cx").body,
              "ok:0");
    EXPECT_EQ(FindSubpage(0x1A0, 0)->description, "EvilPN,1A201OL,1,x");
    EXPECT_EQ(CountSubpages(0x1A2), 0);
    EXPECT_EQ(Save("400", 0, Cells(1000)).body, "ok:0");
    // A new page saved without a description gets one from its number.
    EXPECT_EQ(FindSubpage(0x400, 0)->description, "Page 400");
}

TEST_F(PageEditorWebTest, FontStylesAtACell) {
    AddFeed305();
    EXPECT_EQ(Save("300", 0, Cells(1000)).body, "ok:0");
    // Row 0 is the header and columns run from 0 to 39, so neither of these is a cell that can
    // take a style.
    EXPECT_EQ(Style("300", 0, 0, 5, 2), "Click a cell first.");
    EXPECT_EQ(Style("300", 0, 3, 40, 2), "Click a cell first.");
    // Page 300 has only subpage 0, and a style needs a subpage that is already stored.
    EXPECT_EQ(Style("300", 1, 3, 5, 2), "Save the page first.");
    EXPECT_EQ(Style("150", 0, 3, 5, 2), "That page can't be saved: it's made by Orvik.");
    EXPECT_EQ(Style("305", 0, 3, 5, 2), "That page can't be saved: it's made by Orvik.");
    EXPECT_EQ(Style("300", 0, 3, 5, 2), "ok:0");
    const std::string json = Get("/bbs/editload/300", cookie).body;
    // The entry begins with the row and the column. In the file it becomes an OL,26 line, past the
    // rows 0 to 24 that the cells fill.
    EXPECT_TRUE(Has(json, "[3,5,46,2,0]")) << json;
    EXPECT_TRUE(Has(FileText("P300.tti"), "OL,26,"));
    // Style 0 takes the entry away again instead of storing a zero.
    EXPECT_EQ(Style("300", 0, 3, 5, 0), "ok:0");
    EXPECT_FALSE(Has(Get("/bbs/editload/300", cookie).body, "[3,5,46,"));
}

}  // namespace
