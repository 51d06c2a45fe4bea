// Building a type-2 packet in a link's buffer: the 58-byte header and packed messages.
#include <cstring>

#include "fidonet/packet.h"
#include "platform/clock.h"

// Appends packet fields to link.packet, where packetLength is both the count of bytes used and the
// next write position; the vector itself is usually larger. AddPackedMessage writes the header
// itself when packetLength is 0, so emptying a packet takes no more than resetting that count. The
// zero word that ends a packet is added when it is flushed, not here.
void EnsurePacketRoom(FidoLink& link, size_t count) {
    size_t need = link.packetLength + count;
    if (need <= link.packet.size()) return;
    // With 65536 bytes held and 70000 needed, one doubling gives 131072.
    size_t capacity = link.packet.empty() ? kPacketStartBytes : link.packet.size();
    while (capacity < need) capacity *= 2;
    link.packet.resize(capacity);
}

void PutPacketByte(FidoLink& link, int64_t value) {
    EnsurePacketRoom(link, 1);
    link.packet[link.packetLength++] = static_cast<uint8_t>(value & 0xFF);
}

void PutPacketU16(FidoLink& link, int64_t value) {
    EnsurePacketRoom(link, 2);
    link.packet[link.packetLength++] = static_cast<uint8_t>(value & 0xFF);
    link.packet[link.packetLength++] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void PutPacketString(FidoLink& link, std::string_view text, int64_t limit, bool terminate) {
    size_t n = text.size();
    // Three bytes "aé" with limit 2: n drops to 2, which is the second byte of é, then to 1, its
    // lead byte, so just "a" is kept.
    if (limit >= 0) {
        // Drop whole characters: back over continuation bytes to a lead byte.
        while (n > static_cast<size_t>(limit)) {
            --n;
            while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
        }
    }
    EnsurePacketRoom(link, n + 1);
    // An empty string_view may have a null data pointer, which memcpy must not be given.
    if (n > 0) std::memcpy(link.packet.data() + link.packetLength, text.data(), n);
    link.packetLength += n;
    if (terminate) link.packet[link.packetLength++] = 0;
}

void WritePacketHeader(FidoLink& link) {
    const FidoAddress& own = FidoSettings.own;
    const FidoAddress& to = link.address;
    const LocalTime now = SplitLocalSeconds(NowSeconds());
    // Ten words fill bytes 0 to 19. The month counts from 0, so January goes out as 0, and the
    // closing 2 is the packet type ReadPacket looks for at byte 18.
    for (int64_t v :
         {own.node, to.node, int64_t(now.year), int64_t(now.month - 1), int64_t(now.day),
          int64_t(now.hour), int64_t(now.minute), int64_t(now.second), int64_t(0), int64_t(2)})
        PutPacketU16(link, v);
    // A board that is a point sends 65535 here, and its real net goes into the word at byte 38
    // instead.
    PutPacketU16(link, own.point != 0 ? -1 : own.net);
    PutPacketU16(link, to.net);
    PutPacketByte(link, 0xFE);
    PutPacketByte(link, 0);
    // Always eight bytes, cut or filled up with zeros, because the fields after it have fixed
    // offsets.
    for (size_t i = 0; i < 8; ++i)
        PutPacketByte(link, i < link.password.size() ? static_cast<uint8_t>(link.password[i]) : 0);
    PutPacketU16(link, own.zone);
    PutPacketU16(link, to.zone);
    PutPacketU16(link, own.point != 0 ? own.net : 0);
    PutPacketU16(link, 0x0100);
    PutPacketByte(link, 0);
    PutPacketByte(link, 2);
    // These seven words bring the header to 58 bytes and repeat the zones at 46 and 48, where
    // ReadPacket looks first.
    for (int64_t v :
         {int64_t(0x0001), own.zone, to.zone, own.point, to.point, int64_t(0), int64_t(0)})
        PutPacketU16(link, v);
}

void AddPackedMessage(FidoLink& link, const FidoAddress& orig, const FidoAddress& dest,
                      int64_t attribute, int64_t time, std::string_view to, std::string_view from,
                      std::string_view subject, std::string_view text) {
    if (link.packetLength == 0) WritePacketHeader(link);
    for (int64_t v : {int64_t(2), orig.node, dest.node, orig.net, dest.net, attribute, int64_t(0)})
        PutPacketU16(link, v);
    std::string date = FidoDateText(time);
    // The date field has a fixed width: 19 characters and the 0 byte.
    date.resize(19, ' ');
    PutPacketString(link, date, 19, true);
    PutPacketString(link, to, 35, true);
    PutPacketString(link, from, 35, true);
    PutPacketString(link, subject, 71, true);
    PutPacketString(link, text, -1, true);
}
