// The file areas page of the panel: every area with its area.txt settings, or one area's
// files with their forms and the upload box.
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "platform/clock.h"
#include "web/site_page.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

namespace {
std::string AreaUploadBox(const WebSession& session, const std::string& area) {
    return "<h2>Upload a file here</h2><p><input type=file id=sf> Name <input id=sn size=20 "
           "maxlength=40> Description <input id=sd size=30 maxlength=60> <button "
           "id=sb>Upload</button> <span id=sr></span></p>" +
           UploadBoxScript("sf", "sn", "sb", "sr",
                           "/sysop/fileup?f=" + session.formToken +
                               "&a=" + PercentEncodeValue(area) +
                               "&n='+encodeURIComponent(n.value)+'&d='+encodeURIComponent("
                               "document.getElementById('sd').value)",
                           1200);
}

std::string OneArea(const WebSession& session, const std::string& area,
                    const std::vector<std::string>& areas) {
    const std::string encoded = PercentEncodeValue(area);
    std::string out = "<p><a href=/sysop/files>All the file areas</a> &middot; <a href=/files/" +
                      encoded + ">as callers see it</a></p>";
    std::string options = "<option value=''>move to...</option>";
    for (const std::string& a : areas)
        options += "<option value=" + QuotedValue(a) + ">" + EscapeForHtml(a) + "</option>";
    out += "<table><tr><th>File<th>Size<th>Date<th>Description<th></tr>";
    std::vector<FileEntry> files;
    ListAreaFiles(area, files);
    // Ten thousand rows make a page of megabytes: each piece is appended in place.
    const std::string rowStart = "<tr><form method=post action=/sysop/file>" +
                                 SysopFormTokenInput(session) + HiddenField("a", area);
    const std::string rowMiddle =
        "><td><button name=do value=save>Save</button> <select name=to>" + options +
        "</select> <button name=do value=move>Move</button> <button name=do value=delete "
        "style='background:#800' onclick=\"return confirm('Delete ";
    out.reserve(out.size() + files.size() * (rowStart.size() + rowMiddle.size() + 300));
    for (const FileEntry& f : files) {
        out += rowStart;
        out += HiddenField("n", f.name);
        out += "<td><a href=\"/preview/";
        out += encoded;
        out += '/';
        out += PercentEncodeValue(f.name);
        out += "\">";
        out += EscapeForHtml(f.name);
        out += "</a><td>";
        out += ByteSizeText(f.size);
        out += "<td>";
        out += PanelShortDate(f.date);
        out += "<td><input name=d size=40 maxlength=60 value=";
        out += QuotedValue(f.description);
        out += rowMiddle;
        out += EscapeForHtml(WithoutApostrophes(f.name));
        out += "?')\">Delete</button></form></tr>";
    }
    return out + "</table>" + AreaUploadBox(session, area);
}

std::string AreaList(const WebSession& session, const std::vector<std::string>& areas) {
    std::string out = "<p>Each file area is a folder in <code>" +
                      EscapeForHtml(BoardSettings.files_dir) +
                      "</code>: the first line of its <code>area.txt</code> says what it is, and "
                      "the lines after it who may use it. Groups are on <a "
                      "href=/sysop/groups>Groups</a>. An area with a level above 10, or a group, "
                      "isn't on the public website.</p>";
    out +=
        "<div class=wide><table><tr><th>Area<th>Files<th>What it is<th>Level<th>Group<th>Upload "
        "level<th>Upload group<th></tr>";
    for (const std::string& a : areas) {
        out +=
            "<tr><form method=post action=/sysop/filearea>" + SysopFormTokenInput(session) +
            HiddenField("a", a) + "<td><a href=\"/sysop/files?a=" + PercentEncodeValue(a) + "\">" +
            EscapeForHtml(a) + "</a><td>" + std::to_string(CountAreaFiles(a)) +
            "<td><input name=d size=30 value=" + QuotedValue(FileAreaDescription(a)) +
            "><td><input name=lv size=3 value=" + QuotedValue(ReadAreaSetting(a, "level", "10")) +
            "><td><input name=g size=8 list=groups value=" +
            QuotedValue(ReadAreaSetting(a, "group", "")) + "><td><input name=ulv size=3 value=" +
            QuotedValue(ReadAreaSetting(a, "upload_level", "20")) +
            "><td><input name=ug size=8 list=groups value=" +
            QuotedValue(ReadAreaSetting(a, "upload_group", "")) +
            "><td><button>Save</button></form></tr>";
    }
    out += "</table></div><datalist id=groups>";
    for (const SqlRow& g : QueryRows("SELECT name FROM groups ORDER BY name"))
        out += "<option value=" + QuotedValue(g.Text(0)) + ">";
    out += "</datalist>";
    out += "<h2>A new file area</h2><form method=post action=/sysop/filearea>" +
           SysopFormTokenInput(session) +
           "<input type=hidden name=new value=1>Folder <input name=a size=14 maxlength=20 "
           "placeholder='letters and digits'> What it is <input name=d size=34 maxlength=60> "
           "<button>Add</button></form>";
    return out;
}
}  // namespace

std::string SysopFilesPage(const WebSession& session, const std::string& area,
                           const std::string& ok) {
    std::string out = SysopOkLine(ok);
    std::vector<std::string> areas;
    ListFileAreas(areas, -1, 0);
    if (!area.empty()) {
        for (const std::string& a : areas)
            if (a == area) return out + OneArea(session, area, areas);
        out += "<p class=bad>There's no file area " + EscapeForHtml(area) + ".</p>";
    }
    return out + AreaList(session, areas);
}
