// The page JSON of hand-made pages (every enhancement value form), .tti files read outside the
// store, and the API's own pieces: query rows as JSON, page descriptions, who is on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/database_stamp.h"
#include "core/node.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"
#include "web/api.h"
#include "web/page_json.h"
#include "web/web_server.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Packs one enhancement as a single number: row from bit 0, column from bit 5, mode from bit 12,
// data from bit 19 and the flag at bit 26. Nothing is masked, so a row above 31, or a column, mode
// or data above 127, would spill into the next field. Entry(3, 5, 32, 7, 1) is 3 + 160 + 131072 +
// 3670016 + 67108864.
uint32_t Entry(int row, int column, int mode, int data, int flag = 0) {
    return static_cast<uint32_t>(row | column << 5 | mode << 12 | data << 19 | flag << 26);
}

class SitePageJson : public ::testing::Test {
  protected:
    TempDb temp;
    TeletextPage page;
    // The page under test stays outside PageStore, which starts empty, so a test that needs stored
    // pages adds its own. The zero links are the ones expected as null in the JSON.
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ClearPageStore();
        ClearPage(page, 0x1A0, 1);
        page.description = "Weather \"today\"";
        page.cycleSeconds = 12;
        page.fastext = {0x101, 0, 0x2FF, 0, 0, 0x8FF};
    }
    // The store, the nodes and the test tick are globals that outlive the fixture; left as they
    // are, they would leak into the next test.
    void TearDown() override {
        ClearPageStore();
        for (auto& n : Nodes) n = Node{};
        SetTestTickMs(-1);
    }
};

TEST_F(SitePageJson, PageWithoutLevel25EndsAfterG0) {
    const std::string json = PageJsonOf(page, 3);
    EXPECT_TRUE(
        json.starts_with("{\"page\":\"1A0\",\"sub\":1,\"subs\":3,\"cycle\":12,"
                         "\"desc\":\"Weather \\\"today\\\"\","
                         "\"links\":[\"101\",null,\"2FF\",null,null,\"8FF\"],"
                         "\"edittf\":\"https://edit.tf/#0:"))
        << json;
    const size_t cells = json.find("\"cells\":\"");
    ASSERT_NE(cells, std::string::npos);
    // The 9 is the length of the key with its colon and opening quote, so the cut holds just the
    // base64 text.
    const std::string b64 = json.substr(cells + 9, json.find('"', cells + 9) - cells - 9);
    // 1336 base64 characters are 334 groups of three bytes, less two bytes of padding: 1000 bytes,
    // which is 25 rows of 40 cells.
    EXPECT_EQ(b64.size(), 1336u);
    EXPECT_TRUE(b64.ends_with("=="));
    // Matching the closing brace too proves that g0 is the last member, so nothing of Level 2.5
    // follows it.
    EXPECT_TRUE(
        json.ends_with(",\"g0\":\"\xC2\xA3$@\xE2\x86\x90\xC2\xBD\xE2\x86\x92\xE2\x86\x91#"
                       "\xE2\x80\x94\xC2\xBC\xE2\x80\x96\xC2\xBE\xC3\xB7\"}"))
        << json;
    EXPECT_FALSE(Has(json, "clut"));
}

TEST_F(SitePageJson, Level25MembersAndEveryEnhancementForm) {
    page.level25 = 1;
    page.leftPanelColumns = 16;
    page.screenColour = 4;
    page.rowColours[2] = 9;
    // Three hex digits of colour, each doubled on output: F, 8, 0 becomes #FF8800.
    page.clut[1] = 0x0F80;
    page.drcsPage = 0x1F0;
    TeletextPage& drcs = PageStore.emplace_back();
    ClearPage(drcs, 0x1F0, 0);
    // Cell 40 is the start of row 1. The twenty cells hold 0x40 to 0x53 and must come back from
    // mode 45 as the hex bytes 00 to 13, so 0x40 is taken off each.
    for (int c = 0; c < 20; ++c) drcs.cells[40 + c] = static_cast<char>(0x40 + c);  // glyph 0
    // The fourth member changes type with the mode. The first seven cases keep the data as a
    // number; the others turn it into text: a character, a glyph's bytes, or a letter followed by
    // a combining accent, as in mode 50, where e gains U+0301.
    struct Case {
        uint32_t entry;
        std::string want;
    } cases[] = {
        {Entry(3, 5, 32, 7, 1), "[3,5,32,7,1]"},
        {Entry(24, 71, 33, 0x7F), "[24,71,33,127,0]"},
        {Entry(1, 1, 34, 0x20), "[1,1,34,32,0]"},
        {Entry(1, 1, 35, 2, 1), "[1,1,35,2,1]"},
        {Entry(1, 1, 43, 0x41), "[1,1,43,65,0]"},
        {Entry(1, 1, 44, 3), "[1,1,44,3,0]"},
        {Entry(1, 1, 46, 1), "[1,1,46,1,0]"},
        {Entry(1, 1, 41, 0x23), "[1,1,41,\"\xC2\xA3\",0]"},
        {Entry(1, 1, 45, 0x40), "[1,1,45,\"000102030405060708090A0B0C0D0E0F10111213\",0]"},
        {Entry(1, 1, 45, 0x00), "[1,1,45,\"\",0]"},  // no global DRCS page
        {Entry(1, 1, 47, 0x30), "[1,1,47,\"\xC2\xB0\",0]"},
        {Entry(1, 1, 48, 'e'), "[1,1,48,\"e\",0]"},
        {Entry(1, 1, 50, 'e'), "[1,1,50,\"e\xCC\x81\",0]"},
        {Entry(1, 1, 63, 'c'), "[1,1,63,\"c\xCC\x8C\",0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(EnhancementJson(page, c.entry), c.want);
    // A copy, so that the page itself keeps its good drcsPage for the checks below.
    TeletextPage missing = page;
    missing.drcsPage = 0x1F1;  // a DRCS page that isn't there
    EXPECT_EQ(EnhancementJson(missing, Entry(1, 1, 45, 0x40)), "[1,1,45,\"\",0]");

    page.enhancements = {Entry(3, 5, 32, 7, 1), Entry(1, 1, 50, 'e')};
    const std::string json = PageJsonOf(page, 1);
    EXPECT_TRUE(Has(json, ",\"clut\":[\"#000000\",\"#FF8800\","));
    EXPECT_TRUE(Has(json, ",\"rowbg\":[0,0,9,0,"));
    EXPECT_TRUE(Has(json,
                    "],\"bsub\":0,\"fgr\":0,\"bgr\":0,"
                    "\"enh\":[[3,5,32,7,1],[1,1,50,\"e\xCC\x81\",0]],"
                    "\"panels\":[16,0],\"screen\":4}"))
        << json;
    // With no enhancements the member stays as an empty list; it is not dropped.
    page.enhancements.clear();
    EXPECT_TRUE(Has(PageJsonOf(page, 1), "\"enh\":[],"));
}

TEST_F(SitePageJson, TtiFileOutsideTheStore) {
    BoardSettings.name = "Filed";
    const std::string path = (temp.dir / "P1A0.tti").string();
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before it is read. Binary mode keeps the line ends as written.
    std::ofstream(path, std::ios::binary)
        << "DE,From a file\r\nPN,1A000\r\nOL,1,first\r\nFL,101,102,103,104,105,106\r\n"
           "RF,1,1,10,Name\r\nRA,mail\r\nPN,1A001\r\nOL,1,second\r\nPN,1A002\r\nOL,1,third\r\n";
    // One page in the store beforehand makes the size checks tell both ways: the file's subpages
    // must not be added, nor this page removed.
    TeletextPage& kept = PageStore.emplace_back();
    ClearPage(kept, 0x100, 0);
    const size_t before = PageStore.size();
    // The file has subpages 0 to 2, so asking for 5 falls back to 0. Its FL line gives no links
    // here: six nulls are expected.
    const std::string json = TtiFileJson(path, 5);
    EXPECT_EQ(PageStore.size(), before);
    EXPECT_TRUE(
        json.starts_with("{\"page\":\"1A0\",\"sub\":0,\"subs\":3,\"cycle\":8,"
                         "\"desc\":\"From a file\",\"links\":[null,null,null,null,null,"
                         "null],"))
        << json;
    // The call leaves the page it drew in SharedPageBuffer. Cell 40 starts row 1, the file's OL,1
    // text, while row 0 carries the page number from cell 1 and the board's name from cell 6.
    EXPECT_EQ(SharedPageBuffer.cells.substr(40, 5), "first");
    EXPECT_EQ(SharedPageBuffer.cells.substr(1, 4), "P1A0");
    EXPECT_EQ(SharedPageBuffer.cells.substr(6, 5), "Filed");
    EXPECT_TRUE(Has(TtiFileJson(path, 2), "\"sub\":2,\"subs\":3,"));
    EXPECT_EQ(SharedPageBuffer.cells.substr(40, 5), "third");
    EXPECT_EQ(TtiFileJson((temp.dir / "none.tti").string(), 0), "");
    EXPECT_EQ(PageStore.size(), before);
}

TEST_F(SitePageJson, DisplayPageForGuestsOnly) {
    TeletextPage& open = PageStore.emplace_back();
    ClearPage(open, 0x300, 0);
    TeletextPage& closed = PageStore.emplace_back();
    ClearPage(closed, 0x301, 0);
    closed.accessLevel = 20;
    // Subpage 9 doesn't exist, so the answer is for subpage 0.
    EXPECT_TRUE(DisplayPageJson(0x300, 9).starts_with("{\"page\":\"300\",\"sub\":0,\"subs\":1,"));
    // A page above a guest's level answers just like a page that doesn't exist.
    EXPECT_EQ(DisplayPageJson(0x301, 0), "");
    EXPECT_EQ(DisplayPageJson(0x302, 0), "");
    EXPECT_EQ(DisplayPageJson(-1, 0), "");
    EXPECT_TRUE(DisplayPageJson(0x102, 0).starts_with("{\"page\":\"102\","));  // live
}

TEST_F(SitePageJson, PageDescriptionLiveTableFirst) {
    TeletextPage& stored = PageStore.emplace_back();
    ClearPage(stored, 0x102, 0);
    stored.description = "mine";
    TeletextPage& other = PageStore.emplace_back();
    ClearPage(other, 0x200, 0);
    other.description = "two";
    // Page 102 has a live description that wins over the stored one, so it is neither "mine" nor
    // empty.
    EXPECT_NE(PageDescription(0x102), "mine");
    EXPECT_NE(PageDescription(0x102), "");
    EXPECT_EQ(PageDescription(0x200), "two");
    EXPECT_EQ(PageDescription(0x201), "");
}

TEST_F(SitePageJson, QueryRowsAndWho) {
    // Names come from the first SELECT, and a column without an alias is named by its own text,
    // here "-7". Blobs become base64, so 01 02 ff gives AQL/, and an empty blob is "" where NULL
    // is null.
    EXPECT_EQ(QueryRowsJson("SELECT 1 AS n, 'a\"b' AS t, NULL AS z, x'0102ff' AS b, 1.5 AS r, "
                            "-7 UNION ALL SELECT 2, '', NULL, x'', 0.25, 0"),
              "[{\"n\":1,\"t\":\"a\\\"b\",\"z\":null,\"b\":\"AQL/\",\"r\":1.5,\"-7\":-7},"
              "{\"n\":2,\"t\":\"\",\"z\":null,\"b\":\"\",\"r\":0.25,\"-7\":0}]");
    // A query without rows gives an empty list, but one that fails gives an empty string, so a
    // caller can tell them apart.
    EXPECT_EQ(QueryRowsJson("SELECT name FROM oneliners"), "[]");
    EXPECT_EQ(QueryRowsJson("SELECT nothing FROM nowhere"), "");
    EXPECT_EQ(WhoIsOnJson(), "[]");
    SetTestTickMs(100000);
    Nodes[2].inUse = 1;
    Nodes[2].iface = "telnet";
    // 100000 - 24500 is 75500 ms, shown as 75: part seconds are dropped.
    Nodes[2].connectedMs = 24500;
    Nodes[5].inUse = 1;
    Nodes[5].handle = "Al\"";
    Nodes[5].iface = "web";
    Nodes[5].connectedMs = 100000;
    EXPECT_EQ(WhoIsOnJson(),
              "[{\"node\":2,\"handle\":\"\",\"via\":\"telnet\",\"seconds\":75},"
              "{\"node\":5,\"handle\":\"Al\\\"\",\"via\":\"web\",\"seconds\":0}]");
}

// The database's figures of /api/status are kept between requests: each write here shows in the
// next answer, and so does a write by another program.
TEST_F(SitePageJson, StatusFiguresFollowEveryWrite) {
    SetTestNowSeconds(1700000000);
    // users, messages and calls as the answer gives them, beyond those of the new board.
    const auto status = [] {
        // The request is served straight into the connection's output buffer, with no socket. The
        // figures are searched for in that text, so whatever stands before them doesn't matter.
        HttpConnection http;
        ServeApi(http, "/api/status", "");
        const std::string& out = http.outputBuffer;
        // When the figures can't be found or read, users stays at or returns to -1, which the
        // check on the first answer catches.
        int64_t users = -1, messages = -1, calls = -1;
        const size_t at = out.find("\"users\":");
        if (at != std::string::npos &&
            std::sscanf(out.c_str() + at, "\"users\":%ld,\"messages\":%ld,\"calls\":%ld", &users,
                        &messages, &calls) != 3)
            users = -1;
        return std::vector<int64_t>{users, messages, calls};
    };
    // Later answers are compared as differences from this one, so the rows a new board is seeded
    // with don't matter.
    const std::vector<int64_t> start = status();
    ASSERT_GE(start[0], 0);
    const auto plus = [&](int64_t u, int64_t m, int64_t c) {
        return std::vector<int64_t>{start[0] + u, start[1] + m, start[2] + c};
    };
    // Nothing was written in between, so this answer may come from the kept figures and must be
    // the same.
    EXPECT_EQ(status(), plus(0, 0, 0));
    const int64_t area = QueryInt("SELECT id FROM areas ORDER BY id LIMIT 1");
    ASSERT_TRUE(
        ExecSql("INSERT INTO messages(area, subject, body) VALUES(:a, 'x', 'b'), (:a, 'y', 'd')",
                {{":a", area}}));
    EXPECT_EQ(status(), plus(0, 2, 0));
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle) VALUES('Ann')"));
    // The calls figure is a stored number, not a count of rows, and is set outright: the start
    // plus 41.
    SetStat("calls", std::to_string(start[2] + 41));
    EXPECT_EQ(status(), plus(1, 2, 41));
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE subject = 'x'"));
    EXPECT_EQ(status(), plus(1, 1, 41));

    // A second connection stands in for the other program: its commit doesn't pass through the
    // board's own write functions.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 2000);
    const std::string insert =
        "INSERT INTO messages(area, subject, body) VALUES(" + std::to_string(area) + ", 'z', 'f')";
    EXPECT_EQ(sqlite3_exec(other, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // Moves the tick on from its present value, so the wait is over without sleeping; TearDown
    // undoes it.
    SetTestTickMs(TickMs() + kOtherCommitsLookMs);  // another program's commit shows by then
    EXPECT_EQ(status(), plus(1, 2, 41));
}

}  // namespace
