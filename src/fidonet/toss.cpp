// Tossing the inbound folders: TIC files first, then type-2 packets and ArcMail bundles by
// name, each packet one transaction; files nothing claims move to files/ after a day. What
// can't be read is kept as ".bad".
#include "fidonet/toss.h"

#include <archive.h>
#include <archive_entry.h>

#include "core/database.h"
#include "core/text.h"
#include "fidonet/fido_log.h"
#include "fidonet/packet.h"
#include "fidonet/scan_out.h"
#include "fidonet/tic.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// One day plus one second (86400 + 1): with the >= below, a file has to be more than a day old
// before it is moved.
constexpr int64_t kLooseFileAge = 86401;
// A toss pass stops after the packet or bundle that takes it past this; the rest waits for the
// next pass, so a big delivery never holds the callers for long.
constexpr int64_t kTossPassMs = 250;

// Expects lower case, as Extension returns it. Only the first two of the three characters are
// compared, so "mo3" and "sua" both count, while "mo" and "mo10" don't.
bool IsBundleExtension(const std::string& ext) {
    static const char* const kDays[] = {"su", "mo", "tu", "we", "th", "fr", "sa"};
    if (ext.size() != 3) return false;
    for (const char* d : kDays)
        if (ext.compare(0, 2, d) == 0) return true;
    return false;
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : LowerAscii(name.substr(dot + 1));
}

// Frees the reader on every way out of TossBundle. It must not be copied, or the same reader would
// be freed twice.
struct ArchiveCloser {
    archive* a;
    ~ArchiveCloser() { archive_read_free(a); }
};

// One packet, as one transaction: a message whose store fails is rolled back alone.
void TossPacketBytes(const std::string& bytes, const std::string& label) {
    SqlSavepoint unit("tosspacket");
    ReadPacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), label);
    if (unit.Begun()) unit.Commit();
}

}  // namespace

// Packets are tossed as they are read, so those before a broken entry stay tossed even though
// false is returned.
bool TossBundle(const std::string& path, const std::string& name) {
    ArchiveCloser r{archive_read_new()};
    if (!r.a) return false;
    archive_read_support_format_zip(r.a);
    if (archive_read_open_filename(r.a, path.c_str(), 65536) != ARCHIVE_OK) return false;
    archive_entry* e = nullptr;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const int rc = archive_read_next_header(r.a, &e);
        if (rc == ARCHIVE_EOF) return true;
        // Warnings are let through; libarchive's codes for failed and fatal are lower than
        // ARCHIVE_WARN and end the bundle.
        if (rc < ARCHIVE_WARN) return false;
        const char* entry = archive_entry_pathname(e);
        const std::string entryName = entry ? entry : "";
        if (Extension(entryName) != "pkt") continue;
        const bool sized = archive_entry_size_is_set(e);
        // An entry without a stated size gets -1, which passes the cap test; the loop below then
        // limits it by the bytes really read.
        const int64_t stated = sized ? archive_entry_size(e) : -1;
        if (sized && stated == 0) continue;
        if (stated > kBundleEntryCap) return false;
        bytes.clear();
        for (;;) {
            const la_ssize_t n = archive_read_data(r.a, chunk, sizeof chunk);
            if (n == 0) break;
            if (n < 0) return false;
            // Tested before the append, so bytes never grows past the cap (64 << 20 = 67108864) or
            // the stated size, whatever the header claimed.
            if (static_cast<int64_t>(bytes.size()) + n > kBundleEntryCap ||
                (sized && static_cast<int64_t>(bytes.size()) + n > stated))
                return false;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        if (bytes.empty()) continue;
        TossPacketBytes(bytes, name + ":" + entryName);
    }
}

bool TossInboundFolder(const std::string& folder, bool unsecure) {
    const int64_t start = TickMs();
    std::vector<std::string> names;
    // The names are taken before the TICs are processed, and folders are left out, so files/ and
    // unsecure/ are never handled as deliveries.
    for (const std::string& name : ListFolder(folder, "*")) {
        const FileFacts f = StatFile(folder + name);
        if (f.exists && !f.folder) names.push_back(name);
    }
    if (!unsecure) ProcessTicFiles();
    TossingUnsecure = unsecure;
    for (const std::string& name : names) {
        const std::string path = folder + name;
        // ProcessTicFiles may have moved or deleted a listed file by now.
        if (!PathExists(path)) continue;
        const std::string ext = Extension(name);
        if (ext == "part" || ext == "bad" || ext == "tic" || name[0] == '.' ||
            name.compare(0, 6, "hatch-") == 0)
            continue;
        if (ext == "pkt") {
            std::string bytes;
            // A failed read of an empty file isn't an error: it goes through as an empty packet
            // and is deleted. Any other unreadable packet is kept.
            if (!ReadWholeFile(path, bytes) && FileSize(path) != 0) {
                RenameFile(path, path + ".bad");
                continue;
            }
            TossPacketBytes(bytes, name);
            DeleteFile(path);
            // Tested after the delete, so a packet already tossed isn't met again in the next
            // pass.
            if (TickMs() - start > kTossPassMs) break;
        } else if (IsBundleExtension(ext)) {
            if (!TossBundle(path, name)) {
                LogFidoLine(name + ": not a readable bundle: kept as " + name + ".bad");
                RenameFile(path, path + ".bad");
                continue;
            }
            DeleteFile(path);
            if (TickMs() - start > kTossPassMs) break;
        } else if (unsecure) {
            LogFidoLine(name + " from a system that isn't a link: deleted");
            DeleteFile(path);
        } else if (NowSeconds() - FileModifiedAt(path) >= kLooseFileAge) {
            MakeFolders(folder + "files");
            RenameFile(path, folder + "files/" + name);
        }
    }
    // Measures the time again rather than noting the break, so a pass whose TICs alone took too
    // long also counts as unfinished.
    const bool done = TickMs() - start <= kTossPassMs;
    TossingUnsecure = false;
    return done;
}

void TossAfterCalls() {
    if (!FidoSettings.on) return;
    bool done = TossInboundFolder(FidoSettings.inbound, false);
    // The unsecure folder gets its turn only when the links' own folder was finished in time.
    if (done && IsFolder(FidoSettings.inbound + "unsecure"))
        done = TossInboundFolder(FidoSettings.inbound + "unsecure/", true);
    // Runs even after an unfinished pass, so what was tossed so far goes out now.
    for (FidoLink& link : FidoLinks) FlushLinkPacket(link);
    // What is left is tossed in the next pass.
    if (!done) TossPending = true;
}
