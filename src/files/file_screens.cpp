// The file screens: area list, file list, download choice and upload prompts.
#include "files/file_screens.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "accounts/columns.h"
#include "authoring/ansi_display.h"
#include "authoring/ansi_display_sixel.h"
#include "core/database.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/transfers.h"
#include "files/web_links.h"
#include "files/xmodem.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page.h"
#include "teletext/page_render.h"
#include "teletext/page_render_sixel.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/rip.h"

namespace {

// Runs the file-area dialogue: choose an area, then a file to fetch or look at, or give the name,
// description and protocol of an upload. A screen asks its question together with the state that
// will take the answer, and the handler for that state checks it and moves on. Between steps the
// choices are kept in node.vars: the numbered names as last shown, the chosen area and the file's
// name. A list must therefore be shown before a number typed against it means anything.
bool IsTeletextKind(const std::string& ext) {
    return ext == "tti" || ext == "ttix";
}

// The kinds that can be drawn as a picture where the terminal has sixel.
bool IsPictureKind(const std::string& ext) {
    return ext == "ans" || ext == "asc" || IsTeletextKind(ext);
}

// The kinds V shows.
bool IsViewable(const std::string& ext) {
    return IsPictureKind(ext) || ext == "txt" || ext == "nfo" || ext == "diz";
}

// Any text in the variable counts as yes, even "0"; only an empty one means no sixel.
bool HasSixel(const Node& node) {
    return !Var(node, "sixel").empty();
}

// Draws the first page of a .tti file through the shared current-page buffer; the page store
// is left as it was.
void ViewTeletextFile(Node& node, const std::string& path) {
    // Marks where the file's own pages begin in the store; everything from here on is removed
    // again before drawing.
    const size_t before = PageStore.size();
    // The reader also files response-frame lines: a viewed file must not change the board's.
    const std::map<int64_t, ResponseFrame> frames = ResponseFrames;
    const int64_t added = ReadTtiFile(path);
    ResponseFrames = frames;
    if (added <= 0 || PageStore.size() <= before) {
        // The smaller of the two sizes is taken because a plain resize to the old size would add
        // blank pages if the store had shrunk.
        PageStore.resize(std::min(PageStore.size(), before));
        return;
    }
    // A copy, not a reference: the resize below destroys the stored page.
    const TeletextPage first = PageStore[before];
    // Counts the file's pages that share the first one's number, for the header. Pages 100, 100
    // and 101 give 2. It must run while the file's pages are still in the store.
    const auto count =
        std::count_if(PageStore.begin() + static_cast<std::ptrdiff_t>(before), PageStore.end(),
                      [&](const TeletextPage& p) { return p.page == first.page; });
    PageStore.resize(before);
    ClearPage(SharedPageBuffer, first.page, 0);
    SharedPageBuffer.cells = first.cells;
    CopyPageAttributes(first, SharedPageBuffer);
    // The header is written last, because the cells copied above would otherwise replace it.
    WritePageHeader(SharedPageBuffer, first.page, 0, count);
    if (HasSixel(node))
        RenderPageSixel(node, SharedPageBuffer, false, kPageRows - 1);
    else
        RenderPageAnsi(node, SharedPageBuffer, 1, 1, false, 0, kPageRows - 1, false);
}

// Draws an .ans or .asc picture as sixel, at most 120 rows.
void ViewAnsiPicture(Node& node, const std::string& path) {
    std::string bytes;
    // An unreadable file draws nothing; ViewAreaFile still goes on to its key prompt.
    if (!ReadWholeFile(path, bytes)) return;
    AnsiFileToSixel(node, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 120);
}

bool OnWebTerminal(const Node& node) {
    return node.connKind == kConnWebTerminal;
}

// Used both when the choice is printed and when W is pressed, so the key works only under the
// condition that shows it.
bool WebLinksOffered() {
    return BoardSettings.http_port != 0 && WebDownloadLinksServed();
}

std::string ShortDate(int64_t localSeconds) {
    // The seconds are already local, so no offset is added here. 2 March 2024 becomes 02/03/24.
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", t.day, t.month, t.year % 100);
    return buf;
}

std::string DownloadPath(const Node& node) {
    // Both parts were remembered from numbered lists by HandleFileAreaChoice and
    // HandleFileListInput, so those steps must come first.
    return FileAreaPath(Var(node, "farea")) + "/" + Var(node, "dlName");
}

void AskUploadNameAgain(Node& node) {
    AskLine(node, "|07Name for the file: |15", kStateFilesUploadName, 40, "");
}

// A plain file in the area whose name matches without regard to case.
bool AreaHasFileNamed(const std::string& area, const std::string& name) {
    std::string folder = FileAreaPath(area);
    // The folder is searched rather than the one path tested, so that "Readme.txt" also blocks
    // "README.TXT" on a disk that tells case apart.
    for (const std::string& n : ListFolder(folder, "*")) {
        if (UpperAscii(n) != UpperAscii(name)) continue;
        FileFacts f = StatFile(folder + "/" + n);
        // A folder of that name doesn't count, and the search goes on past it, since another entry
        // may differ only in case.
        if (f.exists && !f.folder) return true;
    }
    return false;
}

}  // namespace

std::string FileExtension(const std::string& name) {
    // The last dot decides: "a.tar.GZ" gives "gz". A name whose only dot comes first, such as
    // ".nfo", has no extension, and a name ending in a dot gives an empty one.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return LowerAscii(name.substr(dot + 1));
}

void ShowFileAreas(Node& node) {
    ShowTitleBar(node, "File areas");
    std::vector<std::string> areas;
    ListFileAreas(areas, node.level, node.userId);
    int64_t n = 0;
    for (const std::string& area : areas) {
        ++n;
        // The name is stored under its number, so the answer picks the area the caller saw even if
        // folders have changed since.
        node.vars["farea" + std::to_string(n)] = area;
        std::string line = "|15" + RightAligned(std::to_string(n), 3) + "  |14" +
                           LeftAligned(SafeWrittenText(area), 20) + " |07" +
                           RightAligned(std::to_string(CountAreaFiles(area)), 4) + " files  |03";
        // The columns before the description take 38 characters, so 80 columns leave it 38 and a
        // few spare. At 42 columns or fewer it is left out.
        int64_t room = node.cols - 42;
        if (room > 0) line += LeftAligned(SafeWrittenText(FileAreaDescription(area)), room);
        PrintLine(node, line);
    }
    if (n == 0)
        PrintLine(node, "|07There are no file areas yet. (The sysop makes folders in " +
                            SafeWrittenText(BoardSettings.files_dir) + ")");
    // This count limits which numbers are accepted. Entries left over from an earlier, longer list
    // stay in node.vars but can't be reached.
    node.vars["fareas"] = std::to_string(n);
    SendNewLine(node);
    DrawRipHotKeyBar(node, "^M|Back");
    AskLine(node, "|07Area number, Enter to go back: |15", kStateFiles, 3, "");
}

void HandleFileAreaChoice(Node& node, const std::string& line) {
    int64_t n = TypedNumber(line);
    // A number outside the list shown goes to the main menu instead of asking again.
    if (n >= 1 && n <= VarInt(node, "fareas")) {
        node.vars["farea"] = Var(node, "farea" + std::to_string(n));
        GoToState(node, kStateFilesList);
        return;
    }
    GoToState(node, kStateMainMenu);
}

void ShowFileList(Node& node) {
    node.vars.erase("quiet");
    std::string area = Var(node, "farea");
    ShowTitleBar(node, "Files: " + area);
    std::vector<FileEntry> files;
    ListAreaFiles(area, files);
    PrintLine(node, "|11  #  Name                  Size  Date      Description");
    int64_t room = std::max<int64_t>(node.cols - 40, 10);
    int64_t n = 0;
    for (const FileEntry& f : files) {
        ++n;
        // HandleFileListInput looks the name up by this number and doesn't read the folder again.
        node.vars["file" + std::to_string(n)] = f.name;
        PrintLine(node, "|15" + RightAligned(std::to_string(n), 3) + "  |14" +
                            LeftAligned(SafeWrittenText(f.name), 20) + " |07" +
                            RightAligned(ByteSizeText(f.size), 6) + "  |08" + ShortDate(f.date) +
                            "  |03" + SafeWrittenText(FirstChars(f.description, room)));
    }
    if (n == 0) PrintLine(node, "|07  (empty)");
    node.vars["files"] = std::to_string(n);
    SendNewLine(node);
    // This only decides whether U is offered; HandleFileListInput tests the right again.
    if (CanUploadToArea(area, node.level, node.userId)) {
        DrawRipHotKeyBar(node, "U^M|Upload,^M|Back");
        AskLine(node, "|07File number to download, |15U|07 upload, Enter to go back: |15",
                kStateFilesList, 4, "");
    } else {
        DrawRipHotKeyBar(node, "^M|Back");
        AskLine(node, "|07File number to download, Enter to go back: |15", kStateFilesList, 4, "");
    }
}

void HandleFileListInput(Node& node, const std::string& line) {
    if (UpperAscii(TrimSpaces(line)) == "U") {
        // U can be typed even where the prompt didn't offer it, so the right is checked here
        // before a name is asked for.
        if (!CanUploadToArea(Var(node, "farea"), node.level, node.userId)) {
            GoToState(node, kStateFilesList);
        } else if (OnWebTerminal(node)) {
            // Turned away at this point, before the caller has typed a name and description for an
            // upload that couldn't start.
            PrintLine(node,
                      "|12The web terminal can't do XMODEM: use a telnet program (SyncTERM, "
                      "NetRunner, ...).");
            PressAKey(node, kStateFilesList);
        } else {
            AskLine(node, "|07Name for the file (letters, digits, . - _): |15",
                    kStateFilesUploadName, 40, "");
        }
        return;
    }
    int64_t n = TypedNumber(line);
    // Numbers outside the list shown lead back to the area list.
    if (n <= 0 || n > VarInt(node, "files")) {
        GoToState(node, kStateFiles);
        return;
    }
    std::string name = Var(node, "file" + std::to_string(n));
    // DownloadPath and the web link both read this, so it has to be set before the choice is
    // offered.
    node.vars["dlName"] = name;
    SendNewLine(node);
    PrintLine(node, "|07Download |15" + SafeWrittenText(name) + "|07 by:");
    // Leaving the lines out doesn't disable the keys; HandleDownloadChoice makes the same test
    // again.
    if (!OnWebTerminal(node)) {
        PrintLine(node, "|08 [|15Z|08] |07ZMODEM (most terminal programs start it by themselves)");
        PrintLine(node, "|08 [|15Y|08] |07YMODEM");
        PrintLine(node, "|08 [|15K|08] |07XMODEM-1K");
        PrintLine(node, "|08 [|15X|08] |07XMODEM (CRC)");
    }
    if (WebLinksOffered()) PrintLine(node, "|08 [|15W|08] |07a web link (good for 30 minutes)");
    const std::string ext = FileExtension(name);
    // Text kinds such as txt can be looked at but not drawn, so the picture note needs both sixel
    // and a picture kind.
    if (IsViewable(ext))
        PrintLine(node, std::string("|08 [|15V|08] |07look at it here") +
                            (HasSixel(node) && IsPictureKind(ext) ? " (as a picture)" : ""));
    ShowPrompt(node, "|08 [|15Q|08] |07neither |15", kStateFilesDownload);
}

void HandleDownloadChoice(Node& node, const std::string& key) {
    std::string k = UpperAscii(key);
    std::string path = DownloadPath(node);
    if (k == "V") {
        // For any other kind V does nothing, and the state is left as it is.
        if (IsViewable(FileExtension(Var(node, "dlName")))) ViewAreaFile(node, path);
        return;
    }
    if (k == "Z" || k == "Y" || k == "K" || k == "X") {
        if (OnWebTerminal(node)) return;
        // K and X both mean XMODEM here; only oneK tells them apart for the name shown and for
        // StartDownload.
        int64_t protocol = k == "Z"   ? kProtocolZmodem
                           : k == "Y" ? kProtocolYmodem
                                      : kProtocolXmodem;
        bool oneK = k == "K";
        SendNewLine(node);
        PrintLine(node, "|07Start your " + TransferProtocolName(protocol, oneK) +
                            " download now. (Ctrl-X a few times to cancel.)");
        StartDownload(node, path, protocol, oneK);
        return;
    }
    if (k == "W") {
        if (!WebLinksOffered()) return;
        std::string token = AddDownloadLink(path);
        // An empty token means no link was made. Returning here also leaves the download count
        // alone.
        if (token.empty()) {
            PrintLine(node, "|12That file can't be read.");
            PressAKey(node, kStateFilesList);
            return;
        }
        // A web link is counted when it is handed out, not when somebody fetches the file.
        AddToUserInt(node.userId, "downloads", 1);
        SendNewLine(node);
        PrintLine(node, "|07Your link:");
        // The name is percent-encoded so that a space or similar character in it doesn't break the
        // link.
        PrintLine(node, "|15http://" + SafeWrittenText(BoardSettings.hostname) + ":" +
                            std::to_string(BoardSettings.http_port) + "/dl/" + token + "/" +
                            SafeWrittenText(PercentEncodeLink(Var(node, "dlName"))));
        PressAKey(node, kStateFilesList);
        return;
    }
    // Q and every key not handled above return to the file list.
    GoToState(node, kStateFilesList);
}

void ViewAreaFile(Node& node, const std::string& path) {
    ClearScreen(node);
    const std::string ext = FileExtension(TransferFileName(path));
    // Regular files only: reading a pipe or device would stall the loop.
    std::error_code ec;
    // With an error code passed in, a missing file gives false instead of an exception, and the
    // caller sees just the key prompt.
    const bool regular = std::filesystem::is_regular_file(path, ec);
    // Teletext must be tested before pictures: IsPictureKind is true for it as well, and a .tti
    // file would otherwise go to the ANSI drawer. Without sixel an .ans file falls through to
    // ShowAreaFileText.
    if (regular && IsTeletextKind(ext))
        ViewTeletextFile(node, path);
    else if (regular && HasSixel(node) && IsPictureKind(ext))
        ViewAnsiPicture(node, path);
    else if (regular)
        ShowAreaFileText(node, path);
    // Keeps colours left on by the file from running into the prompt.
    ResetAttributes(node);
    SendNewLine(node);
    PressAKey(node, kStateFilesList);
}

void HandleUploadName(Node& node, const std::string& line) {
    std::string name = TrimSpaces(line);
    // Escape is looked for in the line as typed; a name of nothing but spaces also goes back to
    // the list.
    if (line == "\x1b" || name.empty()) {
        GoToState(node, kStateFilesList);
        return;
    }
    // The name later becomes the end of a path in HandleUploadProtocol, so it must pass here
    // before it is stored. Both refusals ask again and store nothing.
    if (!IsShareableFileName(name)) {
        PrintLine(node, "|12That name can't be used.");
        AskUploadNameAgain(node);
        return;
    }
    if (AreaHasFileNamed(Var(node, "farea"), name)) {
        PrintLine(node, "|12There's a file called that already.");
        AskUploadNameAgain(node);
        return;
    }
    node.vars["ulName"] = name;
    AskLine(node, "|07Describe it: |15", kStateFilesUploadDesc, 50, "");
}

void HandleUploadDescription(Node& node, const std::string& line) {
    if (line == "\x1b") {
        GoToState(node, kStateFilesList);
        return;
    }
    // Control characters are taken out before trimming, so spaces they were hiding at the ends go
    // too. An empty description is accepted.
    node.vars["ulDesc"] = TrimSpaces(StripControlChars(line));
    PrintLine(node, "|07Send it by |15Z|07MODEM, |15Y|07MODEM or |15X|07MODEM?");
    ShowPrompt(node, "|08(Z, Y or X; Q to stop) |15", kStateFilesUploadProtocol);
}

void HandleUploadProtocol(Node& node, const std::string& key) {
    std::string k = UpperAscii(key);
    if (k == "Q" || k == "ESC") {
        GoToState(node, kStateFilesList);
        return;
    }
    // Other keys are ignored and the question stands.
    if (k != "Z" && k != "Y" && k != "X") return;
    int64_t protocol = k == "Z" ? kProtocolZmodem : k == "Y" ? kProtocolYmodem : kProtocolXmodem;
    SendNewLine(node);
    PrintLine(node, "|07Start your " + TransferProtocolName(protocol, false) +
                        " upload now. (Ctrl-X a few times to cancel.)");
    // The area and name were checked in earlier steps and are not checked again here, so this
    // state must only be reached through them.
    StartUpload(node, FileAreaPath(Var(node, "farea")) + "/" + Var(node, "ulName"), protocol);
}
