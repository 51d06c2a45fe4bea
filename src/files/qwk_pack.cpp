// PackQwkPacket: MESSAGES.DAT from the caller's unread mail and new area messages, the
// control files, and the zip in the caller's folder.
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "files/qwk.h"
#include "files/qwk_data.h"
#include "files/qwk_zip.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// The control files are single-byte text, lines ending CR LF.
void AddLine(std::string& out, const std::string& line) {
    out += QwkBytesOf(line);
    out += "\r\n";
}

// Readers find these lines by their position, so an empty or unused one still has to be written
// and the order must stay.
std::string ControlDat(const std::string& handle, int64_t count, int64_t packedAt,
                       const std::vector<AreaListRow>& areas) {
    const BoardSettingsData& s = BoardSettings;
    LocalTime t = SplitLocalSeconds(packedAt);
    std::string out;
    AddLine(out, s.name);
    AddLine(out, s.location);
    AddLine(out, "telnet://" + s.hostname + ":" + std::to_string(s.telnet_port));
    AddLine(out, s.sysop + ", Sysop");
    // The same id names the packet file, and ImportRepPacket compares it with the first block of a
    // reply file.
    AddLine(out, "00000," + QwkPacketId());
    AddLine(out, QwkTwoDigits(t.month) + "-" + QwkTwoDigits(t.day) + "-" + std::to_string(t.year) +
                     "," + QwkTwoDigits(t.hour) + ":" + QwkTwoDigits(t.minute) + ":" +
                     QwkTwoDigits(t.second));
    AddLine(out, UpperAscii(handle));
    AddLine(out, "");
    AddLine(out, "0");
    AddLine(out, std::to_string(count));
    // The highest entry counting from 0, not the number of entries: mail is entry 0, so three
    // areas give 3 for four entries.
    AddLine(out, std::to_string(areas.size()));
    // Conference number 0, paired with the name on the next line just as the areas below are.
    AddLine(out, "0");
    AddLine(out, "Private mail");
    for (const AreaListRow& a : areas) {
        AddLine(out, std::to_string(a.id));
        AddLine(out, FirstChars(a.name, 25));
    }
    AddLine(out, "HELLO");
    AddLine(out, "NEWS");
    AddLine(out, "GOODBYE");
    return out;
}

std::string DoorId() {
    std::string out;
    AddLine(out, "DOOR = Orvik");
    AddLine(out, std::string("VERSION = ") + kSoftwareVersion);
    AddLine(out, std::string("SYSTEM = Orvik ") + kSoftwareVersion);
    AddLine(out, "CONTROLNAME = " + QwkPacketId());
    AddLine(out, "MIXEDCASE = YES");
    return out;
}

std::string Hello(const std::string& handle, int64_t count) {
    std::string out;
    AddLine(out, "Welcome to " + BoardSettings.name + ", " + handle + ".");
    AddLine(out, "This packet has " + std::to_string(count) + " messages.");
    AddLine(out, "Reply in your reader, and upload the .REP at the Offline mail menu (R).");
    return out;
}

}  // namespace

// Messages go into the shared buffer first, mail before areas, because CONTROL.DAT and HELLO both
// need the final count. The pending list grows alongside and covers just what was packed.
int64_t PackQwkPacket(int64_t userId, int64_t level, const std::string& handle,
                      std::string& pending) {
    MakeQwkUserFolder(userId);
    ResetQwkData();
    // The first block is a notice, not a message. Filling exactly 128 bytes keeps the records
    // after it on block edges.
    PutQwkField(std::string("Produced by Orvik ") + kSoftwareVersion + ", written in " +
                    kSoftwareLanguage + ".",
                kQwkBlock);

    int64_t count = 0;
    std::string mailSide, areaSide;
    for (const SqlRow& r :
         QueryRows("SELECT id, fromname, subject, body, sent FROM mail WHERE touser = :u AND "
                   "isread = 0 ORDER BY id",
                   {{":u", userId}})) {
        WriteQwkMessage(0, r.Int(0), true, r.Int(4), handle, r.Text(1), r.Text(2), r.Text(3), 0);
        ++count;
        if (!mailSide.empty()) mailSide += ",";
        mailSide += std::to_string(r.Int(0));
    }

    std::vector<AreaListRow> areas;
    QueryReadableAreas(userId, level, areas);
    const int64_t max = BoardSettings.qwk_max;
    for (const AreaListRow& a : areas) {
        // Mail isn't limited but uses up the same allowance: with qwk_max 200 and 30 mails, the
        // areas share 170. Areas not reached stay out of the pending list, so their messages
        // remain new.
        if (count >= max) break;
        if (a.unread == 0) continue;
        int64_t last = 0;
        for (const SqlRow& r : QueryRows(
                 "SELECT id, area, fromname, toname, subject, body, posted, replyto FROM messages "
                 "WHERE area = :a AND id > :from ORDER BY id LIMIT :lim",
                 {{":a", a.id}, {":from", LastReadId(userId, a.id)}, {":lim", max - count}})) {
            WriteQwkMessage(a.id, r.Int(0), false, r.Int(6), r.Text(3), r.Text(2), r.Text(4),
                            r.Text(5), r.Int(7));
            ++count;
            // Rows come in id order, so this ends as the highest id packed. When the limit cuts an
            // area short, the messages after it are still new for the next packet.
            last = r.Int(0);
        }
        // No row came back, so the area gets no entry; otherwise the list would carry a last
        // message of 0.
        if (last == 0) continue;
        if (!areaSide.empty()) areaSide += ",";
        areaSide += std::to_string(a.id) + ":" + std::to_string(last);
    }
    // Mails 12 and 15 with area 3 packed up to 240 give "12,15;3:240". The semicolon is there even
    // when a side is empty, and the list is set before the early return below.
    pending = mailSide + ";" + areaSide;
    if (count == 0) return 0;

    const int64_t now = NowSeconds();
    const std::string control = ControlDat(handle, count, now, areas);
    const std::string doorId = DoorId();
    const std::string hello = Hello(handle, count);
    const std::string path = QwkUserFolder(userId) + QwkPacketId() + ".QWK";
    DeleteFile(path);
    // The entries hold pointers to the texts, so control, doorId and hello are named locals that
    // outlive the zip call, and the buffer must not be reset before it ends.
    const std::vector<ZipEntryBytes> entries = {{"MESSAGES.DAT", &QwkDataBuffer.bytes},
                                                {"CONTROL.DAT", &control},
                                                {"DOOR.ID", &doorId},
                                                {"HELLO", &hello}};
    // now is local time, as the date in CONTROL.DAT needs it, so it is converted for the archive.
    if (!WriteQwkZip(path, entries, LocalToUtcSeconds(now))) {
        // Removes whatever a failed write left behind, so no broken packet stays under the
        // packet's name. The previous packet is already gone by then.
        DeleteFile(path);
        return -1;
    }
    return count;
}
