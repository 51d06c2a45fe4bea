// The held posts and the groups pages of the panel.
#include <vector>

#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/message_base.h"
#include "web/site_page.h"
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

namespace {
constexpr int64_t kHeldBodyShown = 4000;

std::string MembersCell(const WebSession& session, const std::string& group) {
    std::string out;
    for (const SqlRow& m : QueryRows(
             "SELECT u.handle FROM usergroups g JOIN users u ON u.id = g.user WHERE g.grp = :g "
             "ORDER BY u.handle COLLATE NOCASE",
             {{":g", group}})) {
        out += "<form class=inline method=post action=/sysop/group>" +
               SysopFormTokenInput(session) + HiddenField("g", group) +
               HiddenField("u", m.Text(0)) + EscapeForHtml(m.Text(0)) +
               "<button name=do value=out class=small title='take them out' "
               "style='background:none;border:0;color:#f77;padding:0 4px'>&times;</button></form> ";
    }
    return out + "<form class=inline method=post action=/sysop/group>" +
           SysopFormTokenInput(session) + HiddenField("g", group) +
           "<input name=u size=10 placeholder=handle> <button name=do value=in>Add</button></form>";
}

std::string AreasCell(const std::string& group) {
    std::string out;
    for (const SqlRow& a :
         QueryRows("SELECT name, (rgroup = :g), (wgroup = :g) FROM areas WHERE rgroup = :g OR "
                   "wgroup = :g ORDER BY sort",
                   {{":g", group}})) {
        const bool read = a.Int(1) != 0, write = a.Int(2) != 0;
        out += EscapeForHtml(a.Text(0)) +
               (read && write ? " (read, write)"
                : read        ? " (read)"
                              : " (write)") +
               "<br>";
    }
    return out;
}
}  // namespace

std::string SysopHeldPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out +=
        "<p>Messages waiting for a sysop: from a moderated area, or held by the word filter "
        "(<code>[moderation]</code> in orvik.ini). Approved, a message goes in as it was written; "
        "either way, its writer gets mail saying so.</p>";
    const std::vector<SqlRow> rows = QueryRows(
        "SELECT id, area, fromname, toname, subject, body, posted, reason FROM heldposts ORDER "
        "BY id");
    if (rows.empty()) return out + "<p>Nothing is waiting.</p>";
    for (const SqlRow& h : rows) {
        out += "<div style='border:1px solid #333;padding:8px 12px;margin:10px 0'><p><b>" +
               EscapeForHtml(h.Text(4)) + "</b> &middot; " + EscapeForHtml(h.Text(2)) + " to " +
               EscapeForHtml(h.Text(3)) + " in " + EscapeForHtml(AreaName(h.Int(1))) +
               " &middot; " + TimeAgoText(h.Int(6)) + " &middot; <span class=bad>" +
               EscapeForHtml(h.Text(7)) + "</span></p>";
        out += "<pre style='white-space:pre-wrap;max-height:300px;overflow:auto'>" +
               EscapeForHtml(FirstChars(h.Text(5), kHeldBodyShown)) + "</pre>";
        out += "<form method=post action=/sysop/held>" + SysopFormTokenInput(session) +
               "<input type=hidden name=id value=" + std::to_string(h.Int(0)) +
               "><button name=do value=ok>Approve</button>&nbsp;<input name=why size=30 "
               "placeholder='why not (for its writer)'> <button name=do value=no "
               "style='background:#800'>Turn it down</button></form></div>";
    }
    return out;
}

std::string SysopGroupsPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out +=
        "<p>A group keeps a message area to its members (Read group and Write group on <a "
        "href=/sysop/areas>Message areas</a>), or a file area (<code>group =</code> and "
        "<code>upload_group =</code> in its area.txt, on <a href=/sysop/files>Files</a>). Levels "
        "still count: a member needs the level too. Sysops see everything.</p>";
    const std::vector<SqlRow> groups =
        QueryRows("SELECT name, description FROM groups ORDER BY name COLLATE NOCASE");
    if (groups.empty()) {
        out += "<p>There are no groups yet.</p>";
    } else {
        out += "<table><tr><th>Group<th>What it is<th>Members<th>Areas<th></tr>";
        for (const SqlRow& g : groups) {
            const std::string name = g.Text(0);
            out += "<tr><td><b>" + EscapeForHtml(name) + "</b><td>" + EscapeForHtml(g.Text(1)) +
                   "<td>" + MembersCell(session, name) + "<td style='font-size:13px'>" +
                   AreasCell(name) +
                   "<td><form class=inline method=post action=/sysop/group "
                   "onsubmit=\"return confirm('Delete the group? Its areas stay kept to its "
                   "name.')\">" +
                   SysopFormTokenInput(session) + HiddenField("g", name) +
                   "<button name=do value=delete style='background:#800'>Delete</button></form>"
                   "</tr>";
        }
        out += "</table>";
    }
    out += "<h2>A new group</h2><form method=post action=/sysop/group>" +
           SysopFormTokenInput(session) +
           "Name <input name=g size=14 maxlength=20> What it is <input name=d size=34 "
           "maxlength=60> <button name=do value=new>Add</button></form>";
    return out;
}
