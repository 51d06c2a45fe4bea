/*
 * Writes small ini files byte by byte into a temporary folder and checks what the reader's free
 * functions make of them. The reader holds one open ini, one current section and a cursor each for
 * sections and keys, all shared state. A test therefore opens first, then picks a section by name
 * or by walking, then reads values or walks keys. The last tests cover the folder separator helper
 * and the built-in default text, which is written out, compared byte for byte and read back
 * through the same functions.
 */
#include "core/ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Fixture for the tests that need a real file. Each test gets its own folder and may call Open
// several times, since a later OpenIni replaces the ini opened before.
class IniTest : public ::testing::Test {
  protected:
    TempFolder folder_;
    void SetUp() override {
        // An empty folder path would turn path_ into "/test.ini" at the root of the disk, so the
        // test stops here instead.
        ASSERT_FALSE(folder_.path.empty());
        dir_ = folder_.path;
        path_ = dir_ + "/test.ini";
    }
    // The open ini belongs to the reader and not to the fixture, so without this it would still be
    // open when the next test starts. CursorsAndClosing relies on starting with none.
    void TearDown() override { CloseIni(); }
    // Writes the bytes and opens them as the ini.
    void Open(const std::string& bytes) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // OpenIni reads the file. Binary mode keeps the CR, LF and NUL bytes exactly as the test
        // gives them.
        std::ofstream(path_, std::ios::binary) << bytes;
        ASSERT_TRUE(OpenIni(path_));
    }
    static std::string ReadBytes(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream all;
        all << file.rdbuf();
        return all.str();
    }
    std::string dir_, path_;
};

// Walks the section cursor to its end, which also moves the current section. Callers select a
// section again before they read keys.
std::vector<std::string> SectionNames() {
    std::vector<std::string> names;
    RewindIniSections();
    while (NextIniSection()) names.push_back(IniSectionName());
    return names;
}

// Lists the keys of the current section in file order, duplicates included. It moves the key
// cursor only, so it can be called in the middle of a section walk.
std::vector<std::pair<std::string, std::string>> Keys() {
    std::vector<std::pair<std::string, std::string>> keys;
    RewindIniKeys();
    while (NextIniKey()) keys.emplace_back(IniKeyName(), IniKeyValue());
    return keys;
}

TEST_F(IniTest, KeysAndSectionsMatchInAnyCaseAndSpacing) {
    Open(
        "[System]\r\n"
        "  Name\t = My Board  \r\n"
        "\tPORT=23 ; the telnet port\r\n"
        "  ; a comment after blanks\r\n"
        "MixedCase\t\t=\t  value\r\n"
        " \tTabbed = no\r\n");
    EXPECT_TRUE(SelectIniSection("system"));
    EXPECT_EQ(IniString("name", "x"), "My Board");
    // Spaces around the name asked for are dropped as well, not just those in the file.
    EXPECT_EQ(IniString(" NAME ", "x"), "My Board");
    EXPECT_EQ(IniInt("port", 0), 23);
    // The reader doesn't cut comments off the end of a value. The number above comes out as 23
    // because reading digits stops at the space.
    EXPECT_EQ(IniString("port", ""), "23 ; the telnet port");
    EXPECT_EQ(IniString("mixedcase", ""), "value");
    // A line starting with ";" after blanks is no key at all, unlike a bare word without "=",
    // which is a key with an empty value.
    EXPECT_EQ(IniString("; a comment after blanks", "none"), "none");
    // A TAB that follows a leading space stays part of the name.
    EXPECT_EQ(IniString("tabbed", "absent"), "absent");
    // The TAB counts in the name asked for too. A TAB that starts the line is dropped, as with
    // PORT above.
    EXPECT_EQ(IniString("\ttabbed", "absent"), "no");
    EXPECT_TRUE(SelectIniSection("SYSTEM"));
    EXPECT_EQ(IniString("Name", ""), "My Board");
}

TEST_F(IniTest, HeadersAreNormalisedButNotTrimmed) {
    Open(
        "[ spaced ]\n"
        "a = 1\n"
        "[open\n"
        "b = 2\n"
        "[closed] trailing words\n"
        "c = 3\n");
    // Spaces inside the brackets belong to the name. The failed selection also leaves no section
    // to read from, so "a" gives its default on the next line.
    EXPECT_FALSE(SelectIniSection("spaced"));
    EXPECT_EQ(IniInt("a", -1), -1);
    EXPECT_TRUE(SelectIniSection(" spaced "));
    EXPECT_EQ(IniInt("a", -1), 1);
    // Without a closing bracket the rest of the line is the name; with one, the text after it is
    // ignored, as "closed" shows.
    EXPECT_TRUE(SelectIniSection("open"));
    EXPECT_EQ(IniInt("b", -1), 2);
    EXPECT_TRUE(SelectIniSection("closed"));
    EXPECT_EQ(IniInt("c", -1), 3);
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{" spaced ", "open", "closed"}));
}

TEST_F(IniTest, FirstKeyAndFirstSectionWinButWalksSeeBoth) {
    Open(
        "[a]\n"
        "k = first\n"
        "k = second\n"
        "[b]\n"
        "k = other\n"
        "[A]\n"
        "k = third\n"
        "j = only here\n");
    EXPECT_TRUE(SelectIniSection("a"));
    EXPECT_EQ(IniString("k", ""), "first");
    // Sections of the same name aren't merged: "j" stands only in the later [A], so a lookup in
    // the first [a] misses it.
    EXPECT_EQ(IniString("j", "absent"), "absent");

    RewindIniSections();
    ASSERT_TRUE(NextIniSection());
    EXPECT_EQ(IniSectionName(), "a");
    EXPECT_EQ(Keys(),
              (std::vector<std::pair<std::string, std::string>>{{"k", "first"}, {"k", "second"}}));
    // Goes on to [b] although Keys() has just walked all of [a], which shows that the two cursors
    // are independent.
    ASSERT_TRUE(NextIniSection());
    EXPECT_EQ(IniString("k", ""), "other");
    ASSERT_TRUE(NextIniSection());
    EXPECT_EQ(IniSectionName(), "A");
    // Reached by walking, the second [a] stays current although the first comes earlier.
    EXPECT_EQ(IniString("k", ""), "third");
    EXPECT_EQ(IniString("j", ""), "only here");
    EXPECT_FALSE(NextIniSection());
    // Asked twice because the end must hold: a further call mustn't start again from the top.
    EXPECT_FALSE(NextIniSection());
    // Selecting by name goes back to the first of the two.
    EXPECT_TRUE(SelectIniSection("A"));
    EXPECT_EQ(IniString("k", ""), "first");
}

TEST_F(IniTest, IntegerRule) {
    struct Case {
        const char* value;
        int64_t expected;
    };
    // Reading takes an optional single sign and then digits up to the first other character.
    // "12abc" gives 12 and "3.9" gives 3, while "- 5", "+-3" and "abc" have no digit where one
    // must stand and give 0.
    const Case cases[] = {
        {"12abc", 12},     {"-7", -7}, {"+7", 7},   {"abc", 0},
        {"", 0},           {"- 5", 0}, {"0x10", 0}, {"  42  ", 42},
        {"23 ; port", 23}, {"007", 7}, {"-0", 0},   {"9223372036854775807", INT64_MAX},
        {"--3", 0},        {"+-3", 0}, {"3.9", 3},
    };
    std::string text = "[n]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "k" + std::to_string(i) + " = " + cases[i].value + "\n";
    text += "huge = 99999999999999999999999999999999\n";
    Open(text);
    SelectIniSection("n");
    // The default of -99 is none of the expected values, so a key that wasn't found can't pass for
    // a value read as 0.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IniInt("k" + std::to_string(i), -99), cases[i].expected) << cases[i].value;
    IniInt("huge", 0);  // wraps without undefined behaviour
    EXPECT_EQ(ParseIniInt("12abc"), 12);
}

// Every port key (the listeners, BinkP, Orvlink) reads through IniPort: a number that is no
// port is off, never its low bits.
TEST_F(IniTest, PortsOutsideTheirRangeAreOff) {
    // Cutting these numbers short would give believable ports: 70000 - 65536 = 4464, and
    // 4294969922 is 2^32 + 2626, so its low 32 bits equal the valid port in "a".
    Open("[p]\na = 2626\nb = 65535\nc = 65536\nd = 70000\ne = 4294969922\nf = -1\ng = x\n");
    SelectIniSection("p");
    EXPECT_EQ(IniPort("a", 9), 2626);
    EXPECT_EQ(IniPort("b", 9), 65535);
    for (const char* key : {"c", "d", "e", "f", "g"}) EXPECT_EQ(IniPort(key, 9), 0) << key;
    // The default is for a missing key only; a key that is present with a bad value gives 0 and
    // not 9.
    EXPECT_EQ(IniPort("missing", 9), 9);
}

TEST_F(IniTest, DefaultsOnlyForAbsentSectionsAndKeys) {
    Open(
        "before = top\n"
        "[s]\n"
        "empty =\n"
        "word\n"
        "x = 5\n");
    EXPECT_TRUE(SelectIniSection("s"));
    // A key that is present but empty counts as set: the string is "" and the number 0, not the
    // defaults. The bare "word" below behaves the same.
    EXPECT_EQ(IniString("empty", "def"), "");
    EXPECT_EQ(IniInt("empty", 9), 0);
    EXPECT_EQ(IniString("word", "def"), "");
    EXPECT_EQ(IniString("missing", "def"), "def");
    EXPECT_EQ(IniInt("missing", 9), 9);

    // After a failed selection nothing is current, so "x" isn't found in [s] although that was
    // selected just before, and the key walk is empty.
    EXPECT_FALSE(SelectIniSection("nowhere"));
    EXPECT_EQ(IniString("x", "def"), "def");
    EXPECT_EQ(IniInt("x", 9), 9);
    EXPECT_FALSE(NextIniKey());

    // The empty name is the part before the first header.
    EXPECT_FALSE(SelectIniSection(""));
    EXPECT_EQ(IniString("before", ""), "top");
    EXPECT_EQ(IniString("x", "def"), "def");
}

TEST_F(IniTest, LineEndsAndByteOrderMarks) {
    // The length is given because the text holds a NUL, where a plain C string would end. The 37
    // characters and the literal's own closing NUL make 38. A NUL ends a line just as CR, LF or CR
    // LF does, so "c" and "d" become two keys.
    Open(std::string("[s]\ra = 1\r\nb = 2\nc = 3\0d = 4\n\r\n\ne = 5", 38));
    SelectIniSection("s");
    EXPECT_EQ(Keys(), (std::vector<std::pair<std::string, std::string>>{
                          {"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}));

    // The mark must be dropped before the first line is read, or that line wouldn't begin with "["
    // and the section would be lost.
    Open("\xEF\xBB\xBF[s]\r\nname = Caf\xC3\xA9\r\n");
    EXPECT_TRUE(SelectIniSection("s"));
    EXPECT_EQ(IniString("name", ""), "Caf\xC3\xA9");

    // Without a mark: UTF-8 stays UTF-8, other 8-bit text is taken as ISO 8859-1.
    Open("[s]\nname = Caf\xC3\xA9\n");
    SelectIniSection("s");
    EXPECT_EQ(IniString("name", ""), "Caf\xC3\xA9");
    // E9 followed by a line end isn't valid UTF-8, so the text is converted and E9 becomes the two
    // bytes C3 A9.
    Open("[s]\nname = Caf\xE9\n");
    SelectIniSection("s");
    EXPECT_EQ(IniString("name", ""), "Caf\xC3\xA9");

    // UTF-16 is not understood: its keys are never found.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[s]\r\nname = x\r\n")) {
        utf16 += c;
        // Appends a zero byte as the high half of each little-endian unit. It has to be a char, as
        // the string "\0" would append nothing.
        utf16 += '\0';
    }
    Open(utf16);
    EXPECT_FALSE(SelectIniSection("s"));
    EXPECT_EQ(IniString("name", "def"), "def");
}

TEST_F(IniTest, CursorsAndClosing) {
    // Both rewinds report whether an ini is open: false here and after CloseIni, true right after
    // Open even before a section is selected.
    EXPECT_FALSE(RewindIniSections());
    EXPECT_FALSE(RewindIniKeys());
    EXPECT_FALSE(OpenIni(dir_ + "/missing.ini"));
    EXPECT_FALSE(OpenIni(dir_));  // a folder opens but can't be read
    EXPECT_EQ(IniString("x", "def"), "def");

    Open(
        "; comment\n"
        "[First]\n"
        "; inside\n"
        "One = a b  \n"
        "Two=\n"
        "[second]\n"
        "three = 3\n");
    EXPECT_TRUE(RewindIniSections());
    EXPECT_TRUE(RewindIniKeys());
    EXPECT_EQ(SectionNames(), (std::vector<std::string>{"First", "second"}));
    SelectIniSection("first");
    EXPECT_EQ(Keys(),
              (std::vector<std::pair<std::string, std::string>>{{"One", "a b"}, {"Two", ""}}));
    // Keys() ran the cursor to the end of the section, and it stays there until the next rewind or
    // selection.
    EXPECT_FALSE(NextIniKey());
    SelectIniSection("second");
    EXPECT_EQ(Keys(), (std::vector<std::pair<std::string, std::string>>{{"three", "3"}}));

    CloseIni();
    EXPECT_FALSE(RewindIniKeys());
    EXPECT_FALSE(SelectIniSection("second"));
    EXPECT_EQ(IniString("three", "def"), "def");
    EXPECT_FALSE(NextIniKey());
}

TEST_F(IniTest, ManyLinesAreAllKept) {
    std::string text = "[big]\n";
    for (int i = 0; i < 1000; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    Open(text);
    SelectIniSection("big");
    EXPECT_EQ(IniInt("k0", -1), 0);
    EXPECT_EQ(IniInt("k999", -1), 999);
    EXPECT_EQ(Keys().size(), 1000u);
}

TEST_F(IniTest, KeysAndHeadersKnowTheirLineInTheFile) {
    // CR LF, LF and CR each end one line; blank and comment lines count too.
    Open("; top\r\n\r\n[a]\r\nx = 1\n\n[b]\ry = 2\r\r\n\tz\n");
    std::vector<std::pair<std::string, int>> seen;
    RewindIniSections();
    while (NextIniSection()) {
        seen.emplace_back("[" + IniSectionName() + "]", IniSectionLineNumber());
        // Each section needs its own rewind, so that the key walk starts at the section just
        // reached.
        RewindIniKeys();
        while (NextIniKey()) seen.emplace_back(IniKeyName(), IniKeyLineNumber());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"[a]", 3}, {"x", 4}, {"[b]", 6}, {"y", 7}, {"z", 9}}));
    CloseIni();
    EXPECT_EQ(IniKeyLineNumber(), 0);
    EXPECT_EQ(IniSectionLineNumber(), 0);
}

TEST(IniSeparator, FoldersEndWithASeparator) {
    // An empty folder name stays empty. With a separator added it would turn from a relative path
    // into the root folder.
    EXPECT_EQ(EnsureTrailingSeparator(""), "");
    EXPECT_EQ(EnsureTrailingSeparator("data"), "data/");
    EXPECT_EQ(EnsureTrailingSeparator("data/"), "data/");
    // A backslash counts as a separator too, so no slash is added after it.
    EXPECT_EQ(EnsureTrailingSeparator("C:\\bbs\\"), "C:\\bbs\\");
    EXPECT_EQ(EnsureTrailingSeparator("/"), "/");
}

TEST_F(IniTest, DefaultTextIsWrittenWithCrLfAndReadsBack) {
    const std::string& text = DefaultConfigText();
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    for (char c : text) {
        // CR is refused too. The text has bare LF only, and that is why widening each one to CR LF
        // below gives the exact bytes of the file.
        ASSERT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "not plain ASCII: " << int(c);
    }

    // Longer-lived contents would show up in the byte comparison if the file were appended to and
    // not replaced.
    std::ofstream(path_) << "old contents that must go";
    ASSERT_TRUE(WriteDefaultConfig(path_));
    std::string bytes = ReadBytes(path_);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(bytes.substr(0, 2), "; ");
    EXPECT_NE(bytes.back(), '\n');
    std::string widened;
    for (char c : text) widened += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(bytes, widened);

    // Every line is blank, a comment, a header or "key = value" / "key =".
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            EXPECT_EQ(line.back(), ']') << line;
            continue;
        }
        size_t eq = line.find(" =");
        ASSERT_NE(eq, std::string::npos) << line;
        // The first character that can't be in a key must be the space at eq, so capitals, dashes
        // or a second space fail. For "max_nodes = 32" eq is 9 and the value starts at 12; "qwk_id
        // =" has eq 6 and ends at 8.
        EXPECT_EQ(line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"), eq) << line;
        EXPECT_TRUE(line.size() == eq + 2 ||
                    (line[eq + 2] == ' ' && line.size() > eq + 3 && line[eq + 3] != ' '))
            << line;
    }

    ASSERT_TRUE(OpenIni(path_));
    EXPECT_EQ(SectionNames(),
              (std::vector<std::string>{"system", "network", "feeds", "security", "backup",
                                        "schedule", "moderation", "quiz", "zuravirad", "hangman",
                                        "league", "console", "orvlink", "activitypub", "inserter",
                                        "gateway", "tls", "viewdata", "time"}));
    SelectIniSection("system");
    EXPECT_EQ(IniString("location", ""), "Somewhere, UK");
    EXPECT_EQ(IniInt("max_nodes", 0), 32);
    // The default "def" tells a key written without a value from one that is left out, which would
    // return it.
    EXPECT_EQ(IniString("qwk_id", "def"), "");
    SelectIniSection("network");
    EXPECT_EQ(IniString("bind", "def"), "");
    EXPECT_EQ(IniInt("irc_port", 0), 6667);
    SelectIniSection("tls");
    EXPECT_EQ(IniString("key", ""), "auto");
    SelectIniSection("backup");
    EXPECT_EQ(IniString("folder", ""), "data/backups");
    // The console screen is only on when asked for; the sample stays commented out.
    SelectIniSection("console");
    EXPECT_EQ(IniString("screen", "absent"), "absent");
    SelectIniSection("time");
    // The keys here are numbers themselves, so they are compared as a walk in file order.
    EXPECT_EQ(Keys(), (std::vector<std::pair<std::string, std::string>>{
                          {"10", "30"}, {"20", "60"}, {"50", "120"}, {"90", "0"}}));
    for (const char* section : {"door.fortune", "serial.1", "fido", "fido.link.1"})
        EXPECT_FALSE(SelectIniSection(section)) << section;
}

}  // namespace
