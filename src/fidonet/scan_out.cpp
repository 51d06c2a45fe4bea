// The scan-out: new local posts in echo areas and queued netmail into one packet per link (or
// crash destination), written as bundles. The rows' marks are one transaction, committed only
// once every packet of the pass is on disk; when one can't be written the marks are taken
// back and the pass's files deleted, so everything goes out at the next scan-out.
#include "fidonet/scan_out.h"

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_log.h"
#include "fidonet/nodelist.h"
#include "fidonet/packet.h"
#include "files/qwk_zip.h"
#include "platform/clock.h"
#include "platform/files.h"

// Turns unsent rows into outbound files. ScanOutFidoMail opens a savepoint; PackEchomail and
// PackNetmail append messages to the buffers of FidoLinks and CrashDestinations and mark the rows;
// FlushLinkPacket then writes each buffer that holds something. CrashDestinationFor hands out
// pointers into this list, which stay good when more records are added because a std::list does
// not move its elements.
std::list<FidoLink> CrashDestinations;

void ResetCrashDestinations() {
    CrashDestinations.clear();
}

namespace {

// Two letters for each weekday, with Sunday as 0: weekday 3 starts at offset 6 and gives "we".
const char* const kDays = "sumotuwethfrsa";

// A body as it may travel: no NUL (it would end the packed text) and no ^A (a post could
// otherwise carry its own kludges, a forged MSGID among them); a line that would read as a
// SEEN-BY line gets a space in front. ESC and the other controls stay, for ANSI art.
std::string ExportableBody(const std::string& body) {
    std::string out;
    out.reserve(body.size());
    bool lineStart = true;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // A dropped character leaves lineStart as it was, so a ^A in front of "SEEN-BY:" at the
        // start of a line doesn't keep the space from being added.
        if (c == 0 || c == 1) continue;
        if (lineStart && body.compare(i, 8, "SEEN-BY:") == 0) out += ' ';
        out += c;
        // Both LF and CR count, as FidoBodyText converts the line ends only after this.
        lineStart = c == '\n' || c == '\r';
    }
    return out;
}

std::string Dotted(const std::string& addressText) {
    std::string s = addressText;
    for (char& c : s)
        if (c == ':' || c == '/' || c == '@') c = '.';
    return s;
}

std::string NodeText(const FidoAddress& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

int64_t PackEchomail() {
    const FidoSettingsData& s = FidoSettings;
    int64_t packed = 0;
    // The marker 'league-out' lets a row through without a positive fromuser. The UPDATE at the
    // end of the loop replaces it with the real MSGID.
    const auto rows = QueryRows(
        "SELECT m.id, m.fromname, m.toname, m.subject, m.body, m.posted, a.echotag, m.replyto\n"
        "FROM messages m JOIN areas a ON a.id = m.area\n"
        "WHERE a.echotag <> '' AND m.exported = 0 AND (m.fromuser > 0 OR m.msgid = "
        "'league-out') ORDER BY m.id");
    for (const SqlRow& r : rows) {
        const std::string tag = UpperAscii(r.Text(6));
        // Drawn once per post, so every link gets the same MSGID. The same text is stored in the
        // row, where the REPLY lookup below finds it when an answer to this post goes out.
        const std::string msgid = s.address + " " + NextMsgidSerial();
        std::string text = "AREA:" + tag + "\r\x01MSGID: " + msgid + "\r";
        if (r.Int(7) != 0) {
            const std::string reply =
                QueryText("SELECT msgid FROM messages WHERE id = :r", {{":r", r.Int(7)}});
            if (!reply.empty()) text += "\x01REPLY: " + StripControlChars(reply) + "\r";
        }
        text += "\x01PID: " + FidoPidText() + "\r\x01TZUTC: " + TzutcText() +
                "\r\x01"
                "CHRS: UTF-8 4\r";
        text += FidoBodyText(ExportableBody(r.Text(4))) + FidoTearLine() +
                "\r * Origin: " + FirstChars(s.origin, 50) + " (" + s.address + ")\r";
        // The list has to be complete before the first copy is packed, since all copies share one
        // tail: the board's own node and each link that carries the echo.
        std::vector<std::string> seen{NetNodeKey(s.own.net, s.own.node)};
        for (const FidoLink& link : FidoLinks)
            if (LinkCarriesEcho(link, tag))
                seen.push_back(NetNodeKey(link.address.net, link.address.node));
        const std::string tail = SeenByLines(seen) + "\x01PATH: " + std::to_string(s.own.net) +
                                 "/" + std::to_string(s.own.node) + "\r";
        const std::string to = StripControlChars(r.Text(2)), from = StripControlChars(r.Text(1)),
                          subject = StripControlChars(r.Text(3));
        for (FidoLink& link : FidoLinks) {
            if (!LinkCarriesEcho(link, tag)) continue;
            AddPackedMessage(link, s.own, link.address, 0, r.Int(5), to, from, subject,
                             text + tail);
            // Counts copies, not posts: a post for three links adds 3.
            ++packed;
        }
        // A post that no link carries is marked too, so it isn't picked up again if a link takes
        // the echo later.
        ExecSql("UPDATE messages SET exported = 1, msgid = :m WHERE id = :id",
                {{":m", msgid}, {":id", r.Int(0)}});
    }
    return packed;
}

int64_t PackNetmail() {
    const FidoSettingsData& s = FidoSettings;
    int64_t packed = 0;
    const auto rows = QueryRows(
        "SELECT id, fromname, toname, toaddr, subject, body, made, nocrash FROM netmail_out "
        "WHERE sent = 0 ORDER BY id");
    for (const SqlRow& r : rows) {
        FidoAddress dest;
        // The row keeps sent = 0 and is looked at again at the next scan-out.
        if (!ParseFidoAddress(r.Text(3), dest)) continue;
        FidoLink* route = nullptr;
        std::string via;
        // Routes are tried in order: the link with this very address; a crash destination, if the
        // setting is on, the row doesn't forbid it and the address is no point; then the first
        // link.
        for (FidoLink& link : FidoLinks)
            if (!route && FidoAddressEquals(link.address, dest)) route = &link;
        if (!route && s.crash == 1 && r.Int(7) == 0 && dest.point == 0) {
            route = CrashDestinationFor(dest);
            if (route) via = route->addressText;
        }
        if (!route && !FidoLinks.empty()) route = &FidoLinks.front();
        if (!route) continue;
        // Only a crash route has filled via by now.
        if (via.empty()) via = "routed via " + route->addressText;
        const std::string id = std::to_string(r.Int(0));
        ExecSql("UPDATE netmail_out SET via = :v WHERE id = " + id, {{":v", via}});
        // AddPackedMessage stores just net and node for each message, so the zones travel in INTL
        // and the points in TOPT and FMPT, the last two only when they are not 0.
        std::string text = "\x01INTL " + NodeText(dest) + " " + NodeText(s.own) + "\r";
        if (dest.point != 0) text += "\x01TOPT " + std::to_string(dest.point) + "\r";
        if (s.own.point != 0)
            text +=
                "\x01"
                "FMPT " +
                std::to_string(s.own.point) + "\r";
        text += "\x01MSGID: " + s.address + " " + NextMsgidSerial() +
                "\r\x01PID: " + FidoPidText() +
                "\r\x01"
                "CHRS: UTF-8 4\r";
        text += FidoBodyText(ExportableBody(r.Text(5))) + FidoTearLine() + "\r";
        AddPackedMessage(*route, s.own, dest, 1, r.Int(6), StripControlChars(r.Text(2)),
                         StripControlChars(r.Text(1)), StripControlChars(r.Text(4)), text);
        ++packed;
        // The time doubles as the mark: any value but 0 takes the row out of the query above.
        ExecSql("UPDATE netmail_out SET sent = " + std::to_string(NowSeconds()) +
                " WHERE id = " + id);
    }
    return packed;
}

}  // namespace

bool WriteOutboundFile(const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".tmp";
    if (WriteWholeFile(tmp, bytes) && RenameFile(tmp, path)) return true;
    DeleteFile(tmp);
    return false;
}

bool LinkCarriesEcho(const FidoLink& link, const std::string& tag) {
    return EchoListCarries(link.areas, tag);
}

FidoLink* CrashDestinationFor(const FidoAddress& address) {
    for (FidoLink& d : CrashDestinations)
        if (FidoAddressEquals(d.address, address)) return &d;
    int64_t port = 24554;
    const std::string host = NodeBinkpHost(address, port);
    if (host.empty()) return nullptr;
    FidoLink d;
    d.address = address;
    d.addressText = FormatFidoAddress(address);
    d.host = host;
    d.port = port;
    d.poll = 0;
    d.crash = 1;
    d.areas = ",";
    d.fileareas = ",";
    // With outbound "out/" and the address text "2:280/464" this is "out/direct/2.280.464/".
    // FlushLinkPacket makes that last folder when it first writes there.
    d.outboundFolder = FidoSettings.outbound + "direct/" + Dotted(d.addressText) + "/";
    MakeFolders(FidoSettings.outbound + "direct");
    CrashDestinations.push_back(std::move(d));
    return &CrashDestinations.back();
}

bool FlushLinkPacket(FidoLink& link, std::vector<std::string>* written) {
    if (link.packetLength == 0) return true;
    // ReadPacket stops at a message type of 0, so this word closes the packet. The test for an
    // empty packet has to come first, because after this the length is no longer 0.
    PutPacketU16(link, 0);
    const std::string bytes(reinterpret_cast<const char*>(link.packet.data()), link.packetLength);
    // The bytes are copied by now, so the buffer can be emptied at once. The next message starts a
    // new header whether or not the writes below succeed.
    link.packetLength = 0;
    const std::string& folder = link.outboundFolder;
    MakeFolders(folder);
    const std::string serial = NextMsgidSerial();
    const LocalTime now = SplitLocalSeconds(NowSeconds());
    const std::string day(kDays + now.weekday * 2, 2);
    std::string name;
    // Serial 0000abcd on a Monday gives 0000abcd.mo0, or 0000abcd.mo1 when that name is taken, and
    // so on.
    for (int digit = 0; digit <= 10; ++digit) {
        name = serial + "." + day + std::to_string(digit);
        if (digit == 10 || !PathExists(folder + name)) break;
    }
    const std::string entryName = serial + ".pkt";
    const std::string tmp = folder + name + ".tmp";
    if (WriteQwkZip(tmp, {ZipEntryBytes{entryName, &bytes}}, LocalToUtcSeconds(NowSeconds())) &&
        RenameFile(tmp, folder + name)) {
        if (written) written->push_back(folder + name);
        const std::string line = "bundle for " + link.addressText + ": " + name + " (" +
                                 std::to_string(bytes.size()) + " bytes)";
        // The line is captured by value, since the lambda may run after this function has
        // returned.
        AfterCommit([line] { LogFidoLine(line); });
        return true;
    }
    // Either the zip or the rename failed, so a partial or complete .tmp may remain. It is removed
    // before the bare packet is tried.
    DeleteFile(tmp);
    if (WriteOutboundFile(folder + entryName, bytes)) {
        if (written) written->push_back(folder + entryName);
        return true;
    }
    LogFidoLine("can't write in " + folder);
    return false;
}

void ScanOutFidoMail() {
    if (!FidoSettings.on) return;
    // Opened before packing, because both Pack functions already write marks to the rows.
    SqlSavepoint unit("scanout");
    if (!unit.Begun()) return;
    const int64_t packed = PackEchomail() + PackNetmail();
    std::vector<std::string> written;
    bool ok = true;
    // The flush stands before "&& ok" so that it runs for every link even after a failure. The
    // other way round, later buffers would stay full and go out with the next pass, beside the
    // same rows packed again.
    for (FidoLink& link : FidoLinks) ok = FlushLinkPacket(link, &written) && ok;
    for (FidoLink& d : CrashDestinations) ok = FlushLinkPacket(d, &written) && ok;
    // A failed commit also sets ok to false, so the files are deleted in that case as well.
    if (ok)
        ok = unit.Commit();
    else
        unit.Rollback();
    if (!ok) {
        // Nothing is marked as sent, so nothing of this pass may wait in an outbound folder.
        for (const std::string& path : written) DeleteFile(path);
        return;
    }
    if (packed > 0) LogFidoLine("scanned out " + CountedText(packed, "message"));
}
