// The word filter: matching whole and prefix words at word boundaries, finding the first listed
// word, masking, and reading the [moderation] settings.
#include "messages/moderation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/settings.h"
#include "core/utf8.h"
#include "support/temp_folder.h"

namespace {
// Fills the global ModerationSettings.words, then compares what FindBannedWord, MatchBannedWord
// and MaskBannedWords answer with fixed texts, and lets ReadModerationConfig fill the same
// settings from an ini file. Because those settings are shared by the whole process, the fixture
// resets them before and after each test. The last test also points BoardSettings at a temporary
// ini, which is why TearDown resets the board settings as well.
struct WordFilterTest : ::testing::Test {
    void SetUp() override { ResetModerationSettings(); }
    void TearDown() override {
        ResetModerationSettings();
        ResetBoardSettings();
    }
};

// An empty found means no match. A hit is reported as the listed word in lower case without its
// star, so "SmegHead" answers "smeg". The literal with the accented letter before "frak" is split
// in two because the f would otherwise be read as another digit of the hex escape.
TEST_F(WordFilterTest, FindsWordsOnlyAtWordBoundaries) {
    ModerationSettings.words = {"smeg*", "frak", "don", "caf\xc3\xa9", "\xd0\xbc\xd0\xb8\xd1\x80"};
    struct Case {
        const char* text;
        const char* found;
    } const cases[] = {
        {"Frak!", "frak"},
        {"(frak)", "frak"},
        {"frak-off", "frak"},
        {"frak_off", "frak"},
        {"fraking", ""},
        {"defrak", ""},
        {"smegging", "smeg"},
        {"SmegHead", "smeg"},
        {"a smeg", "smeg"},
        {"don't", ""},  // the apostrophe joins the word
        {"don", "don"},
        {"d\xc3\xa9"
         "frak",
         ""},  // an accented letter joins the word too
        {"frak\xc3\xa9", ""},
        {"un caf\xc3\xa9.", "caf\xc3\xa9"},
        {"CAF\xc3\xa9", "caf\xc3\xa9"},
        {"CAF\xc3\x89!", "caf\xc3\xa9"},  // capital accented letters lower-case too
        {"\xd0\x9c\xd0\x98\xd0\xa0", "\xd0\xbc\xd0\xb8\xd1\x80"},
        {"nothing here", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindBannedWord(c.text), c.found) << c.text;
}

TEST_F(WordFilterTest, ReportsTheFirstListedWordNotTheEarliestInTheText) {
    ModerationSettings.words = {"frak", "smeg*"};
    // "frak" starts ten characters into the text and "smeg" at its beginning, yet the order of the
    // list decides.
    EXPECT_EQ(FindBannedWord("smeg then frak"), "frak");
}

TEST_F(WordFilterTest, MatchGivesOneBasedPositionAndLength) {
    // Filled in by each successful match; its value after a miss is not checked here.
    size_t len = 0;
    // The third argument is the one-based place to start looking. The star takes in the rest of
    // the word, so the length is the 8 of "smegging", not the 4 of "smeg".
    EXPECT_EQ(MatchBannedWord(U"a smegging day", U"smeg*", 1, len), 3u);
    EXPECT_EQ(len, 8u);
    EXPECT_EQ(MatchBannedWord(U"frak frak", U"frak", 2, len), 6u);
    EXPECT_EQ(len, 4u);
    // Starting at 2 leaves only "rak". Positions count from 1, which frees 0 to mean no match.
    EXPECT_EQ(MatchBannedWord(U"frak", U"frak", 2, len), 0u);
    // "frakfrak frak": the first two occurrences are inside one word.
    EXPECT_EQ(MatchBannedWord(U"frakfrak frak", U"frak", 1, len), 10u);
    // A word of stars alone never matches.
    EXPECT_EQ(MatchBannedWord(U"* ** anything", U"*", 1, len), 0u);
    EXPECT_EQ(MatchBannedWord(U"* ** anything", U"**", 1, len), 0u);
    // Two stars work like one, and a prefix also matches when nothing follows it.
    EXPECT_EQ(MatchBannedWord(U"smeg", U"smeg**", 1, len), 1u);
    EXPECT_EQ(len, 4u);
}

// Stars count characters, not bytes: the last case has a six-character word in seven bytes and
// gets one letter and five stars. A prefix entry masks the whole word it begins.
TEST_F(WordFilterTest, MasksEveryMatchKeepingTheFirstCharacter) {
    ModerationSettings.words = {"smeg*", "frak"};
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"Smegging frak, frakking", "S******* f***, frakking"},
        {"FRAK frak Frak", "F*** f*** F***"},
        {"smeg", "s***"},
        {"clean text", "clean text"},
        {"\xc3\xa9 frak \xc3\xa9", "\xc3\xa9 f*** \xc3\xa9"},
        {"\xc3\x89 SMEG\xc3\x89S", "\xc3\x89 S*****"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskBannedWords(c.in), c.out) << c.in;
    ModerationSettings.words = {"*"};
    EXPECT_EQ(MaskBannedWords("* anything *"), "* anything *");
}

TEST_F(WordFilterTest, ReadsTheModerationSection) {
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path ini = std::filesystem::path(folder.path) / "orvik.ini";
    {
        // The inner block closes the stream, so the text is on disk before the settings are read.
        std::ofstream f(ini);
        f << "[system]\r\nname=Test\r\n[moderation]\r\nwords = Smeg* , ,FRAK,,  gorn "
             ",\xc3\x84RGER\r\n"
             "action=Hold\r\ntrusted_level=60\r\nother=1\r\n";
    }
    BoardSettings.iniPath = ini.string();
    // Must be gone afterwards: reading replaces the list instead of adding to it.
    ModerationSettings.words = {"stale"};
    ReadModerationConfig();
    // Entries are trimmed and lower-cased, accented capitals included, and the blank ones between
    // commas are dropped.
    EXPECT_EQ(ModerationSettings.words,
              (std::vector<std::string>{"smeg*", "frak", "gorn", "\xc3\xa4rger"}));
    EXPECT_EQ(ModerationSettings.action, "hold");
    EXPECT_EQ(ModerationSettings.trustedLevel, 60);

    // A file without the section: the list is emptied, the rest kept.
    {
        std::ofstream f(ini, std::ios::trunc);
        f << "[system]\r\nname=Test\r\n";
    }
    ReadModerationConfig();
    EXPECT_TRUE(ModerationSettings.words.empty());
    // Still the values of the first read, not the starting ones "mask" and 80.
    EXPECT_EQ(ModerationSettings.action, "hold");
    EXPECT_EQ(ModerationSettings.trustedLevel, 60);

    // No file at all: starting values stay.
    ResetModerationSettings();
    BoardSettings.iniPath = (std::filesystem::path(folder.path) / "missing.ini").string();
    ReadModerationConfig();
    EXPECT_TRUE(ModerationSettings.words.empty());
    EXPECT_EQ(ModerationSettings.action, "mask");
    EXPECT_EQ(ModerationSettings.trustedLevel, 80);
}
}  // namespace
