// Packing: the packet id, the MESSAGES.DAT records byte by byte, what a packet holds (and
// leaves out), its control files and zip entries, and the pending list applied afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "core/settings.h"
#include "core/text.h"
#include "files/qwk_data.h"
#include "messages/message_base.h"
#include "platform/files.h"
#include "qwk_fixture.h"
#include "web/bbs/pending_read.h"

namespace {

using QwkPackTest = QwkTest;

// Follows a packet from its name to the marks set after delivery. The first tests call QwkPacketId
// and WriteQwkMessage directly; the latter appends to the shared QwkDataBuffer, so ResetQwkData
// has to come before each record that is checked alone. The later ones fill a small board, run
// PackQwkPacket and read the zip back. Packing marks nothing itself: it returns a count and a
// pending string, which MarkPendingRead later turns into read flags and lastread marks.
TEST_F(QwkPackTest, PacketIdComesFromTheIdOrTheBoardName) {
    // Only letters and digits survive, in upper case and at most eight of them. An id such as !!--
    // that leaves nothing gives ORVIK at once; the board's name isn't tried.
    struct Case {
        const char *qwkId, *name, *expected;
    } const cases[] = {
        {"orvik-1", "Any", "ORVIK1"}, {"", "My BBS!", "MYBBS"}, {"abcdefghij", "Any", "ABCDEFGH"},
        {"!!--", "My BBS", "ORVIK"},  {"", "***", "ORVIK"},
    };
    for (const Case& c : cases) {
        BoardSettings.qwk_id = c.qwkId;
        BoardSettings.name = c.name;
        EXPECT_EQ(QwkPacketId(), c.expected) << c.qwkId << " / " << c.name;
    }
}

TEST_F(QwkPackTest, RecordHeaderAndTextBlocks) {
    // 2026-05-28 20:26:40 local, as the fixture's clock reads it.
    ResetQwkData();
    WriteQwkMessage(70000, 4711, false, kNow, "Bob Smith", "ann", "Hi there",
                    "line one\r\nline two\rend \xC3\xA9\xC5\x82", 12);
    const std::string& d = QwkDataBuffer.bytes;
    // One header block and one text block. The size is asserted first because the fixed offsets
    // below rely on it.
    ASSERT_EQ(d.size(), 256u);
    // The expected date and time go through the local clock too, so the test holds in any time
    // zone.
    LocalTime t = SplitLocalSeconds(kNow);
    char date[16], time[8];
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", t.month, t.day, t.year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d", t.hour, t.minute);
    EXPECT_EQ(d.substr(0, 1), " ");
    EXPECT_EQ(d.substr(1, 7), "4711   ");
    EXPECT_EQ(d.substr(8, 8), date);
    EXPECT_EQ(d.substr(16, 5), time);
    EXPECT_EQ(d.substr(21, 25), QwkTest::Field("BOB SMITH", 25));
    EXPECT_EQ(d.substr(46, 25), QwkTest::Field("ANN", 25));
    EXPECT_EQ(d.substr(71, 25), QwkTest::Field("Hi there", 25));
    EXPECT_EQ(d.substr(96, 12), std::string(12, ' '));
    EXPECT_EQ(d.substr(108, 8), "12      ");
    EXPECT_EQ(d.substr(116, 6), "2     ");
    // 70000 keeps its low 16 bits: 0x1170.
    EXPECT_EQ(d.substr(122, 6), std::string("\xE1\x70\x11\x00\x00 ", 6));
    // CR LF and a bare CR each become one 0xE3, and the last line gets one as well. The e with an
    // acute accent exists in CP437 as 0x82; the crossed l doesn't, so its ASCII fallback stands
    // in.
    std::string text = std::string("line one\xE3line two\xE3") + "end \x82" +
                       static_cast<char>(AsciiFallback(U'\u0142')) + "\xE3";
    EXPECT_EQ(d.substr(128, text.size()), text);
    EXPECT_EQ(d.find_first_not_of(' ', 128 + text.size()), std::string::npos);
}

TEST_F(QwkPackTest, BodyLengthsFillWholeBlocks) {
    // Blocks include the header, and the closing 0xE3 counts as text: 127 letters and the line end
    // fill one block exactly, while 128 letters need 129 bytes and so a second text block. An
    // empty body still takes one.
    struct Case {
        std::string body;
        size_t blocks;
    } const cases[] = {{"", 2}, {std::string(127, 'a'), 2}, {std::string(128, 'a'), 3}, {"\n", 2}};
    for (const Case& c : cases) {
        ResetQwkData();
        WriteQwkMessage(0, 1, true, kNow, "a", "b", "c", c.body, 0);
        const std::string& d = QwkDataBuffer.bytes;
        ASSERT_EQ(d.size(), c.blocks * 128) << c.body.size();
        EXPECT_EQ(TrimSpaces(d.substr(116, 6)), std::to_string(c.blocks));
        EXPECT_EQ(d[0], '*');
        EXPECT_EQ(d.substr(108, 8), "0       ");
        EXPECT_EQ(d.substr(123, 2), std::string(2, '\0'));
    }
    ResetQwkData();
    WriteQwkMessage(0, 1, true, kNow, "a", "b", "c", std::string(127, 'a'), 0);
    // The line end sits in the very last byte of the block. Without the cast a signed char would
    // compare as a negative number and never equal 0xE3.
    EXPECT_EQ(static_cast<uint8_t>(QwkDataBuffer.bytes[255]), 0xE3);
    ResetQwkData();
    WriteQwkMessage(0, 1, true, kNow, "a", "b", "c", "", 0);
    EXPECT_EQ(QwkDataBuffer.bytes.substr(128), "\xE3" + std::string(127, ' '));
}

TEST_F(QwkPackTest, LongFieldsLeadTheText) {
    const std::string subject = "A subject of thirty characters";
    const std::string from = "Somebody With A Rather Long Name";
    ASSERT_EQ(subject.size(), 30u);
    ResetQwkData();
    WriteQwkMessage(1, 2, false, kNow, "All", from, subject, "Body", 0);
    const std::string& d = QwkDataBuffer.bytes;
    EXPECT_EQ(d.substr(71, 25), subject.substr(0, 25));
    EXPECT_EQ(d.substr(46, 25), UpperAscii(from).substr(0, 25));
    // The header cuts both fields to 25 bytes, so the full values lead the text, with the sender
    // in its own case. A blank line then parts them from the body. "All" fits its field and gets
    // no line.
    const std::string text =
        "From: " + from + "\xE3" + "Subject: " + subject + "\xE3\xE3" + "Body\xE3";
    EXPECT_EQ(d.substr(128, text.size()), text);
}

class QwkPackingTest : public QwkTest {
  protected:
    int64_t ann = 0, bob = 0, general = 0, quiet = 0, sysopOnly = 0, wide = 0;
    void SetUp() override {
        QwkTest::SetUp();
        BoardSettings.name = "Test Board";
        BoardSettings.location = "Testville";
        BoardSettings.sysop = "Root";
        BoardSettings.hostname = "bbs.example";
        BoardSettings.telnet_port = 2323;
        ann = AddUser("Ann", 50);
        bob = AddUser("Bob", 50);
        general = AddArea("General", 10, 20, 0, "", "", 1);
        quiet = AddArea("A quiet area with a long long name", 10, 20, 0, "", "", 2);
        sysopOnly = AddArea("Sysops", 100, 100, 0, "", "", 3);
        // Inserted by hand to force an id above 65535: message headers can hold only its low 16
        // bits, while CONTROL.DAT and the pending list carry 70000 in full.
        ASSERT_TRUE(ExecSql("INSERT INTO areas(id, name, sort) VALUES(70000, 'Wide', 4)"));
        wide = 70000;
    }
    // The file name repeats the qwk_id that QwkTest::SetUp sets, so the two must change together.
    std::string PacketPath() { return QwkUserFolder(ann) + "TESTBBS.QWK"; }
};

TEST_F(QwkPackingTest, PacketHoldsUnreadMailAndNewMessagesOnly) {
    const int64_t m1 = Mail(ann, "Bob", "First", "one");
    Mail(ann, "Bob", "Old", "seen", 1);
    Mail(bob, "Ann", "Not hers", "x");
    const int64_t m2 = Mail(ann, "Cy", "Second", "two");
    const int64_t g1 = Post(general, "Bob", bob, "g1", "b");
    const int64_t g2 = Post(general, "Bob", bob, "g2", "b");
    const int64_t g3 = Post(general, "Bob", bob, "g3", "b", g2);
    RaiseLastRead(ann, general, g1);
    const int64_t q1 = Post(quiet, "Bob", bob, "q1", "b");
    RaiseLastRead(ann, quiet, q1);
    Post(sysopOnly, "Root", 0, "secret", "b");
    const int64_t w1 = Post(wide, "Bob", bob, "w1", "b");

    std::string pending;
    EXPECT_EQ(PackQwkPacket(ann, 50, "Ann", pending), 5);
    // Mail ids come before the semicolon, then one area:highest id pair for each area that gave
    // messages. General gave g2 and g3 but names only g3, since a mark covers everything below it.
    // The quiet area is read up to q1, and the sysop area is closed to level 50. That makes 2 + 2
    // + 1 = 5 messages.
    EXPECT_EQ(pending, std::to_string(m1) + "," + std::to_string(m2) + ";" +
                           std::to_string(general) + ":" + std::to_string(g3) +
                           ",70000:" + std::to_string(w1));
    // Nothing is marked until the packet has gone out.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail WHERE isread = 0"), 3);
    EXPECT_EQ(Mark(ann, general), g1);

    auto entries = Unzip(PacketPath());
    ASSERT_EQ(entries.size(), 4u);
    // The file ends with the zip's end record (no comment), not with padding after it.
    std::string whole;
    ASSERT_TRUE(ReadWholeFile(PacketPath(), whole));
    // The end record is 22 bytes long; with a shorter file the subtraction below would wrap
    // around.
    ASSERT_GT(whole.size(), 22u);
    EXPECT_EQ(whole.substr(whole.size() - 22, 4), "PK\x05\x06");
    EXPECT_EQ(entries[0].first, "MESSAGES.DAT");
    EXPECT_EQ(entries[1].first, "CONTROL.DAT");
    EXPECT_EQ(entries[2].first, "DOOR.ID");
    EXPECT_EQ(entries[3].first, "HELLO");
    const std::string& dat = entries[0].second;
    EXPECT_EQ(dat.substr(0, 128), QwkTest::Field("Produced by Orvik 1.1.0, written in C++.", 128));
    ASSERT_EQ(dat.size(), 128u * 11);
    // Mail first (private, conference 0, to the caller), then the areas in their order.
    EXPECT_EQ(dat.substr(128, 8), "*" + QwkTest::Field(std::to_string(m1), 7));
    EXPECT_EQ(dat.substr(128 + 21, 25), QwkTest::Field("ANN", 25));
    // The two mails take blocks 1 to 4 and g2 takes 5 and 6, so g3 starts at block 7 and w1 at
    // block 9.
    const size_t g3At = 128 * 7;  // block 0, then records of two blocks each
    EXPECT_EQ(dat.substr(g3At + 1, 7), QwkTest::Field(std::to_string(g3), 7));
    EXPECT_EQ(dat.substr(g3At + 108, 8), QwkTest::Field(std::to_string(g2), 8));
    EXPECT_EQ(dat.substr(128 * 9 + 123, 2), std::string("\x70\x11", 2));

    const std::string control =
        "Test Board\r\nTestville\r\ntelnet://bbs.example:2323\r\nRoot, Sysop\r\n00000,TESTBBS\r\n";
    EXPECT_EQ(entries[1].second.substr(0, control.size()), control);
    // The 5 is the message count and the 3 is one less than the four conferences listed. The quiet
    // area is listed though it has nothing new, its name cut to 25 bytes with the trailing space
    // kept; the sysop area is left out.
    const std::string rest = "ANN\r\n\r\n0\r\n5\r\n3\r\n0\r\nPrivate mail\r\n" +
                             std::to_string(general) + "\r\nGeneral\r\n" + std::to_string(quiet) +
                             "\r\nA quiet area with a long \r\n" +
                             "70000\r\nWide\r\nHELLO\r\nNEWS\r\nGOODBYE\r\n";
    EXPECT_NE(entries[1].second.find("\r\n" + rest), std::string::npos) << entries[1].second;
    EXPECT_EQ(entries[2].second,
              "DOOR = Orvik\r\nVERSION = 1.1.0\r\nSYSTEM = Orvik 1.1.0\r\nCONTROLNAME = "
              "TESTBBS\r\nMIXEDCASE = YES\r\n");
    EXPECT_EQ(entries[3].second,
              "Welcome to Test Board, Ann.\r\nThis packet has 5 messages.\r\nReply in your "
              "reader, and upload the .REP at the Offline mail menu (R).\r\n");

    // Packing again finds the same and rebuilds the same packet.
    std::string again;
    EXPECT_EQ(PackQwkPacket(ann, 50, "Ann", again), 5);
    EXPECT_EQ(again, pending);
    EXPECT_EQ(Unzip(PacketPath())[0].second, dat);
}

TEST_F(QwkPackingTest, NothingNewWritesNoPacketAndKeepsTheOld) {
    ASSERT_TRUE(MakeQwkUserFolder(ann));
    ASSERT_TRUE(WriteWholeFile(PacketPath(), "old"));
    // Filled beforehand to show that packing replaces the string even when it finds nothing.
    std::string pending = "junk";
    EXPECT_EQ(PackQwkPacket(ann, 50, "Ann", pending), 0);
    EXPECT_EQ(pending, ";");
    std::string kept;
    EXPECT_TRUE(ReadWholeFile(PacketPath(), kept));
    EXPECT_EQ(kept, "old");
}

TEST_F(QwkPackingTest, AreaLimitBindsMessagesButNeverMail) {
    ASSERT_TRUE(ExecSql("BEGIN"));
    for (int i = 0; i < 2500; ++i) Mail(ann, "Bob", "m", "b");
    for (int i = 0; i < 15; ++i) Post(general, "Bob", bob, "p", "b");
    ASSERT_TRUE(ExecSql("COMMIT"));
    std::string pending;
    EXPECT_EQ(PackQwkPacket(ann, 50, "Ann", pending), 2500);
    // 2500 ids have 2499 commas between them, so no area pair follows: the mail left no room for
    // posts.
    EXPECT_EQ(std::count(pending.begin(), pending.end(), ','), 2499);
    EXPECT_EQ(pending.back(), ';');

    ASSERT_TRUE(ExecSql("UPDATE mail SET isread = 1"));
    BoardSettings.qwk_max = 10;
    EXPECT_EQ(PackQwkPacket(ann, 50, "Ann", pending), 10);
    // With the mail read, ten of the fifteen posts fit. The pair names the tenth id, not the
    // newest, so the five left behind stay above the mark.
    EXPECT_EQ(pending, ";" + std::to_string(general) + ":" +
                           QueryText("SELECT id FROM messages ORDER BY id LIMIT 1 OFFSET 9"));
}

TEST_F(QwkPackingTest, PendingListMarksOnlyWhatItNamesAndNeverLowers) {
    const int64_t m1 = Mail(ann, "Bob", "a", "b");
    const int64_t m2 = Mail(ann, "Bob", "a", "b");
    const int64_t other = Mail(bob, "Ann", "a", "b");
    RaiseLastRead(ann, quiet, 50);
    // Only m1 and general:40 have an effect. Bob's mail isn't Ann's to mark, quiet:20 is below the
    // mark of 50, and malformed pieces are dropped. If "7 OR 1=1" reached the query as SQL, m2
    // would be marked too.
    MarkPendingRead(ann, std::to_string(m1) + ",x1,," + std::to_string(other) + ",7 OR 1=1;" +
                             std::to_string(general) + ":40," + std::to_string(quiet) +
                             ":20,:5,9:,a:b,12");
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", m1}}), 1);
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", m2}}), 0);
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", other}}), 0);
    EXPECT_EQ(Mark(ann, general), 40);
    EXPECT_EQ(Mark(ann, quiet), 50);
    // One row each for General and the quiet area: the broken pairs created none.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM lastread"), 2);
    MarkPendingRead(ann, ";");
    MarkPendingRead(ann, "");
    // A list without a semicolon is still read as mail ids.
    MarkPendingRead(ann, std::to_string(m2));
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", m2}}), 1);
}

}  // namespace
