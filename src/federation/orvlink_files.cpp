// The file sharing of orvlink_files.h.
#include "federation/orvlink_files.h"

#include <cstdio>

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/board_network.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/file_screens.h"
#include "platform/crypto.h"
#include "platform/files.h"

// Carries a file between two boards, as asker and as sender. An ask is noted in FileRequests and
// broadcast as "freq"; the board it names queues a FileSend, and each SendFileChunks call then
// broadcasts one "fdata" piece of every queued file. The asking board appends the pieces in order
// to a part file, and the last one leads to FinishFile, which checks the size, moves the file into
// the shared area and tells the askers. The lower-cased "board|file" key ties request, pieces and
// part file together, so both places that build it must agree, and a piece without a noted request
// is ignored.
std::map<std::string, FileRequest> FileRequests;
std::vector<FileSend> FileSendQueue;

namespace {

constexpr size_t kListedFilesMax = 100;
// File pieces wait while a link's send queue holds this much, so a slow peer is not buried.
constexpr int64_t kSendBacklogMax = 1024 * 1024;

int64_t PieceCount(int64_t size) {
    // Rounds up: 30,000 bytes are 1 piece, 30,001 are 2, and the largest file, 2,097,152 bytes, is
    // 70. The receiver checks "of" against this same sum, so boards with different piece sizes
    // can't exchange files.
    return (size + kFilePieceBytes - 1) / kFilePieceBytes;
}

bool LinksBacklogged() {
    for (int s = 1; s <= kBoardLinkSlots; ++s) {
        const BoardLinkSlot& slot = BoardLinkSlots[s];
        // One slow peer holds back every send, because pieces are broadcast to all linked boards.
        // Stopping at 1 MiB also keeps well below the level where SendLinkLine drops whole lines,
        // which would cost a piece and so the file.
        if (slot.state == kLinkLinked && QueuedSendBytes(slot.connection) > kSendBacklogMax)
            return true;
    }
    return false;
}

// The description another board gives its file, from its last info.
std::string ListedDescription(const std::string& origin, const std::string& name) {
    std::string found;
    for (const auto& [board, heard] : HeardBoards) {
        if (!SameBoardName(board, origin)) continue;
        for (const std::string& line : SplitLines(heard.files)) {
            const size_t bar1 = line.find('|');
            if (bar1 == std::string::npos || line.substr(0, bar1) != name) continue;
            const size_t bar2 = line.find('|', bar1 + 1);
            found = bar2 == std::string::npos
                        ? ""
                        : line.substr(bar2 + 1, line.find('|', bar2 + 1) - bar2 - 1);
        }
    }
    return found;
}

bool MoveFile(const std::string& from, const std::string& to) {
    if (RenameFile(from, to)) return true;
    // The data and files folders may lie on different file systems.
    if (!CopyFile(from, to)) return false;
    // Deleted only once the copy succeeded; after a failure the part file is left for FinishFile
    // to remove.
    DeleteFile(from);
    return true;
}

// The last piece is in (or a piece claiming to be the last): the askers, the size check, the
// move and the word to each asker.
void FinishFile(const std::string& origin, const std::string& name, const std::string& key,
                int64_t size) {
    // Copied before the entry is erased. Erasing first ends the request on every path below, so a
    // repeated last piece finds nothing to finish.
    const std::string askers = FileRequests[key].askers;
    FileRequests.erase(key);
    const std::string part = PartFilePath(key);
    // This catches lost pieces. With 70,000 bytes in three pieces, losing the second means the
    // third isn't taken either, and the part holds 30,000.
    if (FileSize(part) != size) {
        LogLine("orvlink: " + name + " from " + origin + " came incomplete");
        DeleteFile(part);
        return;
    }
    const std::string folder = SharedAreaFolder();
    std::string here = name;
    if (PathExists(folder + here)) {
        std::string prefix = origin;
        for (char& c : prefix)
            if (c == ' ') c = '-';
        // A name already taken gets the sender's name in front: "a.zip" from "Blue Moon BBS"
        // becomes "Blue-Moon-BB-a.zip".
        here = FirstChars(prefix, 12) + "-" + name;
    }
    // The name is checked again because the prefix came from outside. A second clash drops the new
    // file rather than overwriting, and the move runs only when both checks have passed.
    if (!IsShareableFileName(here) || PathExists(folder + here) || !MoveFile(part, folder + here)) {
        DeleteFile(part);
        return;
    }
    // Nothing from the other board may start a line of its own in FILES.BBS.
    const std::string description = StripControlChars(ListedDescription(origin, name));
    AppendToFile(folder + "FILES.BBS", PadFileName(here) + " " + description + " [from " +
                                           StripControlChars(origin) + "]\r\n");
    LogLine("orvlink: " + here + " came from " + origin + " (" + std::to_string(size) + " bytes)");
    std::string lines = askers;
    for (char& c : lines)
        if (c == ',') c = '\n';
    for (const std::string& handle : SplitLines(lines)) {
        if (handle.empty()) continue;
        DeliverTell("The Orvlink", handle + "@" + OrvlinkSettings.name,
                    here + " has come from " + origin + " and is in the " + OrvlinkSettings.files +
                        " file area.");
    }
}

}  // namespace

std::string SharedAreaFolder() {
    const std::string folder = FileAreaPath(OrvlinkSettings.files) + "/";
    if (!IsFolder(folder)) {
        // The area.txt is written only along with a new folder, so one edited later is kept.
        MakeFolders(folder);
        WriteWholeFile(folder + "area.txt",
                       "The Orvlink: files from and for the BBSes linked to this one\r\n");
    }
    return folder;
}

std::string SharedFileListText() {
    std::vector<FileEntry> files;
    ListAreaFiles(OrvlinkSettings.files, files);
    std::string out;
    size_t listed = 0;
    for (const FileEntry& f : files) {
        if (listed >= kListedFilesMax) break;
        // Skipped files don't count towards the limit of 100. RequestSharedFile's counterpart
        // would refuse them for the same size.
        if (f.size > kSharedFileMax) continue;
        std::string description = FirstChars(f.description, 60);
        // The bar separates the fields, so one inside a description would cut it short at the
        // reader.
        for (char& c : description)
            if (c == '|') c = '/';
        out += f.name + "|" + std::to_string(f.size) + "|" + description + "\n";
        ++listed;
    }
    return out;
}

void RequestSharedFile(const std::string& board, const std::string& fileName,
                       const std::string& handle) {
    const std::string key = LowerAscii(board + "|" + fileName);
    // An existing entry keeps its nextPiece, so a further asker joins a transfer already under
    // way.
    FileRequest& r = FileRequests[key];
    // The commas around both sides make whole handles match: "ann" is not found in "joann".
    if (("," + r.askers + ",").find("," + handle + ",") == std::string::npos)
        r.askers += (r.askers.empty() ? "" : ",") + handle;
    BroadcastLinkEvent("freq", JsonTextMember("to", board) + "," +
                                   JsonTextMember("name", fileName) + "," +
                                   JsonTextMember("by", handle));
    LogLine("orvlink: " + handle + " asked " + board + " for " + fileName);
}

void ReceiveFileRequest(const std::string& origin, const LinkMessage& e) {
    const std::string name = FirstChars(e.Text("name"), 40);
    // A broadcast reaches boards it isn't meant for, so the addressee is checked first, and the
    // name before it is used for a look-up.
    if (!SameBoardName(e.Text("to"), OrvlinkSettings.name) || !IsShareableFileName(name)) return;
    const std::string path = FindPublicFile(OrvlinkSettings.files, name);
    if (path.empty()) return;
    const int64_t size = FileSize(path);
    // An empty file would have no pieces, and the receiver refuses a size below 1.
    if (size < 1 || size > kSharedFileMax) return;
    // A repeated ask while the file is still queued must not start a second run, whose pieces
    // would mix with the first.
    for (const FileSend& f : FileSendQueue)
        if (f.toBoard == origin && f.fileName == name) return;
    FileSendQueue.push_back({origin, name, path, 0, size, 0, PieceCount(size)});
    LogLine("orvlink: sending " + name + " to " + origin + " (" + std::to_string(size) +
            " bytes, asked for by " + FirstChars(e.Text("by"), 30) + ")");
}

void SendFileChunks() {
    if (LinksBacklogged()) return;
    std::string piece(static_cast<size_t>(kFilePieceBytes), '\0');
    for (size_t i = 0; i < FileSendQueue.size();) {
        FileSend& f = FileSendQueue[i];
        // Opened anew for each piece, so no handle stays open between calls; offset remembers the
        // place.
        std::FILE* file = std::fopen(f.path.c_str(), "rb");
        if (!file) {
            FileSendQueue.erase(FileSendQueue.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        size_t got = 0;
        if (std::fseek(file, static_cast<long>(f.offset), SEEK_SET) == 0)
            got = std::fread(piece.data(), 1, piece.size(), file);
        std::fclose(file);
        ++f.chunksSent;
        BroadcastLinkEvent(
            "fdata",
            JsonTextMember("to", f.toBoard) + "," + JsonTextMember("name", f.fileName) + "," +
                JsonNumberMember("n", f.chunksSent) + "," + JsonNumberMember("of", f.chunkCount) +
                "," + JsonNumberMember("size", f.size) + "," +
                JsonTextMember("d", Base64OfBytes(reinterpret_cast<const uint8_t*>(piece.data()),
                                                  static_cast<int64_t>(got))));
        f.offset += static_cast<int64_t>(got);
        // A read that brings nothing ends the send too, or a file that shrank would stay queued.
        // After an erase the next entry sits at i, so i must not advance.
        if (f.chunksSent < f.chunkCount && got > 0) {
            ++i;
        } else {
            FileSendQueue.erase(FileSendQueue.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

void ReceiveFileChunk(const std::string& origin, const LinkMessage& e) {
    const std::string name = FirstChars(e.Text("name"), 40);
    const int64_t n = e.Int("n"), of = e.Int("of"), size = e.Int("size");
    const std::string key = LowerAscii(origin + "|" + name);
    if (!SameBoardName(e.Text("to"), OrvlinkSettings.name) || !FileRequests.count(key) ||
        !IsShareableFileName(name) || size < 1 || size > kSharedFileMax || n < 1 ||
        of != PieceCount(size) || n > of)
        return;
    FileRequest& r = FileRequests[key];
    const std::string part = PartFilePath(key);
    std::string bytes;
    // An undecodable piece counts as an empty one, which leaves the file short for the size check
    // to refuse.
    if (!Base64Decode(e.Text("d"), bytes)) bytes.clear();
    const int64_t have = n == 1 ? 0 : std::max<int64_t>(FileSize(part), 0);
    // Only the next piece, and only while the file keeps within its size, is written; a last
    // piece that isn't taken still ends the request, and the size check then tells.
    const bool taken = n == r.nextPiece && have + static_cast<int64_t>(bytes.size()) <= size;
    if (taken) {
        MakePrivateFolders(BoardSettings.data_dir + "orvlink-in");
        // A part left by an earlier, broken transfer would otherwise stay in front of the new
        // bytes.
        if (n == 1) DeleteFile(part);
        AppendToFile(part, bytes);
        r.nextPiece = n + 1;
    }
    // FinishFile erases the entry r refers to, so r must not be used after this call.
    if (n == of) FinishFile(origin, name, key, size);
}

std::string Base64OfBytes(const uint8_t* bytes, int64_t count) {
    if (!bytes || count <= 0) return {};
    return Base64Encode(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
}

std::string PartFilePath(const std::string& key) {
    return BoardSettings.data_dir + "orvlink-in/" + LinkHex(Sha256(key)) + ".part";
}

void ResetFileSharing() {
    // Part files stay on disk; the first piece of a new transfer clears its own.
    FileRequests.clear();
    FileSendQueue.clear();
}
