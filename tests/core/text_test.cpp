/*
 * Pins the results of the text helpers, mostly with tables of input and expected output that a
 * loop runs through, streaming the input so that a failure names its row. Two helpers depend on
 * more than their arguments: TimeAgoText reads the clock, which its test fixes, and ReadTextLines
 * reads files, which its tests write into a temp folder. Text outside ASCII is spelled as bytes.
 * Some literals are cut in two because a hex escape would otherwise swallow a following letter
 * such as "e" or "d".
 */
#include "core/text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/clock.h"
#include "support/temp_folder.h"

namespace {
// Holds std::string rather than char pointers so that a case can contain a NUL byte.
struct TextCase {
    std::string in;
    std::string out;
};
}  // namespace

TEST(Text, StripControlCharsDropsC0C1AndDelete) {
    // Only the ESC byte of a colour sequence goes; "[31m" is ordinary text and stays. C1 controls
    // are code points, C2 80 to C2 9F in UTF-8, so single bytes can't be judged: the euro sign
    // holds the byte 82 and must survive.
    const TextCase cases[] = {
        {"a\tb", "ab"},
        {"a\r\nb\x7f", "ab"},
        {"\x1b[31mred", "[31mred"},
        {"\xC3\xA9\xC2\x85x", "\xC3\xA9x"},                // U+0085 (NEL) is a C1 control
        {"\xC2\x80\xC2\x9F", ""},                          // both ends of the C1 range
        {"\xC2\xA0\xE2\x82\xAC", "\xC2\xA0\xE2\x82\xAC"},  // no-break space and euro stay
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StripControlChars(c.in), c.out) << c.in;
}

TEST(Text, ReplaceAllDoesNotSearchWhatItBroughtIn) {
    const struct {
        std::string text, from, to, out;
    } cases[] = {
        {"@A@ and @A@", "@A@", "x", "x and x"},
        {"aa", "a", "aa", "aaaa"},  // the new "a"s are not replaced again
        {"abc", "d", "x", "abc"},
        {"NUMHERE/NUMHERE", "NUMHERE", "", "/"},
    };
    for (const auto& c : cases) {
        // ReplaceAll works in place, and the cases are const.
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.out) << c.text;
    }
}

TEST(Text, TimeAgoTextAtEachBoundary) {
    const int64_t now = 10000000;
    // Fixes the clock so that the ages below are exact to the second.
    SetTestNowSeconds(now);
    struct Case {
        int64_t t;
        std::string out;
    };
    // Ages are cut, not rounded: 3599 seconds are 59m and 86399 are 23h. Days are the largest
    // unit, 0 stands for never, and a time in the future reads as now. For the smallest int64_t
    // the difference doesn't fit; the expected days are the largest int64_t divided by 86400, so
    // the age has to stop at that limit instead of wrapping.
    const Case cases[] = {
        {0, "never"},
        {now, "now"},
        {now - 59, "now"},
        {now - 60, "1m"},
        {now - 3599, "59m"},
        {now - 3600, "1h"},
        {now - 86399, "23h"},
        {now - 86400, "1d"},
        {now - 12 * 86400 - 5, "12d"},
        {now + 500, "now"},
        {std::numeric_limits<int64_t>::min(), "106751991167300d"},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeAgoText(c.t), c.out) << c.t;
    // The test clock is shared by the whole process, so the fixed time must not stay behind for
    // later tests.
    SetTestNowSeconds(-1);
}

TEST(Text, MinutesText) {
    struct Case {
        int64_t m;
        std::string out;
    };
    // Hours appear from 60 minutes on, with the minutes padded to two digits, and never turn into
    // days: 6000 gives 100h 00m. Negative values stay in minutes, so -125 isn't split.
    const Case cases[] = {{0, "0m"},      {45, "45m"},     {59, "59m"},
                          {60, "1h 00m"}, {125, "2h 05m"}, {750, "12h 30m"},
                          {-5, "-5m"},    {-125, "-125m"}, {6000, "100h 00m"}};
    for (const auto& c : cases) EXPECT_EQ(MinutesText(c.m), c.out) << c.m;
}

TEST(Text, WrapTextCutsLongWordsAndKeepsParagraphs) {
    struct Case {
        std::string in;
        int width;
        // Written between output lines only; line ends in the input are recognised whatever this
        // is.
        std::string br;
        std::string out;
    };
    // The rest of a cut word shares its line with what follows: "aaaaaaa" at width 5 leaves "aa",
    // and "aa bb" is exactly 5 wide. A long word starts on a fresh line before it is cut, so "ab"
    // stands alone at width 3. Runs of spaces shrink to one, and those at the ends go.
    const Case cases[] = {
        {"aaaaaaa bb", 5, "\n", "aaaaa\naa bb"},
        {"a  b", 10, "\n", "a b"},
        {"   a b  ", 10, "\n", "a b"},
        {"x\r\n\r\ny", 10, "\n", "x\n\ny"},
        {"", 10, "\n", ""},
        {"abc\n", 10, "\n", "abc\n"},
        {"one two three", 7, "\r\n", "one two\r\nthree"},
        {"abcdefghij", 5, "\n", "abcde\nfghij"},
        {"ab abcdefgh", 3, "\n", "ab\nabc\ndef\ngh"},
        {"ab", 0, "\n", "a\nb"},  // a width below 1 counts as 1
        {"ab", -3, "|", "a|b"},
        {"a\rb", 10, "\n", "a\rb"},  // a lone CR stays
        // Widths count code points, not bytes.
        {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9", 3, "\n",
         "\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\n", "\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9"},
        {"the cat sat", 7, "\n", "the cat\nsat"},
        {"the cat sat", 6, "\n", "the\ncat\nsat"},
    };
    for (const auto& c : cases) EXPECT_EQ(WrapText(c.in, c.width, c.br), c.out) << c.in;
}

TEST(Text, MakeSlugFoldsLatinAndSeparatesTheRest) {
    // A letter may fold to two, as sharp s to "ss". Whatever doesn't fold acts as a separator, and
    // a run of it gives one hyphen, none at the ends: in the Café row the Cyrillic word and the
    // spaces around it together become the single hyphen of "cafe-2".
    const TextCase cases[] = {
        {"  Hello, World!  ", "hello-world"},
        {"Stra\xC3\x9F"
         "e",
         "strasse"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         "lodz"},  // Łódź
        {"\xC5\x94\xC5\x95 \xC5\x9A\xC5\x9B \xC5\xA2\xC5\xA3 \xC3\x99\xC3\xB9 \xC5\xB4\xC5\xB5 "
         "\xC3\x9D\xC3\xBD \xC5\xB9\xC5\xBA",
         "rr-ss-tt-uu-ww-yy-zz"},
        {"!!!", ""},
        {"--a--", "a"},
        {"", ""},
        {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C", "aeiou"},  // ÀÉÎÕÜ
        {"\xC5\x92UVRE \xC3\x86ther", "oeuvre-aether"},         // Œ, Æ upper-case
        {"\xC5\xB8"
         "es \xC4\xB0stanbul",
         "yes-istanbul"},                                       // Ÿ, İ
        {"\xE1\xBA\x9E", "ss"},                                 // capital sharp s
        {"\xC4\x90\xC4\xA6\xC5\x81\xC5\xA6\xC3\x98", "dhlto"},  // ĐĦŁŦØ
        {"Caf\xC3\xA9 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 2", "cafe-2"},  // Cyrillic
        {"\xE6\x97\xA5\xE6\x9C\xAC abc", "abc"},
        {"\xC3\x90\xC3\x9E", ""},  // Ð Þ fold to letters outside the table
        {"a_b.c  d", "a-b-c-d"},
        {"Room 42", "room-42"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeSlug(c.in), c.out) << c.in;
}

TEST(Text, ByteSizeTextAtUnitBoundaries) {
    struct Case {
        int64_t n;
        std::string out;
    };
    // The unit is chosen before rounding to one decimal, so 1048575 reads 1024.0K and not 1.0M.
    // 1075 / 1024 is 1.0498 and gives 1.0K, 1076 / 1024 is 1.0508 and gives 1.1K. G is the largest
    // unit, and negative values stay in bytes.
    const Case cases[] = {
        {0, "0B"},
        {512, "512B"},
        {1023, "1023B"},
        {1024, "1.0K"},
        {1075, "1.0K"},
        {1076, "1.1K"},
        {1536, "1.5K"},
        {1048575, "1024.0K"},
        {1048576, "1.0M"},
        {2097152, "2.0M"},
        {1073741823, "1024.0M"},
        {1073741824, "1.0G"},
        {5LL << 40, "5120.0G"},
        {std::numeric_limits<int64_t>::max(), "8589934592.0G"},
        {-5, "-5B"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.n), c.out) << c.n;
}

TEST(Text, QuoteJsonAndMembers) {
    const TextCase cases[] = {
        {"", "\"\""},
        {"a\"b\tc", "\"a\\\"b\\tc\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\r\n", "\"\\r\\n\""},
        {std::string("\x01\x1b\x00", 3), "\"\\u0001\\u001B\\u0000\""},
        {"\x7f", "\"\x7f\""},
        {"</script>", "\"<\\/script>\""},
        {"a/b <x> / </", "\"a/b <x> / <\\/\""},
        {"a\xFF"
         "b",
         "\"ab\""},  // invalid UTF-8 never reaches a JSON line
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteJson(c.in), c.out) << c.in;
    // Members come without braces or commas, so whoever builds the object has to add them.
    EXPECT_EQ(JsonTextMember("name", "Bo \"B\""), "\"name\":\"Bo \\\"B\\\"\"");
    EXPECT_EQ(JsonNumberMember("n", -42), "\"n\":-42");
    // Must be written as an integer: a double would round it up to 9223372036854775808.
    EXPECT_EQ(JsonNumberMember("big", std::numeric_limits<int64_t>::max()),
              "\"big\":9223372036854775807");
}

TEST(Text, HtmlEscape) {
    // An ampersand is escaped even where it already begins an entity, so escaping a text twice
    // changes it twice. Control characters pass through, unlike in StripControlChars.
    const TextCase cases[] = {
        {"&amp;", "&amp;amp;"},
        {"<b>", "&lt;b&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it&#39;s"},
        {"", ""},
        {"\xC3\xA9&", "\xC3\xA9&amp;"},
        {"plain", "plain"},
        {"<a href='x'>&\"</a>", "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;"},
        {"\x01tab\there", "\x01tab\there"},
        // Bytes that are not UTF-8 are dropped wherever they stand.
        {"\xFF<b\xC3", "&lt;b"},
        {"a\xE2\x82\xAC<", "a\xE2\x82\xAC&lt;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
        // The "<" already in the target must stay bare: only the added text is escaped.
        std::string appended = "kept<";
        AppendHtmlEscape(appended, c.in);
        EXPECT_EQ(appended, "kept<" + std::string(c.out)) << c.in;
    }
}

TEST(Text, IsoDateTimeWithOffsets) {
    const int64_t t = MakeLocalSeconds(2024, 3, 5, 14, 7, 9);
    // Two hours before midnight, so an offset of 120 minutes has to carry into the next day, month
    // and year.
    const int64_t lateDec = MakeLocalSeconds(2024, 12, 31, 22, 0, 0);
    struct Case {
        int64_t s;
        int offset;
        std::string out;
    };
    // The offset in minutes is added to the time and also written as the suffix: 14:07:09 with
    // -330 becomes 08:37:09-05:30. Zero gives Z; kNoZoneOffset gives neither shift nor suffix.
    const Case cases[] = {
        {t, 0, "2024-03-05T14:07:09Z"},
        {t, 60, "2024-03-05T15:07:09+01:00"},
        {t, -330, "2024-03-05T08:37:09-05:30"},
        {t, kNoZoneOffset, "2024-03-05T14:07:09"},
        {lateDec, 120, "2025-01-01T00:00:00+02:00"},
        {MakeLocalSeconds(2024, 1, 1, 0, 30, 0), -60, "2023-12-31T23:30:00-01:00"},
        {0, 0, "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(IsoDateTime(c.s, c.offset), c.out) << c.offset;
}

namespace {
struct TempDir : TempFolder {
    // Writes in binary mode so that the CR and LF bytes under test reach the disk unchanged, and
    // returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }
};
// Takes the length because UTF-16 and UTF-32 texts contain NUL bytes; n leaves out the literal's
// closing NUL.
std::string B(const char* s, size_t n) {
    return std::string(s, n);
}
}  // namespace

TEST(Text, ReadTextLinesByMarkAndLineEnd) {
    TempDir dir;
    struct Case {
        std::string bytes;
        // Used only when the file has no mark; the marked UTF-16 and UTF-32 cases pass Utf8 here
        // and are still read by their mark.
        TextEncoding def;
        std::vector<std::string> lines;
    };
    const auto U8 = TextEncoding::Utf8;
    // CR, LF and CR LF each end one line, so "a\r\r\nb" has an empty line in the middle. A line
    // end at the very end opens no further line. The UTF-32 little-endian mark begins with the
    // UTF-16 one, FF FE, so the longer must be tried first. The surrogates D83D DE00 make 0x10000
    // + 0xF400 + 0x200 = 0x1F600.
    const Case cases[] = {
        {"a\rb\r\nc", U8, {"a", "b", "c"}},
        {"a\nb\n", U8, {"a", "b"}},
        {"", U8, {}},
        {"\n", U8, {""}},
        {"a\n\nb", U8, {"a", "", "b"}},
        {"a\r\r\nb", U8, {"a", "", "b"}},
        {"\xEF\xBB\xBFh\xC3\xA9\r\n", U8, {"h\xC3\xA9"}},
        {"a\xFF"
         "b",
         U8,
         {"ab"}},
        // UTF-16 little-endian with its mark: "hé", CR LF, "x".
        {B("\xFF\xFEh\0\xE9\0\r\0\n\0x\0", 12), U8, {"h\xC3\xA9", "x"}},
        // UTF-16 little-endian surrogate pair.
        {B("\xFF\xFE\x3D\xD8\x00\xDE", 6), U8, {"\xF0\x9F\x98\x80"}},
        // UTF-16 big-endian.
        {B("\xFE\xFF\0h\0\n\xD8\x3D\xDE\x00", 10), U8, {"h", "\xF0\x9F\x98\x80"}},
        // UTF-32 little-endian and big-endian.
        {B("\xFF\xFE\0\0a\0\0\0\n\0\0\0b\0\0\0", 16), U8, {"a", "b"}},
        {B("\0\0\xFE\xFF\0\0\0a\0\x01\xF6\x00", 12), U8, {"a\xF0\x9F\x98\x80"}},
        // No mark: the default encoding holds.
        {B("a\0\n\0b\0", 6), TextEncoding::Utf16Le, {"a", "b"}},
        {B("\0a\0\r", 4), TextEncoding::Utf16Be, {"a"}},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string p = dir.Write("f" + std::to_string(i++), c.bytes);
        // Must be gone afterwards: the lines replace the old content and aren't appended to it.
        std::vector<std::string> lines{"stale"};
        EXPECT_EQ(ReadTextLines(p, lines, c.def), static_cast<int>(c.lines.size())) << i;
        EXPECT_EQ(lines, c.lines) << i;
    }
}

TEST(Text, ReadTextLinesOfAMissingFileOrAFolder) {
    TempDir dir;
    std::vector<std::string> lines{"stale"};
    // -1 tells a failed read from an empty file, which gives 0. The list is emptied in both cases.
    EXPECT_EQ(ReadTextLines(dir.path + "/missing.txt", lines), -1);
    EXPECT_TRUE(lines.empty());
    lines = {"stale"};
    // On Linux a folder can be opened for reading and fails only at the read, so a successful open
    // isn't enough.
    EXPECT_EQ(ReadTextLines(dir.path, lines), -1);
    EXPECT_TRUE(lines.empty());
}

// "$" introduces hex and "%" binary, so "$1F" is 31 and "%101" is 5. Reading stops at the first
// character that is no digit, and twenty nines come out as eighteen, which still fits int64_t.
TEST(TypedNumberTest, ReadsTheIntegerValueOfAText) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {{"12", 12},    {"  7", 7},
                 {"12abc", 12}, {"$1F", 31},
                 {"%101", 5},   {"-3", -3},
                 {"+4", 4},     {"", 0},
                 {"abc", 0},    {"99999999999999999999", 999999999999999999}};
    for (const Case& c : cases) EXPECT_EQ(TypedNumber(c.text), c.value) << c.text;
}

TEST(LeadingIntegerTest, DecimalOnlyWithSpacesAndSign) {
    struct Case {
        const char* text;
        int64_t value;
    };
    // Unlike TypedNumber, this knows no prefixes: "$1F" and "%101" have no leading decimal digit
    // and give 0.
    const Case cases[] = {{"", 0},
                          {"  42x", 42},
                          {"-7", -7},
                          {"+3", 3},
                          {"$1F", 0},
                          {"%101", 0},
                          {"99999999999999999999", 999999999999999999}};
    for (const Case& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

TEST(SplitLinesTest, PiecesBetweenLineFeeds) {
    using V = std::vector<std::string>;
    // There is one piece more than there are line feeds, so a closing line feed leaves an empty
    // last piece, where ReadTextLines would give none.
    EXPECT_EQ(SplitLines(""), V{""});
    EXPECT_EQ(SplitLines("a"), V{"a"});
    EXPECT_EQ(SplitLines("a\nb"), (V{"a", "b"}));
    EXPECT_EQ(SplitLines("a\n\nb\n"), (V{"a", "", "b", ""}));
}

TEST(SplitTest, AtKeepsEmptyPiecesAndWordsDropsThem) {
    using V = std::vector<std::string>;
    // For SplitAt, four commas in ",a,,b," give five pieces; an empty text gives one empty piece,
    // but no words at all.
    const struct {
        const char* text;
        char sep;
        V at, words;
    } kCases[] = {
        {"", ',', {""}, {}},
        {"a", ',', {"a"}, {"a"}},
        {"a,b", ',', {"a", "b"}, {"a", "b"}},
        {",a,,b,", ',', {"", "a", "", "b", ""}, {"a", "b"}},
        {"  run  now ", ' ', {"", "", "run", "", "now", ""}, {"run", "now"}},
        {"x|y", '|', {"x", "y"}, {"x", "y"}},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(SplitAt(c.text, c.sep), c.at) << c.text;
        EXPECT_EQ(SplitWords(c.text, c.sep), c.words) << c.text;
    }
}

TEST(CountedTextTest, WordAgreesWithTheCount) {
    // Only a count of exactly 1 takes the singular; 0 and -1 take the plural, which is the word
    // with "s" unless a third argument gives it.
    EXPECT_EQ(CountedText(0, "link"), "0 links");
    EXPECT_EQ(CountedText(1, "link"), "1 link");
    EXPECT_EQ(CountedText(2, "echo", "echoes"), "2 echoes");
    EXPECT_EQ(CountedText(1, "echo", "echoes"), "1 echo");
    EXPECT_EQ(CountedText(-1, "minute"), "-1 minutes");
    EXPECT_EQ(PluralWord(1, "post"), "post");
    EXPECT_EQ(PluralWord(3, "post"), "posts");
}

TEST(WeekdayNumberTest, ThreeLettersOrMoreOfADayName) {
    // Any start of a day's full name matches in any case once it has three letters. "mo" is too
    // short, and "monx" and "sundays" go beyond the name. Sunday is 0, and -1 means no day.
    const struct {
        const char* text;
        int day;
    } kCases[] = {{"sun", 0}, {"Mon", 1},   {"TUESDAY", 2},  {"wednes", 3},
                  {"thu", 4}, {"fri", 5},   {"saturday", 6}, {"mo", -1},
                  {"", -1},   {"monx", -1}, {"sundays", -1}, {"xyz", -1}};
    for (const auto& c : kCases) EXPECT_EQ(WeekdayNumber(c.text), c.day) << c.text;
}
