// ZMODEM against a scripted peer: the opening, CRC-32 or CRC-16 by the receiver's flags, ZRPOS
// resume and a position past the end, the closing, cancels, and on the receiving side the
// announced size, a damaged subpacket mid-upload, a ZEOF at the wrong position and a second
// file refused.
#include "files/zmodem.h"

#include <map>

#include "core/crc32.h"
#include "core/screen_states.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "files/xmodem.h"
#include "platform/files.h"
#include "transfer_fixture.h"

namespace {

using Bytes = std::string;

Bytes HexHeader(uint8_t type, uint32_t position) {
    uint8_t h[5] = {type, uint8_t(position), uint8_t(position >> 8), uint8_t(position >> 16),
                    uint8_t(position >> 24)};
    uint16_t crc = Crc16Xmodem(h, 5, 0);
    char buf[40];
    std::snprintf(buf, sizeof buf,
                  "**\x18"
                  "B%02x%02x%02x%02x%02x%02x%02x\r\n",
                  h[0], h[1], h[2], h[3], h[4], crc >> 8, crc & 255);
    return buf;
}

Bytes Escaped(const Bytes& raw) {
    Bytes out;
    for (unsigned char c : raw) {
        if (c == 0x10 || c == 0x11 || c == 0x13 || c == 0x18 || c == 0x90 || c == 0x91 ||
            c == 0x93) {
            out += '\x18';
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A binary header with CRC-16 ("A").
Bytes BinHeader(uint8_t type, uint32_t position) {
    Bytes h{char(type), char(position), char(position >> 8), char(position >> 16),
            char(position >> 24)};
    uint16_t crc = Crc16Xmodem(reinterpret_cast<const uint8_t*>(h.data()), 5, 0);
    return Bytes(
               "*\x18"
               "A") +
           Escaped(h + char(crc >> 8) + char(crc & 255));
}

// A subpacket with CRC-16.
Bytes Subpacket(const Bytes& data, char end) {
    Bytes withEnd = data + end;
    uint16_t crc = Crc16Xmodem(reinterpret_cast<const uint8_t*>(withEnd.data()), withEnd.size(), 0);
    return Escaped(data) + '\x18' + end + Escaped(Bytes{char(crc >> 8), char(crc & 255)});
}

class ZmodemTest : public TransferTest {
  protected:
    Bytes file;
    void SetUp() override {
        TransferTest::SetUp();
        BuildCrc32Table();
        for (int i = 0; i < 3000; ++i) file += static_cast<char>((i * 7) & 255);
        ASSERT_TRUE(WriteWholeFile(Path("z.bin"), file));
    }
    // Streams the data out, a pass at a time, as the loop would.
    Bytes Drain(Node& n) {
        Bytes all;
        for (int i = 0; i < 50 && n.transferMode != 0; ++i) {
            CheckTransferProgress(n);
            all += harness.TakeSent(n.connection) + Out(n);
        }
        return all;
    }
};

TEST_F(ZmodemTest, DownloadOpensResumesAndCloses) {
    Node& n = Peer();
    StartDownload(n, Path("z.bin"), kProtocolZmodem, false);
    EXPECT_EQ(Out(n), "rz\r" + Bytes("**\x18"
                                     "B00000000000000\r\x8a\x11"));

    // Without CANFC32: "A" headers; ZFILE carries name, size, octal time and the mode.
    Bytes zfile = Feed(n, HexHeader(1, 0));
    EXPECT_EQ(zfile.substr(0, 3),
              "*\x18"
              "A");
    EXPECT_NE(zfile.find(Bytes("z.bin\0"
                               "3000 ",
                               11)),
              std::string::npos);
    EXPECT_NE(zfile.find(" 100644 0"), std::string::npos);

    // ZRPOS at 1000: the data from byte 1000 on.
    Bytes data = Feed(n, HexHeader(9, 1000)) + Drain(n);
    EXPECT_EQ(data.substr(0, 3),
              "*\x18"
              "A");
    size_t firstData = data.find(Escaped(file.substr(1000, 16)));
    EXPECT_NE(firstData, std::string::npos);
    EXPECT_EQ(n.transferMode, kModeZmodem);
    EXPECT_EQ(Feed(n, HexHeader(1, 0)),
              "**\x18"
              "B0800000000022d\r\x8a");  // ZFIN
    Feed(n, "OO");
    Feed(n,
         "**\x18"
         "B0800000000022d\r\x8a");
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(seen[n.number].find("Sent z.bin (2.9K)."), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT downloads FROM users WHERE id = :u", {{":u", user}}), 1);
}

TEST_F(ZmodemTest, Crc32AndAPositionPastTheEnd) {
    Node& n = Peer();
    StartDownload(n, Path("z.bin"), kProtocolZmodem, false);
    Out(n);
    EXPECT_EQ(Feed(n, HexHeader(1, 0x23000000)).substr(0, 3),
              "*\x18"
              "C");
    // Past the size: the ZDATA at 3000, an empty ZCRCE subpacket and ZEOF at once.
    Bytes tail = Feed(n, HexHeader(9, 99999));
    ASSERT_GE(tail.size(), 3u + 9u + 2u);
    size_t after = tail.find("\x18h", 3);
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(tail.find("*\x18"
                        "C",
                        after),
              std::string::npos);              // the CRC, then ZEOF
    uint8_t zeof[5] = {11, 0xb8, 0x0b, 0, 0};  // position 3000
    EXPECT_NE(tail.find(Escaped(Bytes(reinterpret_cast<char*>(zeof), 5)), after),
              std::string::npos);
}

TEST_F(ZmodemTest, FiveCansCancelFourDoNot) {
    Node& n = Peer();
    StartUpload(n, Path("c.bin"), kProtocolZmodem);
    Feed(n,
         "\x18\x18\x18\x18"
         "x");
    EXPECT_EQ(n.transferMode, kModeZmodem);
    Feed(n, "\x18\x18\x18\x18\x18");
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(seen[n.number].find("The transfer was cancelled."), std::string::npos);
    EXPECT_FALSE(PathExists(Path("c.bin")));
}

TEST_F(ZmodemTest, UploadRecoversFromADamagedSubpacketAndSkipsASecondFile) {
    Node& n = Peer();
    n.vars["ulName"] = "u.bin";
    StartUpload(n, Path("u.bin"), kProtocolZmodem);
    EXPECT_EQ(Out(n),
              "**\x18"
              "B0100000023be50\r\x8a\x11");  // ZRINIT, ZF0 0x23
    EXPECT_EQ(Feed(n, BinHeader(4, 0x01000000) + Subpacket(Bytes("sent.bin\0"
                                                                 "2500 0 0",
                                                                 17) +
                                                               Bytes(1, '\0'),
                                                           'k')),
              HexHeader(9, 0).substr(0, 18) + "\r\x8a\x11");
    EXPECT_EQ(Var(n, "ymSize"), "2500");
    const Bytes a = file.substr(0, 1024), b = file.substr(1024, 1024), c = file.substr(2048, 452);
    Bytes damaged = Subpacket(b, 'i');
    damaged[10] ^= 0x01;
    Bytes reply = Feed(n, BinHeader(10, 0) + Subpacket(a, 'i') + damaged + Subpacket(c, 'i'));
    EXPECT_EQ(reply, HexHeader(9, 1024).substr(0, 18) + "\r\x8a\x11");  // one ZRPOS, then quiet
    Feed(n, BinHeader(10, 1024) + Subpacket(b, 'i') + Subpacket(c, 'h'));
    EXPECT_EQ(n.transferWords[kTwSize], 2500);
    // A ZEOF at the wrong position is ignored; the right one gets ZRINIT.
    EXPECT_EQ(Feed(n, HexHeader(11, 2000)), "");
    EXPECT_NE(Feed(n, HexHeader(11, 2500))
                  .find("**\x18"
                        "B01"),
              std::string::npos);
    EXPECT_EQ(Feed(n, BinHeader(4, 0)).substr(0, 6),
              "**\x18"
              "B05");  // ZSKIP
    Feed(n, HexHeader(8, 0));
    Feed(n, "OO");
    EXPECT_EQ(n.transferMode, 0);
    Bytes saved;
    ASSERT_TRUE(ReadWholeFile(Path("u.bin"), saved));
    EXPECT_EQ(saved, file.substr(0, 2500));
    EXPECT_NE(seen[n.number].find("Received u.bin (2.4K). Thanks!"), std::string::npos);
}

// An upload past 64 MiB is aborted with ZMODEM's own abort (a streaming sender ignores fewer
// than five CANs); what the sender still had on its way is taken until the line is quiet for a
// second, and only then does the message come. Nothing is saved.
TEST_F(ZmodemTest, TooBigAbortsThenTakesTheRestUntilQuiet) {
    Node& n = Peer();
    n.vars["ulName"] = "big.bin";
    harness.SetTick(100000);
    StartUpload(n, Path("big.bin"), kProtocolZmodem);
    Out(n);
    Feed(n, BinHeader(4, 0) + Subpacket(Bytes("big.bin\0", 8), 'k'));
    const int64_t nearLimit = kUploadLimit - 100;
    n.transferWords[kTwSize] = nearLimit;
    EXPECT_EQ(Feed(n, BinHeader(10, static_cast<uint32_t>(nearLimit)) +
                          Subpacket(file.substr(0, 1024), 'i')),
              Bytes(8, '\x18') + Bytes(8, '\b'));
    EXPECT_EQ(n.transferMode, kModeZmodem);
    n.lastInputMs = 100500;
    EXPECT_EQ(Feed(n, Subpacket(file.substr(0, 1024), 'i') + HexHeader(11, 0)), "");
    At(n, 101000);
    EXPECT_EQ(n.transferMode, kModeZmodem);  // the line is not quiet yet
    At(n, 101600);
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(Text(n).find("That file is too big (64MB at most)."), std::string::npos);
    EXPECT_FALSE(StatFile(Path("big.bin")).exists);
}

// A receiver that stops taking the stream (its program gone, the line left open) ends the
// download a minute after the stream last moved; a slow one that still takes data does not.
TEST_F(ZmodemTest, AStreamNobodyTakesTimesOutAfterAMinute) {
    ASSERT_TRUE(WriteWholeFile(Path("big.bin"), Bytes(200000, 'x')));
    Node& n = Peer();
    harness.SetTick(1000);
    StartDownload(n, Path("big.bin"), kProtocolZmodem, false);
    Feed(n, HexHeader(1, 0));            // ZRINIT: the ZFILE follows
    Feed(n, HexHeader(9, 0));            // ZRPOS 0: the stream starts and is taken
    harness.SetAccept(n.connection, 0);  // from now on nothing is taken
    At(n, 40000);                        // topped up again
    EXPECT_GT(NodeHarness::Pending(n).size(), 16000u);
    At(n, 99000);
    EXPECT_EQ(n.transferMode, kModeZmodem);
    At(n, 100500);
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(Text(n).find(Bytes(8, '\x18') + Bytes(8, '\b')), std::string::npos);
    EXPECT_NE(Text(n).find("The download timed out."), std::string::npos);
}

}  // namespace
