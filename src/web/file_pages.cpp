/*
 * Builds the HTML of the file area index, of one area's list and of a file's preview, each as one
 * string made anew per call. The index and the list both start from the same ListFileAreas call,
 * and an area's name from the request has to be in its result before the files are read. The
 * preview asks FindPublicFile for the path instead, and reads only the start of the file. Names
 * stay plain until they are written out: Href prepares them for links and EscapeForHtml for text.
 */
#include "web/file_pages.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "files/file_areas.h"
#include "files/file_screens.h"
#include "files/web_links.h"
#include "web/public_site.h"
#include "web/site_page.h"

namespace {

// A link's address from data: percent-encoded, then escaped for a quoted attribute (the
// encoding keeps "&" and "'" as they are).
std::string Href(const std::string& prefix, const std::string& area, const std::string& name) {
    std::string link = prefix + PercentEncodeLink(area);
    // An empty name links to the area itself. The quotes are part of the result, so the callers
    // write href= or src= directly before it.
    if (!name.empty()) link += "/" + PercentEncodeLink(name);
    return "\"" + EscapeForHtml(link) + "\"";
}

std::string FilesPageHead() {
    return SitePageHead("Files: " + BoardSettings.name) + "<main>";
}

std::string AreaIndex() {
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    std::string out =
        FilesPageHead() + "<h1>File areas</h1><table><tr><th>Area</th><th>Files</th><th></th></tr>";
    for (const std::string& area : areas) {
        // The whole list is read just for its size, so the index costs one listing per area.
        std::vector<FileEntry> files;
        ListAreaFiles(area, files);
        out += "<tr><td><a href=" + Href("/files/", area, "") + ">" + EscapeForHtml(area) +
               "</a></td><td>" + std::to_string(files.size()) + "</td><td>" +
               EscapeForHtml(FileAreaDescription(area)) + "</td></tr>";
    }
    return out + "</table></main>" + SitePageFoot();
}

// Chosen by the extension alone, without opening the file; other kinds get an empty cell. A
// picture's thumbnail is the file itself scaled down by the style, so the browser fetches it in
// full.
std::string FifthCell(const std::string& area, const std::string& name) {
    const std::string ext = FileExtension(name);
    if (ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif" || ext == "webp")
        return "<img src=" + Href("/file/", area, name) +
               " alt='' style='max-height:60px;max-width:120px;vertical-align:middle'>";
    if (ext == "tti" || ext == "ttix")
        return "<a href=" + Href("/teletext?file=", area, name) + ">view the page</a>";
    if (ext == "ans" || ext == "asc" || ext == "txt" || ext == "nfo" || ext == "diz" || ext == "md")
        return "<a href=" + Href("/preview/", area, name) + ">read it</a>";
    return "";
}

std::string AreaListing(const std::string& area) {
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    // The name must equal a listed one exactly. Any other leaves the file list empty, and the page
    // then shows the escaped name above a table without rows, whether or not such an area exists.
    const bool visible = std::find(areas.begin(), areas.end(), area) != areas.end();
    std::vector<FileEntry> files;
    if (visible) ListAreaFiles(area, files);
    std::string out = FilesPageHead() + "<h1>" + EscapeForHtml(area) + "</h1><p>" +
                      (visible ? EscapeForHtml(FileAreaDescription(area)) : "") +
                      " &middot; <a href=/files>all the areas</a></p>"
                      "<table><tr><th>File</th><th>Size</th><th>Date</th><th>Description</th>"
                      "<th></th></tr>";
    for (const FileEntry& f : files)
        out += "<tr><td><a href=" + Href("/file/", area, f.name) + ">" + EscapeForHtml(f.name) +
               "</a></td><td>" + ByteSizeText(f.size) + "</td><td>" + DayMonthYearText(f.date) +
               "</td><td>" + EscapeForHtml(f.description) + "</td><td>" + FifthCell(area, f.name) +
               "</td></tr>";
    return out + "</table></main>" + SitePageFoot();
}

// At most limit bytes from the start of the file; false when it can't be read.
bool ReadFileStart(const std::string& path, int64_t limit, std::string& out) {
    // The pointer closes the file on each return below; it does not call fclose when the open
    // failed.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return false;
    // The full limit is allocated first and cut to what was read: a file of 300 bytes ends with
    // 300. A short read is normal at the end of a file, so only ferror tells a failure, and an
    // empty file counts as read.
    out.assign(static_cast<size_t>(limit), '\0');
    const size_t n = std::fread(out.data(), 1, out.size(), f.get());
    if (std::ferror(f.get())) return false;
    out.resize(n);
    return true;
}

}  // namespace

std::string Utf8WithReplacement(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Stays 0 for a byte that cannot begin a character (0x80 to 0xC1, 0xF5 and up), which is
        // then replaced alone. min is the smallest code point that needs this many bytes, so
        // longer spellings of a smaller one are refused: E0 80 AF gives 0x2F, below 0x800.
        size_t need = 0;
        char32_t c = 0, min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, min = 0x10000;
        }
        // Counts the bytes used, the first included. It stops at a byte that does not continue the
        // character, which is then read as a new start: E2 82 41 gives one U+FFFD and an "A",
        // while E2 82 AC gives U+20AC.
        size_t k = 1;
        while (need > 0 && k <= need && i + k < bytes.size() &&
               (static_cast<uint8_t>(bytes[i + k]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
            ++k;
        }
        // Also refuses surrogates and values past the end of Unicode, such as F4 90 80 80, which
        // gives 0x110000.
        if (need > 0 && k == need + 1 && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF))
            AppendUtf8(out, c);
        else
            AppendUtf8(out, 0xFFFD);
        // At least 1, so the loop moves on whatever the byte was.
        i += k;
    }
    return out;
}

std::string BuildFilesPage(const std::string& area) {
    return area.empty() ? AreaIndex() : AreaListing(area);
}

std::string BuildPreviewPage(const std::string& area, const std::string& name) {
    const std::string path = FindPublicFile(area, name);
    std::string bytes;
    // A huge file in a public area must not fill the memory: the preview shows its start.
    if (path.empty() || !ReadFileStart(path, kPreviewBytes, bytes)) return "";
    const std::string ext = FileExtension(name);
    // Goes into the page without further escaping, so both branches have to leave HTML in it.
    // Files with any extension but the two tested are treated as text.
    std::string content;
    if (ext == "ans" || ext == "asc") {
        content = AnsiToHtml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } else {
        // Text ends at the first zero byte; without one, npos keeps it all. A character split by
        // the preview's size limit ends up as U+FFFD.
        const size_t zero = bytes.find('\0');
        content = EscapeForHtml(Utf8WithReplacement(std::string_view(bytes).substr(0, zero)));
    }
    std::string out = SitePageHead(name) + "<main><h1>" + EscapeForHtml(name) + "</h1>";
    out += "<p><a href=" + Href("/files/", area, "") + ">" + EscapeForHtml(area) +
           "</a> &middot; <a href=" + Href("/file/", area, name) + ">download it</a></p>";
    out +=
        "<pre style=\"font:16px/1.0 'Orvik Mosaic',ui-monospace,monospace;background:#000;"
        "padding:8px;overflow-x:auto\">" +
        content + "</pre>";
    return out + "</main>" + SitePageFoot();
}
