// Importing REP packets: text decoding, the refusals, where each reply goes, the report's
// sentences, the dupe keys that keep a reply from being taken twice, and the limits on what
// a packet may make the board read.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/moderation.h"
#include "platform/files.h"
#include "qwk_fixture.h"

namespace {

// Feeds reply packets to ImportRepPacket and checks both the report it returns and the rows it
// leaves in messages, mail and fidodupes. A reply that is taken leaves a key in fidodupes, and a
// later import that finds the key counts the reply as already here. Those keys last for the whole
// test, so a case that needs a reply taken afresh must clear them or change the text. The first
// test covers only DecodeQwkText, which chooses between UTF-8 and CP437 for a whole text.
TEST(QwkTextTest, DecodesUtf8OrCp437) {
    // One byte that breaks UTF-8 turns the whole text to CP437: a lone C3 at the end is the box
    // character of that code, not a cut-off letter. Tabs are dropped, CR LF becomes a line feed,
    // and the text ends at a zero byte, which is why the length is passed explicitly.
    struct Case {
        std::string bytes, expected;
    } const cases[] = {
        {"caf\xC3\xA9\nnext", "caf\xC3\xA9\nnext"},
        // 0xE3 line ends make it CP437: C3 and A9 become the characters of those bytes.
        {"caf\xC3\xA9\xE3next", "caf\xE2\x94\x9C\xE2\x8C\x90\nnext"},
        {"plain\r\ntext\t!", "plain\ntext!"},
        {"\x82t\xE9", "\xC3\xA9t\xCE\x98"},
        {"cut \xC3", "cut \xE2\x94\x9C"},
        {"stray \xA9 byte", "stray \xE2\x8C\x90 byte"},
        {std::string("\xE2\x82\xAC up to\0 zero", 15), "\xE2\x82\xAC up to"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeQwkText(c.bytes.data(), c.bytes.size()), c.expected) << c.bytes;
    }
}

class QwkRepTest : public QwkTest {
  protected:
    int64_t sysop = 0, ann = 0, john = 0, general = 0, other = 0, locked = 0;
    void SetUp() override {
        QwkTest::SetUp();
        // Takes the first user row, so that mail to "Sysop" can't pass by simply going to the
        // first user. Of the two users at level 100, the test expects Root, who was added first.
        AddUser("Nobody", 20);
        sysop = AddUser("Root", 100);
        AddUser("Second Sysop", 100);
        ann = AddUser("Ann", 50);
        john = AddUser("John Smith", 50);
        general = AddArea("General");
        other = AddArea("Other");
        // Ann's level of 50 is enough to see this area but not to write in it, which the import
        // reports by the area's name.
        locked = AddArea("Locked", 10, 90);
    }
    std::string Import(const std::string& msg) {
        return ImportRepPacket(ann, Zip({{"TESTBBS.MSG", msg}}));
    }
    int64_t Mails(int64_t to) {
        return QueryInt("SELECT COUNT(*) FROM mail WHERE touser = :t", {{":t", to}});
    }
};

TEST_F(QwkRepTest, RefusalsComeAloneAndWriteNothing) {
    const std::string notZip = dir.string() + "/plain.rep";
    ASSERT_TRUE(WriteWholeFile(notZip, "this is not a zip at all"));
    const std::string reply = Block0() + Reply(' ', "1", "All", "Hi", "Hello");
    // In the fifth row neither entry will do: the .MSG is 100 bytes, less than one block, and the
    // valid reply has the wrong extension. The sixth has only block 0 and so no replies.
    struct Case {
        int64_t user;
        std::string path, expected;
    } const cases[] = {
        {0, Zip({{"A.MSG", reply}}, "a.rep"), "Who are you?"},
        {9999, Zip({{"A.MSG", reply}}, "b.rep"), "Who are you?"},
        {ann, notZip, "That isn't a REP packet (a zip)."},
        {ann, dir.string() + "/missing.rep", "That isn't a REP packet (a zip)."},
        {ann, Zip({{"A.MSG", std::string(100, ' ')}, {"B.TXT", reply}}, "c.rep"),
         "There's no .MSG file in that packet."},
        {ann, Zip({{"TESTBBS.MSG", Block0()}}, "d.rep"), "There were no messages in that packet."},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportRepPacket(c.user, c.path), c.expected) << c.path;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages") + Count("SELECT COUNT(*) FROM mail") +
                  Count("SELECT COUNT(*) FROM fidodupes"),
              0);
    // The first .msg of at least one block is the reply file, in any case.
    EXPECT_EQ(ImportRepPacket(ann, Zip({{"short.msg", "x"}, {"x/any.msg", reply}}, "e.rep")),
              "1 posted, 0 sent as private mail.");
}

TEST_F(QwkRepTest, EveryReplyGoesWhereItSays) {
    const int64_t johns = Post(general, "John Smith", john, "Question", "?");
    const int64_t elsewhere = Post(other, "Cy", 0, "Elsewhere", "x");
    ASSERT_TRUE(SetUserField(ann, "signature", "-- Ann"));
    // The area is read from the number field, or from the 16-bit field when the number is 0. A
    // status of * or + makes a reply private, even with an area given. Subject and To lines at the
    // top of the text replace the header's fields.
    const std::string msg =
        Block0("OTHERBBS") + Reply('*', "0", "Sysop", "To the sysop", "Private words") +
        Reply(' ', "0", "", "By the small field", "Posted in general", "0", int(general)) +
        Reply(' ', std::to_string(general), "JOHN SMITH", "Re: Question", "An answer",
              std::to_string(johns)) +
        Reply(' ', std::to_string(general), "all", "Other area ref", "Text",
              std::to_string(elsewhere)) +
        Reply('+', std::to_string(other), "john smith", "Private by status", "Just you") +
        Reply(' ', std::to_string(general), "All", "short",
              "Subject: A much longer subject than fits\nTo: ann\n\nThe body\n\n-- Ann\n\n") +
        Reply(' ', std::to_string(general), "TESTBBS", "CONFIG", "ADD 1") +
        Reply(' ', std::to_string(general), "All", "Empty", "   \n \n") +
        Reply('*', "0", "Ghost", "Lost", "Nobody reads this") +
        Reply(' ', "77", "All", "Nowhere", "x") +
        Reply(' ', std::to_string(locked), "All", "Locked out", "x");
    // Eleven replies go in but only nine are counted: the CONFIG message to the board's own id and
    // the reply with a blank body are passed over without a word.
    EXPECT_EQ(Import(msg),
              "(The packet says it's for OTHERBBS, not TESTBBS: taken anyway.)\n"
              "Not sent: private mail to Ghost, who isn't a user here.\n"
              "Not posted: Nowhere (there's no area 77).\n"
              "Not posted: Locked out (you can't write in Locked).\n"
              "4 posted, 2 sent as private mail, 3 not taken.");
    const auto logs = Logged();
    EXPECT_TRUE(std::find(logs.begin(), logs.end(),
                          "qwk: Ann uploaded replies: 4 posted, 2 mailed") != logs.end());

    auto mail = QueryRows("SELECT fromuser, fromname, touser, subject, body FROM mail ORDER BY id");
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(mail[0].Int(0), ann);
    EXPECT_EQ(mail[0].Text(1), "Ann");
    EXPECT_EQ(mail[0].Int(2), sysop);
    // The import adds the signature after a blank line.
    EXPECT_EQ(mail[0].Text(4), "Private words\n\n-- Ann");
    EXPECT_EQ(mail[1].Int(2), john);

    auto posts = QueryRows(
        "SELECT area, fromuser, toname, subject, body, replyto FROM messages WHERE fromuser = :u "
        "ORDER BY id",
        {{":u", ann}});
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].Int(0), general);
    EXPECT_EQ(posts[0].Text(2), "All");
    // The name is stored as the user's handle is spelled, not in the reader's capitals.
    EXPECT_EQ(posts[1].Text(2), "John Smith");
    EXPECT_EQ(posts[1].Int(5), johns);
    EXPECT_EQ(posts[2].Text(2), "All");
    EXPECT_EQ(posts[2].Int(5), 0);  // the answered message is in another area
    EXPECT_EQ(posts[3].Text(2), "Ann");
    EXPECT_EQ(posts[3].Text(3), "A much longer subject than fits");
    EXPECT_EQ(posts[3].Text(4), "The body\n\n-- Ann");  // the signature was there already
    // Four posts and two mails leave a key each, and the three refused replies leave none. Each
    // underscore matches exactly one character, so the pattern also fixes the key's length.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fidodupes WHERE msgid LIKE 'qwk " + std::to_string(ann) +
                    " ________________________________'"),
              6);

    // Again: every reply taken is already here, the others are tried again.
    EXPECT_EQ(Import(msg),
              "(The packet says it's for OTHERBBS, not TESTBBS: taken anyway.)\n"
              "Not sent: private mail to Ghost, who isn't a user here.\n"
              "Not posted: Nowhere (there's no area 77).\n"
              "Not posted: Locked out (you can't write in Locked).\n"
              "0 posted, 0 sent as private mail, 6 already here, 3 not taken.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail"), 2);
}

TEST_F(QwkRepTest, RecordWalkStopsAtABrokenRecord) {
    // The block count must be a number of at least the header plus text and must fit in the bytes
    // left: a count of 3 fails on a record of two blocks. A tail under 128 bytes isn't a record at
    // all. The last row is sound and is posted.
    struct Case {
        std::string tail;
        int64_t posted;
    } const cases[] = {
        {Reply(' ', "1", "All", "Bad", "x", "0", 0, "0"), 1},
        {Reply(' ', "1", "All", "Bad", "x", "0", 0, "abc"), 1},
        {Reply(' ', "1", "All", "Long", "x", "0", 0, "3"), 1},
        {Reply(' ', "1", "All", "Big", "x", "0", 0, "999999"), 1},
        {std::string(100, 'z'), 1},
        {Reply(' ', "1", "All", "Fine", "y"), 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Cleared keys and a new number in the text make the first reply count as new in every
        // round.
        ASSERT_TRUE(ExecSql("DELETE FROM fidodupes"));
        const std::string msg =
            Block0() +
            Reply(' ', std::to_string(general), "All", "First", "first " + std::to_string(n++)) +
            c.tail;
        // The walk ends without a sentence or a "not taken" count, and the reply before the broken
        // record stays posted.
        EXPECT_EQ(Import(msg), std::to_string(c.posted) + " posted, 0 sent as private mail.")
            << c.tail.substr(0, 128);
    }
}

TEST_F(QwkRepTest, FilterRejectionIsTakenButAFailedMailIsTriedAgain) {
    ModerationSettings.action = "reject";
    ModerationSettings.words = {"badword"};
    const std::string msg = Block0() +
                            Reply(' ', std::to_string(general), "All", "Rude", "a badword here") +
                            Reply('*', "0", "John Smith", "Hello", "Private");
    // A mail insert that fails keeps no key: the reply is counted as not taken.
    ASSERT_TRUE(
        ExecSql("CREATE TRIGGER nomail BEFORE INSERT ON mail BEGIN SELECT "
                "RAISE(ABORT, 'full'); END"));
    // Only the failed mail is counted. The filtered post is neither posted nor "not taken", but it
    // keeps its key, so the next import finds it already here instead of running it through again.
    EXPECT_EQ(Import(msg), "0 posted, 0 sent as private mail, 1 not taken.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fidodupes"), 1);
    ASSERT_TRUE(ExecSql("DROP TRIGGER nomail"));
    // With the trigger gone the same packet delivers the mail, which works only because the failed
    // attempt left no key.
    EXPECT_EQ(Import(msg), "0 posted, 1 sent as private mail, 1 already here.");
    EXPECT_EQ(Mails(john), 1);
}

TEST_F(QwkRepTest, OversizedReplyFileIsPassedOver) {
    // One block over the cap. Such an entry is treated as if it weren't there, so a later .MSG in
    // the same zip can still be used.
    const std::string huge(kRepEntryCap + 128, ' ');
    const std::string reply = Block0() + Reply(' ', std::to_string(general), "All", "Hi", "x");
    EXPECT_EQ(ImportRepPacket(ann, Zip({{"BIG.MSG", huge}})),
              "There's no .MSG file in that packet.");
    EXPECT_EQ(ImportRepPacket(ann, Zip({{"BIG.MSG", huge}, {"OK.MSG", reply}}, "two.rep")),
              "1 posted, 0 sent as private mail.");
}

}  // namespace
