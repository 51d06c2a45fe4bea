// Held posts and groups from the panel.
#include "web/sysop/content_actions.h"

#include "accounts/held_posts.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "web/http_params.h"
#include "web/sysop/panel_layout.h"

namespace {
// Carries out the panel's decisions on held posts and its changes to groups and their members.
// HeldPostAction passes the decision on with the sysop's name. GroupAction first cleans and checks
// the group name, which is the key in both groups and usergroups, and then branches on the form
// field do. Both return a location, in most cases with a message for the sysop in it.
constexpr int64_t kGroupNameChars = 20;
constexpr int64_t kGroupDescriptionChars = 60;
}  // namespace

std::string CleanedField(const std::string& text) {
    // Trimming comes last, so spaces that stood behind a control character at either end go too.
    return TrimSpaces(StripControlChars(text));
}

std::string HeldPostAction(WebSession& session, HttpConnection& http) {
    const int64_t id = LeadingInteger(FormField(http, "id"));
    const std::string who = "web sysop " + session.handle;
    if (FormField(http, "do") == "ok") {
        // 0 means nothing was approved, so the list is shown again without the message.
        if (ApproveHeldPost(id, who) == 0) return "/sysop/held";
        return SysopOkLocation("/sysop/held", "Approved: it's posted.");
    }
    // Anything other than "ok" in the field do ends up here, an empty value included.
    RejectHeldPost(id, who, CleanedField(FormField(http, "why")));
    return SysopOkLocation("/sysop/held", "Turned down.");
}

std::string GroupAction(WebSession& session, HttpConnection& http) {
    // The cut to 20 characters applies to every branch, so a longer name typed for a delete or a
    // member still finds the group stored under its shortened name.
    const std::string name = FirstChars(CleanedField(FormField(http, "g")), kGroupNameChars);
    if (name.empty() || name.find(',') != std::string::npos)
        return SysopOkLocation("/sysop/groups", "A group needs a name (and no commas).");
    const std::string what = FormField(http, "do");
    if (what == "new") {
        const std::string description =
            FirstChars(CleanedField(FormField(http, "d")), kGroupDescriptionChars);
        // For a name that is already there only the description changes, and its members stay.
        ExecSql(
            "INSERT INTO groups(name, description) VALUES(:g, :d) ON CONFLICT(name) DO UPDATE "
            "SET description = :d",
            {{":g", name}, {":d", description}});
        LogLine("web sysop: " + session.handle + " made the group " + name);
        return SysopOkLocation("/sysop/groups", name + " is ready.");
    }
    if (what == "delete") {
        ExecSql("DELETE FROM groups WHERE name = :g", {{":g", name}});
        // The members go with the group; otherwise a later group of the same name would start out
        // with them.
        ExecSql("DELETE FROM usergroups WHERE grp = :g", {{":g", name}});
        LogLine("web sysop: " + session.handle + " deleted the group " + name);
        return SysopOkLocation("/sysop/groups", name + " deleted.");
    }
    // An unknown action is turned away before the user look-up, so below this point what is either
    // "in" or "out".
    if (what != "in" && what != "out") return "/sysop/groups";
    const std::string handle = TrimSpaces(FormField(http, "u"));
    const int64_t user = UserIdByHandle(handle);
    // 0 is no user, so no membership is written for it.
    if (user == 0) return SysopOkLocation("/sysop/groups", "There's no user " + handle + ".");
    if (what == "in") {
        ExecSql("INSERT OR IGNORE INTO usergroups(user, grp) VALUES(:u, :g)",
                {{":u", user}, {":g", name}});
        return SysopOkLocation("/sysop/groups", HandleByUserId(user) + " is in " + name + ".");
    }
    ExecSql("DELETE FROM usergroups WHERE user = :u AND grp = :g", {{":u", user}, {":g", name}});
    return SysopOkLocation("/sysop/groups", handle + " is out of " + name + ".");
}
