// Reading a Synchronet message base (.shd headers, .sdt data, .sid index). Offsets and
// lengths are checked in 64-bit arithmetic against each file before anything is read; LZH
// texts are left out and counted.
#include "core/text.h"
#include "fidonet/import_base.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Follows the index to each message header, collects its fields and plain texts, and passes the
// list to InsertImportedMessages. An index entry gives the header's place in .shd; the header
// holds a table of data fields, which point into .sdt, followed by variable fields with names,
// subject and msgid. The byte readers check no bounds, so each range is tested before it is read.
uint64_t U32(const std::string& b, uint64_t at) {
    return uint64_t(uint8_t(b[at])) | uint64_t(uint8_t(b[at + 1])) << 8 |
           uint64_t(uint8_t(b[at + 2])) << 16 | uint64_t(uint8_t(b[at + 3])) << 24;
}
uint64_t U16(const std::string& b, uint64_t at) {
    return uint64_t(uint8_t(b[at])) | uint64_t(uint8_t(b[at + 1])) << 8;
}
const uint8_t* Bytes(const std::string& s, uint64_t at) {
    return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

}  // namespace

int64_t SmbWhenWritten(const uint8_t* h) {
    // The header must have at least 24 readable bytes; ReadSmbBase makes sure of 70.
    const uint32_t y = uint32_t(h[18]) | uint32_t(h[19]) << 8;
    const uint32_t t =
        uint32_t(h[20]) | uint32_t(h[21]) << 8 | uint32_t(h[22]) << 16 | uint32_t(h[23]) << 24;
    // Below 2^26 and with a year, the value is packed local fields: month from bit 22, day from
    // 17, hour from 12, minute from 6, then seconds. 21424000 unpacks to month 5, day 3, 14:30:00.
    // Anything else is returned as a plain time.
    if (t < (1u << 26) && y != 0)
        return MakeLocalSeconds(int(y), int((t >> 22) & 15), int((t >> 17) & 31),
                                int((t >> 12) & 31), int((t >> 6) & 63), int(t & 63));
    return int64_t(t);
}

int64_t ReadSmbBase(const std::string& base, int64_t areaId) {
    std::string shd, sdt, sid;
    if (!ReadWholeFile(base + ".shd", shd) || !ReadWholeFile(base + ".sdt", sdt) ||
        !ReadWholeFile(base + ".sid", sid)) {
        ConsolePrintLine("There's no Synchronet base " + base + " (" + base +
                         ".shd, .sdt and .sid).");
        return -1;
    }
    if (shd.compare(0, 3, "SMB") != 0) {
        ConsolePrintLine(base + ".shd isn't a Synchronet header file.");
        return -1;
    }
    std::vector<ImportedMessage> list;
    int64_t compressed = 0;
    // Index entries are 20 bytes each, and an incomplete one at the end is ignored.
    for (uint64_t r = 0; r + 20 <= sid.size(); r += 20) {
        const uint64_t at = U32(sid, r + 8);
        // The size test must come first, since compare throws when its start lies beyond the end
        // of the string.
        if (at + 70 > shd.size() || shd.compare(at, 3, "SHD") != 0) continue;
        if (U16(shd, at + 4) != 0 || (U16(shd, at + 10) & 0x10) != 0) continue;
        ImportedMessage m;
        m.written = SmbWhenWritten(Bytes(shd, at));
        m.number = int64_t(U32(shd, at + 32));
        m.replyTo = int64_t(U32(shd, at + 36));
        const uint64_t length = U16(shd, at + 8), dataOffset = U32(shd, at + 64),
                       fields = U16(shd, at + 68);
        const uint64_t end = at + length;
        // The variable fields begin after the table of 10-byte data fields: with two of those, at
        // + 90. Both the record's stated length and the file's size bound the walk.
        for (uint64_t p = at + 70 + 10 * fields; p + 4 <= end && p + 4 <= shd.size();) {
            const uint64_t type = U16(shd, p), n = U16(shd, p + 2);
            if (p + 4 + n > shd.size()) break;
            const uint8_t* b = Bytes(shd, p + 4);
            if (type == 0) m.fromName = DecodeImportedText(b, int64_t(n), 1);
            if (type == 48) m.toName = DecodeImportedText(b, int64_t(n), 1);
            if (type == 96) m.subject = DecodeImportedText(b, int64_t(n), 1);
            // Type 164 fills the msgid only while it is empty and type 177 overwrites it, so a
            // non-empty 177 wins in either order.
            if ((type == 164 && m.msgId.empty()) || type == 177)
                m.msgId = DecodeImportedText(b, int64_t(n), 0);
            p += 4 + n;
        }
        std::string body;
        bool lzh = false;
        for (uint64_t f = 0; f < fields; ++f) {
            const uint64_t d = at + 70 + 10 * f;
            if (d + 10 > shd.size()) break;
            // The field's offset counts from the message's own data offset: 512 and 256 give 768
            // in .sdt.
            const uint64_t type = U16(shd, d), off = dataOffset + U32(shd, d + 2),
                           n = U32(shd, d + 6);
            // Three bytes are the least that hold the two-byte code and some text.
            if (type != 0 || n < 3 || off + n > sdt.size()) continue;
            const uint64_t code = U16(sdt, off);
            if (code == 9) lzh = true;
            // Several plain texts are joined in table order, and each has its encoding detected by
            // itself.
            if (code == 0) body += DecodeImportedText(Bytes(sdt, off + 2), int64_t(n - 2), -1);
        }
        // One compressed text leaves out the whole message, so none is stored with part of its
        // text absent.
        if (lzh) {
            ++compressed;
            continue;
        }
        while (!body.empty() && body.back() == '\0') body.pop_back();
        m.body = CleanImportedBody(body);
        if (m.toName.empty()) m.toName = "All";
        list.push_back(std::move(m));
    }
    if (compressed > 0)
        ConsolePrintLine(std::to_string(compressed) + " compressed (LZH) messages were left out.");
    return InsertImportedMessages(areaId, "smb " + PathFileName(base), list);
}
