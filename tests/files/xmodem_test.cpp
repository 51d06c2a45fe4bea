// The XMODEM and YMODEM engine against a scripted peer on a pinned tick: the exact blocks sent
// for NAK and C receivers, 1K and 128-byte blocks with their padding, empty files, the error
// and start-try limits, repeated and out-of-order blocks, YMODEM's end of batch both ways,
// cancels, the 64 MiB limit, and what a finished upload leaves in the area.
#include "files/xmodem.h"

#include <map>

#include "core/screen_states.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "platform/files.h"
#include "transfer_fixture.h"

namespace {

using Bytes = std::string;

// Plays the other end of an XMODEM or YMODEM transfer. Block and Header build packets, Feed hands
// them to the engine and returns what it answers, and At moves the pinned tick so that timeouts
// run. Feed returns whatever is pending, so opening text must be taken with Out before an exact
// answer is compared. Download tests check the blocks sent, while upload tests send blocks and
// then look at the saved file, the listing and the counters.
Bytes Block(uint8_t number, const Bytes& data, size_t length, bool crc) {
    Bytes payload = data;
    // Fills short data with SUB, but would also cut data longer than the block, so callers pass no
    // more than length bytes.
    payload.resize(length, '\x1a');
    Bytes b;
    // The first byte tells the receiver the size: 2 (STX) for 1024 data bytes, 1 (SOH) for 128.
    b += static_cast<char>(length == 1024 ? 2 : 1);
    b += static_cast<char>(number);
    // The number's complement lets the receiver detect a damaged number: block 1 carries 254.
    b += static_cast<char>(255 - number);
    b += payload;
    const auto* p = reinterpret_cast<const uint8_t*>(payload.data());
    if (crc) {
        // Covers the padded data but not the three bytes before it, and goes out high byte first.
        uint16_t c = Crc16Xmodem(p, length, 0);
        b += static_cast<char>(c >> 8);
        b += static_cast<char>(c & 255);
    } else {
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + p[i]);
        b += static_cast<char>(sum);
    }
    return b;
}

Bytes Header(const Bytes& nameAndSize) {
    Bytes d = nameAndSize;
    // Filled with zeros up to 128 here, so Block has no room left for SUB bytes. An empty name
    // gives the all-zero block that ends a batch.
    d.resize(128, '\0');
    return Block(0, d, 128, true);
}

using XmodemTest = TransferTest;

TEST(Crc16Xmodem, KnownValuesAndCarriedOverChunks) {
    struct Case {
        std::string in;
        uint16_t crc;
    };
    const Case cases[] = {
        {"123456789", 0x31C3},
        {"", 0x0000},
        {"A", 0x58E5},
        {std::string(1, '\xff'), 0x1EF0},
        {std::string(4, '\0'), 0x0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), 0), c.crc)
            << c.in;
    // A register carried from one chunk to the next gives the CRC of the whole.
    std::string data;
    // 7919 is odd, so any 256 bytes in a row hold each byte value once.
    for (int i = 0; i < 3000; ++i) data += static_cast<char>((i * 7919 + 13) & 0xFF);
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    EXPECT_EQ(Crc16Xmodem(p + 1000, data.size() - 1000, Crc16Xmodem(p, 1000, 0)),
              Crc16Xmodem(p, data.size(), 0));
    // Eight bytes a step agree with the plain shift-and-xor register at every length and
    // starting register, so no tail or block edge is skipped.
    const auto bitwise = [](const uint8_t* b, size_t n, uint16_t crc) {
        for (size_t i = 0; i < n; ++i) {
            crc = static_cast<uint16_t>(crc ^ (b[i] << 8));
            for (int k = 0; k < 8; ++k)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(crc << 1);
        }
        return crc;
    };
    // Lengths 0 to 40 go through each remainder of 8 with up to five whole steps before it: 13 is
    // one step and a tail of five.
    for (size_t n = 0; n <= 40; ++n)
        for (uint16_t start : {0x0000, 0xFFFF, 0x1D0F})
            EXPECT_EQ(Crc16Xmodem(p + 3, n, start), bitwise(p + 3, n, start)) << n;
    EXPECT_EQ(Crc16Xmodem(p, data.size(), 0x55AA), bitwise(p, data.size(), 0x55AA));
}

TEST_F(XmodemTest, DownloadBlocksFollowTheReceiversAsk) {
    const Bytes hundred(100, 'h'), thousand(1000, 't');
    ASSERT_TRUE(WriteWholeFile(Path("h.bin"), hundred));
    ASSERT_TRUE(WriteWholeFile(Path("t.bin"), thousand));
    ASSERT_TRUE(WriteWholeFile(Path("e.bin"), ""));
    struct Case {
        const char* file;
        // Allows 1K blocks but doesn't force them: a NAK receiver still gets 128 bytes, and so
        // does the 100-byte file.
        bool oneK;
        // The receiver's first byte picks the check: C asks for a CRC, NAK (0x15) for the one-byte
        // sum.
        char ask;
        Bytes first;
    } const cases[] = {
        {"t.bin", true, 'C', Block(1, thousand, 1024, true)},  // 24 SUB bytes of padding
        {"t.bin", true, '\x15', Block(1, thousand.substr(0, 128), 128, false)},  // NAK: 128
        {"t.bin", false, 'C', Block(1, thousand.substr(0, 128), 128, true)},
        {"h.bin", true, 'C', Block(1, hundred, 128, true)},
        {"e.bin", false, 'C', Block(1, "", 128, true)},
    };
    for (const Case& c : cases) {
        Node& n = Peer();
        StartDownload(n, Path(c.file), kProtocolXmodem, c.oneK);
        ASSERT_EQ(n.state, kStateTransfer);
        EXPECT_EQ(Var(n, "quiet"), "1");
        // Takes the opening text away, so that Feed returns the first block alone.
        Out(n);
        EXPECT_EQ(Feed(n, Bytes(1, c.ask)), c.first) << c.file << " " << c.ask;
    }
    Node& n = Peer();
    StartDownload(n, Path("t.bin"), kProtocolXmodem, false);
    Out(n);
    Feed(n, "C");
    // Seven ACKs bring blocks 2 to 8; the last holds 1000 - 7 * 128 = 104 bytes of the file.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(Feed(n, "\x06").substr(0, 2), Bytes("\x01") + char(i + 1));
    EXPECT_EQ(Feed(n, "\x06"), "\x04");  // 1000 bytes in 8 blocks, then EOT
    Feed(n, "\x06");
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(Text(n).find("Sent t.bin (1000B)."), std::string::npos);
    // One, though five downloads were started before this one: those never finished, and a start
    // alone isn't counted.
    EXPECT_EQ(QueryInt("SELECT downloads FROM users WHERE id = :u", {{":u", user}}), 1);
    EXPECT_EQ(QueryInt("SELECT value FROM stats WHERE key = 'downloads'"), 1);
}

TEST_F(XmodemTest, YmodemDownloadRunsTheWholeBatch) {
    ASSERT_TRUE(WriteWholeFile(Path("y.bin"), Bytes(200, 'y')));
    Node& n = Peer();
    StartDownload(n, Path("y.bin"), kProtocolYmodem, false);
    Out(n);
    // The length 9 is given because the text has a NUL inside: 5 for the name, 1 for the NUL, 3
    // for the size. Without it the string would stop at the name.
    EXPECT_EQ(Feed(n, "C"), Header(Bytes("y.bin\0"
                                         "200",
                                         9)));
    // The ACK of the header brings no data yet; the sender waits for another C.
    EXPECT_EQ(Feed(n, "\x06"), "");
    EXPECT_EQ(Feed(n, "C"), Block(1, Bytes(200, 'y'), 1024, true));
    EXPECT_EQ(Feed(n, "\x06"), "\x04");
    // The EOT's ACK doesn't end a YMODEM batch: the next C must still get the empty header, and
    // its ACK closes the transfer.
    EXPECT_EQ(Feed(n, "\x06"), "");
    EXPECT_EQ(Feed(n, "C"), Header(""));
    Feed(n, "\x06");
    EXPECT_NE(Text(n).find("Sent y.bin (200B)."), std::string::npos);

    // A receiver that never asks for the end block: success 10 s after the EOT's ACK.
    Node& m = Peer();
    harness.SetTick(500000);
    StartDownload(m, Path("y.bin"), kProtocolYmodem, false);
    Feed(m, "C");
    Feed(m, "\x06");
    Feed(m, "C");
    Feed(m, "\x06");
    Feed(m, "\x06");
    // Exactly 10000 ms after the ACK the sender still waits; one more millisecond ends it.
    At(m, 510000);
    EXPECT_EQ(m.transferMode, kModeSendEndWait);
    At(m, 510001);
    EXPECT_EQ(m.transferMode, 0);
    EXPECT_NE(Text(m).find("Sent y.bin (200B)."), std::string::npos);
}

TEST_F(XmodemTest, DownloadErrorsAndCancels) {
    ASSERT_TRUE(WriteWholeFile(Path("d.bin"), Bytes(300, 'd')));
    Node& n = Peer();
    StartDownload(n, Path("d.bin"), kProtocolXmodem, false);
    Feed(n, "C");
    // Nine NAKs stay under the limit. Had the ACK not cleared them, the second NAK of the next
    // loop would already be the eleventh.
    for (int i = 0; i < 9; ++i) Feed(n, "\x15");
    Feed(n, "\x06");  // an ACK clears the count
    // Block 2 comes again each time, 3 + 128 + 2 = 133 bytes; ten repeats are allowed and the
    // eleventh NAK stops the download.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Feed(n, "\x15").size(), 133u);
    EXPECT_EQ(n.transferMode, kModeSendBlock);
    Feed(n, "\x15");
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(Text(n).find("Too many errors: the download stopped."), std::string::npos);

    Node& c = Peer();
    StartDownload(c, Path("d.bin"), kProtocolXmodem, false);
    Feed(c, "C");
    Feed(c, "\x18\x06\x18");  // one CAN, then another byte: no cancel
    EXPECT_NE(c.transferMode, 0);
    // The run of CANs carries over between calls: the CAN that ended the last chunk and this one
    // make two in a row.
    Feed(c, "\x18");
    EXPECT_EQ(c.transferMode, 0);
    EXPECT_NE(Text(c).find("The download was cancelled."), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT downloads FROM users WHERE id = :u", {{":u", user}}), 0);

    Node& gone = Peer();
    StartDownload(gone, Path("missing.bin"), kProtocolXmodem, false);
    EXPECT_EQ(gone.transferMode, 0);
    EXPECT_NE(Text(gone).find("That file can't be read."), std::string::npos);

    Node& idle = Peer();
    harness.SetTick(1000);
    StartDownload(idle, Path("d.bin"), kProtocolXmodem, false);
    // The wait for a receiver is 60 seconds from the start at 1000, and must be exceeded, not just
    // reached.
    At(idle, 61000);
    EXPECT_NE(idle.transferMode, 0);
    At(idle, 61001);
    EXPECT_NE(Text(idle).find("Nothing started the download."), std::string::npos);
}

TEST_F(XmodemTest, UploadStartTriesAskCrcThenChecksum) {
    Node& n = Peer();
    harness.SetTick(1000);
    StartUpload(n, Path("u.bin"), kProtocolXmodem);
    Bytes asks;
    for (int i = 0; i < 20; ++i) {
        // Each step of 3001 ms brings one more ask. Six C's and then fourteen NAKs make 20 tries,
        // and the step after them gives up.
        At(n, 1000 + i * 3001);
        asks += Out(n);
    }
    EXPECT_EQ(asks, Bytes(6, 'C') + Bytes(14, '\x15'));
    At(n, 1000 + 20 * 3001);
    EXPECT_EQ(n.transferMode, 0);
    EXPECT_NE(Text(n).find("Nothing came: the upload stopped."), std::string::npos);
    EXPECT_FALSE(PathExists(Path("u.bin")));
}

TEST_F(XmodemTest, UploadStoresBlocksOnceAndSavesIntoTheArea) {
    // A second caller at the main menu, there to be told of the upload.
    Node& other = Peer();
    other.state = kStateMainMenu;
    Node& n = Peer();
    // The name and description are set before the start; they end up in the FILES.BBS line and the
    // name is cleared once the file is saved.
    n.vars["ulName"] = "up.txt";
    n.vars["ulDesc"] = "Some notes";
    StartUpload(n, Path("up.txt"), kProtocolXmodem);
    At(n, harness.tick);
    EXPECT_EQ(Out(n), "C");
    const Bytes a(128, 'a'), b(1024, 'b');
    EXPECT_EQ(Feed(n, Block(1, a, 128, true)), "\x06");
    EXPECT_EQ(Feed(n, Block(1, a, 128, true)), "\x06");  // a repeat: ACKed, not stored
    Bytes damaged = Block(2, b, 1024, true);
    // Index 500 lies in the data, past the three leading bytes, so the block number still fits and
    // the CRC fails.
    damaged[500] ^= 1;
    EXPECT_EQ(Feed(n, damaged), "\x15");
    // The same number with other data is taken, which shows that the damaged block was not stored
    // and didn't move the count on.
    EXPECT_EQ(Feed(n, Block(2, b.substr(0, 100), 1024, true)), "\x06");
    EXPECT_EQ(Feed(n, "\x04").substr(0, 1), "\x06");
    EXPECT_EQ(n.transferMode, 0);
    Bytes saved;
    ASSERT_TRUE(ReadWholeFile(Path("up.txt"), saved));
    EXPECT_EQ(saved, a + b.substr(0, 100));  // the SUB padding dropped
    EXPECT_NE(Text(n).find("Received up.txt (228B). Thanks!"), std::string::npos);
    Bytes list;
    ASSERT_TRUE(ReadWholeFile(Path("FILES.BBS"), list));
    // The name is filled with spaces to 14 characters, and the sender's handle follows the
    // description.
    EXPECT_EQ(list, "up.txt        Some notes [Ann]\r\n");
    EXPECT_EQ(Var(n, "ulName"), "");
    EXPECT_EQ(QueryInt("SELECT uploads FROM users WHERE id = :u", {{":u", user}}), 1);
    EXPECT_EQ(QueryInt("SELECT value FROM stats WHERE key = 'uploads'"), 1);
    // The news may wait in the other node's notices or already be part of its screen, so either
    // place will do.
    bool told = false;
    for (const std::string& t : other.notices)
        told |= t.find("** Ann uploaded up.txt **") != std::string::npos;
    told |= Screen(other).find("** Ann uploaded up.txt **") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(XmodemTest, UploadFailuresStoreNothing) {
    Node& n = Peer();
    StartUpload(n, Path("o.bin"), kProtocolXmodem);
    Feed(n, Block(1, "x", 128, true));
    // A repeat can be ACKed, but a jump from 1 to 3 means block 2 is lost, so the engine cancels.
    EXPECT_EQ(Feed(n, Block(3, "x", 128, true)).substr(0, 2), "\x18\x18");
    EXPECT_NE(Text(n).find("The blocks came out of order: the upload stopped."), std::string::npos);

    Node& c = Peer();
    StartUpload(c, Path("o.bin"), kProtocolXmodem);
    Feed(c, "\x18\x18");
    EXPECT_NE(Text(c).find("The upload was cancelled."), std::string::npos);

    // A name taken meanwhile is never replaced.
    ASSERT_TRUE(WriteWholeFile(Path("race.bin"), "first"));
    Node& r = Peer();
    StartUpload(r, Path("race.bin"), kProtocolXmodem);
    Feed(r, Block(1, "second", 128, true));
    Feed(r, "\x04");
    EXPECT_NE(Text(r).find("The file couldn't be saved."), std::string::npos);
    Bytes kept;
    ASSERT_TRUE(ReadWholeFile(Path("race.bin"), kept));
    EXPECT_EQ(kept, "first");
    EXPECT_FALSE(PathExists(Path("o.bin")));
    // The pattern matches names starting with a dot; race.bin is in the folder and must not count.
    EXPECT_EQ(ListFolder(files.path + "/General", ".*").size(), 0u);  // no temporary left

    Node& big = Peer();
    StartUpload(big, Path("big.bin"), kProtocolXmodem);
    // Sets the count of received bytes directly: with 1000 bytes left, the 1024-byte block goes 24
    // over.
    big.transferWords[kTwSize] = kUploadLimit - 1000;  // as if 64 MiB had nearly come
    EXPECT_EQ(Feed(big, Block(1, "z", 1024, true)).substr(0, 3), "\x18\x18\x18");
    EXPECT_NE(Text(big).find("That file is too big (64MB at most)."), std::string::npos);
    EXPECT_FALSE(PathExists(Path("big.bin")));
}

TEST_F(XmodemTest, YmodemUploadCutsToTheAnnouncedSizeAndEndsTheBatch) {
    Node& n = Peer();
    // The file is saved as y.txt although the header announces sent.txt.
    n.vars["ulName"] = "y.txt";
    StartUpload(n, Path("y.txt"), kProtocolYmodem);
    // 22 is 9 for the name and its NUL plus 13 for the numbers; of these, ymSize keeps the first,
    // the size.
    EXPECT_EQ(Feed(n, Header(Bytes("sent.txt\0"
                                   "1000 1234 644",
                                   22))),
              "\x06"
              "C");
    EXPECT_EQ(Var(n, "ymSize"), "1000");
    const Bytes data(1000, '\x1a');  // a file of SUB bytes keeps them up to its size
    EXPECT_EQ(Feed(n, Block(1, data, 1024, true)), "\x06");
    EXPECT_EQ(Feed(n, "\x04"), "\x15");  // the first EOT is refused
    EXPECT_EQ(Feed(n, "\x04"),
              "\x06"
              "C");
    Bytes bad = Header("");
    // Changed after the CRC was worked out, so the end block is refused and the engine keeps
    // waiting for a good one.
    bad[10] = 1;
    EXPECT_EQ(Feed(n, bad), "\x15");
    EXPECT_EQ(n.transferMode, kModeReceiveEnd);
    EXPECT_EQ(Feed(n, Header("")).substr(0, 1), "\x06");
    Bytes saved;
    ASSERT_TRUE(ReadWholeFile(Path("y.txt"), saved));
    EXPECT_EQ(saved, data);

    // Without the end block the file is saved 5 s later, after one more C at 2 s.
    Node& m = Peer();
    harness.SetTick(700000);
    StartUpload(m, Path("late.txt"), kProtocolYmodem);
    // No size is announced here, so the SUB padding is dropped from the end instead of the file
    // being cut to a length.
    Feed(m, Header(Bytes("late.txt\0", 9)));
    Feed(m, Block(1, "late", 128, true));
    // Both EOTs come in one run: the first is refused, the second accepted, and the waits below
    // count from this tick, 700000.
    Feed(m, "\x04\x04");
    At(m, 702000);
    EXPECT_EQ(Out(m), "");
    At(m, 702001);
    EXPECT_EQ(Out(m), "C");
    At(m, 705001);
    EXPECT_EQ(m.transferMode, 0);
    ASSERT_TRUE(ReadWholeFile(Path("late.txt"), saved));
    EXPECT_EQ(saved, "late");
}

}  // namespace
