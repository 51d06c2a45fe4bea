// Type-2 packets: the header and packed-message bytes, the date and text forms, SEEN-BY and
// PATH lists, the nodelist's BinkP flags and the reader's refusals of broken packets.
#include "fidonet/packet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fidonet/nodelist.h"
#include "platform/clock.h"
#include "support/temp_db.h"

namespace {

// Checks the type-2 packet code byte by byte, both ways: links are filled by WritePacketHeader and
// AddPackedMessage and their bytes read back, and ReadPacket is fed packets that were damaged on
// purpose. The packet buffer is larger than what it holds, so packetLength, not size(), marks the
// end of the data. Settings, the pinned clock and the MSGID serial are shared by the whole
// process, so the fixture or the test itself puts them back.
uint32_t U16At(const FidoLink& l, size_t at) {
    return l.packet[at] | (l.packet[at + 1] << 8);
}

class PacketTest : public ::testing::Test {
  protected:
    CaughtLog log;
    void SetUp() override {
        ResetFidoSettings();
        FidoSettings.on = true;
        FidoSettings.own = {21, 1, 100, 0};
        FidoSettings.address = "21:1/100";
    }
    void TearDown() override {
        ResetFidoSettings();
        SetTestNowSeconds(-1);
    }
    // Matches a whole log line, so the wording has to be exact.
    static bool Logged(const std::string& text) {
        const auto lines = CaughtLog::Lines();
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(PacketTest, HeaderBytesFollowTheTable) {
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 5, 14, 7, 9));
    FidoLink link;
    link.address = {21, 1, 1, 0};
    link.password = "pw";
    WritePacketHeader(link);
    ASSERT_EQ(link.packetLength, kPacketHeaderBytes);
    EXPECT_EQ(link.packet.size(), kPacketStartBytes);
    // Pairs of offset and expected word. The month counts from 0, so March is 2. The zones stand
    // twice, at 34 and 46, and the word at 40 is the 1 of offset 44 with its bytes swapped.
    const std::vector<std::pair<size_t, uint32_t>> words = {
        {0, 100}, {2, 1},   {4, 2026}, {6, 2},  {8, 5},   {10, 14}, {12, 7}, {14, 9},
        {16, 0},  {18, 2},  {20, 1},   {22, 1}, {34, 21}, {36, 21}, {38, 0}, {40, 0x0100},
        {44, 1},  {46, 21}, {48, 21},  {50, 0}, {52, 0},  {54, 0},  {56, 0}};
    for (auto [at, want] : words) EXPECT_EQ(U16At(link, at), want) << "offset " << at;
    EXPECT_EQ(link.packet[24], 0xFE);
    EXPECT_EQ(link.packet[25], 0);
    EXPECT_EQ(link.packet[26], 'p');
    EXPECT_EQ(link.packet[27], 'w');
    // The password field is 8 bytes, filled up with zeros after "pw".
    for (size_t i = 28; i < 34; ++i) EXPECT_EQ(link.packet[i], 0);
    EXPECT_EQ(link.packet[42], 0);
    EXPECT_EQ(link.packet[43], 2);

    // A point system: origNet 0xFFFF, the auxiliary net, origPoint; a long password is cut.
    FidoSettings.own = {21, 1, 100, 3};
    FidoLink p;
    p.address = {21, 1, 1, 4};
    p.password = "0123456789";
    WritePacketHeader(p);
    EXPECT_EQ(U16At(p, 20), 0xFFFFu);
    EXPECT_EQ(U16At(p, 38), 1u);
    EXPECT_EQ(U16At(p, 50), 3u);
    EXPECT_EQ(U16At(p, 52), 4u);
    // With 8 characters the field is full and no zero byte ends it, so it has to be read by
    // length.
    EXPECT_EQ(std::string(p.packet.begin() + 26, p.packet.begin() + 34), "01234567");
}

TEST_F(PacketTest, StringsAreCutOnCharacterBoundariesAndTheBufferDoubles) {
    std::string accents;
    for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";  // 20 characters of two bytes
    FidoLink link;
    // The link is still empty, so the packet header is written first and the message starts right
    // after it.
    AddPackedMessage(link, {21, 1, 100, 0}, {21, 1, 1, 0}, 1,
                     MakeLocalSeconds(2026, 3, 5, 14, 7, 9), accents, "Ann", std::string(80, 's'),
                     "body\r");
    size_t at = kPacketHeaderBytes;
    EXPECT_EQ(U16At(link, at), 2u);
    EXPECT_EQ(U16At(link, at + 2), 100u);
    EXPECT_EQ(U16At(link, at + 4), 1u);
    EXPECT_EQ(U16At(link, at + 10), 1u);
    // Seven 16-bit words come before the date, and the date takes 19 characters and a zero byte.
    at += 14;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&link.packet[at])), "05 Mar 26  14:07:09");
    at += 20;
    const std::string to(reinterpret_cast<char*>(&link.packet[at]));
    // The name field has room for 35 bytes and the closing zero. The 35th byte would be half a
    // character, so the cut falls at 34.
    EXPECT_EQ(to.size(), 34u);  // 17 whole characters of two bytes
    at += to.size() + 1;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&link.packet[at])), "Ann");
    at += 4;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&link.packet[at])), std::string(71, 's'));

    FidoLink big;
    const std::string text(200000, 'a');
    AddPackedMessage(big, {21, 1, 100, 0}, {21, 1, 1, 0}, 0, 0, "All", "Me", "S", text);
    // The text doesn't fit into twice the starting size, so the buffer doubles twice.
    EXPECT_EQ(big.packet.size(), 4 * kPacketStartBytes);
    EXPECT_GT(big.packetLength, text.size());
}

TEST_F(PacketTest, DatesTextsAndSerials) {
    const int64_t t = MakeLocalSeconds(2026, 3, 5, 14, 7, 9);
    EXPECT_EQ(FidoDateText(t), "05 Mar 26  14:07:09");
    EXPECT_EQ(ParseFidoDate("05 Mar 26  14:07:09"), t);
    // Two-digit years turn over at 80: 79 is read as 2079 and 80 as 1980.
    EXPECT_EQ(ParseFidoDate("05 Mar 79  00:00:00"), MakeLocalSeconds(2079, 3, 5, 0, 0, 0));
    EXPECT_EQ(ParseFidoDate("05 Mar 80  00:00:00"), MakeLocalSeconds(1980, 3, 5, 0, 0, 0));
    EXPECT_EQ(ParseFidoDate("29 Feb 24  23:59:59"), MakeLocalSeconds(2024, 2, 29, 23, 59, 59));
    SetTestNowSeconds(1234567);
    // A date that can't be right gives the current time instead: days the month doesn't have (2025
    // is no leap year), hour 24, a month in small letters or a text that is too short.
    for (const char* bad : {"31 Feb 26  10:00:00", "xx Foo 99  1:2:3", "29 Feb 25  10:00:00",
                            "05 Mar 26  24:00:00", "05 mar 26  10:00:00", "", "05"})
        EXPECT_EQ(ParseFidoDate(bad), 1234567) << bad;

    const struct {
        const char* in;
        const char* out;
    } bodies[] = {{"a\nb", "a\rb\r"}, {"a\r\nb\r\n\r\n", "a\rb\r"}, {"a\rb", "ab\r"}, {"", "\r"},
                  {"\n\n", "\r"},     {"x\n\ny\n", "x\r\ry\r"}};
    for (const auto& b : bodies) EXPECT_EQ(FidoBodyText(b.in), b.out) << b.in;

    ResetMsgidSerial();
    SetTestNowSeconds(0x65f0a1b2);
    // The serial starts one above the clock's seconds and then counts up by itself, so two
    // messages in the same second still differ.
    EXPECT_EQ(NextMsgidSerial(), "65f0a1b3");
    EXPECT_EQ(NextMsgidSerial(), "65f0a1b4");
    ResetMsgidSerial();
}

TEST_F(PacketTest, SeenByAndPathLists) {
    std::vector<std::string> list = {"00001/00100", "00001/00001", "00002/00005"};
    // The list is sorted, and a net is written only where it changes: 1/1, then 100 in the same
    // net, then 2/5.
    EXPECT_EQ(SeenByLines(list), "SEEN-BY: 1/1 100 2/5\r");
    std::vector<std::string> none;
    EXPECT_EQ(SeenByLines(none), "");
    EXPECT_EQ(NetNodeKey(1, 100), "00001/00100");
    // Both numbers are padded to five digits so that sorting as text is sorting by number; a
    // longer number is cut to its first five.
    EXPECT_EQ(NetNodeKey(1234567, 3), "12345/00003");

    // A long list: every line at most 79 characters, each starting with a full net/node.
    std::vector<std::string> many;
    for (int node = 1; node <= 60; ++node) many.push_back(NetNodeKey(node % 3 + 1, node * 37));
    const std::string text = SeenByLines(many);
    size_t start = 0, lines = 0;
    while (start < text.size()) {
        const size_t cr = text.find('\r', start);
        const std::string line = text.substr(start, cr - start);
        EXPECT_LE(line.size(), 79u) << line;
        ASSERT_EQ(line.compare(0, 9, "SEEN-BY: "), 0);
        const std::string first = line.substr(9, line.find(' ', 9) - 9);
        // The net isn't carried over from the line before, so a line opening with a bare node
        // would lose it.
        EXPECT_NE(first.find('/'), std::string::npos) << line;
        start = cr + 1;
        ++lines;
    }
    EXPECT_GT(lines, 1u);

    const struct {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"1/100 200 2/5 7", {"00001/00100", "00001/00200", "00002/00005", "00002/00007"}},
        {"100 1/5", {"00001/00005"}},
        {"  1/100.5   3 ", {"00001/00100", "00001/00003"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        ExpandNetNodeList(c.in, got);
        EXPECT_EQ(got, c.out) << c.in;
    }
}

TEST(NodelistFlagsTest, BinkpHostFromIbnAndIna) {
    const struct {
        const char* flags;
        const char* host;
        int64_t port;
    } cases[] = {
        {"CM,IBN,INA:192.0.2.10", "192.0.2.10", 24554},
        {"IBN:24555,INA:192.0.2.10", "192.0.2.10", 24555},
        {"IBN:192.0.2.20:24556", "192.0.2.20", 24556},
        {"INA:192.0.2.10,ITN", "", 24554},
        {"IBN", "", 24554},
        {"ibn:bbs.example, INA:other.example", "bbs.example", 24554},
        {"INA:a.example,IBN,INA:b.example", "b.example", 24554},
    };
    for (const auto& c : cases) {
        // Starts at 0 so that the check proves the port is set, even when no host is found.
        int64_t port = 0;
        // Without IBN there is no host, whatever INA says. A host given in IBN itself wins over
        // INA, and in the last row the later INA counts. Flag names match in either case.
        EXPECT_EQ(NodelistBinkpHost(c.flags, port), c.host) << c.flags;
        EXPECT_EQ(port, c.port) << c.flags;
    }
}

TEST_F(PacketTest, ReaderRefusesShortAndForeignPacketsAndStopsAtABrokenMessage) {
    // 59 bytes hold the 58-byte header but not the two zero bytes that end a packet.
    std::vector<uint8_t> small(59, 0);
    EXPECT_EQ(ReadPacket(small.data(), small.size(), "a.pkt"), -1);
    EXPECT_TRUE(Logged("fido: a.pkt: too short to be a packet"));

    FidoLink link;
    link.address = {21, 1, 1, 0};
    AddPackedMessage(link, FidoSettings.own, link.address, 0, 0, "All", "Ann", "Hi", "one\r");
    std::vector<uint8_t> bytes(link.packet.begin(), link.packet.begin() + link.packetLength);
    // Offset 18 is the low byte of the packet type.
    bytes[18] = 3;
    EXPECT_EQ(ReadPacket(bytes.data(), bytes.size(), "b.pkt"), -1);
    EXPECT_TRUE(Logged("fido: b.pkt: not a type 2 packet"));
    bytes[18] = 2;

    // A second message of type 3 after the first: one message read, then the break.
    const size_t second = bytes.size();
    bytes.insert(bytes.end(), {3, 0, 1, 0, 1, 0});
    // -1 is kept for packets refused outright. A break further on ends the reading, but the
    // messages before it still count.
    EXPECT_EQ(ReadPacket(bytes.data(), bytes.size(), "c.pkt"), 0);
    EXPECT_TRUE(Logged("fido: c.pkt: a broken message at " + std::to_string(second)));
    EXPECT_TRUE(Logged("fido: c.pkt: 1 message, 0 new"));

    // A message header cut short, and strings cut by the end of the data.
    bytes.resize(second);
    // The type is right this time, but only 4 of the 14 bytes before the date are there.
    bytes.insert(bytes.end(), {2, 0, 1, 0});
    EXPECT_EQ(ReadPacket(bytes.data(), bytes.size(), "d.pkt"), 0);
    EXPECT_TRUE(Logged("fido: d.pkt: a broken message at " + std::to_string(second)));
    // Text that runs into the end of the data is taken as far as it goes, and the message is still
    // counted.
    bytes.resize(second - 3);  // into the text of the only message, no end marker
    EXPECT_EQ(ReadPacket(bytes.data(), bytes.size(), "e.pkt"), 0);
    EXPECT_TRUE(Logged("fido: e.pkt: 1 message, 0 new"));
}

TEST(FidoBytesTest, DecodesUtf8OrCp437) {
    const uint8_t cp[] = {'c', 'a', 'f', 0x82, 0};
    EXPECT_EQ(DecodeFidoBytes(cp, 5, false), "caf\xC3\xA9");
    EXPECT_EQ(DecodeFidoBytes(cp, 0, false), "");
    // The zero byte ends the text before 'x', and 0xFF, which UTF-8 never uses, becomes the
    // replacement character U+FFFD.
    const uint8_t utf[] = {'c', 0xC3, 0xA9, 0xFF, 0, 'x'};
    EXPECT_EQ(DecodeFidoBytes(utf, 6, true), "c\xC3\xA9\xEF\xBF\xBD");
    const uint8_t ctl[] = {1, 'A'};
    // Byte 1 stays a control byte instead of turning into its CP437 picture, since kludge lines
    // are known by it. The literal is split because "\x01A" would be read as the single byte 0x1A.
    EXPECT_EQ(DecodeFidoBytes(ctl, 2, false),
              "\x01"
              "A");
}

}  // namespace
