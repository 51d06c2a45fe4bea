// The .tti reader and writer over fixture files in the forms other teletext tools write.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_folder.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

namespace {

// Checks the .tti reader and writer from both sides: fixture files are read into the global
// PageStore and compared field by field, then written, read in again and written once more so that
// bytes and records can be matched. Reading appends to PageStore and ResponseFrames, so the
// fixture empties the store around each test. Further tests build records in memory to cover
// rebuilt enhancement lines, writes that fail and the coding of a single row. References into
// PageStore hold only until the store is cleared or grows.
const std::string kFixtures = std::string(ORVIK_SOURCE_DIR) + "/tests/teletext/fixtures/";

// Gives the raw 40 cells, so control codes show up as bytes below 0x20 and short lines carry their
// padding. Callers therefore cut the result with substr before comparing.
std::string Row(const TeletextPage& p, int row) {
    std::string s;
    for (int c = 0; c < 40; ++c) s += static_cast<char>(GetCell(p, row, c));
    return s;
}

class TtiTest : public ::testing::Test {
  protected:
    TempFolder dir;
    void SetUp() override { ClearPageStore(); }
    void TearDown() override { ClearPageStore(); }
    // Reuses the one path out.tti, so each call replaces the file of the call before. The check is
    // an EXPECT because an ASSERT can't be used in a function that returns a value.
    std::string Written(int64_t number) {
        const std::string path = dir.path + "/out.tti";
        EXPECT_TRUE(WriteTtiFile(number, path));
        std::string bytes;
        ReadWholeFile(path, bytes);
        return bytes;
    }
};

}  // namespace

TEST_F(TtiTest, EveryLineCodeOfAMixedFile) {
    // The store is empty here, so the four records take indexes 0 to 3 in file order; the ASSERTs
    // stop the test before a short store is indexed.
    ASSERT_EQ(ReadTtiFile(kFixtures + "mixed.tti"), 4);
    ASSERT_EQ(PageStore.size(), 4u);
    const TeletextPage& a = PageStore[0];
    EXPECT_EQ(a.page, 0x100);
    EXPECT_EQ(a.subpage, 0);
    EXPECT_EQ(a.description, "Front page");  // the line behind the byte-order mark is skipped
    EXPECT_EQ(a.cycleSeconds, 8);
    EXPECT_EQ(a.pageFunction, 0);  // PF before the first PN belongs to nothing
    EXPECT_EQ(Row(a, 1).substr(0, 12), "\x01Hello\x02World");
    EXPECT_EQ(Row(a, 2).substr(0, 5), "\x01Hi\x1dX");
    EXPECT_EQ(Row(a, 3), "0123456789012345678901234567890123456789");  // 40 of 45 taken
    // 0 marks a colour key without a link; the writer puts 8FF in its place.
    EXPECT_EQ(a.fastext, (std::array<int64_t, 6>{0x100, 0, 0x200, 0, 0, 0}));
    EXPECT_EQ(a.sourceFile, kFixtures + "mixed.tti");

    const TeletextPage& b = PageStore[1];
    EXPECT_EQ(b.subpage, 1);
    EXPECT_EQ(Row(b, 1).substr(0, 6), "Second");
    EXPECT_EQ(Row(b, 2).substr(0, 12), "Still second");  // after the ignored PN 900

    const TeletextPage& c = PageStore[2];
    EXPECT_EQ(c.subpage, 2);
    EXPECT_EQ(c.language, 1);
    EXPECT_EQ(c.region, 1);
    EXPECT_EQ(c.accessLevel, 20);
    EXPECT_EQ(c.links[0], 0x300);
    EXPECT_EQ(c.links[1], 0);
    EXPECT_EQ(c.cycleSeconds, 8);       // CT,0 counts as 8
    EXPECT_EQ(GetCell(c, 4, 0), 0x1B);  // ESC as the last byte
    ASSERT_EQ(c.keptLines.size(), 4u);
    EXPECT_EQ(c.triplets.size(), 2u);  // the filler groups add nothing
    // The bits above the low 18 hold a triplet's position, so these two stand at positions 0 and
    // 2: the place of a skipped filler is not closed up.
    EXPECT_EQ(c.triplets[0] >> 18, 0u);
    EXPECT_EQ(c.triplets[1] >> 18, 2u);
    EXPECT_EQ(c.popPage, 0x1A5);
    EXPECT_EQ(c.drcsPage, 0x7F0);
    EXPECT_EQ(c.gpopPage, 0);
    EXPECT_EQ(c.level25, 1);
    EXPECT_EQ(c.panelFlags, 39);
    EXPECT_EQ(c.leftPanelColumns, 4);
    EXPECT_EQ(c.rightPanelColumns, 12);
    EXPECT_EQ(c.clut[16], 0x123);
    EXPECT_EQ(c.clut[31], 0xABC);
    EXPECT_EQ(c.clut[1], 0xF00);
    EXPECT_EQ(c.screenColour, 5);
    EXPECT_EQ(c.rowColours[0], 5);
    EXPECT_EQ(c.rowColours[24], 9);
    EXPECT_EQ(c.defaultRowColour, 9);
    EXPECT_EQ(c.blackBackgroundSubstitution, 1);
    EXPECT_EQ(c.foregroundClutBase, 8);
    EXPECT_EQ(c.backgroundClutBase, 16);

    const TeletextPage& d = PageStore[3];
    EXPECT_EQ(d.page, 0x200);
    EXPECT_EQ(d.description, "Response frame");
    // count has to come before the subscript below, which would insert an empty frame for a
    // missing page and hide the failure.
    ASSERT_EQ(ResponseFrames.count(0x200), 1u);
    const ResponseFrame& frame = ResponseFrames[0x200];
    ASSERT_EQ(frame.fields.size(), 2u);
    EXPECT_EQ(frame.fields[0].row, 3);
    EXPECT_EQ(frame.fields[0].length, 40);
    EXPECT_EQ(frame.fields[0].label, "Name");
    EXPECT_EQ(frame.fields[1].length, 40);
    EXPECT_EQ(frame.fields[1].label, "Email");
    EXPECT_EQ(frame.action, "mail");
    EXPECT_EQ(frame.destination, 0x300);
}

TEST_F(TtiTest, CrLfFilesFunctionPagesAndSubpagesCountedAcrossFiles) {
    ASSERT_EQ(ReadTtiFile(kFixtures + "crlf.tti"), 3);
    EXPECT_EQ(PageStore[0].page, 0x7F0);
    EXPECT_EQ(PageStore[1].subpage, 1);
    EXPECT_EQ(PageStore[1].pageFunction, 5);
    EXPECT_EQ(PageStore[0].cycleSeconds, 12);
    EXPECT_EQ(GetCell(PageStore[0], 1, 19), 0x7F);
    EXPECT_EQ(PageStore[2].language, 6);
    EXPECT_EQ(ReadTtiFile(kFixtures + "mixed.tti"), 4);
    EXPECT_EQ(ReadTtiFile(kFixtures + "mixed.tti"), 4);
    // Each read of mixed.tti adds three records of page 100, numbered on from those already
    // stored: 0 to 2, then 3 to 5.
    EXPECT_EQ(CountSubpages(0x100), 6);
    EXPECT_EQ(PageStore.back().subpage, 1);  // page 200 of the second read
    // The record before the last is the third page-100 record of the second read, hence subpage 5.
    EXPECT_EQ(PageStore[PageStore.size() - 2].subpage, 5);
    EXPECT_EQ(ReadTtiFile(dir.path + "/missing.tti"), 0);
}

TEST_F(TtiTest, WrittenFilesReadBackToTheSameRecordsAndBytes) {
    ASSERT_EQ(ReadTtiFile(kFixtures + "mixed.tti"), 4);
    ASSERT_EQ(ReadTtiFile(kFixtures + "crlf.tti"), 3);
    // A full copy, since the store is cleared further down and these records are what the second
    // reading is measured against.
    const std::vector<TeletextPage> first = PageStore;
    std::map<int64_t, std::string> bytes;
    for (int64_t number : {0x100, 0x200, 0x7F0, 0x300}) bytes[number] = Written(number);

    const std::string& front = bytes[0x100];
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    // Subpage 0 is written as 01 in PN and as 0001 in SC: the file counts from one.
    EXPECT_EQ(front.rfind("DE,Front page\r\nCT,8,T\r\nPN,10001\r\nSC,0001\r\nPS,8000\r\n", 0), 0u)
        << front;
    // Language 1 sets 0x0200 in the PS word, beside the 0x8000 that the other pages carry too.
    EXPECT_NE(front.find("PN,10003\r\nSC,0003\r\nPS,8200\r\nRE,1\r\nOL,26,"), std::string::npos);
    // The literal is split after each \x1b because A and B are hex digits and would be read as
    // part of the escape. Code 1 goes out as ESC and 1 + 64 = 65, "A". The 12 cells of text and 28
    // spaces make up the 40.
    EXPECT_NE(front.find("OL,1,\x1b"
                         "AHello\x1b"
                         "BWorld" +
                         std::string(28, ' ') + "\r\n"),
              std::string::npos);
    EXPECT_NE(front.find("FL,100,8FF,200,8FF,8FF,8FF\r\n"), std::string::npos);
    EXPECT_NE(front.find("AC,20\r\nRT,0,300\r\n"), std::string::npos);
    EXPECT_EQ(front.find("OL,0,"), std::string::npos);       // row 0 is never written
    EXPECT_EQ(bytes[0x300].find("OL,"), std::string::npos);  // a page of spaces has no rows
    // The three language bits stand in reverse order in the PS word: 6 is 4 + 2, which gives
    // 0x0080 + 0x0100 = 0x0180.
    EXPECT_NE(bytes[0x300].find("PS,8180\r\n"), std::string::npos);
    EXPECT_NE(bytes[0x7F0].find("PF,5\r\n"), std::string::npos);

    // Read what was written, write it again: the same bytes and the same records.
    ClearPageStore();
    for (const auto& [number, text] : bytes) {
        const std::string path = dir.path + "/" + std::to_string(number) + ".tti";
        ASSERT_TRUE(WriteWholeFile(path, text));
        ReadTtiFile(path);
    }
    // The map hands the files over in ascending page order, and the sort makes the store's order
    // independent of that before records are compared by index.
    SortPageStore();
    for (const auto& [number, text] : bytes) EXPECT_EQ(Written(number), text) << number;
    std::vector<TeletextPage> second = PageStore;
    std::vector<TeletextPage> sortedFirst = first;
    // The sort must be stable: only page numbers are compared, so the subpages of a page keep
    // their order from the first reading.
    std::stable_sort(sortedFirst.begin(), sortedFirst.end(),
                     [](const TeletextPage& x, const TeletextPage& y) { return x.page < y.page; });
    ASSERT_EQ(second.size(), sortedFirst.size());
    for (size_t i = 0; i < second.size(); ++i) {
        SCOPED_TRACE(i);
        const TeletextPage& x = sortedFirst[i];
        const TeletextPage& y = second[i];
        EXPECT_EQ(y.page, x.page);
        EXPECT_EQ(y.subpage, x.subpage);
        // Skips the 40 cells of row 0, which can't survive the trip because that row isn't
        // written. sourceFile is left out of the comparison as well, since the second reading
        // comes from other paths.
        EXPECT_EQ(y.cells.substr(40), x.cells.substr(40));
        EXPECT_EQ(y.description, x.description);
        EXPECT_EQ(y.cycleSeconds, x.cycleSeconds);
        EXPECT_EQ(y.fastext, x.fastext);
        EXPECT_EQ(y.links, x.links);
        EXPECT_EQ(y.accessLevel, x.accessLevel);
        EXPECT_EQ(y.pageFunction, x.pageFunction);
        EXPECT_EQ(y.language, x.language);
        EXPECT_EQ(y.region, x.region);
        EXPECT_EQ(y.keptLines, x.keptLines);
        EXPECT_EQ(y.triplets, x.triplets);
        EXPECT_EQ(y.clut, x.clut);
        EXPECT_EQ(y.popPage, x.popPage);
        EXPECT_EQ(y.drcsPage, x.drcsPage);
    }
}

TEST_F(TtiTest, RebuiltEnhancementLinesAndLinks) {
    PageStore.emplace_back();
    TeletextPage& p = PageStore.back();
    ClearPage(p, 0x150, 0);
    p.keptLines = {"OL,26,@" + std::string(39, 'i'), "OL,28,D" + std::string(39, '@')};
    // The filler-only OL,26 line goes because there are no triplets to write. "D" is designation
    // 4, counted from "@" as 0, and that line is carried over as it was.
    WriteEnhancementLines(p);  // no triplets, level 1, English: only the X/28/4 line is left
    EXPECT_EQ(p.keptLines, (std::vector<std::string>{"OL,28,D" + std::string(39, '@')}));

    p.language = 2;
    p.foregroundClutBase = 16;
    p.backgroundClutBase = 24;
    // Two triplets share position 3, and the later one wins, as the reading below shows. An OL,26
    // line holds 39 / 3 = 13 triplets, so position 14 falls in the second line.
    p.triplets = {(3u << 18) | 0x3FFFF, (3u << 18) | 0x00041, (14u << 18) | 0x12345};
    // Tells the writer that keptLines no longer match the fields; writing rebuilds them and sets
    // this back to 0.
    p.enhancementLinesStale = 1;
    const std::string out = Written(0x150);
    // Has to run before ClearPageStore, as p refers to a record inside the store. The 46
    // characters are "OL,28," and 40 of data.
    const std::string x28 = EncodeX28Line(p);
    EXPECT_EQ(x28.size(), 46u);
    EXPECT_NE(out.find(x28 + "\r\nOL,26,@"), std::string::npos);
    EXPECT_NE(out.find("OL,26,A"), std::string::npos);  // designation 1 holds position 14
    EXPECT_EQ(p.enhancementLinesStale, 0);
    ClearPageStore();
    ASSERT_TRUE(WriteWholeFile(dir.path + "/p.tti", out));
    ASSERT_EQ(ReadTtiFile(dir.path + "/p.tti"), 1);
    const TeletextPage& back = PageStore.front();
    EXPECT_EQ(back.language, 2);  // the PS word carries it too
    EXPECT_EQ(back.foregroundClutBase, 16);
    EXPECT_EQ(back.backgroundClutBase, 24);
    EXPECT_EQ(back.triplets, (std::vector<uint32_t>{(3u << 18) | 0x00041, (14u << 18) | 0x12345}));

    TeletextPage& q = PageStore.front();
    // Link 1 sets popPage and link 3 drcsPage, as the checks below show.
    SetLevel25Link(q, 1, 0x2A7);  // POP on another magazine
    SetLevel25Link(q, 3, 0x1F0);
    EXPECT_EQ(q.popPage, 0x2A7);
    // Keeps only the OL,27 lines, so ApplyKeptLines has no other line to take the links from.
    q.keptLines.erase(std::remove_if(q.keptLines.begin(), q.keptLines.end(),
                                     [](const std::string& l) { return l.rfind("OL,27", 0) != 0; }),
                      q.keptLines.end());
    ApplyKeptLines(q);
    EXPECT_EQ(q.popPage, 0x2A7);
    EXPECT_EQ(q.drcsPage, 0x1F0);
    EXPECT_EQ(q.gpopPage, 0);
    // 0 removes the link from the kept lines too; otherwise ApplyKeptLines would bring the old
    // page back.
    SetLevel25Link(q, 1, 0);
    ApplyKeptLines(q);
    EXPECT_EQ(q.popPage, 0);
}

TEST_F(TtiTest, AFailedWriteLeavesTheOldFileWhole) {
    ASSERT_EQ(ReadTtiFile(kFixtures + "crlf.tti"), 3);
    EXPECT_FALSE(WriteTtiFile(0x300, dir.path + "/no/such/folder/P300.tti"));
    const std::string path = dir.path + "/P300.tti";
    ASSERT_TRUE(WriteWholeFile(path, "old"));
    // The temporary name is taken: the write fails.
    ASSERT_TRUE(MakeFolder(ReplacementTemporaryName(path)));
    // The folder made above occupies the temporary name, so the new contents can't be prepared and
    // "old" must still be there afterwards.
    EXPECT_FALSE(WriteTtiFile(0x300, path));
    std::string bytes;
    ReadWholeFile(path, bytes);
    EXPECT_EQ(bytes, "old");
    EXPECT_TRUE(WriteTtiFile(0x999, dir.path + "/empty.tti"));  // no record: an empty file
    EXPECT_EQ(FileSize(dir.path + "/empty.tti"), 0);
}

TEST(TtiRowLine, ControlCodesAreEscapedWhereverTheyStand) {
    // Rows are coded eight cells at a time: a control code at each place within a group of
    // eight, every code 0-127 once, and rows of spaces (with the top bit set too) left out.
    TeletextPage page;
    ClearPage(page, 0x100, 0);
    // Codes 0 to 4 land in columns 0, 9, 18, 27 and 36, which are places 0 to 4 of their groups of
    // eight; letters fill the rest.
    for (int c = 0; c < 40; ++c) SetCell(page, 1, c, c % 9 == 0 ? c / 9 : 'a' + c % 26);
    // Fills rows 2 to 4 with 40 codes each. Row 2 holds 0 to 39, so its control codes run through
    // whole groups of eight and stop at the end of the fourth.
    for (int code = 0; code < 120; ++code) SetCell(page, 2 + code / 40, code % 40, code);
    // The last eight codes, 127 down to 120, with spaces behind them.
    for (int c = 0; c < 8; ++c) SetCell(page, 5, c, 127 - c);
    page.cells[6 * 40 + 39] = static_cast<char>(0xA0);  // a space with the top bit
    // The expected line, one cell at a time: below 32 as ESC and the code + 64.
    auto expected = [&page](int row) {
        std::string line = "OL," + std::to_string(row) + ",";
        for (int c = 0; c < 40; ++c) {
            const int code = GetCell(page, row, c) & 0x7F;
            if (code < 32)
                line += {'\x1B', static_cast<char>(code + 64)};
            else
                line += static_cast<char>(code);
        }
        return line + "\r\n";
    };
    for (int row : {1, 2, 3, 4, 5}) {
        // Starts from a non-empty string to prove that the line is appended and earlier text
        // stays.
        std::string out = "kept";
        EXPECT_TRUE(AppendTtiRowLine(out, page, row));
        EXPECT_EQ(out, "kept" + expected(row)) << row;
    }
    std::string out;
    // Row 6 has only the space with its top bit set and row 7 was never touched: both return false
    // and must leave out as it was.
    EXPECT_FALSE(AppendTtiRowLine(out, page, 6));
    EXPECT_FALSE(AppendTtiRowLine(out, page, 7));
    EXPECT_TRUE(out.empty());
}
