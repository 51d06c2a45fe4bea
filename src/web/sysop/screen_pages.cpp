// The screens and bulletins page of the panel: one file shown as the BBS draws it, or the two
// folders' lists with their deletes, and the upload box.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/utf8.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/file_screens.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "web/site_page.h"
#include "web/sysop/area_writers.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

namespace {
// The file named by "kind/name" drawn whole; "" when the view names no readable screen.
std::string OneScreen(const std::string& view) {
    // The view splits at its first slash: "screens/welcome.ans" gives the kind "screens" and the
    // name "welcome.ans". A view without a slash names no file.
    const size_t slash = view.find('/');
    if (slash == std::string::npos) return "";
    const std::string kind = view.substr(0, slash);
    std::string name = view.substr(slash + 1);
    // A second slash ends the name, so "screens/a.ans/x" is read as "a.ans". With no second slash,
    // find gives npos and substr keeps the whole name.
    name = name.substr(0, name.find('/'));
    // Both halves come from the request, so the kind must be one of the two folder names and the
    // name must pass the check before either becomes part of a path.
    if ((kind != "screens" && kind != "bulletins") || !IsShareableFileName(name)) return "";
    std::string bytes;
    // An empty file counts as unreadable, because "" is what makes SysopScreensPage fall back to
    // the lists.
    if (!ReadWholeFile(ScreenFolder(kind) + name, bytes) || bytes.empty()) return "";
    std::string out = "<p><a href=/sysop/screens>All the screens and bulletins</a></p><h2>" +
                      EscapeForHtml(kind + "/" + name) + "</h2>";
    // AnsiToHtml gets the raw bytes and its result goes in unescaped, being markup already. The
    // other branch repairs the UTF-8 first and then escapes it, so its colour codes stay visible
    // as text.
    if (FileExtension(name) == "ans")
        return out +
               "<pre style='font:16px/1.0 \"Orvik Mosaic\",ui-monospace,monospace;background:#000;"
               "padding:8px;overflow-x:auto'>" +
               AnsiToHtml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) + "</pre>";
    return out +
           "<p class=dim>Text with |NN colour codes, as the BBS reads it.</p><pre "
           "style='background:#000;padding:8px;white-space:pre-wrap'>" +
           EscapeForHtml(CleanUtf8(bytes)) + "</pre>";
}

std::string FolderTable(const WebSession& session, const std::string& kind) {
    const std::string folder = ScreenFolder(kind);
    std::string title = kind;
    // This works only for a kind that starts with a lower-case ASCII letter: 's' (115) - 97 + 65
    // gives 83, 'S'. An empty kind would have no first character to change.
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    std::string out = "<h2>" + title + " <span class=dim style='font-size:14px'>" +
                      EscapeForHtml(folder) +
                      "</span></h2><table><tr><th>File<th>Size<th>Changed<th></tr>";
    // One look at each file gives the rows their size and time too.
    std::vector<std::pair<std::string, FileFacts>> files;
    for (const std::string& name : ListFolder(folder, "*")) {
        if (name.empty() || name[0] == '.') continue;
        const FileFacts facts = StatFile(folder + name);
        // A file that vanished between the listing and this look is left out, and so are
        // subfolders.
        if (facts.exists && !facts.folder) files.emplace_back(name, facts);
    }
    // The facts travel with their name through the sort. Names that compare equal keep the order
    // of the listing.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return FileNameLess(a.first, b.first); });
    for (const auto& [name, facts] : files) {
        // Nanoseconds are cut to whole seconds. The local offset below is asked for the moment of
        // the change, not for now, so a summer file keeps its summer time in winter.
        const int64_t changed = facts.modifiedNanos / 1000000000;
        // The name needs a different form in each place: percent-encoded in the link, HTML-escaped
        // as text, and without apostrophes in the confirm question. The browser decodes HTML
        // escapes before it runs the script, so escaping alone would let an apostrophe end the
        // string there. The hidden field "n" carries the full name for the delete.
        out += "<tr><td><a href=\"/sysop/screens?v=" + kind + "/" + PercentEncodeValue(name) +
               "\">" + EscapeForHtml(name) + "</a><td>" + ByteSizeText(facts.size) + "<td>" +
               PanelDateAndTime(changed + LocalOffsetSeconds(changed)) +
               "<td><form class=inline method=post action=/sysop/screen onsubmit=\"return "
               "confirm('Delete " +
               EscapeForHtml(WithoutApostrophes(name)) + "?')\">" + SysopFormTokenInput(session) +
               HiddenField("w", kind) + HiddenField("n", name) +
               "<button style='background:#800'>Delete</button></form></tr>";
    }
    return out + "</table>";
}
}  // namespace

std::string SysopScreensPage(const WebSession& session, const std::string& view,
                             const std::string& ok) {
    std::string out = SysopOkLine(ok);
    if (!view.empty()) {
        // A view that names no readable screen is not an error: the page goes on to the two lists.
        const std::string shown = OneScreen(view);
        if (!shown.empty()) return out + shown;
    }
    out +=
        "<p>What callers see: the screens (<code>welcome</code> before logging in, "
        "<code>logoff</code>, ...; <code>.txt</code> with |NN colour codes, or <code>.ans</code> "
        "ANSI art) and the bulletins (B at the main menu). ANSI art drawn on the BBS (K) can be "
        "saved as a bulletin too.</p>";
    out += FolderTable(session, "screens") + FolderTable(session, "bulletins");
    out +=
        "<h2>Upload one</h2><p><select id=ww><option>screens</option><option>bulletins</option>"
        "</select> <input type=file id=wf accept=.txt,.ans,.asc> as <input id=wn size=20 "
        "maxlength=40> <button id=wb>Upload</button> <span id=wr></span></p><p class=dim>The "
        "same name replaces what's there.</p>";
    // The address is pasted inside a single-quoted script string. Its text closes that quote to
    // add live expressions, so the folder and name are read from the page when the script
    // evaluates it, not when the page is made.
    out += UploadBoxScript("wf", "wn", "wb", "wr",
                           "/sysop/screenup?f=" + session.formToken +
                               "&w='+document.getElementById('ww').value+'&n='+"
                               "encodeURIComponent(n.value)",
                           1200);
    return out;
}
