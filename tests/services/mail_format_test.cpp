// Reading and writing Internet message text: headers, encoded words, MIME bodies, dates.
#include "services/mail_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/settings.h"
#include "platform/clock.h"

namespace {

// Puts a CR before each LF so the cases below can be written with plain \n. The input must not
// hold CRs already: "\r\n" would come out as "\r\r\n".
std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Runs with TZ set, then puts the old zone back.
struct ZoneScope {
    // A copy, because the text getenv points to may change once setenv runs.
    std::string saved;
    // Tells an unset TZ from one set to an empty string; the two are put back differently.
    bool had = false;
    explicit ZoneScope(const char* zone) {
        if (const char* z = std::getenv("TZ")) {
            had = true;
            saved = z;
        }
        setenv("TZ", zone, 1);
        // The C library reads TZ again here; without it some time functions may keep using the
        // zone they read earlier.
        tzset();
    }
    ~ZoneScope() {
        if (had)
            setenv("TZ", saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

}  // namespace

// Covers the path from raw message to field value: the header block is cut off first, then single
// fields are looked up in it, then encoded words and parameters are read.
TEST(MailHeaders, FieldsAreFoundUnfoldedAndDecoded) {
    // The block ends at the first blank line. CRs are dropped, folded lines stay folded, and
    // neither the blank line nor the body is passed on.
    const std::string headers = SplitHeaderBlock(
        Crlf("SUBJECT:Hello\nFrom : not this\nX-Long: one\n two \n\tthree\nTo: x\n\nbody\n"));
    EXPECT_EQ(headers, "SUBJECT:Hello\nFrom : not this\nX-Long: one\n two \n\tthree\nTo: x\n");
    EXPECT_EQ(HeaderValue(headers, "Subject"), "Hello");
    EXPECT_EQ(HeaderValue(headers, "From"), "");  // a space before the colon
    // Unfolding removes just the line break and keeps the white space after it, so "two " followed
    // by a tab and "three" keeps both the space and the tab.
    EXPECT_EQ(HeaderValue(headers, "x-long"), "one two \tthree");
    EXPECT_EQ(HeaderValue(headers, "Missing"), "");
    // Without a blank line the whole text counts as headers, and no LF is added to the last one.
    EXPECT_EQ(SplitHeaderBlock("A: b\r\nC: d"), "A: b\nC: d");

    // Q words write a space as an underscore and other bytes as hex. The result is UTF-8 whatever
    // the word's charset: E9 in iso-8859-1 becomes C3 A9, and 80 in windows-1252 becomes the three
    // bytes of the euro sign. A word that never closes stays as written.
    const struct {
        const char *in, *out;
    } words[] = {
        {"=?utf-8?Q?=C3=A9_x?=", "\xC3\xA9 x"},
        {"=?UTF-8?B?w6k=?=   =?UTF-8?Q?a?=",
         "\xC3\xA9"
         "a"},  // the gap between words goes
        {"a =?UTF-8?Q?b?= c", "a b c"},
        {"=?utf-8?Q?broken", "=?utf-8?Q?broken"},
        {"=?iso-8859-1?Q?caf=E9?=", "caf\xC3\xA9"},
        {"=?windows-1252?Q?=80?=", "\xE2\x82\xAC"},
    };
    for (const auto& w : words) EXPECT_EQ(DecodeHeaderWords(w.in), w.out) << w.in;
    // Parameter names match in either case and the quotes are taken off; a parameter that isn't
    // there reads as empty.
    EXPECT_EQ(HeaderParameter("text/plain; charset=\"UTF-8\"; format=flowed", "CHARSET"), "UTF-8");
    EXPECT_EQ(HeaderParameter("text/plain; format=flowed", "delsp"), "");
}

TEST(MailHeaders, QuotedPrintableAndUtf8Reading) {
    // An equals sign before CR LF, LF or a lone CR is a soft break and vanishes. Hex works in both
    // cases, so =4a gives J, while =zz and a lone = at the end are kept as text.
    EXPECT_EQ(QuotedPrintableDecode("a=\r\nb=\nc=\rd=41=4a=zz="), "abcdAJ=zz=");
    // The length is given so that the zero byte gets into the string. Reading stops at that byte,
    // and the invalid FF before it becomes U+FFFD.
    EXPECT_EQ(Utf8TextOf(std::string("ok\xFF!\0rest", 8)), "ok\xEF\xBF\xBD!");
    // The same byte gives two results: ISO-8859-1 has a character at E9, US-ASCII doesn't, so
    // there it turns into U+FFFD.
    EXPECT_EQ(BytesToText("\xE9", "ISO-8859-1"), "\xC3\xA9");
    EXPECT_EQ(BytesToText("\xE9", "us-ascii"), "\xEF\xBF\xBD");
}

TEST(MailBodies, TheFirstTextPartWins) {
    // Boundaries of nested parts must differ, or the outer one ends the inner part early.
    auto nested = [](int levels) {
        std::string body = "Content-Type: text/plain\n\nfound it\n";
        // Wraps from the inside out: with two levels the text is first enclosed by b2 and then by
        // b1, so b1 is the outermost boundary.
        for (int i = levels; i > 0; --i) {
            const std::string b = "b" + std::to_string(i);
            body = "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n" + body +
                   "\n--" + b + "--\n";
        }
        return body;
    };
    // An empty result means no readable text part was found; a part that was found ends in one LF,
    // even when it is empty. Four multipart levels are still searched and a fifth is not. Flowed
    // lines ending in a space join the next one, except the signature line "-- ", and delsp drops
    // that space too. Base64 with a stray character gives no text at all rather than the part
    // before it.
    const struct {
        const char* name;
        std::string raw;
        std::string text;
    } cases[] = {
        {"no blank line", "Subject: x\nbody", ""},
        {"empty plain", "Subject: x\n\n", "\n"},
        {"plain, trailing lines cut", "Subject: x\n\nhello\n\n\n", "hello\n"},
        {"alternative takes plain",
         "Content-Type: multipart/alternative; boundary=XX\n\n--XX\nContent-Type: text/plain\n\n"
         "plain one\n--XX\nContent-Type: text/html\n\n<p>html</p>\n--XX--\n",
         "plain one\n"},
        {"html only inside a multipart",
         "Content-Type: multipart/alternative; boundary=XX\n\n--XX\nContent-Type: text/html\n\n"
         "<p>html</p>\n--XX--\n",
         ""},
        {"image then text",
         "Content-Type: multipart/mixed; boundary=XX\n\n--XX\nContent-Type: image/png\n"
         "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--XX\nContent-Type: text/plain\n\n"
         "second\n--XX--\n",
         "second\n"},
        {"top-level html", "Content-Type: text/html\n\n<p>a &amp; b</p>", "a & b\n"},
        {"html breaks and entities", "Content-Type: text/html\n\nx<br>y<br/>&lt;z&gt;&nbsp;!",
         "x\ny\n<z> !\n"},
        {"depth 4", nested(4), "found it\n"},
        {"depth 5", nested(5), ""},
        {"flowed delsp",
         "Content-Type: text/plain; format=flowed; delsp=yes\n\nsoft \nhard\n-- \nsig\n",
         "softhard\n-- \nsig\n"},
        {"flowed", "Content-Type: text/plain; format=flowed\n\nsoft \nhard\n >quoted\n",
         "soft hard\n>quoted\n"},
        {"quoted-printable soft break",
         "Content-Transfer-Encoding: quoted-printable\n\nlong=\nline =C3=A9\n",
         "longline \xC3\xA9\n"},
        {"base64 url alphabet", "Content-Transfer-Encoding: base64\n\nPz8-Pw==\n", "?\?>?\n"},
        {"stray base64", "Content-Transfer-Encoding: base64\n\naGVsbG8*\n", "\n"},
        {"latin-1", "Content-Type: text/plain; charset=iso-8859-1\n\ncaf\xE9\n", "caf\xC3\xA9\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageBodyText(Crlf(c.raw)), c.text) << c.name;
}

TEST(MailWriting, IdsNamesAndEncodedWords) {
    // A number in angle brackets needs a host after it, but any host will do; bare digits need
    // none. Whatever can't be read gives 0.
    const struct {
        const char* id;
        int64_t n;
    } ids[] = {{"<123@elsewhere.example>", 123},
               {"  123@host  ", 123},
               {"123", 123},
               {"<abc@host>", 0},
               {"<123>", 0},
               {"", 0}};
    for (const auto& c : ids) EXPECT_EQ(MessageNumberFromId(c.id), c.n) << c.id;
    EXPECT_EQ(EncodeHeaderWord("Plain subject"), "Plain subject");
    EXPECT_EQ(EncodeHeaderWord("caf\xC3\xA9"), "=?UTF-8?B?Y2Fmw6k=?=");
    // Text past the usual line length still has to start as an encoded word, and no "?= " may show
    // up to separate it from a second one.
    const std::string longer(80, 'x');
    EXPECT_EQ(EncodeHeaderWord(longer + "\xC3\xA9").rfind("=?UTF-8?B?", 0), 0u);
    EXPECT_EQ(EncodeHeaderWord(longer + "\xC3\xA9").find("?= "), std::string::npos);
    // Spaces become underscores, while the brackets, colon and slash are dropped. If nothing is
    // left, as with "!!", the name falls back to "user".
    EXPECT_EQ(LocalPartFromName("Ann Lee (1:2/3)"), "Ann_Lee_123");
    EXPECT_EQ(LocalPartFromName("!!"), "user");
    // CR, LF and DEL each become one space, so a value can't start a new header line and keeps its
    // length.
    EXPECT_EQ(HeaderSafeText("two\r\nlines\x7f"), "two  lines ");
    // A global that outlives this test, so the last line sets it to localhost again for tests that
    // expect that host.
    BoardSettings.hostname = "bbs.example";
    EXPECT_EQ(MailFromAddress("J\xC3\xB6rg"), "=?UTF-8?B?SsO2cmc=?= <Jrg@bbs.example>");
    BoardSettings.hostname = "localhost";
}

TEST(MailWriting, DatesCarryTheOffsetOfTheirOwnTime) {
    // Stored times are local clock seconds: 2026-01-15 10:00:00 and 2026-07-15 10:00:00.
    const int64_t winter = MakeLocalSeconds(2026, 1, 15, 10, 0, 0);
    // Both values are made before a zone is set and then printed under several. The clock reading
    // must stay at 10:00:00 while the offset alone changes.
    const int64_t summer = MakeLocalSeconds(2026, 7, 15, 10, 0, 0);
    {
        ZoneScope zone("UTC");
        EXPECT_EQ(MailDate(winter), "Thu, 15 Jan 2026 10:00:00 +0000");
    }
    {
        // A TZ string counts hours west as positive, the reverse of a mail date, hence -0530.
        ZoneScope zone("XST5:30");  // five hours thirty west of UTC
        EXPECT_EQ(MailDate(winter), "Thu, 15 Jan 2026 10:00:00 -0530");
    }
    {
        // Needs the system's time zone data; a named zone is used because its offset differs
        // between January and July.
        ZoneScope zone("Europe/London");
        EXPECT_EQ(MailDate(winter), "Thu, 15 Jan 2026 10:00:00 +0000");
        EXPECT_EQ(MailDate(summer), "Wed, 15 Jul 2026 10:00:00 +0100");
    }
    // This runs in whatever zone the process has, so the comparison stops after 25 characters,
    // just before the offset. The day isn't padded, but the clock fields are.
    EXPECT_EQ(MailDate(MakeLocalSeconds(2026, 12, 3, 8, 5, 9)).substr(0, 25),
              "Thu, 3 Dec 2026 08:05:09 ");
    // Every field at its widths, years outside four digits included.
    ZoneScope zone("XST-13:45");  // thirteen forty-five east of UTC
    // The zone has one fixed offset, so all rows end alike. 13:45 on 1 January 1970 is midnight
    // UTC there, the zero of Unix time. Year 999 is padded to four digits and year 10000 prints
    // all five.
    const struct {
        int year, month, day, hour, minute, second;
        const char* text;
    } cases[] = {
        {2026, 2, 9, 0, 0, 0, "Mon, 9 Feb 2026 00:00:00 +1345"},
        {1999, 12, 31, 23, 59, 59, "Fri, 31 Dec 1999 23:59:59 +1345"},
        {1970, 1, 1, 13, 45, 0, "Thu, 1 Jan 1970 13:45:00 +1345"},
        {999, 3, 10, 7, 8, 9, "Sun, 10 Mar 0999 07:08:09 +1345"},
        {10000, 1, 1, 12, 0, 0, "Sat, 1 Jan 10000 12:00:00 +1345"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailDate(MakeLocalSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second)),
                  c.text);
}
