// The tosser on a real database with packets made here: echomail stored once and passed on
// with SEEN-BY and PATH, the dupe keys, netmail to callers, the sysop and in transit, the
// unsecure folder, bundles that can't be read, loose files, and a store failing mid-packet.
#include "fidonet/toss.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "fidonet/fido_setup.h"
#include "fidonet/packet.h"
#include "fidonet/scan_out.h"
#include "files/qwk_zip.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

struct Msg {
    FidoAddress orig, dest;
    std::string to, from, subject, text;
};

// A type-2 packet of the messages.
std::string Packet(const std::vector<Msg>& msgs) {
    // The link serves only as a buffer: AddPackedMessage builds the packet in it, and it never
    // joins FidoLinks.
    FidoLink scratch;
    scratch.address = FidoAddress{21, 1, 100, 0};
    for (const Msg& m : msgs)
        AddPackedMessage(scratch, m.orig, m.dest, 0, NowSeconds(), m.to, m.from, m.subject, m.text);
    // A zero word where the next message's type would stand ends the packet.
    PutPacketU16(scratch, 0);
    // packetLength says how much of the buffer is in use, so it sets the size here and not the
    // buffer itself.
    return std::string(reinterpret_cast<const char*>(scratch.packet.data()), scratch.packetLength);
}

// kA and kB are the addresses of links 1 and 2, kOwn is this board, and kFar belongs to no link.
const FidoAddress kA{21, 1, 1, 0}, kB{21, 1, 2, 0}, kOwn{21, 1, 100, 0}, kFar{21, 5, 5, 0};

// Builds echomail text in the order it has on the wire: AREA, kludges, body, tearline, origin,
// then SEEN-BY and PATH. An empty msgid leaves out the MSGID line. The AREA line is 13 characters
// long, which the character set test relies on to cut it off.
std::string Echo(const std::string& msgid, const std::string& body,
                 const std::string& tail = "SEEN-BY: 1/1\r\x01PATH: 1/1\r") {
    return "AREA:GENERAL\r" + (msgid.empty() ? "" : "\x01MSGID: " + msgid + "\r") + "\x01PID: X\r" +
           body + "\r--- X\r * Origin: There (21:1/1)\r" + tail;
}

// Links 1 and 2 name no areas and so take any echo, while link 3 takes only OTHER. No echo is set
// up in the ini, so GENERAL has to be made by the tosser.
class TossTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir, in;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        in = dir + "in/";
        ResetFidoService();
        SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 12, 0, 0));
        BoardSettings.iniPath = dir + "orvik.ini";
        std::ofstream(BoardSettings.iniPath)
            << "[fido]\naddress = 21:1/100@fidonet\ninbound = " << in << "\noutbound = " << dir
            << "out\n[fido.link.1]\naddress = 21:1/1\n[fido.link.2]\naddress = 21:1/2\n"
               "[fido.link.3]\naddress = 21:1/3\nareas = OTHER\n";
        LoadFidoConfig();
        ASSERT_TRUE(FidoSettings.on);
        // The order gives the ids: Ann becomes user 1 and Boss, whose level 200 makes him the
        // sysop, user 2. The netmail test counts on both.
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES('Ann', 'x', 50, 1)");
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES('Boss', 'x', 200, 1)");
        // The tests count all rows of messages, so the table has to start out empty.
        ExecSql("DELETE FROM messages");
    }
    void TearDown() override {
        ResetFidoSettings();
        ResetCrashDestinations();
        SetTestNowSeconds(-1);
    }
    // The sub folder must end in a slash, as it is simply put between the inbound and the name.
    void Drop(const std::string& name, const std::string& bytes, const std::string& sub = "") {
        MakeFolders(in + sub);
        std::ofstream(in + sub + name, std::ios::binary) << bytes;
    }
    static int64_t Count(const std::string& sql) { return QueryInt(sql); }
    static bool Logged(const std::string& text) {
        for (const std::string& line : CaughtLog::Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The texts of the packed messages waiting in a link's packet.
    static std::vector<std::string> Queued(const FidoLink& link) {
        // What the tosser passes on sits in the link's packet in memory until a flush, so it is
        // read there and not from a bundle. With a length of 0 the loop doesn't run at all.
        std::vector<std::string> out;
        const std::string p(reinterpret_cast<const char*>(link.packet.data()), link.packetLength);
        size_t pos = kPacketHeaderBytes;
        while (pos + 14 <= p.size() && p[pos] == 2) {
            pos += 14;
            for (int i = 0; i < 5; ++i) {
                const size_t end = p.find('\0', pos);
                // The fifth text is the message itself; the date, names and subject before it are
                // skipped.
                if (i == 4) out.push_back(p.substr(pos, end - pos));
                pos = end + 1;
            }
        }
        return out;
    }
};

TEST_F(TossTest, EchomailIsStoredOncePassedOnAndKeyedAgainstDupes) {
    const std::string text = Echo("21:1/1 0001", "Hello there");
    Drop("a.pkt", Packet({{kA, kOwn, "All", "Ann Far", "Hi", text}}));
    TossInboundFolder(in, false);
    EXPECT_FALSE(fs::exists(in + "a.pkt"));
    // The stored body has lost AREA, the kludges, SEEN-BY and PATH, but keeps tearline and origin,
    // with LF for CR. It is marked as exported, so the next scan-out doesn't send it out once
    // more.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages m JOIN areas a ON a.id = m.area WHERE "
                    "a.echotag = 'GENERAL' AND m.body = 'Hello there\n--- X\n * Origin: There "
                    "(21:1/1)' AND m.exported = 1 AND m.msgid = '21:1/1 0001'"),
              1);
    EXPECT_TRUE(Logged("fido: new echo area GENERAL"));
    // Passed to 1/2 only: not back to 1/1, not to 1/3 which doesn't carry it.
    EXPECT_TRUE(Queued(FidoLinks[0]).empty());
    EXPECT_TRUE(Queued(FidoLinks[2]).empty());
    const auto passed = Queued(FidoLinks[1]);
    ASSERT_EQ(passed.size(), 1u);
    // SEEN-BY gains the receiver 2 and this board's 100, and PATH gains only this board. The MSGID
    // stays as it came, since other systems know the message by it.
    EXPECT_EQ(passed[0],
              "AREA:GENERAL\r\x01MSGID: 21:1/1 0001\r\x01PID: X\rHello there\r--- X\r"
              " * Origin: There (21:1/1)\rSEEN-BY: 1/1 2 100\r\x01PATH: 1/1 1/100\r");
    // The same message from the other link, and the same packet again: nothing new.
    Drop("b.pkt", Packet({{kB, kOwn, "All", "Ann Far", "Hi", text}}));
    // One copy comes from the other link and one from the same link again. Both have the MSGID
    // already on record, so neither is stored or queued.
    Drop("c.pkt", Packet({{kA, kOwn, "All", "Ann Far", "Hi", text}}));
    TossInboundFolder(in, false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(Queued(FidoLinks[1]).size(), 1u);
    // A link already in SEEN-BY isn't sent it again.
    Drop("d.pkt", Packet({{kA, kOwn, "All", "X", "S",
                           Echo("21:1/1 0002", "Seen", "SEEN-BY: 1/1 2\r\x01PATH: 1/1\r")}}));
    TossInboundFolder(in, false);
    // The message is new and gets stored; only the passing on to 1/2 is left out.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 2);
    EXPECT_EQ(Queued(FidoLinks[1]).size(), 1u);
}

// Without a MSGID the key is made from the message. The first two differ only after 200 equal
// characters and count as one, while another subject makes another key.
TEST_F(TossTest, MessagesWithoutMsgidShareAKeyWhenTheyAgree) {
    const std::string start(200, 'x');
    Drop("a.pkt", Packet({{kA, kOwn, "All", "Al", "Same", Echo("", start + " one")},
                          {kA, kOwn, "All", "Al", "Same", Echo("", start + " two")},
                          {kA, kOwn, "All", "Al", "Other", Echo("", start + " one")}}));
    TossInboundFolder(in, false);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 2);
    // The prefix has 8 characters with its blank, so 32 more follow in each key.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fidodupes WHERE msgid LIKE 'nomsgid %' AND "
                    "length(msgid) = 40"),
              2);
}

TEST_F(TossTest, TextReadAsCp437IsPassedOnInUtf8AndSaysSo) {
    // Without a UTF-8 CHRS the bytes are CP437 (0x82 is e acute); passed on they are UTF-8, so
    // the copy gets that CHRS line instead of any other. Text that was ASCII and said nothing
    // passes as it came (the first test), and so does text that said it was UTF-8.
    struct Case {
        std::string from, text, passedStart;
    };
    const std::string utf8 =
        "AREA:GENERAL\r\x01"
        "CHRS: UTF-8 4\r\x01MSGID: 21:1/1 ";
    // The names are split after \x82 and \xa9 because the e that follows is a hex digit and would
    // be read as part of the escape. In the second case only the name has a CP437 byte, in the
    // third only the body: either is enough to get the new CHRS line.
    const Case cases[] = {
        {"Ren\x82"
         "e",
         Echo("21:1/1 0011", "Caf\x82 au lait"), utf8 + "0011\r\x01PID: X\rCaf\xc3\xa9 au lait\r"},
        {"Ren\x82"
         "e",
         "AREA:GENERAL\r\x01"
         "CHRS: IBMPC 2\r\x01"
         "CODEPAGE: 437\r" +
             Echo("21:1/1 0012", "Plain").substr(13),
         utf8 + "0012\r\x01PID: X\rPlain\r"},
        {"Ann Far", Echo("21:1/1 0013", "Only here: \x82"), utf8 + "0013\r\x01PID: X\rOnly here: "},
        {"Ren\xc3\xa9"
         "e",
         "AREA:GENERAL\r\x01"
         "CHRS: UTF-8 4\r" +
             Echo("21:1/1 0014", "Caf\xc3\xa9").substr(13),
         utf8 + "0014\r\x01PID: X\rCaf\xc3\xa9\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Drop("e.pkt", Packet({{kA, kOwn, "All", c.from, "S", c.text}}));
        TossInboundFolder(in, false);
        const auto passed = Queued(FidoLinks[1]);
        ASSERT_EQ(passed.size(), 1u);
        EXPECT_EQ(passed[0].substr(0, c.passedStart.size()), c.passedStart);
        // First and last match being the same means there is no second CHRS line; the check of the
        // start has shown there is one.
        EXPECT_EQ(passed[0].find("CHRS"), passed[0].rfind("CHRS"));
        EXPECT_EQ(passed[0].find("CODEPAGE"), std::string::npos);
        // Empties the packet for the next case. Otherwise the ASSERT above would find two messages
        // in the second round.
        FidoLinks[1].packetLength = 0;
    }
    // Cases one, two and four have this sender. CP437 and UTF-8 spellings end up as the same name
    // in the database.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages WHERE fromname = 'Ren\xc3\xa9"
                    "e'"),
              3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages WHERE body LIKE 'Caf\xc3\xa9 au lait%'"), 1);

    // Netmail in transit the same way.
    Drop("n.pkt", Packet({{kFar, kB, "Bea",
                           "Ren\x82"
                           "e",
                           "Transit", "\x01INTL 21:1/2 21:5/5\r\x01MSGID: 21:5/5 9\rCaf\x82\r"}}));
    TossInboundFolder(in, false);
    const auto on = Queued(FidoLinks[1]);
    ASSERT_EQ(on.size(), 1u);
    // Cut before the Via line, which contains the time. Netmail has no AREA line, so the new CHRS
    // line comes first of all.
    EXPECT_EQ(on[0].substr(0, on[0].find("\x01Via")),
              "\x01"
              "CHRS: UTF-8 4\r\x01INTL 21:1/2 21:5/5\r\x01MSGID: 21:5/5 9\rCaf\xc3\xa9\r\r");
}

TEST_F(TossTest, NetmailGoesToTheAddresseeTheSysopOrOnThroughItsLink) {
    // Ann is on node 1: she hears of her netmail; the sysop's node 2 hears of the sysop's.
    Nodes[1].inUse = Nodes[2].inUse = 1;
    // The nodes need the users' ids, as a notice goes to the node where the receiver of the mail
    // is logged on.
    Nodes[1].userId = 1;
    Nodes[2].userId = 2;
    const std::string net = "\x01INTL 21:1/100 21:5/5\r\x01MSGID: 21:5/5 1\rBody\r";
    Drop("a.pkt", Packet({{kFar, kOwn, "ann", "Far Sysop", "For Ann", net},
                          {kFar, kOwn, "SYSOP", "Far Sysop", "For the sysop",
                           "\x01INTL 21:1/100 21:5/5\r\x01MSGID: 21:5/5 2\rHi\r"},
                          {kFar, kOwn, "Nobody", "Far Sysop", "Lost",
                           "\x01INTL 21:1/100 21:5/5\r\x01MSGID: 21:5/5 3\rWho?\r"},
                          {kFar, kOwn, "Ann", "Far Sysop", "To a point",
                           "\x01INTL 21:1/100 21:5/5\r\x01TOPT 2\r\x01MSGID: 21:5/5 4\rPoint\r"},
                          {kFar, kB, "Bea", "Far Sysop", "Transit",
                           "\x01INTL 21:1/2 21:5/5\r\x01MSGID: 21:5/5 5\rOn\r"}}));
    TossInboundFolder(in, false);
    // By id, so the rows come in the order of the packet: Ann's, the sysop's, then the one for
    // Nobody.
    const auto rows =
        QueryRows("SELECT touser, fromname, subject, body, replyaddr FROM mail ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Int(0), 1);
    EXPECT_EQ(rows[0].Text(1), "Far Sysop (21:5/5)");
    EXPECT_EQ(rows[0].Text(3), "Body");
    // The sender's name and address are joined by an @, giving an address the user can reply to.
    EXPECT_EQ(rows[0].Text(4), "Far Sysop@21:5/5");
    EXPECT_EQ(rows[1].Int(0), 2);
    EXPECT_EQ(rows[1].Text(3), "Hi");
    // A name that isn't a user here doesn't lose the mail: the sysop gets it, with a first line
    // saying who it was for.
    EXPECT_EQ(rows[2].Int(0), 2);
    EXPECT_EQ(rows[2].Text(3), "(Netmail for Nobody, who isn't a user here.)\n\nWho?");
    EXPECT_EQ(Nodes[1].notices, std::vector<std::string>{"|13** New netmail from Far Sysop **"});
    // One for his own mail and one for that of Nobody.
    EXPECT_EQ(Nodes[2].notices.size(), 2u);
    // Nodes is global, so both entries are cleared for the tests that follow.
    Nodes[1] = Node{};
    Nodes[2] = Node{};
    // The point's netmail and the transit one go on: to the uplink and to 1/2.
    const auto up = Queued(FidoLinks[0]);
    ASSERT_EQ(up.size(), 1u);
    // Addressed to Ann at this board's node, but TOPT 2 makes it a point's mail, so it isn't
    // delivered to the local Ann.
    EXPECT_NE(up[0].find("\x01TOPT 2\r"), std::string::npos);
    const auto on = Queued(FidoLinks[1]);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].substr(0, on[0].find("\x01Via")),
              "\x01INTL 21:1/2 21:5/5\r\x01MSGID: 21:5/5 5\rOn\r\r");
    // A system that passes netmail on adds a Via line at the end with its address and the time,
    // here the day set in SetUp.
    EXPECT_NE(on[0].find("\x01Via 21:1/100 @20260304."), std::string::npos);
    EXPECT_EQ(on[0].substr(on[0].size() - 7), " Orvik\r");
}

// Three messages from a system that isn't a link, of which only the netmail for Ann may get in.
// Echomail and transit mail are dropped, each with its own line in the log.
TEST_F(TossTest, TheUnsecureFolderTakesOnlyNetmailForHere) {
    Drop("a.pkt",
         Packet({{kFar, kOwn, "All", "X", "Echo", Echo("21:5/5 9", "No")},
                 {kFar, kOwn, "Ann", "X", "Net", "\x01INTL 21:1/100 21:5/5\rYes\r"},
                 {kFar, kB, "Bea", "X", "Transit", "\x01INTL 21:1/2 21:5/5\rNo\r"}}),
         "unsecure/");
    Drop("x.tic", "Area X\r\n", "unsecure/");
    Drop("readme.txt", "hi", "unsecure/");
    TossAfterCalls();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail WHERE body = 'Yes'"), 1);
    // The MSGID of the echomail is on record although the message itself was dropped.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fidodupes WHERE msgid = '21:5/5 9'"), 1);
    EXPECT_TRUE(Logged("fido: echomail in GENERAL from a system that isn't a link: dropped"));
    EXPECT_TRUE(Logged("fido: netmail in transit from a system that isn't a link: dropped"));
    EXPECT_TRUE(Logged("fido: readme.txt from a system that isn't a link: deleted"));
    // A TIC is left where it is, while another loose file is deleted from this folder.
    EXPECT_TRUE(fs::exists(in + "unsecure/x.tic"));
    EXPECT_FALSE(fs::exists(in + "unsecure/readme.txt"));
}

TEST_F(TossTest, BadBundlesAreKeptAsideAndLooseFilesMoveAfterADay) {
    Drop("00000001.mo0", "not a zip at all");
    // One byte over 64 MiB once unpacked, though the zeros make a small zip. The whole bundle is
    // put aside.
    const std::string big((size_t(64) << 20) + 1, '\0');
    ASSERT_TRUE(WriteQwkZip(in + "00000002.tu1", {ZipEntryBytes{"big.pkt", &big}}, 0));
    const std::string good = Packet({{kA, kOwn, "All", "A", "S", Echo("21:1/1 7", "Zip")}});
    // The extensions are in upper case on purpose: both the bundle's and the packet's have to be
    // recognised in either case.
    ASSERT_TRUE(WriteQwkZip(in + "00000003.WE2",
                            {ZipEntryBytes{"notes.txt", &good}, ZipEntryBytes{"x.PKT", &good}}, 0));
    ASSERT_TRUE(WriteQwkZip(in + "00000004.zip", {ZipEntryBytes{"x.pkt", &good}}, 0));
    SetTestNowSeconds(-1);  // the files' own times are the real clock's
    Drop("readme.txt", "hi");
    TossInboundFolder(in, false);
    EXPECT_TRUE(fs::exists(in + "00000001.mo0.bad"));
    EXPECT_TRUE(fs::exists(in + "00000002.tu1.bad"));
    EXPECT_FALSE(fs::exists(in + "00000003.WE2"));
    EXPECT_TRUE(fs::exists(in + "00000004.zip"));  // not a bundle: a loose file
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages WHERE body LIKE 'Zip%'"), 1);
    EXPECT_TRUE(fs::exists(in + "readme.txt"));
    // One second more than a day. Loose files stay in the inbound that long and then move to
    // files/, whereas the .bad bundles remain.
    SetTestNowSeconds(NowSeconds() + 86401);
    TossInboundFolder(in, false);
    EXPECT_TRUE(fs::exists(in + "files/readme.txt"));
    EXPECT_TRUE(fs::exists(in + "files/00000004.zip"));
    EXPECT_TRUE(fs::exists(in + "00000001.mo0.bad"));
}

// The dupe key and the message must be stored together or not at all. If the key of a failed
// message stayed, a later copy would be taken for a dupe and never get in.
TEST_F(TossTest, AStoreThatFailsLeavesNoDupeKeyForItsMessage) {
    // The trigger makes the insert fail for just one subject, in the middle of the packet.
    ExecSql(
        "CREATE TRIGGER boom BEFORE INSERT ON messages WHEN NEW.subject = 'Boom' BEGIN "
        "SELECT RAISE(ABORT, 'no'); END");
    const std::vector<Msg> msgs = {{kA, kOwn, "All", "A", "Fine", Echo("21:1/1 1", "One")},
                                   {kA, kOwn, "All", "A", "Boom", Echo("21:1/1 2", "Two")},
                                   {kA, kOwn, "All", "A", "Fine", Echo("21:1/1 3", "Three")}};
    Drop("a.pkt", Packet(msgs));
    TossInboundFolder(in, false);
    // The message after the failed one is still stored: one failure doesn't end the packet.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM fidodupes WHERE msgid = '21:1/1 2'"), 0);
    ExecSql("DROP TRIGGER boom");
    Drop("b.pkt", Packet(msgs));
    TossInboundFolder(in, false);
    // The second time, the first and third are dupes and only "Two" is new: 2 + 1 = 3.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 3);
}

}  // namespace
