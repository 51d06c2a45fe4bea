// The overview, users and message-area pages of the panel.
#include <vector>

#include "accounts/lists.h"
#include "accounts/sysop_users.h"
#include "core/database.h"
#include "core/node.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/version.h"
#include "fidonet/fido_settings.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "teletext/page_store.h"
#include "web/site_page.h"
#include "web/sysop/panel_layout.h"
#include "web/sysop/panel_pages.h"

namespace {
std::string SystemRow(const std::string& label, const std::string& value) {
    return "<tr><td>" + label + "<td>" + value + "</tr>";
}

}  // namespace

std::string SysopOverviewPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    out += "<h2>Who's on</h2><table><tr><th>Node<th>Who<th>Via<th>Doing<th>On for<th></tr>";
    const int64_t now = TickMs();
    bool anyone = false;
    for (int64_t n = 1; n <= LastNodeNumber(); ++n) {
        const Node& node = Nodes[n];
        if (!node.inUse) continue;
        anyone = true;
        const std::string number = std::to_string(n);
        out += "<tr><td>" + number + "<td>" + EscapeForHtml(node.handle) + "<td>" +
               EscapeForHtml(node.iface) + "<td>" + EscapeForHtml(NodeActivityText(n)) + "<td>" +
               MinutesText((now - node.connectedMs) / 60000) +
               "<td><form class=inline method=post action=/sysop/kick>" +
               SysopFormTokenInput(session) + "<input type=hidden name=n value=" + number +
               "><button>End the call</button></form></tr>";
    }
    if (!anyone) out += "<tr><td colspan=6>Nobody.</tr>";
    out += "</table>";
    out += "<h2>A message to every node</h2><form method=post action=/sysop/broadcast>" +
           SysopFormTokenInput(session) +
           "<input name=t size=60 maxlength=70> <button>Send</button></form>";
    out += "<h2>The system</h2><table>";
    out += SystemRow("Users", QueryCountText("SELECT COUNT(*) FROM users"));
    out += SystemRow("Messages", MessageTotalText());
    out += SystemRow("Calls", EscapeForHtml(StatValue("calls", "0")));
    out += SystemRow("Teletext pages", std::to_string(CountPages()));
    if (FidoSettings.on)
        out += SystemRow("FidoNet", EscapeForHtml(FidoSettings.address) + ", " +
                                        std::to_string(FidoLinks.size()) + " links");
    out += "<tr><td>Software<td>Orvik " + std::string(kSoftwareVersion) + "</tr></table>";
    return out;
}

std::string SysopUsersPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    const std::vector<SqlRow> users = QueryRows(
        "SELECT id, handle, location, level, calls, posts, lastcall FROM users ORDER BY handle "
        "COLLATE NOCASE");
    const bool sysop = session.level >= kLevelSysop;
    out += "<p>Levels: 10 guest, 20 new user, 50 user, 90 co-sysop, 100 sysop.</p>";
    out +=
        "<table><tr><th>Handle<th>Location<th>Calls<th>Posts<th>Last on<th>Level<th>Groups<th>New "
        "password<th></tr>";
    for (const SqlRow& u : users) {
        const int64_t id = u.Int(0);
        const std::string handle = u.Text(1);
        out += "<tr><form method=post action=/sysop/user>" + SysopFormTokenInput(session) +
               "<input type=hidden name=id value=" + std::to_string(id) + ">";
        out += "<td>" + EscapeForHtml(handle);
        out += "<td>" + EscapeForHtml(u.Text(2));
        out += "<td>" + std::to_string(u.Int(4));
        out += "<td>" + std::to_string(u.Int(5));
        out += "<td>" + PanelDate(u.Int(6));
        out += "<td><input name=level size=3 value=" + std::to_string(u.Int(3)) + ">";
        out += "<td><input name=groups size=12 value=" + QuotedValue(ListUserGroups(id)) + ">";
        out += "<td><input name=pass type=password size=10 autocomplete=new-password>";
        out +=
            "<td><button name=do value=save>Save</button> <button name=do value=time>Time "
            "back</button>";
        if (sysop && id != session.userId)
            out +=
                " <button name=do value=delete style='background:#800' onclick=\"return "
                "confirm('Delete " +
                EscapeForHtml(WithoutApostrophes(handle)) +
                "? Their mail goes too; their messages stay.')\">Delete</button>";
        out += "</form></tr>";
    }
    out += "</table>";
    if (!sysop) return out;
    std::string first, second;
    for (size_t i = 0; i < users.size(); ++i) {
        const std::string value = std::to_string(users[i].Int(0));
        const std::string label = ">" + EscapeForHtml(users[i].Text(1)) + "</option>";
        first += "<option value=" + value + label;
        second += "<option value=" + value + (i == 1 ? " selected" : "") + label;
    }
    out +=
        "<h2>Merge two users</h2><p>Everything of the first (messages, mail, calls, scores) "
        "becomes the second's, and the first goes.</p><form method=post action=/sysop/merge "
        "onsubmit=\"return confirm('Merge them? This can\\'t be undone.')\">" +
        SysopFormTokenInput(session) + "<select name=a>" + first +
        "</select> into <select name=b>" + second + "</select> <button>Merge</button></form>";
    return out;
}

std::string SysopAreasPage(const WebSession& session, const std::string& ok) {
    std::string out = SysopOkLine(ok);
    const std::vector<SqlRow> areas = QueryRows(
        "SELECT a.id, a.name, a.description, a.readlevel, a.writelevel, a.echotag, (SELECT "
        "COUNT(*) FROM messages m WHERE m.area = a.id) AS n, a.moderated, a.rgroup, a.wgroup FROM "
        "areas a ORDER BY a.sort, a.id");
    out +=
        "<p>Read and Write are the levels needed; a group keeps the area to its members as well "
        "(<a href=/sysop/groups>Groups</a>). In a moderated area, messages wait for a sysop to "
        "approve them (<a href=/sysop/held>Held</a>); sysops and co-sysops aren't held.</p>";
    out +=
        "<div class=wide><table><tr><th>#<th>Name<th>Description<th>Msgs<th>Echo<th>Read<th>Write<"
        "th>Read group<th>Write group<th>Held<th></tr>";
    for (const SqlRow& a : areas) {
        const std::string id = std::to_string(a.Int(0));
        out += "<tr><form method=post action=/sysop/area>" + SysopFormTokenInput(session) +
               "<input type=hidden name=id value=" + id + ">";
        out += "<td>" + id;
        out += "<td><input name=name value=" + QuotedValue(a.Text(1)) + " size=12>";
        out += "<td><input name=desc value=" + QuotedValue(a.Text(2)) + " size=20>";
        out += "<td>" + std::to_string(a.Int(6));
        out += "<td>" + EscapeForHtml(a.Text(5));
        out += "<td><input name=r size=2 value=" + std::to_string(a.Int(3)) + ">";
        out += "<td><input name=w size=2 value=" + std::to_string(a.Int(4)) + ">";
        out += "<td><input name=rg size=7 list=groups value=" + QuotedValue(a.Text(8)) + ">";
        out += "<td><input name=wg size=7 list=groups value=" + QuotedValue(a.Text(9)) + ">";
        out += "<td style='text-align:center'><input type=checkbox name=mod value=1" +
               std::string(a.Int(7) >= 1 ? " checked" : "") + ">";
        out += "<td><button>Save</button></form></tr>";
    }
    out += "</table></div><datalist id=groups>";
    for (const SqlRow& g : QueryRows("SELECT name FROM groups ORDER BY name"))
        out += "<option>" + EscapeForHtml(g.Text(0));
    out += "</datalist>";
    out += "<h2>A new area</h2><form method=post action=/sysop/area>" +
           SysopFormTokenInput(session) +
           "<input type=hidden name=id value=0>Name <input name=name size=18> Description <input "
           "name=desc size=30> Read <input name=r size=3 value=10> Write <input name=w size=3 "
           "value=20> <button>Add</button></form>";
    return out;
}
