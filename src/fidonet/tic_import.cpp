// File echoes in: the TIC files of the inbound folder checked (a link's, its PW, the CRC),
// each file moved into its echo's file area with a FILES.BBS line and passed on to the other
// links carrying the echo; and hatching, which does the same for a local file.
#include <ctime>

#include "core/crc32.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/shareable_names.h"
#include "fidonet/fido_log.h"
#include "fidonet/tic.h"
#include "files/file_areas.h"
#include "files/files_bbs_write.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/crypto.h"
#include "platform/files.h"

namespace {

// Seven days plus one second (7 * 86400 + 1). With the >= in ProcessTicFiles, a TIC without its
// data file still waits at 604800 seconds and is put aside a second later.
constexpr int64_t kTicWaitSeconds = 604801;

// Reads in 64 KB chunks, so a large file never has to fit in memory. The register starts as all
// ones and is inverted at the end, as CRC-32 requires. A file that can't be opened gives an empty
// text, which can't match a CRC stated in a TIC.
std::string FileCrcText(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    uint32_t value = 0xFFFFFFFF;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) value = Crc32Update(value, chunk, n);
    std::fclose(f);
    return Crc32Text(~value);
}

// "own 1700000000 14 11 2023 22:13:20 UTC" of the current time.
std::string OwnPathEntry() {
    // gmtime_r applies no time zone, so the local clock has to be turned into UTC first. The
    // number and the written date both come from this one value and so always agree.
    const std::time_t now = static_cast<std::time_t>(LocalToUtcSeconds(NowSeconds()));
    std::tm t{};
    gmtime_r(&now, &t);
    char when[40];
    std::strftime(when, sizeof when, "%d %m %Y %H:%M:%S", &t);
    return FidoSettings.address + " " + std::to_string(static_cast<int64_t>(now)) + " " + when +
           " UTC";
}

// The new ending keeps later passes from reading the TIC again, since ProcessTicFiles takes only
// names ending in "tic". The data file isn't touched.
void PutAside(const std::string& path) {
    RenameFile(path, path + ".bad");
}

// Null when the From address can't be parsed or belongs to no link. The result points into
// FidoLinks, so it must not be kept across a change to that list.
const FidoLink* SendingLink(const TicRecord& r) {
    FidoAddress from;
    if (!ParseFidoAddress(r.from, from)) return nullptr;
    for (const FidoLink& link : FidoLinks)
        if (FidoAddressEquals(link.address, from)) return &link;
    return nullptr;
}

}  // namespace

bool LinkCarriesFileEcho(const FidoLink& link, const std::string& tag) {
    return EchoListCarries(link.fileareas, tag);
}

// The tag may become a folder name, so only ASCII letters, digits, '_', '.' and '-' pass, and not
// with a dot in front: "Util.New" is usable, while "", ".new" and "a/b" are not.
bool IsFileEchoTagUsable(const std::string& tag) {
    const std::string lower = LowerAscii(tag);
    if (lower.empty() || lower[0] == '.') return false;
    for (char c : lower)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
            return false;
    return true;
}

// Returns the folder's name relative to files_dir, or an empty text when the echo isn't carried.
// An entry in FileEchoMap wins and needs neither autocreate nor a usable tag. Asking has a side
// effect: a folder that doesn't exist yet is made here.
std::string FileEchoFolder(const std::string& tag) {
    const std::string up = UpperAscii(tag);
    std::string folder;
    const auto mapped = FileEchoMap.find(up);
    if (mapped != FileEchoMap.end()) {
        folder = mapped->second;
    } else {
        if (FidoSettings.autocreate == 0 || !IsFileEchoTagUsable(tag)) return {};
        folder = LowerAscii(tag);
    }
    for (size_t at; (at = folder.find("..")) != std::string::npos;) folder.erase(at, 2);
    for (size_t at; (at = folder.find_first_of("/\\")) != std::string::npos;) folder.erase(at, 1);
    if (folder.empty()) return {};
    const std::string full = BoardSettings.files_dir + folder;
    // area.txt is written only along with a new folder, so one that was edited later keeps its
    // text.
    if (!IsFolder(full)) {
        MakeFolders(full);
        WriteWholeFile(full + "/area.txt", "FidoNet file echo " + up + "\n");
        LogFidoLine("new file area " + folder + " for file echo " + up);
    }
    return folder;
}

// Changes r: this system joins its path, and this system and the links served join its SEEN-BY.
// False comes back only before anything was changed or moved, so the caller still owns the data
// file then.
bool ImportTicFile(TicRecord& r, const std::string& dataPath, const std::string& sender) {
    const std::string folder = FileEchoFolder(r.area);
    if (folder.empty()) {
        LogFidoLine("file echo " + r.area + " isn't carried here: " + r.file +
                    " left in the inbound");
        return false;
    }
    const std::string areaPath = BoardSettings.files_dir + folder + "/";
    const std::string target = areaPath + r.file;
    r.path.push_back(OwnPathEntry());
    // Commas on both sides make a search match whole addresses only: ",1:2/3," isn't found in
    // ",1:2/30,".
    std::string seen = ",";
    for (const std::string& s : r.seenby) seen += s + ",";
    if (seen.find("," + FidoSettings.address + ",") == std::string::npos)
        r.seenby.push_back(FidoSettings.address);
    // All targets are collected before the first TIC is written, so each one lists every link
    // served in this round and those links needn't send the file to each other.
    std::vector<const FidoLink*> targets;
    for (const FidoLink& link : FidoLinks) {
        if (!LinkCarriesFileEcho(link, r.area) || link.addressText == sender ||
            seen.find("," + link.addressText + ",") != std::string::npos)
            continue;
        targets.push_back(&link);
        r.seenby.push_back(link.addressText);
    }
    // Has to run before the move below, because it is given dataPath, where the file still lies.
    for (const FidoLink* link : targets) WriteTicFile(*link, r, dataPath);
    if (PathExists(target)) DeleteFile(target);
    // A rename can't cross file systems; a copy takes its place then, and the source is deleted
    // only once that copy succeeded.
    if (!RenameFile(dataPath, target) && CopyFile(dataPath, target)) DeleteFile(dataPath);
    const std::string desc = !r.desc.empty() ? r.desc : r.ldesc.substr(0, r.ldesc.find('\n'));
    // A file filed again under its name replaces its own line: one file, one description.
    SetFilesBbsEntry(folder, r.file, desc + " [" + r.area + "]", false);
    std::string line =
        "file echo " + r.area + ": " + r.file + " (" + ByteSizeText(r.size) + ") into " + folder;
    if (!targets.empty()) line += ", on to " + CountedText(int64_t(targets.size()), "link");
    LogFidoLine(line);
    return true;
}

// The checks run from the name to the contents: readable TIC, usable names, data file present,
// known link and password, then the CRC. The names must be checked before r.file is joined to a
// path.
void ProcessTicFiles() {
    const std::string& inbound = FidoSettings.inbound;
    for (const std::string& name : ListFolder(inbound, "*")) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || LowerAscii(name.substr(dot + 1)) != "tic") continue;
        const std::string ticPath = inbound + name;
        if (IsFolder(ticPath)) continue;
        TicRecord r;
        if (!ReadTicFile(ticPath, r)) {
            PutAside(ticPath);
            continue;
        }
        // The name goes into a file area: never FILES.BBS, area.txt or a dotfile.
        if (!IsShareableFileName(r.file, 255) || !IsFileEchoTagUsable(r.area)) {
            LogFidoLine(name + ": " + StripControlChars(r.file) + " in " +
                        StripControlChars(r.area) + " can't be filed here: put aside");
            PutAside(ticPath);
            continue;
        }
        const std::string data = inbound + r.file;
        // The TIC may arrive before its file, so it stays in place without a log line until the
        // wait is over.
        if (!PathExists(data)) {
            if (NowSeconds() - FileModifiedAt(ticPath) >= kTicWaitSeconds) PutAside(ticPath);
            continue;
        }
        const FidoLink* link = SendingLink(r);
        // A link with no password set is accepted by its address alone. Otherwise case is ignored,
        // and the comparison takes the same time wherever the texts differ.
        if (!link || (!link->password.empty() &&
                      !ConstantTimeEqual(UpperAscii(r.pw), UpperAscii(link->password)))) {
            LogFidoLine(name + ": from " + StripControlChars(r.from) +
                        ", not a link (or the wrong password): put aside");
            PutAside(ticPath);
            continue;
        }
        const std::string computed = FileCrcText(data);
        if (!r.crc.empty() && r.crc != computed) {
            LogFidoLine(name + ": " + r.file + " has the wrong CRC (" + computed + ", not " +
                        StripControlChars(r.crc) + "): put aside");
            PutAside(ticPath);
            continue;
        }
        // Gaps in the TIC are filled from the file itself, so the records passed on carry a size
        // and a CRC even when the sender gave none.
        if (r.size == 0) r.size = FileSize(data);
        if (r.crc.empty()) r.crc = computed;
        // The TIC goes only after a successful import. For an echo that isn't carried both files
        // stay and are tried again in the next pass.
        if (ImportTicFile(r, data, FormatFidoAddress(link->address))) DeleteFile(ticPath);
    }
}

bool HatchFile(const std::string& tag, const std::string& path, const std::string& description) {
    if (!PathExists(path) || IsFolder(path)) {
        ConsolePrintLine("There's no " + path);
        return false;
    }
    TicRecord r;
    r.area = UpperAscii(tag);
    const size_t slash = path.find_last_of('/');
    r.file = slash == std::string::npos ? path : path.substr(slash + 1);
    r.desc = description;
    r.size = FileSize(path);
    r.crc = FileCrcText(path);
    r.origin = FidoSettings.address;
    // Nothing is copied for an echo that isn't carried, so nothing is left anywhere.
    if (FileEchoFolder(r.area).empty()) {
        LogFidoLine("file echo " + r.area + " isn't carried here: " + r.file + " wasn't hatched");
        return false;
    }
    // ImportTicFile moves the file it is given, so it gets a copy and the original stays where it
    // was. TossInboundFolder skips names starting with "hatch-", so it won't take the copy for a
    // loose file.
    const std::string copy = FidoSettings.inbound + "hatch-" + r.file;
    MakeFolders(FidoSettings.inbound);
    if (!CopyFile(path, copy)) {
        ConsolePrintLine("Couldn't copy " + path + " into " + FidoSettings.inbound);
        return false;
    }
    // There is no sending link to leave out, hence the empty sender.
    if (!ImportTicFile(r, copy, "")) {
        DeleteFile(copy);
        return false;
    }
    return true;
}
