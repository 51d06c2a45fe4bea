// The inserter: its .tti lines, its timer and the subtitles rewrite, and the stream's shape.
#include "authoring/inserter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "authoring/inserter_writer.h"
#include "core/ini.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/e2e.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"

namespace {

// Hamming 8/4 of magazines 0-7 with row bit 0 clear: the first address byte of a header.
constexpr uint8_t kRow0[8] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F};

struct Inserter : ::testing::Test {
    TempDb temp;
    // The folder keeps its closing slash because file names are appended to it directly.
    std::string folder, t42;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ClearPageStore();
        folder = temp.dir.string() + "/out/";
        t42 = temp.dir.string() + "/service.t42";
    }
    void TearDown() override {
        FinishInserterWrites();  // nothing lands in the next test's folder
        ClearPageStore();
        // Default settings keep this test's paths and timer out of the next test.
        InserterSettings = InserterSettingsData();
        SetTestTickMs(-1);
        SetTestNowSeconds(-1);
    }
    // A full run, or a pass of the timer, and its files landed.
    static int64_t Run() {
        // The count comes back once the files are handed to the writer, so the wait must follow
        // before a test looks at the disk.
        const int64_t count = WriteInserterOutput();
        FinishInserterWrites();
        return count;
    }
    // Unlike Run, this writes only what the timer or a subtitles request makes due at the pinned
    // tick.
    static void Pass() {
        RunInserter();
        FinishInserterWrites();
    }
    void Configure(const std::string& section) {
        BoardSettings.iniPath = temp.dir.string() + "/orvik.ini";
        std::ofstream(BoardSettings.iniPath) << section;
        ReadInserterConfig();
    }
    // Adds one more subpage under the number, so three calls with 0x500 make subpages 0, 1 and 2.
    // The new page is looked up again at the end because the sort may leave another page where p
    // points.
    static TeletextPage& Store(int64_t number, int64_t level = 0) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, CountSubpages(number));
        p.accessLevel = level;
        SortPageStore();
        return *FindSubpage(number, CountSubpages(number) - 1);
    }
    // Gives the page's file without line ends: the carriage returns are stripped, and so is the
    // empty piece that the last line break leaves after it. A missing carriage return is accepted
    // too.
    std::vector<std::string> Lines(int64_t page) const {
        std::vector<std::string> lines =
            SplitLines(ReadTextFile(folder + "P" + PageNumberHex(page) + ".tti"));
        for (std::string& l : lines)
            if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    // The expected number of files, asked for at level 10: a page of level 20 isn't counted, and
    // the live pages are, though no test stores them.
    static int64_t Visible() {
        std::vector<int64_t> list;
        VisiblePageNumbers(list, 10, true);
        return static_cast<int64_t>(list.size());
    }
    static std::string PageNumberHex(int64_t page) {
        char text[8];
        std::snprintf(text, sizeof text, "%03X", static_cast<unsigned>(page));
        return text;
    }
};

TEST_F(Inserter, TtiFilesCarryTheTransmittersLines) {
    Configure("[inserter]\ntti_folder = " + folder + "\n");
    for (int i = 0; i < 3; ++i) {
        // Each call adds a subpage, and all three go into the one file P500.tti.
        TeletextPage& p = Store(0x500);
        p.description = "News \xC2\xA3";
        p.cycleSeconds = 12;
        p.language = 1;
        p.fastext = {0x501, 0, 0, 0, 0, 0};
        // The link and the region get no line of their own: the exact comparison below would show
        // one.
        p.links[0] = 0x600;
        p.region = 2;
        // The text starts at column 0 with two spaces, and the first is then overwritten by
        // control code 3. The file spells that as escape and C (3 + 0x40). The row keeps its full
        // 40 cells: 1 code, 1 space, 6 letters and 32 trailing spaces.
        WriteTextToPage(p, 2, 0, "  Line " + std::to_string(i + 1) + "  ");
        SetCell(p, 2, 0, 3);
    }
    Store(0x501).language = 4;
    TeletextPage& pop = Store(0x502);
    pop.pageFunction = 3;
    pop.popPage = 0x5A0;
    Store(0x503, 20);  // not for guests
    // Pages are counted, not subpages, so the three subpages of 0x500 add one.
    EXPECT_EQ(Run(), Visible()) << "three stored pages and the live ones";
    EXPECT_EQ(static_cast<int64_t>(ListFolder(folder, "*.tti").size()), Visible());
    const std::vector<std::string> lines = Lines(0x500);
    // DE and CT stand once at the top, and the lines from PN to FL repeat for each subpage.
    // Language 1 shows in PS as 0200 on top of 8000, where language 4 below gives 0080. Fastext
    // links left at 0 go out as 8FF.
    const std::vector<std::string> expected = {"DE,News \xC2\xA3",
                                               "CT,12,T",
                                               "PN,50001",
                                               "SC,0001",
                                               "PS,8200",
                                               "OL,2,\x1B"
                                               "C Line 1" +
                                                   std::string(32, ' '),
                                               "FL,501,8FF,8FF,8FF,8FF,8FF",
                                               "PN,50002",
                                               "SC,0002",
                                               "PS,8200",
                                               "OL,2,\x1B"
                                               "C Line 2" +
                                                   std::string(32, ' '),
                                               "FL,501,8FF,8FF,8FF,8FF,8FF",
                                               "PN,50003",
                                               "SC,0003",
                                               "PS,8200",
                                               "OL,2,\x1B"
                                               "C Line 3" +
                                                   std::string(32, ' '),
                                               "FL,501,8FF,8FF,8FF,8FF,8FF"};
    EXPECT_EQ(lines, expected);
    const std::vector<std::string> one = Lines(0x501);
    ASSERT_GE(one.size(), 5u);
    EXPECT_EQ(one[2], "PN,50101");
    // A page with one subpage has SC 0000, though its PN still ends in 01; numbering from 0001 is
    // for pages with several.
    EXPECT_EQ(one[3], "SC,0000");
    EXPECT_EQ(one[4], "PS,8080");
    const std::vector<std::string> object = Lines(0x502);
    ASSERT_GE(object.size(), 7u);
    EXPECT_EQ(object[5], "PF,3");
    // The page has no text, so its first row is packet 27, which carries the link to the pop page.
    EXPECT_TRUE(object[6].starts_with("OL,27,D")) << object[6];
    EXPECT_FALSE(PathExists(folder + "P503.tti"));
    // The test stores no page 888: it is one of the live pages, the one for subtitles.
    EXPECT_TRUE(PathExists(folder + "P888.tti"));
    for (const std::string& name : ListFolder(folder, "*"))
        EXPECT_TRUE(name.ends_with(".tti")) << name;
}

TEST_F(Inserter, APageFileIsRewrittenWhenItsPageOrTheFileChanged) {
    Configure("[inserter]\ntti_folder = " + folder + "\n");
    WriteTextToPage(Store(0x500), 1, 0, "First text");
    WriteTextToPage(Store(0x501), 1, 0, "Other page");
    struct stat st {};
    // The inode number tells a rewrite from a file left alone, even if the bytes are equal,
    // because a rewrite renames a new file into place. A missing file gives -1, which the check
    // after the first run would catch.
    auto inode = [&st](const std::string& path) {
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_ino) : -1;
    };
    const std::string p500 = folder + "P500.tti", p501 = folder + "P501.tti";
    const std::string edited = "OL,1,Edited" + std::string(34, ' ');
    auto has = [this](int64_t page, const std::string& line) {
        const std::vector<std::string> lines = Lines(page);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    Run();
    const std::string bytes501 = ReadTextFile(p501);
    int64_t first500 = inode(p500), first501 = inode(p501);
    ASSERT_GT(first500, 0);
    Run();
    EXPECT_EQ(inode(p500), first500) << "unchanged: left alone";
    EXPECT_EQ(inode(p501), first501);

    // An edited page goes out at the next run; the other stays as it was.
    ClearRow(*FindSubpage(0x500, 0), 1);
    WriteTextToPage(*FindSubpage(0x500, 0), 1, 0, "Edited");
    Run();
    // The new file is made while the old one still exists, so the two can't share an inode number.
    EXPECT_NE(inode(p500), first500);
    EXPECT_TRUE(has(0x500, edited));
    EXPECT_EQ(inode(p501), first501);
    // An edit back to what the file held before is written too.
    first500 = inode(p500);
    // Text the file held two runs ago must count as a change against what it holds now.
    ClearRow(*FindSubpage(0x500, 0), 1);
    WriteTextToPage(*FindSubpage(0x500, 0), 1, 0, "First text");
    Run();
    EXPECT_NE(inode(p500), first500);
    EXPECT_TRUE(has(0x500, "OL,1,First text" + std::string(30, ' ')));

    // Whatever else happens to a file, the next run puts the page's bytes back.
    const std::string other(bytes501.size(), 'x');
    struct Disturbance {
        const char* what;
        std::function<void()> act;
    } disturbances[] = {
        {"removed", [&] { DeleteFile(p501); }},
        {"written over in place, same size",
         [&] {
             // Opening for both reading and writing doesn't truncate, so the inode and the size
             // stay the same and only the file's times can give the change away.
             std::ofstream(p501, std::ios::binary | std::ios::in | std::ios::out) << other;
             // As a write a moment later leaves it, whatever the timestamps' granularity.
             ::stat(p501.c_str(), &st);
             // The access time is kept and the modification time is moved on by one second.
             const struct timespec times[2] = {st.st_atim,
                                               {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
             ::utimensat(AT_FDCWD, p501.c_str(), times, 0);
         }},
        {"replaced by another file", [&] { ReplaceFileWhole(p501, other); }},
        {"replaced by another file with the same bytes", [&] { ReplaceFileWhole(p501, bytes501); }},
    };
    // Each round starts from the file the round before had put back, so the order of the cases
    // doesn't matter.
    for (const Disturbance& d : disturbances) {
        d.act();
        Run();
        EXPECT_EQ(ReadTextFile(p501), bytes501) << d.what;
    }
    // Another folder (the settings read again) gets every file.
    const std::string moved = temp.dir.string() + "/moved/";
    // The pages haven't changed since the last run, so the files appear here only if the new
    // folder makes the writer forget what it wrote to the old one.
    Configure("[inserter]\ntti_folder = " + moved + "\n");
    Run();
    EXPECT_EQ(ReadTextFile(moved + "P501.tti"), bytes501);
    EXPECT_EQ(ListFolder(moved, "*.tti").size(), ListFolder(folder, "*.tti").size());
}

TEST_F(Inserter, FullRunsKeepTheirTimerAndSubtitlesFollowTheLobby) {
    SetTestTickMs(1000);
    Configure("[inserter]\ntti_folder = " + folder + "\nseconds = 5\n");
    // The 5 in the file is raised to the floor of 10 seconds.
    EXPECT_EQ(InserterSettings.seconds, 10);
    // The first full run comes 15 s after the settings are read: 1000 + 15000. Later ones follow
    // at the interval, so the run at 16000 sets 26000.
    EXPECT_EQ(InserterSettings.nextFullRun, 16000);
    const std::string p888 = folder + "P888.tti";
    SetTestTickMs(15999);
    Pass();
    EXPECT_FALSE(PathExists(p888));
    SetTestTickMs(16000);
    Pass();
    EXPECT_TRUE(PathExists(p888));
    EXPECT_EQ(InserterSettings.nextFullRun, 26000);

    // The file is deleted before each step so that finding it again proves a new write.
    DeleteFile(p888);
    SetTestTickMs(17000);
    NoteSubtitlesChanged();
    SetTestTickMs(17500);
    NoteSubtitlesChanged();  // a burst of lines asks once
    EXPECT_EQ(InserterSettings.subtitlesAskedAt, 17000);
    // A request waits 1500 ms from its first line: 17000 + 1500 = 18500, which is sooner than the
    // full run at 26000. The second line at 17500 doesn't push it back, so steady talk can't hold
    // the subtitles up.
    EXPECT_EQ(InserterNextDueMs(), 18500);
    SetTestTickMs(18499);
    Pass();
    EXPECT_FALSE(PathExists(p888));
    SetTestTickMs(18500);
    Pass();
    EXPECT_TRUE(PathExists(p888));
    // Zero means that no request is waiting.
    EXPECT_EQ(InserterSettings.subtitlesAskedAt, 0);

    // A line 3 s before a full run: the run writes it, and the request is served after it.
    SetTestTickMs(23000);
    NoteSubtitlesChanged();
    // The request of 23000 has been due since 24500, but the full run is only 1400 ms away, so it
    // is held over.
    SetTestTickMs(24600);
    DeleteFile(p888);
    Pass();
    EXPECT_FALSE(PathExists(p888)) << "within 2 s of the full run";
    SetTestTickMs(26000);
    Pass();
    EXPECT_TRUE(PathExists(p888));
    EXPECT_EQ(InserterSettings.nextFullRun, 36000);
    DeleteFile(p888);
    // The full run didn't clear the request. With the next run now almost 10 s off, the first pass
    // after it writes the subtitles page again.
    SetTestTickMs(26001);
    Pass();
    EXPECT_TRUE(PathExists(p888));
}

TEST_F(Inserter, OffWritesNothingButStillCounts) {
    SetTestTickMs(1000);
    Configure("[inserter]\ntti_folder =\nt42 =\n");
    Store(0x300);
    NoteSubtitlesChanged();
    // With no folder set, a subtitles change leaves no request behind.
    EXPECT_EQ(InserterSettings.subtitlesAskedAt, 0);
    SetTestTickMs(100000);
    Pass();
    // The return value is the number of pages a run covers, whether or not there is anywhere to
    // write them.
    EXPECT_EQ(Run(), Visible());
    EXPECT_TRUE(ListFolder(temp.dir.string(), "*.tti").empty());
}

TEST_F(Inserter, StreamHasBroadcastPacketsEveryTwentyPages) {
    Configure("[inserter]\nt42 = " + t42 + "\n");
    // The numbers run on in hex from 0x300 to 0x32C, so pages such as 0x30A are in the stream too.
    for (int i = 0; i < 45; ++i) Store(0x300 + i);
    // This is the only page with a pop page, which is why magazine 4 alone gets a MOT.
    Store(0x400).popPage = 0x4A0;
    const int64_t count = Run();
    EXPECT_EQ(count, Visible());
    const std::string stream = ReadTextFile(t42);
    ASSERT_FALSE(stream.empty());
    // A packet is 42 bytes: 2 of address and 40 of data. The check before this one is needed
    // because an empty stream would pass here.
    ASSERT_EQ(stream.size() % 42, 0u);
    EXPECT_FALSE(PathExists(ReplacementTemporaryName(t42)));
    // Packet 8/30 (magazine 0, row 30) is addressed 0x15 0xEA; headers of new pages counted
    // between them: 8/30 first, then a MOT for magazine 4 only, then after every 20th page.
    int broadcasts = 0, headersSinceBroadcast = 0, mots = 0;
    std::vector<int> pagesBetween;
    for (size_t at = 0; at < stream.size(); at += 42) {
        // The casts matter where char is signed: 0xEA would otherwise read as a negative number
        // and match nothing.
        const uint8_t a = static_cast<uint8_t>(stream[at]),
                      b = static_cast<uint8_t>(stream[at + 1]);
        // Row 30 is 11110 in binary. Its lowest bit, 0, shares the first byte with magazine 0 and
        // gives 0x15; the other four bits, 15, give 0xEA.
        if (a == 0x15 && b == 0xEA) {
            ++broadcasts;
            pagesBetween.push_back(headersSinceBroadcast);
            // A second byte of 0x15 means the upper four row bits are 0, and a first byte from
            // kRow0 means the lowest is 0 too. In the header, the units digit comes before the
            // tens, so page FE reads as 0xFD (E) and then 0xEA (F).
            headersSinceBroadcast = 0;
        } else if (b == 0x15 && std::find(kRow0, kRow0 + 8, a) != kRow0 + 8) {
            // Row 0 of some magazine: a header (the MOT's header says page FE).
            if (static_cast<uint8_t>(stream[at + 2]) == 0xFD &&
                static_cast<uint8_t>(stream[at + 3]) == 0xEA)
                ++mots;
            else
                ++headersSinceBroadcast;
        }
    }
    EXPECT_EQ(mots, 1);
    // One broadcast opens the stream and one follows each full twenty pages: 46 pages, for
    // example, would give 1 + 2 = 3.
    EXPECT_EQ(broadcasts, 1 + count / 20);
    ASSERT_GE(pagesBetween.size(), 1u);
    EXPECT_EQ(pagesBetween[0], 0);
}

TEST_F(Inserter, PagesTheEditorAppendedGoOutWholeAndInOrder) {
    Configure("[inserter]\ntti_folder = " + folder + "\n");
    // These are subpages 0 and 1. After the loop the store holds 700/0, 700/1, 600/0, 700/2, so
    // the subpages of 0x700 are no longer side by side and 0x600 comes after a higher number.
    Store(0x700);
    Store(0x700);
    // The page editor appends new subpages and pages to the store without sorting it.
    for (const auto& [number, subpage] : {std::pair{0x600, 0}, std::pair{0x700, 2}}) {
        PageStore.emplace_back();
        ClearPage(PageStore.back(), number, subpage);
        WriteTextToPage(PageStore.back(), 1, 0, "Edit " + std::to_string(subpage + 1));
    }
    EXPECT_EQ(Run(), Visible());
    std::vector<std::string> numbered;
    for (const std::string& line : Lines(0x700))
        if (line.starts_with("PN,") || line.starts_with("SC,") || line.starts_with("OL,1,"))
            numbered.push_back(line);
    const std::string edited = "OL,1,Edit 3" + std::string(34, ' ');
    // Only the appended subpage has text on row 1, so the first two show no OL,1 line.
    EXPECT_EQ(numbered, (std::vector<std::string>{"PN,70001", "SC,0001", "PN,70002", "SC,0002",
                                                  "PN,70003", "SC,0003", edited}));
    // The page that lies out of order in the store must get its own file with its text as well.
    const std::vector<std::string> added = Lines(0x600);
    EXPECT_NE(std::find(added.begin(), added.end(), "OL,1,Edit 1" + std::string(34, ' ')),
              added.end());
}

}  // namespace
