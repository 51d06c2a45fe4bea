// T42 packet coding, checked against decoders of the test's own (tables from ETS 300 706).
#include "authoring/t42.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"

namespace {

// The 8/4 Hamming code words, indexed by the value they carry: 1 goes out as 02.
constexpr uint8_t kHamming84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                    0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// Searches the table backwards. A byte that is no code word gives -1; unlike a receiver it
// corrects nothing, so one wrong bit is enough to fail a test.
int Nibble(uint8_t byte) {
    for (int v = 0; v < 16; ++v)
        if (kHamming84[v] == byte) return v;
    return -1;
}

// The 18 data bits of a 24/18 code word, or -1 when a parity check fails.
int64_t Decode2418(const std::string& s, size_t at) {
    // The lowest byte comes first. The casts to unsigned keep a byte of 80 or more from being
    // sign-extended over the others.
    const uint32_t w = static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16;
    // Check k covers the positions, counted from 1, whose number has bit k set, and must find an
    // odd count of ones. Position 5 (101 in binary) falls under checks 0 and 2.
    for (int k = 0; k < 5; ++k) {
        int ones = 0;
        for (int pos = 1; pos <= 23; ++pos)
            if ((pos >> k) & 1) ones += (w >> (pos - 1)) & 1;
        if (ones % 2 == 0) return -1;
    }
    // The 24th bit makes the whole word odd.
    if (__builtin_popcount(w) % 2 == 0) return -1;
    int64_t value = 0, bit = 0;
    // The data bits lie between the check bits, lowest first: position 3 is bit 0, 5 is bit 1, 6
    // is bit 2. That is 23 - 5 = 18 bits.
    for (int pos = 1; pos <= 23; ++pos) {
        if ((pos & (pos - 1)) == 0) continue;  // 1, 2, 4, 8, 16 are checks
        value |= static_cast<int64_t>((w >> (pos - 1)) & 1) << bit++;
    }
    return value;
}

// The packets of a stream, 42 bytes each.
std::vector<std::string> Packets(const std::string& stream) {
    std::vector<std::string> out;
    // An incomplete packet at the end is dropped without a word, so callers check the length of
    // the stream themselves.
    for (size_t i = 0; i + 42 <= stream.size(); i += 42) out.push_back(stream.substr(i, 42));
    return out;
}
int Magazine(const std::string& p) {
    return Nibble(static_cast<uint8_t>(p[0])) & 7;
}
// The row's lowest bit is the top bit of the first nibble and the other four are the second:
// nibbles 11 and 13 give 1 + 2 x 13 = row 27, in magazine 11 & 7 = 3.
int RowOf(const std::string& p) {
    return (Nibble(static_cast<uint8_t>(p[0])) >> 3) + 2 * Nibble(static_cast<uint8_t>(p[1]));
}
std::vector<int> Nibbles(const std::string& p, size_t from, size_t count) {
    std::vector<int> out;
    for (size_t i = from; i < from + count; ++i) out.push_back(Nibble(static_cast<uint8_t>(p[i])));
    return out;
}

TEST(T42Coding, HammingParityAndAddresses) {
    for (int v = 0; v < 16; ++v) EXPECT_EQ(Hamming84(v), kHamming84[v]) << v;
    EXPECT_EQ(OddParity('A'), 0xC1);  // two bits set: parity bit added
    EXPECT_EQ(OddParity('C'), 0x43);
    EXPECT_EQ(OddParity(' '), 0x20);
    EXPECT_EQ(OddParity(0), 0x80);
    // Both ends of the 18-bit range, alternating bits, and 1961, the value that fills unused X/26
    // places further down.
    for (uint32_t v : {0u, 1u, 1961u, 0x3FFFCu, 0x3FFFFu, 0x2AAAAu, 0x15555u, 12345u}) {
        const uint32_t w = Hamming2418(v);
        const std::string bytes{static_cast<char>(w & 0xFF), static_cast<char>((w >> 8) & 0xFF),
                                static_cast<char>(w >> 16)};
        EXPECT_EQ(Decode2418(bytes, 0), v);
    }
    // The first byte holds the magazine plus 8 for an odd row, the second half the row: magazine 3
    // and row 27 give 3 + 8 = 11 and 13, and row 30 gives 0 and 15.
    T42Packet p{};
    PacketAddress(p, 1, 0);
    EXPECT_EQ(p[0], kHamming84[1]);
    EXPECT_EQ(p[1], kHamming84[0]);
    PacketAddress(p, 0, 30);
    EXPECT_EQ(p[0], kHamming84[0]);
    EXPECT_EQ(p[1], kHamming84[15]);
    PacketAddress(p, 3, 27);
    EXPECT_EQ(p[0], kHamming84[11]);
    EXPECT_EQ(p[1], kHamming84[13]);
}

// Holds one page, number 100, outside the page store. Sent codes it as one subpage of a given
// count and cuts the result into packets.
struct T42Pages : ::testing::Test {
    CaughtLog log;
    TeletextPage page;
    void SetUp() override {
        ClearPageStore();
        ClearPage(page, 0x100, 0);
    }
    // The store, the board settings and the test clock are shared by the whole program, so what a
    // test changes there is undone here.
    void TearDown() override {
        ClearPageStore();
        ResetBoardSettings();
        SetTestNowSeconds(-1);
    }
    std::vector<std::string> Sent(int64_t subpage = 0, int64_t count = 1) {
        std::string stream;
        WriteSubpagePackets(stream, page, subpage, count);
        EXPECT_EQ(stream.size() % 42, 0u);
        return Packets(stream);
    }
    static std::vector<int> Rows(const std::vector<std::string>& packets) {
        std::vector<int> rows;
        for (const std::string& p : packets) rows.push_back(RowOf(p));
        return rows;
    }
};

TEST_F(T42Pages, HeaderCarriesPageSubcodeAndControlBits) {
    WriteTextToPage(page, 0, 8, "Orvik BBS");
    std::vector<std::string> packets = Sent();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(Magazine(packets[0]), 1);
    EXPECT_EQ(RowOf(packets[0]), 0);
    // Units, tens, four subcode nibbles and two control nibbles. A single subpage has subcode 0;
    // the 8 is the erase bit, which shares a nibble with the subcode's second digit.
    EXPECT_EQ(Nibbles(packets[0], 2, 8), (std::vector<int>{0, 0, 0, 8, 0, 0, 0, 0}));
    // The first eight columns give way to those nibbles. Column 8 is therefore byte 10, as column
    // c lies at byte 2 + c.
    EXPECT_EQ(static_cast<uint8_t>(packets[0][10]), OddParity('O'));
    EXPECT_EQ(static_cast<uint8_t>(packets[0][41]), 0x20);

    ClearPage(page, 0x888, 0);
    page.language = 4;
    // One of several subpages is numbered from 1 in the third nibble. Page 888 also sets control
    // bits C5 and C6 (4 + 8 = 12), which page 100 didn't, and language 4 stands one bit up, as 8.
    for (int64_t i = 0; i < 3; ++i) {
        packets = Sent(i, 3);
        EXPECT_EQ(Magazine(packets[0]), 0) << "magazine 8 goes out as 0";
        EXPECT_EQ(Nibbles(packets[0], 2, 8),
                  (std::vector<int>{8, 8, static_cast<int>(i + 1), 8, 0, 12, 0, 8}));
    }
}

TEST_F(T42Pages, FastextLinksCarryRelativeMagazines) {
    // After the designation byte come six links of six nibbles: units, tens, then a subcode with
    // the relative magazine in its spare bits. For 250 that magazine is 3: its lowest bit makes
    // the fourth nibble 7 + 8 = 15 and its second the sixth 3 + 4 = 7.
    page.fastext = {0x250, 0x8FF, 0, 0x1A5, 0, 0};
    const std::vector<std::string> packets = Sent();
    const std::string& x27 = packets.back();
    ASSERT_EQ(RowOf(x27), 27);
    EXPECT_EQ(Nibble(static_cast<uint8_t>(x27[2])), 0);
    // 250 from magazine 1: relative magazine 2 ^ 1 = 3.
    EXPECT_EQ(Nibbles(x27, 3, 6), (std::vector<int>{0, 5, 15, 15, 15, 7}));
    // 8FF (and an unset link) from magazine 1: 0 ^ 1 = 1.
    EXPECT_EQ(Nibbles(x27, 9, 6), (std::vector<int>{15, 15, 15, 15, 15, 3}));
    EXPECT_EQ(Nibbles(x27, 15, 6), (std::vector<int>{15, 15, 15, 15, 15, 3}));
    // 1A5 is in the page's own magazine, so relative 0, and the fourth and sixth nibbles stay at 7
    // and 3.
    EXPECT_EQ(Nibbles(x27, 21, 6), (std::vector<int>{5, 10, 15, 7, 15, 3}));
    EXPECT_EQ(Nibble(static_cast<uint8_t>(x27[39])), 15);
    EXPECT_EQ(x27[40], 0);
    EXPECT_EQ(x27[41], 0);
}

TEST_F(T42Pages, RowsSentByTheirContentAndThePageFunction) {
    WriteTextToPage(page, 3, 0, std::string(40, '@'));
    WriteTextToPage(page, 5, 10, "Hello");
    // Rows left blank are not sent, but a row of @ has content on an ordinary page. The link
    // packet comes last.
    EXPECT_EQ(Rows(Sent()), (std::vector<int>{0, 3, 5, 27}));
    const std::vector<std::string> packets = Sent();
    EXPECT_EQ(static_cast<uint8_t>(packets[1][2]), OddParity('@'));
    EXPECT_EQ(static_cast<uint8_t>(packets[2][12]), OddParity('H'));

    // On such a page column 0 is a designation nibble, here the low half of 42 hex, and the other
    // 39 columns are 13 triplets. An @ is 0 modulo 64, so row 3 no longer counts as content.
    page.pageFunction = 3;  // a POP page: rows are triplets as six-bit characters
    SetCell(page, 5, 0, 0x42);
    const std::vector<std::string> pop = Sent();
    EXPECT_EQ(Rows(pop), (std::vector<int>{0, 5, 27})) << "a row of @ is empty data here";
    EXPECT_EQ(Nibble(static_cast<uint8_t>(pop[1][2])), 2);
    // Columns 10-12 ("Hel") are triplet 3: 'H' % 64 + 64 x ('e' % 64) + 4096 x ('l' % 64).
    EXPECT_EQ(Decode2418(pop[1], 3 + 9), ('H' % 64) + 64 * ('e' % 64) + 4096 * ('l' % 64));
}

TEST_F(T42Pages, EveryCodeGoesOutWithOddParityWhereverItStands) {
    // Codes 0-127 over rows 1-4 and the header's columns 8-39; each byte is checked by counting
    // its bits, not through the coder's own table.
    for (int code = 0; code < 128; ++code) SetCell(page, 1 + code / 40, code % 40, code);
    for (int c = 8; c < 40; ++c) SetCell(page, 0, c, 96 + c - 8);
    const std::vector<std::string> packets = Sent();
    ASSERT_EQ(Rows(packets), (std::vector<int>{0, 1, 2, 3, 4, 27}));
    auto expectCoded = [](const std::string& packet, int column, int code) {
        const uint8_t byte = static_cast<uint8_t>(packet[2 + static_cast<size_t>(column)]);
        EXPECT_EQ(byte & 0x7F, code) << column;
        EXPECT_EQ(__builtin_popcount(byte) % 2, 1) << "code " << code;
    };
    for (int c = 8; c < 40; ++c) expectCoded(packets[0], c, 96 + c - 8);
    for (int code = 0; code < 160; ++code)
        expectCoded(packets[1 + code / 40], code % 40, code < 128 ? code : ' ');

    // Which rows go on air, one cell set at the start, the middle or the end of a row.
    struct Case {
        int64_t function;
        int column, code;
        bool sent;
    } cases[] = {{0, 0, 'A', true},  {0, 21, 'A', true}, {0, 39, 'A', true},
                 {0, 39, '@', true}, {0, 39, 0, true},   {3, 39, '@', false},
                 {3, 39, 'A', true}, {3, 17, 1, true},   {5, 39, '@', false}};
    for (const Case& c : cases) {
        ClearPage(page, 0x100, 0);
        page.pageFunction = c.function;
        // Spaces are data on these pages, so the row is first filled with @, the empty value. Just
        // the one cell set next then decides whether the row goes out.
        if (c.function != 0) WriteTextToPage(page, 6, 0, std::string(40, '@'));
        SetCell(page, 6, c.column, c.code);
        EXPECT_EQ(Rows(Sent()), c.sent ? (std::vector<int>{0, 6, 27}) : (std::vector<int>{0, 27}))
            << c.function << " " << c.column << " " << c.code;
    }
}

TEST_F(T42Pages, Level25PagesSendX28AndX26ByDesignation) {
    page.level25 = 1;
    EXPECT_EQ(Rows(Sent()), (std::vector<int>{0, 28, 27})) << "no triplets: no X/26";
    // Each entry holds its place above bit 18 and the triplet below it. There are 13 places to a
    // packet, so place 14 is the second triplet of the second packet, at byte 6. The entries stand
    // out of order, and the gaps go out as 1961.
    page.triplets = {(14u << 18) | 0x1234u, (0u << 18) | 0x0ABCu};
    page.popPage = 0x1F0;
    page.drcsPage = 0x2AB;
    const std::vector<std::string> packets = Sent();
    ASSERT_EQ(Rows(packets), (std::vector<int>{0, 28, 26, 26, 27, 27}));
    EXPECT_EQ(Nibble(static_cast<uint8_t>(packets[2][2])), 0);
    EXPECT_EQ(Decode2418(packets[2], 3), 0x0ABC);
    EXPECT_EQ(Decode2418(packets[2], 6), 1961);
    EXPECT_EQ(Nibble(static_cast<uint8_t>(packets[3][2])), 1);
    EXPECT_EQ(Decode2418(packets[3], 3), 1961);
    EXPECT_EQ(Decode2418(packets[3], 6), 0x1234);
    // Each link here takes two triplets, six bytes: GPOP at 3, POP at 9, DRCS at 21. Its first
    // triplet holds the kind in the low bits, the units times 64, the relative magazine times 2048
    // and the tens times 16384.
    const std::string& x274 = packets[5];
    EXPECT_EQ(Nibble(static_cast<uint8_t>(x274[2])), 4);
    // GPOP unset: units and tens F, relative magazine 0.
    EXPECT_EQ(Decode2418(x274, 3), 0 + 4 + 64 * 15 + 1024 + 16384 * 15);
    // POP 1F0 from magazine 1: relative 0.
    EXPECT_EQ(Decode2418(x274, 9), 1 + 4 + 64 * 0 + 1024 + 16384 * 15);
    EXPECT_EQ(Decode2418(x274, 12), 0x3FFFC);
    // DRCS 2AB: relative magazine 3.
    EXPECT_EQ(Decode2418(x274, 21), 3 + 4 + 64 * 11 + 1024 + 2048 * 3 + 16384 * 10);
    EXPECT_EQ(Decode2418(x274, 39), 0);
    for (const std::string& p : packets) EXPECT_EQ(p.size(), 42u);
}

TEST_F(T42Pages, BroadcastPacketCarriesTheClockAndTheStartPage) {
    const char* savedTz = std::getenv("TZ");
    // Copied at once, since setenv may invalidate the pointer getenv gave.
    const std::string saved = savedTz ? savedTz : "";
    BoardSettings.name = "Orvik \xC3\xA9 Test";
    BoardSettings.start_page = 0x8A5;
    struct Case {
        const char* tz;
        uint8_t offset;
        const char* utcAhead;  // the UTC time one second ahead, as sent
    };
    // In TZ the sign is reversed: UTC-1 lies an hour ahead, so 14:07 is 13:07 UTC. One second on,
    // 13:07:01 has 1 added to each digit and is sent as 24 18 12. The offset counts half hours
    // from bit 1, with bits 0 and 7 set and 40 hex for a zone behind: 5:30 is 11, so 80 + 16 + 1 =
    // 97 hex.
    for (const Case& c : {Case{"UTC-1", 0x85, "\x24\x18\x12"}, Case{"UTC+1", 0xC5, "\x26\x18\x12"},
                          Case{"UTC-5:30", 0x97, "\x19\x48\x12"}}) {
        setenv("TZ", c.tz, 1);
        // The zone must be in force before the local time below is turned into seconds.
        tzset();
        // 2024-03-05 14:07:00 local.
        SetTestNowSeconds(MakeLocalSeconds(2024, 3, 5, 14, 7, 0));
        std::string stream;
        WriteBroadcastPacket(stream);
        ASSERT_EQ(stream.size(), 42u);
        EXPECT_EQ(Magazine(stream), 0);
        EXPECT_EQ(RowOf(stream), 30);
        // Designation 0, then the start page 8A5 coded like a Fastext link; magazine 8 counts as 0
        // here.
        EXPECT_EQ(Nibbles(stream, 2, 7), (std::vector<int>{0, 5, 10, 15, 7, 15, 3}));
        EXPECT_EQ(static_cast<uint8_t>(stream[11]), c.offset) << c.tz;
        // The day number also has 1 added to each digit: 60374 becomes 71485, after a zero nibble.
        EXPECT_EQ(stream.substr(12, 3), "\x07\x14\x85");  // MJD 60374
        EXPECT_EQ(stream.substr(15, 3), c.utcAhead) << c.tz;
        EXPECT_EQ(static_cast<uint8_t>(stream[22]), OddParity('O'));
        // The name starts at byte 22, so its seventh character is byte 28. It has no place in the
        // seven-bit set and goes out as a question mark; the rest is filled with spaces.
        EXPECT_EQ(static_cast<uint8_t>(stream[28]), OddParity('?'));
        EXPECT_EQ(static_cast<uint8_t>(stream[41]), OddParity(' '));
    }
    if (savedTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(T42Pages, MagazineTableListsObjectAndDrcsPages) {
    auto store = [](int64_t number, int64_t pop, int64_t drcs, int64_t gpop) {
        PageStore.emplace_back();
        TeletextPage& p = PageStore.back();
        ClearPage(p, number, 0);
        p.popPage = pop;
        p.drcsPage = drcs;
        p.gpopPage = gpop;
    };
    std::vector<int64_t> list;
    // Pages 301 to 308 each name an object page of their own, 3F0 to 3F7, one more than the table
    // has numbers for. Page 3AB shares 3F2 with 303, so the two must get the same number.
    for (int i = 0; i < 8; ++i) {
        store(0x301 + i, 0x3F0 + i, 0, i == 0 ? 0x3E0 : 0);
        list.push_back(0x301 + i);
    }
    store(0x3AB, 0x3F2, 0x3D0, 0);
    list.push_back(0x3AB);
    store(0x200, 0, 0, 0);
    list.push_back(0x200);
    // The pages were appended by hand, so the store is put in order before the table is written
    // from it.
    SortPageStore();

    std::string stream;
    // Magazine 2 has a page, but one without object or character pages: there is no table and the
    // stream stays untouched.
    EXPECT_FALSE(WriteMagazineTable(stream, 2, list));
    EXPECT_TRUE(stream.empty());
    ASSERT_TRUE(WriteMagazineTable(stream, 3, list));
    const std::vector<std::string> packets = Packets(stream);
    std::vector<int> rows;
    for (const std::string& p : packets) rows.push_back(RowOf(p));
    // From here on packet n is row n up to 14; packets 15 to 17 are rows 19 to 21, and 18 to 20
    // are rows 22 to 24, which repeat them.
    EXPECT_EQ(rows, (std::vector<int>{0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                      11, 12, 13, 14, 19, 20, 21, 22, 23, 24}));
    for (const std::string& p : packets) EXPECT_EQ(Magazine(p), 3);
    // Units 14 and tens 15: the table goes out as page 3FE.
    EXPECT_EQ(Nibbles(packets[0], 2, 8), (std::vector<int>{14, 15, 0, 8, 0, 0, 0, 0}));
    EXPECT_EQ(packets[0].substr(10), std::string(32, ' '));
    // Row 1 covers 300-309 then 310-319: page 301 is place 1 (GPOP 8 + POP 1), 308 place 8
    // (the eighth POP page: no number).
    EXPECT_EQ(Nibbles(packets[1], 2, 6), (std::vector<int>{0, 0, 9, 0, 2, 0}));
    EXPECT_EQ(Nibbles(packets[1], 16, 4), (std::vector<int>{7, 0, 0, 0}));
    // Rows 9-14 hold the pages whose units digit is a letter: 3AB (K 171 = 48 x 3 + 16 + 10 + 1)
    // is place 7 of row 12; its POP 3F2 is number 3 and its DRCS 3D0 number 1.
    const std::string& row12 = packets[12];
    // Two bytes a place after the two address bytes, so place 7 begins at byte 16. The first
    // nibble is the object page, the second the character page.
    EXPECT_EQ(Nibbles(row12, 2 + 2 * 7, 2), (std::vector<int>{3, 1}));
    // X/19: GPOP 3E0, then POP 1 to 3 (3F0, 3F1, 3F2) ten bytes each.
    EXPECT_EQ(Nibbles(packets[15], 2, 10), (std::vector<int>{3, 14, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Nibbles(packets[15], 12, 4), (std::vector<int>{3, 15, 0, 1}));
    // Entries of ten bytes from byte 2 on put the fourth at 32: magazine 3, tens 15, units 2, and
    // a 1 to say it is set.
    EXPECT_EQ(Nibbles(packets[15], 32, 4), (std::vector<int>{3, 15, 2, 1}));
    EXPECT_EQ(packets[18].substr(2), packets[15].substr(2));
    EXPECT_EQ(packets[20].substr(2), packets[17].substr(2));
    // X/20: POP 4 to 7.
    EXPECT_EQ(Nibbles(packets[16], 32, 4), (std::vector<int>{3, 15, 6, 1}));
    // X/21: no GDRCS (FF, flag 0), DRCS 1 = 3D0, DRCS 2 unset.
    EXPECT_EQ(Nibbles(packets[17], 2, 4), (std::vector<int>{3, 15, 15, 0}));
    EXPECT_EQ(Nibbles(packets[17], 6, 4), (std::vector<int>{3, 13, 0, 1}));
    EXPECT_EQ(Nibbles(packets[17], 10, 4), (std::vector<int>{3, 15, 15, 0}));
    // Eight entries of four bytes, the global one and seven others, end at byte 34; the last eight
    // bytes are zero.
    EXPECT_EQ(Nibbles(packets[17], 34, 8), std::vector<int>(8, 0));
}

}  // namespace
