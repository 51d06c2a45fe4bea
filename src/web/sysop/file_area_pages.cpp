// The file areas page of the panel: every area with its area.txt settings, or one area's
// files with their forms and the upload box.
#include <algorithm>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "platform/clock.h"
#include "platform/work_pool.h"
#include "web/site_page.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"
#include "web/web_server.h"

namespace {
std::string AreaUploadBox(const std::string& formToken, const std::string& area) {
    return "<h2>Upload a file here</h2><p><input type=file id=sf> Name <input id=sn size=20 "
           "maxlength=40> Description <input id=sd size=30 maxlength=60> <button "
           "id=sb>Upload</button> <span id=sr></span></p>" +
           UploadBoxScript("sf", "sn", "sb", "sr",
                           "/sysop/fileup?f=" + formToken + "&a=" + PercentEncodeValue(area) +
                               "&n='+encodeURIComponent(n.value)+'&d='+encodeURIComponent("
                               "document.getElementById('sd').value)",
                           1200);
}

// What one area's page needs, taken from the request and the settings on the loop thread.
struct OneAreaRequest {
    std::string ok, area, folder, tokenInput, formToken;
    std::vector<std::string> areas;
};

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    AppendHtmlEscape(out, text);
    out += '"';
}

// One area's files with their forms, and the upload box, appended to out. It reads only the
// area's folder and what the request holds, so it may run on a worker.
void AppendOneArea(std::string& out, const OneAreaRequest& r) {
    const std::string encoded = PercentEncodeValue(r.area);
    out += SysopOkLine(r.ok);
    out += "<p><a href=/sysop/files>All the file areas</a> &middot; <a href=/files/";
    out += encoded;
    out += ">as callers see it</a></p>";
    std::string options = "<option value=''>move to...</option>";
    for (const std::string& a : r.areas) {
        options += "<option value=";
        AppendQuoted(options, a);
        options += '>';
        AppendHtmlEscape(options, a);
        options += "</option>";
    }
    out += "<table><tr><th>File<th>Size<th>Date<th>Description<th></tr>";
    std::vector<FileEntry> files;
    ListFolderFiles(r.folder, files);
    // Ten thousand rows make a page of megabytes: each piece is appended in place.
    const std::string rowStart =
        "<tr><form method=post action=/sysop/file>" + r.tokenInput + HiddenField("a", r.area);
    const std::string rowMiddle =
        "><td><button name=do value=save>Save</button> <select name=to>" + options +
        "</select> <button name=do value=move>Move</button> <button name=do value=delete "
        "style='background:#800' onclick=\"return confirm('Delete ";
    out.reserve(out.size() + files.size() * (rowStart.size() + rowMiddle.size() + 300));
    for (const FileEntry& f : files) {
        out += rowStart;
        out += "<input type=hidden name=n value=";
        AppendQuoted(out, f.name);
        out += "><td><a href=\"/preview/";
        out += encoded;
        out += '/';
        out += PercentEncodeValue(f.name);
        out += "\">";
        AppendHtmlEscape(out, f.name);
        out += "</a><td>";
        out += ByteSizeText(f.size);
        out += "<td>";
        out += PanelShortDate(f.date);
        out += "<td><input name=d size=40 maxlength=60 value=";
        AppendQuoted(out, f.description);
        out += rowMiddle;
        if (f.name.find('\'') == std::string::npos)
            AppendHtmlEscape(out, f.name);
        else
            AppendHtmlEscape(out, WithoutApostrophes(f.name));
        out += "?')\">Delete</button></form></tr>";
    }
    out += "</table>";
    out += AreaUploadBox(r.formToken, r.area);
}

// The request for the area's page when the area exists.
bool ReadOneAreaRequest(const WebSession& session, const std::string& area, const std::string& ok,
                        OneAreaRequest& r) {
    ListFileAreas(r.areas, -1, 0);
    if (area.empty() || std::find(r.areas.begin(), r.areas.end(), area) == r.areas.end())
        return false;
    r.ok = ok;
    r.area = area;
    r.folder = FileAreaPath(area);
    r.tokenInput = SysopFormTokenInput(session);
    r.formToken = session.formToken;
    return true;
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
    OneAreaRequest r;
    std::string out;
    if (ReadOneAreaRequest(session, area, ok, r)) {
        AppendOneArea(out, r);
        return out;
    }
    out = SysopOkLine(ok);
    if (!area.empty()) out += "<p class=bad>There's no file area " + EscapeForHtml(area) + ".</p>";
    return out + AreaList(session, r.areas);
}

bool ServeAreaFilesLater(HttpConnection& http, const WebSession& session, const std::string& area,
                         const std::string& ok) {
    OneAreaRequest r;
    if (!ReadOneAreaRequest(session, area, ok, r)) return false;
    // Reading ten thousand files' details and writing their rows would hold the loop for tens
    // of milliseconds: a worker builds the whole answer, and it goes out when it is back, to
    // the connection if it is still there (connection ids are never reused).
    StartWork([r = std::move(r), key = std::to_string(http.connection),
               page = SysopPageTop("File areas", &session)]() mutable -> WorkAnswer {
        AppendOneArea(page, r);
        page += SysopPageEnd();
        const std::string head = HttpResponseHead("200 OK", "text/html; charset=utf-8",
                                                  static_cast<int64_t>(page.size()), "");
        page.insert(0, head);
        return [key, answer = std::move(page), headLength = head.size()]() mutable {
            auto it = WebConnections.find(key);
            if (it != WebConnections.end())
                SendHttpPrepared(it->second, std::move(answer), headLength);
        };
    });
    return true;
}
