// The .adv reader: the header, blocks and keys, comments, the cache by modification time and
// the files that are refused.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "adventure_fixture.h"
#include "games/adventures/adv_file.h"

namespace {
using AdventureFile = AdventureTest;

// Every case writes the same t.adv over the last one, and Write moves the file's time on, so the
// first read of a case sees new text. An id is the folded second word of its header: "room hall
// west" makes hall, and "start: Hall" finds "room HALL". A line with a colon is taken as a key, so
// "room hall: big" makes no room and leaves the start pointing nowhere.
TEST_F(AdventureFile, WhatMakesAnAdventureUsable) {
    struct Case {
        const char* name;
        const char* text;
        bool usable;
    } cases[] = {
        {"start folded", "start: Hall\nroom HALL\n", true},
        {"no start", "title: x\nroom hall\n", false},
        {"start without a room", "start: cellar\nroom hall\n", false},
        {"header with a colon is a key", "start: hall\nroom hall: big\n", false},
        {"only the first two words", "start: hall\nroom hall west\n", true},
        {"comment is no header", "start: hall\n# room hall\n", false},
    };
    for (const Case& c : cases) {
        // The streamed name tells which case failed, as the loop goes on after a failed EXPECT.
        // The second read names the path that Write has just returned, so a refusal has to be
        // remembered as well as a success.
        EXPECT_EQ(ReadAdventure(Write("t.adv", c.text)), c.usable) << c.name;
        // An unchanged file is not read again, and answers the same.
        EXPECT_EQ(ReadAdventure("adventures/t.adv"), c.usable) << c.name;
    }
}

// One file holds a sample of each block, with CRLF ends, a byte order mark, odd spacing and mixed
// case, so that the checks below show what the reader folds, trims, joins or drops. The keys
// "colour" and "many" as a score are wrong on purpose and must not make the file unusable.
TEST_F(AdventureFile, KeysOfEveryBlock) {
    ASSERT_TRUE(ReadAdventure(Write("cave.adv",
                                    "\xEF\xBB\xBF"
                                    "# a comment: with a colon\r\n"
                                    "author:  Ann  \r\n"
                                    "start: hall\r\n"
                                    "score: $14  # hexadecimal\r\n"
                                    "intro: Hello.\\nWelcome.\r\n"
                                    "intro: Go on.\r\n"
                                    "\r\n"
                                    "  Room   Hall   West  \r\n"
                                    "NAME: The Hall\r\n"
                                    "desc: One.  # a note\r\n"
                                    "desc:   Two #3 stays\r\n"
                                    "exits: North = Kitchen , up=attic\r\n"
                                    "dark: YES\r\n"
                                    "colour: red\r\n"
                                    "item KEY\r\n"
                                    "alias: Old key, rusty key\r\n"
                                    "light: yes\r\n"
                                    "at: Hall\r\n"
                                    "read: Made in\\nSheffield\r\n"
                                    "room hall\r\n"
                                    "dark: no\r\n"
                                    "spell xyzzy\r\n"
                                    "name: ignored\r\n"
                                    "rule\r\n"
                                    "match: Open {Door}\r\n"
                                    "match: push door|kick door\r\n"
                                    "need: key, lamp\r\n"
                                    "if: a, b\r\n"
                                    "score: %101\r\n"
                                    "end: WIN\r\n"
                                    "rule\r\n"
                                    "on: Enter\r\n"
                                    "score: many\r\n")));
    const Adventure& a = LoadedAdventure;
    // No title key is given, so the title falls back to the file name without its folder and
    // extension.
    EXPECT_EQ(a.title, "cave");
    EXPECT_EQ(a.author, "Ann");
    // Numbers may be written in hexadecimal with $ or in binary with %: $14 is 16 + 4 = 20, and
    // %101 further down is 5. The comment after the number is cut off first.
    EXPECT_EQ(a.maxScore, 20);
    // Repeated intro keys are joined, and each one ends in a line break; a written \n inside one
    // breaks the line too.
    EXPECT_EQ(a.intro, "Hello.\nWelcome.\nGo on.\n");
    // ASSERT rather than EXPECT, because the at() and the indexing that follow need the entry to
    // exist.
    ASSERT_EQ(a.rooms.size(), 1u);
    const AdvRoom& hall = a.rooms.at("hall");
    EXPECT_EQ(hall.name, "The Hall");
    // Repeated desc keys run on as one paragraph, with a space after each, hence the one at the
    // end. "# a note" is cut as a comment, while the # of "#3" stays in the text.
    EXPECT_EQ(hall.desc, "One. Two #3 stays ");
    // Lists are stored folded and without the spaces around = and the comma, so later lookups can
    // compare plain text.
    EXPECT_EQ(hall.exits, "north=kitchen,up=attic");
    EXPECT_FALSE(hall.dark);  // the second header for hall went on with the same room
    ASSERT_EQ(a.items.size(), 1u);
    EXPECT_EQ(a.items[0].id, "key");
    // The id is put in front of the aliases, and the list has a comma at both ends, so a whole
    // name can be sought as ",name,".
    EXPECT_EQ(a.items[0].aliases, ",key,old key,rusty key,");
    EXPECT_EQ(a.items[0].location, "hall");
    EXPECT_TRUE(a.items[0].light);
    EXPECT_FALSE(a.items[0].fixed);
    EXPECT_EQ(a.items[0].read, "Made in\nSheffield ");
    // The "name: ignored" line stands under the unknown header "spell", so it reaches neither the
    // item before it nor the room hall.
    EXPECT_EQ(a.items[0].name, "");
    ASSERT_EQ(a.rules.size(), 2u);
    // Several match lines, and the alternatives within one, become a single list in which every
    // pattern ends with |.
    EXPECT_EQ(a.rules[0].match, "open {door}|push door|kick door|");
    EXPECT_EQ(a.rules[0].need, "key,lamp");
    EXPECT_EQ(a.rules[0].ifFlags, "a,b");
    EXPECT_EQ(a.rules[0].score, 5);
    EXPECT_EQ(a.rules[0].end, "win");
    EXPECT_EQ(a.rules[1].on, "enter");
    // A score that is no number counts as 0; the rule itself is kept.
    EXPECT_EQ(a.rules[1].score, 0);
}

// A failed read, whether of an empty, a deleted or an unknown file, returns false and leaves
// LoadedAdventure as the last good read set it, its path included.
TEST_F(AdventureFile, AnEditTakesEffectAndABrokenFileChangesNothing) {
    const std::string path = Write("t.adv", "title: One\nstart: hall\nroom hall\n");
    ASSERT_TRUE(ReadAdventure(path));
    EXPECT_EQ(LoadedAdventure.title, "One");
    Write("t.adv", "title: Two\nstart: hall\nroom hall\n");
    ASSERT_TRUE(ReadAdventure(path));
    EXPECT_EQ(LoadedAdventure.title, "Two");

    // An empty file has no start, so it is refused although its time is new.
    Write("t.adv", "");
    EXPECT_FALSE(ReadAdventure(path));
    EXPECT_EQ(LoadedAdventure.title, "Two");
    ASSERT_TRUE(DeleteFile(path));
    EXPECT_FALSE(ReadAdventure(path));
    EXPECT_FALSE(ReadAdventure("adventures/missing.adv"));
    EXPECT_EQ(LoadedAdventure.title, "Two");
    EXPECT_EQ(LoadedAdventure.path, path);

    // Another file is read even when the times agree; a UTF-16 file by its mark.
    std::string utf16 = "\xFF\xFE";
    // The braces build a string of two characters, the letter and a zero byte, which is
    // little-endian UTF-16 for plain ASCII. The text has no final line end, so the last line has
    // to count without one.
    for (char c : std::string("start:h\nroom h")) utf16 += std::string{c, '\0'};
    EXPECT_TRUE(ReadAdventure(Write("u.adv", utf16)));
    EXPECT_EQ(LoadedAdventure.title, "u");
}

// LoadedAdventure holds one adventure at a time, yet going from a.adv to b.adv and back must not
// read again. What was read is kept by path and modification time, and the test tells a kept copy
// from a fresh read by the title.
TEST_F(AdventureFile, AnAdventureReadBeforeComesBackWithoutARereadUntilItsFileChanges) {
    // Times are set, never read back and set again: under a faked clock a file's time does not
    // make that round trip unchanged.
    namespace fs = std::filesystem;
    const fs::file_time_type first = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const fs::file_time_type later = first + std::chrono::hours(1);
    const std::string a = Write("a.adv", "title: A\nstart: hall\nroom hall\n");
    // Write has just set a time of its own, so the chosen one must be set after it.
    fs::last_write_time(a, first);
    const std::string b = Write("b.adv", "title: B\nstart: hall\nroom hall\n");
    ASSERT_TRUE(ReadAdventure(a));
    ASSERT_TRUE(ReadAdventure(b));
    EXPECT_EQ(LoadedAdventure.title, "B");
    // a.adv rewritten under its old time: what was read of it comes back, not the new text.
    std::ofstream(a, std::ios::binary) << "title: Unseen\nstart: hall\nroom hall\n";
    // Writing the text moved the time on; without setting it back, the new text would rightly be
    // read.
    fs::last_write_time(a, first);
    ASSERT_TRUE(ReadAdventure(a));
    EXPECT_EQ(LoadedAdventure.title, "A");
    EXPECT_EQ(LoadedAdventure.path, a);
    ASSERT_TRUE(ReadAdventure(b));
    EXPECT_EQ(LoadedAdventure.title, "B");
    // A kept adventure whose file has changed is read again.
    Write("a.adv", "title: Edited\nstart: hall\nroom hall\n");
    // One hour after the first time, so the kept copy of a.adv no longer agrees with its file.
    fs::last_write_time(a, later);
    ASSERT_TRUE(ReadAdventure(a));
    EXPECT_EQ(LoadedAdventure.title, "Edited");
    ASSERT_TRUE(ReadAdventure(b));
    EXPECT_EQ(LoadedAdventure.title, "B");
    // Once the folder is listed without it, nothing is kept of a removed file: put back under
    // its old time, it is read again.
    ASSERT_TRUE(DeleteFile(a));
    std::vector<std::string> files;
    // Called for its side effect: the names it returns aren't looked at. Listing the folder
    // forgets what was kept of files that are gone.
    ListAdventureFiles(files);
    std::ofstream(a, std::ios::binary) << "title: Back\nstart: hall\nroom hall\n";
    // The same time as the kept "Edited" had. Had that copy outlived the listing, its title would
    // come back instead of "Back".
    fs::last_write_time(a, later);
    ASSERT_TRUE(ReadAdventure(a));
    EXPECT_EQ(LoadedAdventure.title, "Back");
}

// The list goes by name and kind and doesn't look inside, so files holding just "x" are listed.
// The folder dir.adv and notes.txt are left out, and b.adv, written first, comes second.
TEST_F(AdventureFile, TheListHoldsRegularAdvFilesInOrder) {
    std::vector<std::string> files;
    ListAdventureFiles(files);
    EXPECT_TRUE(files.empty());
    Write("b.adv", "x");
    Write("a.adv", "x");
    Write("notes.txt", "x");
    ASSERT_TRUE(MakeFolder("adventures/dir.adv"));
    ListAdventureFiles(files);
    EXPECT_EQ(files, (std::vector<std::string>{"adventures/a.adv", "adventures/b.adv"}));
    ASSERT_TRUE(ChangeWorkingFolder("adventures"));
    // The vector still holds two names from the call before, so an empty result shows that the
    // list is cleared even when there is no folder to read.
    ListAdventureFiles(files);  // no folder here
    EXPECT_TRUE(files.empty());
    ASSERT_TRUE(ChangeWorkingFolder(".."));
}

TEST(UnescapeAdvText, TrimsThenBreaksLines) {
    // Trimming comes first, so the space before the last written \n and the line break it makes
    // both survive; the other way round they would be trimmed away.
    EXPECT_EQ(UnescapeAdvText("  a\\nb \\n  "), "a\nb \n");
    // A doubled backslash is no escape of its own: the first one stays, and the second joins the n
    // to make the line break.
    EXPECT_EQ(UnescapeAdvText("\\\\n"), "\\\n");
    EXPECT_EQ(UnescapeAdvText("\\"), "\\");
}
}  // namespace
