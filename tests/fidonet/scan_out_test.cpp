// The scan-out on a real database: echomail to the links carrying the echo with its kludges,
// SEEN-BY and PATH; netmail routed to a link, as crash mail or through the uplink; nothing
// marked when a bundle can't be written. The bundles are opened and their packets parsed here.
#include "fidonet/scan_out.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/settings.h"
#include "core/version.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_setup.h"
#include "fidonet/nodelist.h"
#include "fidonet/packet.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

// One message as ParsePacket reads it back. The fixed part of a packed message has net and node
// but neither zone nor point, so the tests look for those in the INTL and TOPT lines of the text.
struct PackedMessage {
    uint32_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0;
    std::string to, from, subject, text;
};

// The one entry of a zip bundle; its name goes to entryName.
std::string BundleEntry(const std::string& path, std::string* entryName = nullptr) {
    // If the file can't be opened or has no entry, the result is empty and entryName keeps its old
    // value; the checks in Messages then fail on the name.
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    std::string out;
    archive_entry* e = nullptr;
    if (archive_read_open_filename(a, path.c_str(), 65536) == ARCHIVE_OK &&
        archive_read_next_header(a, &e) == ARCHIVE_OK) {
        if (entryName) *entryName = archive_entry_pathname(e);
        char chunk[65536];
        // Signed on purpose: archive_read_data gives 0 at the end of the entry and a negative
        // value on an error, and both end the loop.
        la_ssize_t n;
        while ((n = archive_read_data(a, chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
    }
    archive_read_free(a);
    return out;
}

// Steps over the packet header, then takes messages as long as the next 16-bit word is 2, the type
// that starts each of them. What is left must be the end marker.
std::vector<PackedMessage> ParsePacket(const std::string& p) {
    std::vector<PackedMessage> out;
    // Little-endian: the bytes 0x64 0x00 give 100. The casts to uint8_t matter where char is
    // signed, as a byte from 0x80 up would otherwise spread ones into the upper bits.
    auto u16 = [&](size_t at) {
        return uint32_t(uint8_t(p[at])) | uint32_t(uint8_t(p[at + 1])) << 8;
    };
    size_t pos = 58;
    while (pos + 2 <= p.size() && u16(pos) == 2) {
        PackedMessage m;
        m.origNode = u16(pos + 2);
        m.destNode = u16(pos + 4);
        m.origNet = u16(pos + 6);
        m.destNet = u16(pos + 8);
        m.attribute = u16(pos + 10);
        // The fixed part is seven 16-bit words: the type, four address parts, the attribute and
        // one more that isn't checked here.
        pos += 14;
        // Five texts follow, each ended by a NUL. The first is the date and time, which is left
        // out of PackedMessage.
        std::string fields[5];
        for (std::string& f : fields) {
            const size_t end = p.find('\0', pos);
            f = p.substr(pos, end - pos);
            pos = end + 1;
        }
        m.to = fields[1];
        m.from = fields[2];
        m.subject = fields[3];
        m.text = fields[4];
        out.push_back(m);
    }
    // Comparing the whole rest, not just its first two bytes, also catches anything written after
    // the marker.
    EXPECT_EQ(p.substr(pos), std::string(2, '\0')) << "the end marker";
    return out;
}

// With the error_code a missing folder gives an empty list instead of an exception, which the
// tests use for links that got nothing. Sorted, as a directory iterator promises no order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test has its own database and folder, but the settings, the crash destinations and the test
// clock are global, so SetUp and TearDown have to put them back.
class ScanOutTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        ResetFidoService();
        // A bundle's extension comes from the weekday. With the clock held on a Wednesday,
        // Messages can insist on .we whatever day the tests run.
        SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 12, 0, 0));  // a Wednesday
    }
    void TearDown() override {
        ResetFidoSettings();
        ResetCrashDestinations();
        // Minus one hands the time back to the real clock.
        SetTestNowSeconds(-1);
        SetTestTickMs(-1);
    }
    // The board 21:1/100 with the ini's links and echoes, loaded as start-up loads them.
    void Load(const std::string& extra) {
        BoardSettings.iniPath = dir + "orvik.ini";
        // The stream is a temporary, so the ini is flushed and closed at the end of this
        // statement, before LoadFidoConfig reads it. A second Load overwrites the file: links of
        // the first ini don't carry over.
        std::ofstream(BoardSettings.iniPath)
            << "[system]\nname = Test BBS\n[fido]\naddress = 21:1/100@fidonet\norigin = Far Away "
               "Board\noutbound = "
            << dir << "out\n"
            << extra;
        LoadFidoConfig();
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(FidoSettings.on);
    }
    // The slash at the end matches outboundFolder, so the result can be compared with it and a
    // file name appended.
    std::string Out(const std::string& sub) { return dir + "out/" + sub + "/"; }
    // The packets of the folder's bundles, in name order.
    std::vector<PackedMessage> Messages(const std::string& folder) {
        std::vector<PackedMessage> all;
        for (const std::string& name : FilesIn(folder)) {
            std::string entry;
            const std::string bytes = BundleEntry(folder + name, &entry);
            // The packet shares the eight characters of its bundle's name: 1234abcd.we0 has to
            // hold 1234abcd.pkt.
            EXPECT_EQ(entry, name.substr(0, 8) + ".pkt");
            EXPECT_EQ(name.substr(8, 3), ".we");
            for (auto& m : ParsePacket(bytes)) all.push_back(m);
        }
        return all;
    }
    // Writes the row directly and leaves exported to its default, which makes the post wait for
    // the scan-out. User 0 stands for a message that didn't come from a caller here. The control
    // character in the name is there to be stripped on the way out.
    static int64_t Post(int64_t area, int64_t user, const std::string& body,
                        const std::string& msgid = "", int64_t replyto = 0) {
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, "
            "replyto, msgid) VALUES(:a, :u, 'Ann\x01Lee', 'All', 'Hello', :b, :p, :r, :m)",
            {{":a", area},
             {":u", user},
             {":b", body},
             {":p", NowSeconds()},
             {":r", replyto},
             {":m", msgid}});
        return LastInsertId();
    }
    // Leaves sent and via to their defaults, so the row waits. The address isn't checked here,
    // which lets a test queue one that can't be parsed.
    static int64_t Netmail(const std::string& to, int64_t nocrash = 0) {
        ExecSql(
            "INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, body, made, "
            "nocrash) VALUES(1, 'Ann', 'Bob', :t, 'Re', 'Hi Bob', :m, :n)",
            {{":t", to}, {":m", NowSeconds()}, {":n", nocrash}});
        return LastInsertId();
    }
    // The whole line has to match, so a wrong count or a wrong plural is caught too.
    static bool Logged(const std::string& text) {
        const auto lines = CaughtLog::Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

// Link 1 names no areas and gets GENERAL all the same; it is also the uplink for netmail. Link 2
// lists GENERAL in lower case, and link 3 carries only an echo that no test posts to, so its
// folder should stay empty.
const char* const kTwoLinks =
    "[fido.link.1]\naddress = 21:1/1\npassword = secret\n"
    "[fido.link.2]\naddress = 21:1/2\nareas = general, other\n"
    "[fido.link.3]\naddress = 21:1/3\nareas = other\n"
    "[fido.areas]\nGENERAL = General chat\n";

TEST_F(ScanOutTest, StartUpBindsTheEchoAndLogsTheLinks) {
    // The area exists before the config is loaded, so the echo has to be bound to it by name.
    ExecSql("INSERT INTO areas(name, sort) VALUES('General chat', 1)");
    const int64_t area = LastInsertId();
    Post(area, 1, "old post");
    Load(kTwoLinks);
    EXPECT_TRUE(Logged("fido: 21:1/100 with 3 links, 1 echo"));
    EXPECT_EQ(QueryText("SELECT echotag FROM areas WHERE id = :id", {{":id", area}}), "GENERAL");
    // Binding an area to its echo for the first time marks the posts already in it as exported;
    // otherwise the whole past of the area would go out to the links.
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM messages WHERE exported = 0 AND area = :a", {{":a", area}}),
        0);
    // The ini's "general, other" is kept in upper case, without blanks and with a comma at each
    // end.
    EXPECT_EQ(FidoLinks[1].areas, ",GENERAL,OTHER,");
    EXPECT_EQ(FidoLinks[0].outboundFolder, Out("21.1.1"));
    EXPECT_TRUE(IsFolder(dir + "fido/in"));
    // A second start with the same binding marks nothing.
    Post(area, 1, "new post");
    Load(kTwoLinks);
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM messages WHERE exported = 0 AND area = :a", {{":a", area}}),
        1);
    // An unknown area is made for its echo.
    Load("[fido.areas]\nnews = Board news\n");
    EXPECT_EQ(QueryText("SELECT description FROM areas WHERE name = 'Board news'"),
              "FidoNet echo NEWS");
    // This ini has no link sections, so the three links of the load before are gone.
    EXPECT_TRUE(Logged("fido: 21:1/100 with 0 links, 1 echo"));
}

TEST_F(ScanOutTest, EchomailGoesToTheLinksCarryingItWithItsKludges) {
    Load(kTwoLinks);
    const int64_t area = QueryInt("SELECT id FROM areas WHERE echotag = 'GENERAL'");
    const int64_t parent = Post(area, 0, "from afar", "21:1/1 12345678");
    // Takes the parent out of the queue. It is needed only for its MSGID, which the reply below
    // must quote in its REPLY line.
    ExecSql("UPDATE messages SET exported = 1");
    // The body imitates control lines. The 0x01 bytes are dropped, so its MSGID becomes plain
    // text; its SEEN-BY gets a blank in front and no longer starts a line; the colour sequences
    // stay. Both CR LF and a lone LF end up as CR.
    const int64_t id =
        Post(area, 5,
             "Line one\r\n\x01MSGID: 1:2/3 deadbeef\nSEEN-BY: 1/1\n\x1b[1;31mred\x1b[0m"
             "\nnul\x01\x01here",
             "", parent);
    Post(area, 0, "from FidoNet, never exported");
    // A post of user 0 normally stays here, but the msgid "league-out" marks one that is to go
    // out. The scan-out puts a real MSGID in its place.
    const int64_t league = Post(area, 0, "scores", "league-out");
    ScanOutFidoMail();

    // The MSGID is made during the scan-out and stored in the row, so the expected text below is
    // built from what the row now holds.
    const std::string msgid = QueryText("SELECT msgid FROM messages WHERE id = :i", {{":i", id}});
    ASSERT_EQ(msgid.compare(0, 9, "21:1/100 "), 0) << msgid;
    EXPECT_NE(QueryText("SELECT msgid FROM messages WHERE id = :i", {{":i", league}}),
              "league-out");
    // The one still unexported is the post of user 0 without the league-out mark.
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM messages WHERE exported = 0 AND area = :a", {{":a", area}}),
        1);
    EXPECT_TRUE(FilesIn(Out("21.1.3")).empty());
    // Copies are counted, not posts: two posts to two links make 4.
    EXPECT_TRUE(Logged("fido: scanned out 4 messages"));

    for (const char* link : {"21.1.1", "21.1.2"}) {
        const auto messages = Messages(Out(link));
        ASSERT_EQ(messages.size(), 2u) << link;
        const PackedMessage& m = messages[0];
        EXPECT_EQ(m.origNode, 100u);
        EXPECT_EQ(m.from, "AnnLee");  // control characters out of the names
        EXPECT_EQ(m.subject, "Hello");
        EXPECT_EQ(m.attribute, 0u);
        // Both links get the same text. SEEN-BY names the net once, then the nodes 1, 2 and 100:
        // the two receivers and this board, but not 1/3, which doesn't carry the echo. The literal
        // is split before CHRS because C is a hex digit and would become part of the \x01 escape.
        const std::string want =
            "AREA:GENERAL\r\x01MSGID: " + msgid + "\r\x01REPLY: 21:1/1 12345678\r\x01PID: Orvik " +
            std::string(kSoftwareVersion) + "\r\x01TZUTC: " + TzutcText() +
            "\r\x01"
            "CHRS: UTF-8 4\rLine one\rMSGID: 1:2/3 deadbeef\r SEEN-BY: 1/1\r"
            "\x1b[1;31mred\x1b[0m\rnulhere\r--- Orvik " +
            std::string(kSoftwareVersion) +
            "\r * Origin: Far Away Board (21:1/100)\rSEEN-BY: 1/1 2 100\r\x01PATH: 1/100\r";
        EXPECT_EQ(m.text, want) << link;
    }
    EXPECT_TRUE(FilesIn(Out("21.1.1"))[0].ends_with(".we0"));

    // Nothing waits any more: a second scan-out writes nothing.
    ScanOutFidoMail();
    EXPECT_EQ(FilesIn(Out("21.1.1")).size(), 1u);
}

// Six netmails cover the choices: a link's own address goes to that link, a listed node with a
// host gets crash mail, and the rest goes through link 1, except an address that can't be parsed,
// which stays unsent without holding up the others.
TEST_F(ScanOutTest, NetmailIsRoutedToALinkStraightToTheNodeOrThroughTheUplink) {
    Load(kTwoLinks);
    ExecSql(
        "INSERT INTO nodelist(addr, zone, net, node, kind, host) VALUES('21:3/4', 21, 3, 4, "
        "'', '127.0.0.1:24999')");
    const int64_t toLink = Netmail("21:1/2");
    const int64_t crash = Netmail("21:3/4");
    const int64_t noCrash = Netmail("21:3/4", 1);
    // The node is listed but its point isn't, so this goes to the uplink instead of straight to
    // 21:3/4.
    const int64_t toPoint = Netmail("21:3/4.1");
    const int64_t nowhere = Netmail("nowhere");
    const int64_t unlisted = Netmail("21:9/9");
    ScanOutFidoMail();

    auto via = [](int64_t id) {
        return QueryText("SELECT via FROM netmail_out WHERE id = :i", {{":i", id}});
    };
    // The via column tells the ways apart: a bare address means straight to the node, "routed via"
    // names the link used.
    EXPECT_EQ(via(toLink), "routed via 21:1/2");
    EXPECT_EQ(via(crash), "21:3/4");
    EXPECT_EQ(via(noCrash), "routed via 21:1/1");
    EXPECT_EQ(via(toPoint), "routed via 21:1/1");
    EXPECT_EQ(via(unlisted), "routed via 21:1/1");
    EXPECT_EQ(QueryInt("SELECT sent FROM netmail_out WHERE id = :i", {{":i", nowhere}}), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM netmail_out WHERE sent > 0"), 5);

    const auto link2 = Messages(Out("21.1.2"));
    ASSERT_EQ(link2.size(), 1u);
    // Bit 0 is the private flag; the echomail above has 0 here.
    EXPECT_EQ(link2[0].attribute, 1u);
    // INTL names the destination first, then the origin. Comparing find with 0 demands that the
    // text starts with it.
    EXPECT_EQ(link2[0].text.find("\x01INTL 21:1/2 21:1/100\r\x01MSGID: 21:1/100 "), 0u)
        << link2[0].text;
    EXPECT_NE(link2[0].text.find("\rHi Bob\r--- Orvik "), std::string::npos);
    EXPECT_EQ(link2[0].text.find("AREA:"), std::string::npos);

    const auto direct = Messages(dir + "out/direct/21.3.4/");
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].destNet, 3u);
    EXPECT_EQ(direct[0].destNode, 4u);
    ASSERT_EQ(CrashDestinations.size(), 1u);
    EXPECT_EQ(CrashDestinations.front().host, "127.0.0.1");
    EXPECT_EQ(CrashDestinations.front().port, 24999);

    const auto uplink = Messages(Out("21.1.1"));
    // In the order they were queued: the one with nocrash set, the one to the point, the unlisted
    // one. Index 1 is therefore the point's, whose INTL has the plain node while TOPT holds the
    // point number.
    ASSERT_EQ(uplink.size(), 3u);
    EXPECT_NE(uplink[1].text.find("\x01INTL 21:3/4 21:1/100\r\x01TOPT 1\r"), std::string::npos);

    // Rebuilt at the next start from the folder left behind; a point's folder is not.
    fs::create_directories(dir + "out/direct/21.3.4.2");
    Load(kTwoLinks);
    ASSERT_EQ(CrashDestinations.size(), 1u);
    EXPECT_EQ(CrashDestinations.front().addressText, "21:3/4");
}

TEST_F(ScanOutTest, AnOutboundThatCantBeWrittenLeavesEverythingForTheNextScanOut) {
    Load(kTwoLinks);
    const int64_t area = QueryInt("SELECT id FROM areas WHERE echotag = 'GENERAL'");
    Post(area, 5, "waiting");
    Netmail("21:1/1");
    fs::create_directories(dir + "out");
    // A plain file with the name of link 2's folder keeps that folder from being made.
    std::ofstream(dir + "out/21.1.2") << "in the way";
    ScanOutFidoMail();
    EXPECT_TRUE(Logged("fido: can't write in " + Out("21.1.2")));
    // Three would be the full count: the post for two links and the netmail for link 1.
    EXPECT_FALSE(Logged("fido: scanned out 3 messages"));
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM messages WHERE exported = 0 AND area = :a", {{":a", area}}),
        1);
    // The MSGID made in the failed run isn't stored either, so the post is wholly as it was
    // before.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages WHERE msgid <> ''"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM netmail_out WHERE sent = 0 AND via = ''"), 1);
    EXPECT_TRUE(FilesIn(Out("21.1.1")).empty());  // the other link's bundle is taken back

    // With the way clear, the same rows go out complete: the post and the netmail to link 1, the
    // post alone to link 2.
    fs::remove(dir + "out/21.1.2");
    ScanOutFidoMail();
    EXPECT_TRUE(Logged("fido: scanned out 3 messages"));
    EXPECT_EQ(Messages(Out("21.1.1")).size(), 2u);
    EXPECT_EQ(Messages(Out("21.1.2")).size(), 1u);
}

TEST_F(ScanOutTest, BundleNamesTakeTheNextFreeDigit) {
    Load(kTwoLinks);
    FidoLink& link = FidoLinks[0];
    // Makes the next serial start from the clock again, so that its value can be worked out here
    // as the clock's seconds plus one.
    ResetMsgidSerial();
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 8, 9, 0, 0));  // a Sunday
    // The serial the flush will draw, taken beforehand: its .su0 is in the way.
    const int64_t seed = NowSeconds();
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", uint32_t(seed + 1));
    fs::create_directories(link.outboundFolder);
    std::ofstream(link.outboundFolder + serial + ".su0") << "x";
    // This only adds to the packet in memory; FlushLinkPacket then writes the bundle and empties
    // the packet.
    AddPackedMessage(link, FidoSettings.own, link.address, 0, 0, "All", "Me", "S", "t\r");
    ASSERT_TRUE(FlushLinkPacket(link));
    EXPECT_TRUE(PathExists(link.outboundFolder + serial + ".su1"));
    EXPECT_EQ(link.packetLength, 0u);
    // The size logged is that of the packet before zipping: header, 14 fixed bytes, 20 for the
    // date, then "All", "Me", "S" and "t\r" with a NUL each, and 2 for the end marker. With a
    // header of 58 bytes that is 106.
    EXPECT_TRUE(Logged("fido: bundle for 21:1/1: " + std::string(serial) + ".su1 (" +
                       std::to_string(kPacketHeaderBytes + 14 + 20 + 4 + 3 + 2 + 3 + 2) +
                       " bytes)"));
    ResetMsgidSerial();
}

TEST_F(ScanOutTest, OutboundFilesCountAndTheServiceCallsOnItsTimers) {
    Load("[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\npoll = 0\n");
    FidoLink& link = FidoLinks[0];
    EXPECT_EQ(CountOutboundFiles(link), 0);  // no folder yet
    fs::create_directories(link.outboundFolder + "sub");
    // Of these five files one is left out of the count, and the folder sub doesn't count either.
    for (const char* name : {"packet.TMP", "packet.pkt", "x.tmp.bak", "README", ".tmp"})
        std::ofstream(link.outboundFolder + name) << "x";
    EXPECT_EQ(CountOutboundFiles(link), 4);

    SetTestTickMs(1000000);
    PumpFidoNet();  // the first pass starts the service and scans out at once
    EXPECT_EQ(link.lastCallStart, 0);
    SetTestTickMs(1010000);
    PumpFidoNet();
    EXPECT_EQ(link.lastCallStart, 0);  // not before 10 s have passed
    // The limit is strict: exactly 10,000 ms after the first pass nothing happens, one millisecond
    // later the call starts.
    SetTestTickMs(1010001);
    PumpFidoNet();
    EXPECT_EQ(link.lastCallStart, 1010001);  // called once, though poll is 0
    // The call (to a port nobody answers) ends on its own thread.
    while (link.callThread && !link.callThread->done.load()) SleepMs(5);
    // 49,999 ms after the call is too early; 1070001 is exactly 60,000 ms after it.
    SetTestTickMs(1060000);
    PumpFidoNet();
    EXPECT_EQ(link.lastCallStart, 1010001);
    SetTestTickMs(1070001);
    PumpFidoNet();
    EXPECT_EQ(link.lastCallStart, 1070001);  // a minute on, with files waiting
}

TEST_F(ScanOutTest, AFailingLinkIsCalledLessOftenUpToItsPoll) {
    // Nobody answers on port 1: every call fails at once.
    Load("[fido.link.1]\naddress = 21:1/1\nhost = 127.0.0.1\nport = 1\npoll = 1\nimmediate = 1\n");
    FidoLink& link = FidoLinks[0];
    fs::create_directories(link.outboundFolder);
    std::ofstream(link.outboundFolder + "a.pkt") << "x";
    SetTestTickMs(1000000);
    PumpFidoNet();
    SetTestTickMs(1010001);
    PumpFidoNet();
    ASSERT_EQ(link.lastCallStart, 1010001);
    // The call runs on a real thread while the ticks are set by hand, so the test must wait for
    // its end before it moves the ticks on.
    const auto endOfCall = [&] {
        while (link.callThread && !link.callThread->done.load()) SleepMs(5);
    };
    // The first retry 5 s on, as ever; then twice the wait each time, up to the poll's minute.
    std::vector<int64_t> gaps;
    // Moves the ticks on a second at a time until a new call starts. The bound of 120 s keeps a
    // call that doesn't come from hanging the test; it then shows as a gap of 0.
    for (int i = 0; i < 6; ++i) {
        const int64_t started = link.lastCallStart;
        endOfCall();
        for (int64_t at = started + 1000; link.lastCallStart == started && at < started + 120000;
             at += 1000) {
            SetTestTickMs(at);
            PumpFidoNet();
        }
        gaps.push_back(link.lastCallStart - started);
    }
    // Doubling would give 80 s as the fifth wait, but poll = 1 caps it at 60 s.
    EXPECT_EQ(gaps, (std::vector<int64_t>{5000, 10000, 20000, 40000, 60000, 60000}));
    endOfCall();
    SetTestTickMs(link.lastCallStart + 1000);
    // This pass takes in the result of the last call. The first call and six retries make the 7
    // failures.
    PumpFidoNet();
    EXPECT_TRUE(link.lastCallFailed);
    EXPECT_EQ(link.failedInARow, 7);
}

}  // namespace
