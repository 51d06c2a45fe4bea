// The T42 codings (Hamming 8/4, odd parity, Hamming 24/18, packet addresses), packet 8/30 and
// the packets of one subpage.
#include <array>
#include <cstring>
#include <map>

#include "authoring/t42.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "teletext/tti_file.h"

namespace {

// Codes pages and the broadcast service data into 42-byte packets and appends them to a stream
// held as a string. WriteSubpagePackets sends the header first, then packets 28 and 26 for a Level
// 2.5 page, the rows that are not blank, and packet 27 with the page's links. Single nibbles go
// through Hamming 8/4, 18-bit triplets through Hamming 24/18 and text through odd parity. A packet
// is normally built in a zeroed T42Packet, but plain text rows are coded directly in the stream's
// own buffer.
void PutNibble(T42Packet& p, int at, int v) {
    p[static_cast<size_t>(at)] = Hamming84(v);
}

// The lowest byte goes first, to match the sending order of the code word.
void PutTriplet(T42Packet& p, int at, uint32_t value) {
    const uint32_t word = Hamming2418(value);
    p[static_cast<size_t>(at)] = static_cast<uint8_t>(word & 0xFF);
    p[static_cast<size_t>(at) + 1] = static_cast<uint8_t>((word >> 8) & 0xFF);
    p[static_cast<size_t>(at) + 2] = static_cast<uint8_t>((word >> 16) & 0xFF);
}

// A page link's six nibbles: units, tens, then subcode 3F7F carrying the relative magazine.
void PutPageLink(T42Packet& p, int at, int64_t link, int magazine) {
    // The magazine is sent as its difference from the sending page's, by XOR, and its three bits
    // are spread over two nibbles. A link to 235 from magazine 1 has r = 3 and gives 5, 3, 15, 15,
    // 15, 7.
    const int r = PageMagazine(link) ^ magazine;
    PutNibble(p, at, static_cast<int>(link & 15));
    PutNibble(p, at + 1, static_cast<int>((link >> 4) & 15));
    PutNibble(p, at + 2, 15);
    PutNibble(p, at + 3, 7 + 8 * (r & 1));
    PutNibble(p, at + 4, 15);
    PutNibble(p, at + 5, 3 + 4 * (r >> 1));
}

// Each decimal digit is sent one higher than it is, so 59 becomes 0x6A. For values 0-99.
uint8_t TimeDigits(int value) {
    return static_cast<uint8_t>(16 * (value / 10 + 1) + (value % 10 + 1));
}

// On these pages RowGoesOnAir counts code 64 as blank too. Functions 2 and 3 also have their rows
// sent as triplets instead of text.
bool SixBitDataPage(const TeletextPage& page) {
    return page.pageFunction == 2 || page.pageFunction == 3 || page.pageFunction == 5;
}

}  // namespace

namespace {

// Data bits take bits 1, 3, 5 and 7 of the byte, with a check bit below each. The first three
// check bits make their own groups odd and p4 makes the whole byte odd: 0 becomes 0x15 and 1
// becomes 0x02.
constexpr uint8_t Hamming84Of(int nibble) {
    const int d1 = nibble & 1, d2 = (nibble >> 1) & 1, d3 = (nibble >> 2) & 1,
              d4 = (nibble >> 3) & 1;
    const int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
    const int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
    return static_cast<uint8_t>(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 |
                                d4 << 7);
}

// Bit 7 is set when the seven code bits hold an even number of ones: A, 0x41, has two and becomes
// 0xC1, while a space stays 0x20.
constexpr uint8_t OddParityOf(int c) {
    int ones = 0;
    for (int bit = 0; bit < 7; ++bit) ones += (c >> bit) & 1;
    return static_cast<uint8_t>(ones % 2 == 0 ? c | 0x80 : c);
}

// Both codings as tables: a full run codes every byte of every page, a few million of them.
template <int N, uint8_t (*F)(int)>
constexpr std::array<uint8_t, N> CodingTable() {
    std::array<uint8_t, N> table{};
    for (int i = 0; i < N; ++i) table[static_cast<size_t>(i)] = F(i);
    return table;
}
// Both tables are built at compile time, so they can be used during static initialisation too.
// Hamming84 and OddParity mask their argument to stay inside them.
constexpr std::array<uint8_t, 16> kHamming84 = CodingTable<16, Hamming84Of>();
constexpr std::array<uint8_t, 128> kOddParity = CodingTable<128, OddParityOf>();

// The codes (seven bits of each) with odd parity, eight at a time: each byte's bits are folded
// down to its parity in bit 0, and bit 7 is set where the count of ones is even. n: a multiple
// of 8. The same bytes as OddParity one at a time.
void OddParityBytes(const uint8_t* from, uint8_t* to, int n) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kOnes = 0x0101010101010101ULL;
    for (int i = 0; i < n; i += 8) {
        uint64_t v;
        // Copying through memcpy lets the pointers have any alignment. Byte order does not matter
        // either, since each byte is worked out by itself.
        std::memcpy(&v, from + i, 8);
        v &= kLow7;
        // The mask removes bits that the shift brought in from the neighbouring byte; what later
        // shifts bring in stays clear of bit 0. For 0x41 x goes 5, 4, 6: bit 0 is clear, the count
        // is even, and the byte becomes 0xC1.
        uint64_t x = (v ^ (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        x ^= x >> 2;
        x ^= x >> 1;
        const uint64_t coded = v | ((~x & kOnes) << 7);
        std::memcpy(to + i, &coded, 8);
    }
}

// A display row is sent unless it is all spaces (or, on a page of six-bit data, spaces and code
// 64). Eight cells are looked at a time: most rows are told apart by their first eight.
bool RowGoesOnAir(const uint8_t* cells, bool sixBit) {
    for (int c = 0; c < 40; c += 8) {
        uint64_t eight;
        std::memcpy(&eight, cells + c, 8);
        // Bit 7 of a cell is ignored here, just as the coding drops it.
        eight &= 0x7F7F7F7F7F7F7F7FULL;
        if (eight == 0x2020202020202020ULL) continue;
        if (!sixBit) return true;
        for (int k = c; k < c + 8; ++k) {
            const int code = cells[k] & 0x7F;
            if (code != 32 && code != 64) return true;
        }
    }
    return false;
}

}  // namespace

uint8_t Hamming84(int nibble) {
    return kHamming84[static_cast<size_t>(nibble & 15)];
}

uint8_t OddParity(int code) {
    return kOddParity[static_cast<size_t>(code & 0x7F)];
}

// Positions count from 1. Positions 1, 2, 4, 8 and 16 are check bits, each making the positions
// that contain its bit odd in number, and position 24 makes the whole word odd. Value 0 gives
// 0x00808B, and value 1 sets position 3 and gives 0x80808C.
uint32_t Hamming2418(uint32_t value) {
    static constexpr int kDataPositions[18] = {3,  5,  6,  7,  9,  10, 11, 12, 13,
                                               14, 15, 17, 18, 19, 20, 21, 22, 23};
    uint32_t word = 0;  // bit (position - 1)
    for (int i = 0; i < 18; ++i)
        if ((value >> i) & 1) word |= 1u << (kDataPositions[i] - 1);
    for (int k = 0; k < 5; ++k) {
        const int check = 1 << k;
        int ones = 0;
        for (int pos = 1; pos <= 23; ++pos)
            if (pos != check && (pos & check) && ((word >> (pos - 1)) & 1)) ++ones;
        if (ones % 2 == 0) word |= 1u << (check - 1);
    }
    // This has to follow the loop, because the last bit covers the five check bits as well as the
    // data.
    if (__builtin_popcount(word & 0x7FFFFF) % 2 == 0) word |= 1u << 23;
    return word;
}

// The row's lowest bit shares the first byte with the magazine, and the other four fill the
// second: magazine 1, row 27 gives the nibbles 9 and 13.
void PacketAddress(T42Packet& packet, int magazine, int row) {
    packet[0] = Hamming84((magazine & 7) + 8 * (row & 1));
    packet[1] = Hamming84(row / 2);
}

void WritePacket(std::string& stream, const T42Packet& packet) {
    stream.append(reinterpret_cast<const char*>(packet.data()), packet.size());
}

int PageMagazine(int64_t page) {
    return static_cast<int>((page >> 8) & 7);
}

void WriteBroadcastPacket(std::string& stream) {
    T42Packet p{};
    PacketAddress(p, 0, 30);
    PutNibble(p, 2, 0);
    const int64_t start = BoardSettings.start_page;
    // The start page uses the nibble layout of PutPageLink. The packet goes out in magazine 0, so
    // the relative magazine is the page's own.
    const int m = PageMagazine(start);
    PutNibble(p, 3, static_cast<int>(start & 15));
    PutNibble(p, 4, static_cast<int>((start >> 4) & 15));
    PutNibble(p, 5, 15);
    PutNibble(p, 6, 7 + 8 * (m & 1));
    PutNibble(p, 7, 15);
    PutNibble(p, 8, 3 + 4 * (m / 2));
    p[9] = 0;
    p[10] = 0;
    const int64_t local = NowSeconds();
    const int64_t utc = LocalToUtcSeconds(local);
    // The offset is counted in half hours, with its size from bit 1 and its sign in bit 6. Two
    // hours ahead is 4 and gives 0x89; five hours behind is -10 and gives 0xD5.
    const int64_t q = (local - utc) / 1800;
    const int64_t size = q < 0 ? -q : q;
    p[11] = static_cast<uint8_t>(0x81 + 2 * (size & 31) + (q < 0 ? 0x40 : 0));
    // 40587 is the Modified Julian Date of 1 January 1970. The five digits are split with the
    // units in digits[0] and each is sent one higher, so day 60000 goes out as 0x07, 0x11, 0x11.
    const int64_t mjd = utc / 86400 + 40587;
    int digits[5];
    for (int i = 0, v = static_cast<int>(mjd % 100000); i < 5; ++i, v /= 10) digits[i] = v % 10;
    p[12] = static_cast<uint8_t>(digits[4] + 1);
    p[13] = static_cast<uint8_t>(16 * (digits[3] + 1) + (digits[2] + 1));
    p[14] = static_cast<uint8_t>(16 * (digits[1] + 1) + (digits[0] + 1));
    const int64_t ahead = (utc + 1) % 86400;
    p[15] = TimeDigits(static_cast<int>(ahead / 3600));
    p[16] = TimeDigits(static_cast<int>(ahead / 60 % 60));
    p[17] = TimeDigits(static_cast<int>(ahead % 60));
    const std::string& name = BoardSettings.name;
    // The name is cut or padded with spaces to 20 bytes. It is read bytewise, so a character of
    // two UTF-8 bytes comes out as two question marks.
    for (int i = 0; i < 20; ++i) {
        const unsigned char c = i < static_cast<int>(name.size())
                                    ? static_cast<unsigned char>(name[static_cast<size_t>(i)])
                                    : ' ';
        p[22 + static_cast<size_t>(i)] = OddParity(c >= 127 ? '?' : c);
    }
    WritePacket(stream, p);
}

void WriteSubpagePackets(std::string& stream, const TeletextPage& page, int64_t subpage,
                         int64_t count, const char* header) {
    const int m = PageMagazine(page.page);
    T42Packet p{};
    PacketAddress(p, m, 0);
    PutNibble(p, 2, static_cast<int>(page.page & 15));
    PutNibble(p, 3, static_cast<int>((page.page >> 4) & 15));
    // A page with one subpage has subcode 0; with more, they count from 1. The subcode is split
    // into 4, 3, 4 and 2 bits, so 17 gives the nibbles 1, 1, 0 and 0 before the control bits are
    // added.
    const int64_t s = count == 1 ? 0 : subpage + 1;
    PutNibble(p, 4, static_cast<int>(s & 15));
    PutNibble(p, 5, static_cast<int>(((s / 16) & 7) + 8));
    PutNibble(p, 6, static_cast<int>((s / 256) & 15));
    PutNibble(p, 7, static_cast<int>(((s / 4096) & 3) + (page.page == 0x888 ? 12 : 0)));
    PutNibble(p, 8, 0);
    PutNibble(p, 9, static_cast<int>(2 * (page.language & 7)));
    // A header passed in wins over the page's own row 0. Without either, because the cell count is
    // wrong, the header text is sent as spaces.
    if (header == nullptr && page.cells.size() == static_cast<size_t>(kPageCells))
        header = page.cells.data();
    // Bytes 2-9 are taken by the nibbles above, so cells 0-7 of the header row are not sent. Cells
    // 8-39 fill bytes 10-41.
    if (header != nullptr)
        OddParityBytes(reinterpret_cast<const uint8_t*>(header) + 8, p.data() + 10, 32);
    else
        for (int c = 8; c < 40; ++c) p[static_cast<size_t>(c) + 2] = OddParity(' ');
    WritePacket(stream, p);

    if (page.level25 != 0) {
        p = {};
        PacketAddress(p, m, 28);
        PutNibble(p, 2, 0);
        const std::string line = EncodeX28Line(page);
        // Positions count from 1, and one past the end reads as 0, so a short line still fills the
        // 13 triplets. The first of three values is the lowest: 1, 2, 3 make 1 + 128 + 12288 =
        // 12417.
        auto at = [&line](size_t position) {
            return position <= line.size() ? static_cast<uint32_t>(line[position - 1]) % 64 : 0u;
        };
        for (int t = 0; t < 13; ++t) {
            const size_t first = 8 + 3 * static_cast<size_t>(t);
            PutTriplet(p, 3 + 3 * t, at(first) + 64 * at(first + 1) + 4096 * at(first + 2));
        }
        WritePacket(stream, p);

        std::map<uint32_t, uint32_t> bySlot;  // a later triplet in the same slot wins
        // The slot is held above the 18 data bits. Sixteen packets of 13 triplets make 208 slots,
        // and anything beyond them is dropped.
        for (uint32_t t : page.triplets)
            if ((t >> 18) < 208) bySlot[t >> 18] = t & 0x3FFFF;
        for (uint32_t d = 0; d < 16; ++d) {
            auto from = bySlot.lower_bound(d * 13);
            // A packet with no triplet in its 13 slots is not sent, even when later ones are.
            if (from == bySlot.end() || from->first >= d * 13 + 13) continue;
            p = {};
            PacketAddress(p, m, 26);
            PutNibble(p, 2, static_cast<int>(d));
            for (uint32_t i = 0; i < 13; ++i) {
                auto it = bySlot.find(d * 13 + i);
                // A triplet's place in the packet is its slot, so gaps are filled with a fixed
                // triplet and later ones do not move up.
                PutTriplet(p, 3 + 3 * static_cast<int>(i), it == bySlot.end() ? 1961 : it->second);
            }
            WritePacket(stream, p);
        }
    }

    const bool sixBit = SixBitDataPage(page);
    const bool objects = page.pageFunction == 2 || page.pageFunction == 3;
    const bool hasRows = page.cells.size() == static_cast<size_t>(kPageCells);
    if (hasRows && !objects) {
        // Text rows are most of a stream: the stream grows once by the most they can take and
        // each row that goes on air is coded straight into it.
        const size_t start = stream.size();
        stream.resize(start + 24 * sizeof p);
        // The pointer is good only while the stream keeps its size, so nothing may be appended
        // until the loop is done.
        uint8_t* out = reinterpret_cast<uint8_t*>(stream.data() + start);
        size_t used = 0;
        for (int row = 1; row <= 24; ++row) {
            const uint8_t* cells = reinterpret_cast<const uint8_t*>(page.cells.data()) + row * 40;
            if (!RowGoesOnAir(cells, sixBit)) continue;
            out[used] = Hamming84((m & 7) + 8 * (row & 1));
            out[used + 1] = Hamming84(row / 2);
            OddParityBytes(cells, out + used + 2, 40);
            used += sizeof p;
        }
        // used moves on only for rows that were sent, so they lie without gaps and the cut removes
        // just the unused end.
        stream.resize(start + used);
    }
    // In these rows cell 0 gives the nibble in byte 2 and cells 1-39 give 13 triplets, three cells
    // of six bits each with the lowest first.
    for (int row = 1; row <= 24 && hasRows && objects; ++row) {
        const uint8_t* cells = reinterpret_cast<const uint8_t*>(page.cells.data()) + row * 40;
        if (!RowGoesOnAir(cells, sixBit)) continue;
        p = {};
        PacketAddress(p, m, row);
        PutNibble(p, 2, cells[0] & 15);
        for (int t = 0; t < 13; ++t) {
            const uint32_t c1 = cells[3 * t + 1] % 64u, c2 = cells[3 * t + 2] % 64u,
                           c3 = cells[3 * t + 3] % 64u;
            PutTriplet(p, 3 + 3 * t, c1 + 64 * c2 + 4096 * c3);
        }
        WritePacket(stream, p);
    }

    p = {};
    PacketAddress(p, m, 27);
    PutNibble(p, 2, 0);
    // All six links are sent: one that is not set goes out as 8FF, whose last two digits FF stand
    // for no page.
    for (int k = 0; k < 6; ++k) {
        const int64_t link = page.fastext[static_cast<size_t>(k)];
        PutPageLink(p, 3 + 6 * k, link == 0 ? 0x8FF : link, m);
    }
    PutNibble(p, 39, 15);
    WritePacket(stream, p);

    const int64_t links[4] = {page.gpopPage, page.popPage, page.gdrcsPage, page.drcsPage};
    if (links[0] == 0 && links[1] == 0 && links[2] == 0 && links[3] == 0) return;
    p = {};
    PacketAddress(p, m, 27);
    PutNibble(p, 2, 4);
    // The first four places hold the links in the order of the array and the last two are sent as
    // unused, with units and tens at 15.
    for (int k = 0; k < 6; ++k) {
        const int64_t link = k < 4 ? links[k] : 0;
        uint32_t units = 15, tens = 15, r = 0;
        if (link != 0) {
            units = static_cast<uint32_t>(link & 15);
            tens = static_cast<uint32_t>((link >> 4) & 15);
            r = static_cast<uint32_t>(PageMagazine(link) ^ m);
        }
        // The place number is in the two lowest bits, units from bit 6, the relative magazine from
        // bit 11 and tens from bit 14. A global object page 1F0 linked from magazine 1 gives 4 +
        // 1024 + 245760 = 246788.
        const uint32_t first =
            static_cast<uint32_t>(k & 3) + 4 + 64 * units + 1024 + 2048 * r + 16384 * tens;
        PutTriplet(p, 3 + 6 * k, first);
        PutTriplet(p, 6 + 6 * k, 0x3FFFC);
    }
    // The twelve triplets end at byte 38. The last three bytes need the code word of 0, which is
    // not three zero bytes.
    PutTriplet(p, 39, 0);
    WritePacket(stream, p);
}
