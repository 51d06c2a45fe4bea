// Reading a received type-2 packet: its addresses, then each packed message handed to the
// tosser. Every read is checked against the packet's length; a cut-off packet ends where its
// data does.
#include <algorithm>

#include "core/text.h"
#include "fidonet/fido_log.h"
#include "fidonet/packet.h"

namespace {

// Walks a packet from front to back. ReadPacket checks length and type, takes the zones from the
// header, then for each message reads 14 fixed bytes and five 0-terminated strings and hands them
// to TossPackedMessage. TakeString moves one shared position along, so the strings have to be
// taken in the order they are stored. U16 checks no bounds itself: its callers make sure that both
// bytes lie inside the packet.
uint32_t U16(const uint8_t* b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8);
}

// The 0-terminated string at pos (or up to the end); pos moves past its 0 byte.
void TakeString(const uint8_t* b, size_t length, size_t& pos, size_t& start, size_t& count) {
    start = pos;
    while (pos < length && b[pos] != 0) ++pos;
    count = pos - start;
    if (pos < length) ++pos;
}

bool HasUtf8Chrs(const uint8_t* text, size_t count) {
    static const char kNeedle[] =
        "\x01"
        "CHRS: UTF-8";
    const size_t n = sizeof kNeedle - 1;
    for (size_t i = 0; i + n <= count; ++i)
        if (std::equal(kNeedle, kNeedle + n, reinterpret_cast<const char*>(text + i))) return true;
    return false;
}

}  // namespace

int64_t ReadPacket(const uint8_t* bytes, size_t length, const std::string& label) {
    if (length < 60) {
        LogFidoLine(label + ": too short to be a packet");
        return -1;
    }
    if (U16(bytes, 18) != 2) {
        LogFidoLine(label + ": not a type 2 packet");
        return -1;
    }
    // The zones at 46 and 48 are preferred. A 0 origin there makes both come from 34 and 36, and
    // if that origin is 0 too, both become the board's own zone.
    int64_t origZone = U16(bytes, 46), destZone = U16(bytes, 48);
    if (origZone == 0) {
        origZone = U16(bytes, 34);
        destZone = U16(bytes, 36);
    }
    if (origZone == 0) origZone = destZone = FidoSettings.own.zone;
    size_t pos = kPacketHeaderBytes;
    int64_t messages = 0, fresh = 0;
    while (pos + 2 <= length) {
        const uint32_t type = U16(bytes, pos);
        if (type == 0) break;
        // The 14 bytes are seven words, the type included; with fewer left, the reads below would
        // run past the end.
        if (type != 2 || pos + 14 > length) {
            LogFidoLine(label + ": a broken message at " + std::to_string(pos));
            break;
        }
        FidoAddress orig{origZone, U16(bytes, pos + 6), U16(bytes, pos + 2), 0};
        FidoAddress dest{destZone, U16(bytes, pos + 8), U16(bytes, pos + 4), 0};
        const int64_t attribute = U16(bytes, pos + 10);
        size_t at = pos + 14;
        size_t s[5], n[5];
        // The stored order is date, to, from, subject, text, so s[4] is the text. Where the data
        // is cut off, the remaining strings come out empty.
        for (int i = 0; i < 5; ++i) TakeString(bytes, length, at, s[i], n[i]);
        pos = at;
        const uint8_t* text = bytes + s[4];
        // The CHRS line stands in the text, which comes last, so all five strings are located
        // before the names and subject can be decoded.
        const bool utf8 = HasUtf8Chrs(text, n[4]);
        fresh += TossPackedMessage(
            orig, dest, attribute, DecodeFidoBytes(bytes + s[0], n[0], false),
            DecodeFidoBytes(bytes + s[1], n[1], utf8), DecodeFidoBytes(bytes + s[2], n[2], utf8),
            DecodeFidoBytes(bytes + s[3], n[3], utf8), text, n[4]);
        ++messages;
    }
    LogFidoLine(label + ": " + CountedText(messages, "message") + ", " + std::to_string(fresh) +
                " new");
    return fresh;
}
