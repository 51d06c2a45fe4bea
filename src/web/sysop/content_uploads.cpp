// The panel's uploads of page files, area files, screens and bulletins.
#include "web/sysop/content_uploads.h"

#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/files_bbs_write.h"
#include "platform/files.h"
#include "teletext/page.h"
#include "teletext/page_store.h"
#include "web/http_params.h"
#include "web/sysop/area_writers.h"
#include "web/sysop/content_actions.h"

// Stores the files the panel posts as raw bodies: teletext pages, files for an area, and screens
// or bulletins. Each Receive function does its checks first, then replaces the target file whole,
// and only after that updates what depends on it and writes the log line. A page is the one upload
// that names itself: PageNumberOfTti goes through the body line by line for its number, while the
// other two take their name from the query.
int PageNumberOfTti(std::string_view body) {
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find('\n', at);
        // The last line may lack a line break; end is then the body's length, and at = end + 1
        // ends the loop.
        if (end == std::string_view::npos) end = body.size();
        std::string line(body.substr(at, end - at));
        std::erase(line, '\r');
        line = TrimSpaces(line);
        // Three characters after the comma are used, so "pn,10001" gives "100". The first such
        // line decides, whatever the parser makes of it.
        if (line.size() >= 3 && UpperAscii(line.substr(0, 3)) == "PN,")
            return ParsePageNumber(line.substr(3, 3));
        at = end + 1;
    }
    return -1;
}

std::string ReceivePageUpload(const WebSession& session, std::string_view body) {
    if (body.empty() || body.size() > kPanelUploadMax) return "That isn't a page file.";
    const int page = PageNumberOfTti(body);
    if (page < 0) return "There's no PN line (the page number) in that file.";
    const std::string number = PageNumberText(page);
    // Asked before anything is written, so an upload can't take the place of a page the BBS makes
    // itself.
    if (IsLivePage(page)) return "Page " + number + " is a live page, made by the BBS.";
    // The name comes from the page number alone, so a second upload of the same page replaces the
    // first.
    const std::string name = "P" + number + ".tti";
    if (!ReplaceFileWhole(BoardSettings.pages_dir + name, std::string(body)))
        return "It couldn't be saved.";
    // Has to follow the write, so that the reload finds the new file.
    ReloadPages();
    LogLine("web sysop: " + session.handle + " uploaded page " + number);
    return "Saved as " + name + ".";
}

std::string ReceiveAreaFileUpload(const WebSession& session, std::string_view body,
                                  const std::string& query) {
    const std::string area = QueryParam(query, "a");
    const std::string name = TrimSpaces(QueryParam(query, "n"));
    const std::string description = CleanedField(QueryParam(query, "d"));
    // The area goes into a path below, so it must match an existing area's folder name exactly.
    if (!FileAreaExists(area)) return "There's no such file area.";
    if (!IsShareableFileName(name))
        return "Letters, digits, . - and _ only in the name (40 at most).";
    if (body.empty()) return "Nothing came.";
    if (!ReplaceFileWhole(FileAreaPath(area) + "/" + name, std::string(body)))
        return "It couldn't be written.";
    // The listing is touched only once the file is in place, so a failed write doesn't leave an
    // entry for a file that never came.
    SetFilesBbsEntry(area, name, description, false);
    LogLine("web sysop: " + session.handle + " put " + name + " in " + area);
    return "Saved: " + name + " (" + ByteSizeText(static_cast<int64_t>(body.size())) + ").";
}

std::string ReceiveScreenUpload(const WebSession& session, std::string_view body,
                                const std::string& query) {
    const std::string kind = QueryParam(query, "w");
    const std::string name = TrimSpaces(QueryParam(query, "n"));
    // ScreenFolder takes any unknown word for the screens folder, so the kind has to be checked
    // before it is called.
    if (kind != "screens" && kind != "bulletins") return "Screens or bulletins?";
    if (!IsShareableFileName(name)) return "Letters, digits, . - and _ only in the name.";
    // The limit itself is allowed: 1048576 bytes pass and 1048577 are refused.
    if (body.empty() || body.size() > kPanelUploadMax) return "Nothing came (or it's over 1 MB).";
    const std::string folder = ScreenFolder(kind);
    // The folder is made first if need be, and a failure there skips the write. Nothing is put
    // between folder and name, so the folder setting must end in a slash.
    if (!MakeFolders(folder) || !ReplaceFileWhole(folder + name, std::string(body)))
        return "It couldn't be written.";
    LogLine("web sysop: " + session.handle + " uploaded " + kind + "/" + name);
    return "Saved as " + kind + "/" + name + ".";
}
