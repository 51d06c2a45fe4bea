// Hangman: the built-in words, the word file, the masked word and gallows, and games played
// through states 105 and 106 with their scores rows and streaks.
#include "games/hangman/hangman.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/database.h"
#include "core/random.h"
#include "core/settings.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// Runs Hangman from its word source to its best list, with a scratch database and word file. SetUp
// writes an ini naming the word file and has the game read it; the word file itself doesn't exist
// until a test calls Words. Most games then go through Open, which starts a fresh word, and Guess,
// which types a line and returns the reply. Results are checked in the node's hm variables, the
// scores rows and the streak kept in the stats.
class HangmanTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    std::string wordFile;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        wordFile = (temp.dir / "words.txt").string();
        BoardSettings.iniPath = (temp.dir / "orvik.ini").string();
        // The stream is a temporary, so the ini is closed and on disk at the end of this
        // statement, before SetUpHangmanWords reads it.
        std::ofstream(BoardSettings.iniPath) << "[hangman]\nfile = " << wordFile << "\n";
        SetUpHangmanWords();
    }
    // The settings are global: without this the next test would inherit a file name in a deleted
    // directory.
    void TearDown() override { HangmanSettings = HangmanSettingsData{}; }
    // Binary mode keeps the CRs and the byte order mark exactly as a test gives them. Each call
    // replaces the whole file.
    void Words(const std::string& text) { std::ofstream(wordFile, std::ios::binary) << text; }

    Node& Player(int64_t id) { return h.OpenPlainMember(id, id ? "Ann" : "", id ? 50 : 10); }
    std::string Out(Node& node) { return h.StepText(node); }
    // Opens Hangman as the games menu does; what the first screen showed.
    std::string Open(Node& node) {
        node.vars["hmWord"] = "";
        GoToState(node, kStateHangman);
        return Out(node);
    }
    // What was pending is thrown away first, so the text returned is the answer to this line
    // alone.
    std::string Guess(Node& node, const std::string& line) {
        Out(node);
        h.Input(node, line);
        return Out(node);
    }
    // The fallback "missing" tells a streak that was never stored from one reset to 0.
    static std::string Streak() { return StatValue("hangman_streak_1", "missing"); }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(HangmanTest, TheBuiltInWords) {
    ASSERT_EQ(HangmanWords.size(), 120u);
    const std::set<std::string> distinct(HangmanWords.begin(), HangmanWords.end());
    // One word is in the list twice, hence 119 different ones out of 120.
    EXPECT_EQ(distinct.size(), 119u);
    for (const std::string& word : HangmanWords) {
        EXPECT_GE(word.size(), 5u) << word;
        EXPECT_LE(word.size(), 14u) << word;
        EXPECT_EQ(word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << word;
    }
    EXPECT_EQ(HangmanSettings.file, wordFile);
}

TEST_F(HangmanTest, WordsFromTheFileOrElseTheList) {
    SeedRandom(7);
    Words("\xEF\xBB\xBF# comment line\r\nabc\r\n  banana split  \r\n\r\n");
    // One line is usable, so five draws must all give it: the byte order mark and comment are
    // passed over, abc is too short, and the blanks and CR are trimmed before the phrase is put in
    // capitals.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(HangmanWord(), "BANANA SPLIT");
    const std::set<std::string> builtIn(HangmanWords.begin(), HangmanWords.end());
    // The file is read again at each draw, so new contents count at once. Without a usable line
    // the built-in words step in; the long line here has 25 characters against a limit of 20.
    for (const char* file :
         {"ab\n#COMMENTED\n" /* nothing usable */, "", "a\nthis line is far too long\n"}) {
        Words(file);
        EXPECT_EQ(builtIn.count(HangmanWord()), 1u) << file;
    }
    ASSERT_TRUE(std::remove(wordFile.c_str()) == 0);
    EXPECT_EQ(builtIn.count(HangmanWord()), 1u);
    HangmanSettings.file.clear();
    EXPECT_EQ(builtIn.count(HangmanWord()), 1u);
    // The bounds are 4 and 20 characters, both included. Digits and accented letters pass, but a
    // leading # makes the line a comment.
    for (auto [line, usable] : {std::pair{"ABCD", true},
                                {"ABC", false},
                                {"#ABCD", false},
                                {"ÉCLAIRS", true},
                                {"12345678901234567890", true},
                                {"123456789012345678901", false}})
        EXPECT_EQ(IsUsableHangmanWord(line), usable) << line;
}

TEST_F(HangmanTest, MaskedWordAndGallows) {
    EXPECT_EQ(MaskedWord("BANANA", ""), "_ _ _ _ _ _");
    EXPECT_EQ(MaskedWord("BANANA", "AX"), "_ A _ A _ A");
    // Unguessed letters A to Z are masked; the hyphen, È and digit show from the start, as no
    // guess could uncover them. The three spaces before the 2 are the phrase's own space between
    // two separators.
    EXPECT_EQ(MaskedWord("ICE-CRÈME 2", "C"), "_ C _ - C _ È _ _   2");
    EXPECT_EQ(MaskedWord("", "A"), "");
    Node& node = Player(1);
    // The index is the number of wrong guesses: the empty gallows, then head, body, two arms and
    // two legs. Trailing blanks are part of the expected text.
    const char* const kDrawn[] = {
        "    +-----+\n    |      \n    |      \n    |      \n    |      \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |      \n    |      \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |     |\n    |      \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |    /|\n    |      \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |    /|\\\n    |      \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |    /|\\\n    |    / \n    |\n  =====|=====\n",
        "    +-----+\n    |     |\n    |     O\n    |    /|\\\n    |    / \\\n    |\n  "
        "=====|=====\n",
    };
    for (int64_t w = 0; w <= 6; ++w) {
        Out(node);
        DrawGallows(node, w);
        EXPECT_EQ(Out(node), kDrawn[w]) << w;
    }
}

TEST_F(HangmanTest, ACleanWinAndAWinWithAWrongGuess) {
    Words("banana\n");
    Node& node = Player(1);
    std::string out = Open(node);
    EXPECT_TRUE(Has(out, "The word:  _ _ _ _ _ _   (6 letters)")) << out;
    EXPECT_TRUE(Has(out, "Tried:     ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    out = Guess(node, "a");
    EXPECT_TRUE(Has(out, "The word:  _ A _ A _ A")) << out;
    // A repeated letter, a digit and a blank around a letter cost nothing.
    for (const char* free : {"A", "7", "!"}) Guess(node, free);
    EXPECT_EQ(Var(node, "hmBad"), "");
    Guess(node, " b ");
    out = Guess(node, "N");
    EXPECT_TRUE(Has(out, "You got it! Not one wrong letter. 1 in a row.")) << out;
    EXPECT_TRUE(Has(out, "Another? Y/N, or S for the scores \xC2\xBB "));
    EXPECT_EQ(node.state, kStateHangmanAfter);
    EXPECT_EQ(Var(node, "hmWord"), "");
    EXPECT_EQ(Var(node, "hmGot"), "ABN");

    out = Guess(node, "y");
    EXPECT_TRUE(Has(out, "_ _ _ _ _ _")) << out;
    // One wrong letter, then the whole word at once: 6 - 1 leaves 5 to spare, which is also the
    // score stored. The clean game before it stored 6.
    Guess(node, "z");
    out = Guess(node, "BANANA");
    EXPECT_TRUE(Has(out, "You got it! With 5 wrong letters to spare. 2 in a row.")) << out;
    EXPECT_EQ(QueryText("SELECT group_concat(score || name, ' ') FROM scores WHERE game = "
                        "'hangman' AND user = 1"),
              "6Ann 5Ann");
    EXPECT_EQ(Streak(), "2");
    EXPECT_EQ(HangmanStreak(1), 2);
}

TEST_F(HangmanTest, HangedAfterSixAndGivingUpResetTheStreak) {
    Words("banana\n");
    SetStat("hangman_streak_1", "4");
    Node& node = Player(1);
    Open(node);
    // A wrong whole word costs one guess, however many letters it has, and is noted as a question
    // mark. With C, D, E and F that makes five wrong, and the streak still stands; G is the sixth
    // and hangs.
    std::string out = Guess(node, "xylophone");
    EXPECT_TRUE(Has(out, "Wrong:     ? ")) << out;
    for (const char* wrong : {"C", "D", "E", "F"}) Guess(node, wrong);
    EXPECT_EQ(Var(node, "hmBad"), "?CDEF");
    EXPECT_EQ(Streak(), "4");
    out = Guess(node, "G");
    EXPECT_TRUE(Has(out, "Hanged! The word was BANANA.")) << out;
    EXPECT_TRUE(Has(out, "Wrong:     ? C D E F G \n"));
    EXPECT_EQ(Streak(), "0");
    EXPECT_EQ(node.state, kStateHangmanAfter);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM scores"), 0);

    // ENTER at the question starts another game. The streak is then raised to 3 again, since a
    // reset from 0 to 0 would prove nothing.
    Guess(node, "ENTER");
    SetStat("hangman_streak_1", "3");
    Guess(node, "");  // gives up
    EXPECT_EQ(Streak(), "0");
    EXPECT_EQ(node.state, kStateDoors);
    EXPECT_EQ(Var(node, "hmWord"), "");
    Open(node);
    SetStat("hangman_streak_1", "3");
    Guess(node, "\x1b");
    EXPECT_EQ(Streak(), "0");
}

TEST_F(HangmanTest, AGuestPlaysWithoutScoresOrStreak) {
    Words("kiwi\n");
    Node& node = Player(0);
    Open(node);
    Guess(node, "k");
    Guess(node, "i");
    const std::string out = Guess(node, "w");
    // The blank before the line end is where a member's streak would follow.
    EXPECT_TRUE(Has(out, "You got it! Not one wrong letter. \n")) << out;
    EXPECT_FALSE(Has(out, "in a row"));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM scores"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM stats WHERE key LIKE 'hangman_streak_%'"), 0);
    Guess(node, "q");
    EXPECT_EQ(node.state, kStateDoors);
}

TEST_F(HangmanTest, TheBestList) {
    // A score of 6 marks a clean win. Bob has three hangman rows, one of them clean; Ann has one
    // and adds a second by playing below. Bob still leads with 3 words to 2, though Ann has more
    // clean ones. Cat's 6 belongs to another game and must not show.
    ExecSql(
        "INSERT INTO scores(game, user, name, score, at) VALUES('hangman', 1, 'Ann', 6, 1),"
        " ('hangman', 2, 'Bob', 3, 2), ('hangman', 2, 'Bob', 6, 3), ('hangman', 2, 'Bob', 2, 4),"
        " ('guess', 3, 'Cat', 6, 5)");
    Words("banana\n");
    Node& node = Player(1);
    Open(node);
    Guess(node, "BANANA");
    const std::string out = Guess(node, "s");
    EXPECT_TRUE(Has(out,
                    "   Player                Words  Clean (no wrong letter)\n"
                    " 1 Bob                       3       1\n"
                    " 2 Ann                       2       2\n"))
        << out;
    EXPECT_FALSE(Has(out, "Cat"));
    // After the list the caller goes back to Hangman rather than to the games menu.
    EXPECT_EQ(Var(node, "next"), std::to_string(kStateHangman));
}
}  // namespace
