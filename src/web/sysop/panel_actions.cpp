// The panel's actions: each reads its form fields, checks who may do it, acts and names the
// page (with its ok message) the browser goes to next.
#include "web/sysop/panel_actions.h"

#include <algorithm>
#include <map>

#include "accounts/passwords.h"
#include "accounts/sysop_users.h"
#include "core/backup.h"
#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_calls.h"
#include "messages/notices.h"
#include "terminal/bans.h"
#include "web/http_params.h"
#include "web/sysop/panel_later.h"
#include "web/sysop/panel_layout.h"
#include "web/sysop/user_upkeep.h"
#include "web/web_server.h"

namespace {
constexpr int64_t kSysopLevel = 100;

struct ActionContext {
    WebSession& session;
    HttpConnection& http;
    std::string Field(const char* name) const { return FormField(http, name); }
    int64_t Int(const char* name) const { return LeadingInteger(Field(name)); }
};

std::string Kick(ActionContext& c) {
    const int64_t n = c.Int("n");
    if (n < 1 || n > LastNodeNumber() || !Nodes[n].inUse) return "/sysop";
    Node& node = Nodes[n];
    NotifyNode(node, "|12** The sysop has ended your call. **");
    HangUp(node);
    LogLine("web sysop: " + c.session.handle + " ended node " + std::to_string(n) + "'s call");
    return SysopOkLocation("/sysop", "Node " + std::to_string(n) + "'s call is over.");
}

std::string Broadcast(ActionContext& c) {
    const std::string text = TrimSpaces(c.Field("t"));
    if (text.empty()) return "/sysop";
    NotifyAll("|14** " + c.session.handle + " (sysop): " + StripControlChars(text) + " **", 0);
    LogLine("web sysop: " + c.session.handle + " broadcast: " + text);
    return SysopOkLocation("/sysop", "Sent to every node.");
}

std::string SaveUser(ActionContext& c, int64_t id, const std::string& name) {
    const int64_t level = std::clamp<int64_t>(c.Int("level"), 0, 100);
    // Below the sysop: no level above one's own, and nothing of an account above one's own.
    const bool allowed = c.session.level >= kSysopLevel ||
                         (level <= c.session.level && MayChangeAccount(c.session.level, id));
    if (!allowed) return "Only the sysop can do that.";
    SetUserInt(id, "level", level);
    SetUserGroups(id, StripControlChars(c.Field("groups")));
    for (int64_t n = 1; n <= LastNodeNumber(); ++n)
        if (Nodes[n].inUse && Nodes[n].userId == id) Nodes[n].level = level;
    const std::string pass = c.Field("pass");
    if (!pass.empty() && Utf8Length(pass) < 4) return "Passwords need four characters or more.";
    if (pass.empty()) {
        LogLine("web sysop: " + c.session.handle + " set " + name + " to level " +
                std::to_string(level));
        return name + " saved.";
    }
    // bcrypt runs on a worker; the answer goes out when the hash is stored.
    const std::string key = std::to_string(c.http.connection);
    const std::string actor = c.session.handle;
    StartPasswordHash(pass, [key, id, name, actor, level](std::string hash) {
        std::string message = name + " saved.";
        if (hash.empty() || !SetUserField(id, "pass", hash)) {
            message = "The new password couldn't be stored: the log says why.";
        } else {
            LogLine("web sysop: " + actor + " set " + name + " to level " + std::to_string(level) +
                    " with a new password");
        }
        auto it = WebConnections.find(key);
        if (it != WebConnections.end() && !it->second.answered)
            SendSysopRedirect(it->second, SysopOkLocation("/sysop/users", message));
    });
    return "";
}

std::string User(ActionContext& c) {
    const int64_t id = c.Int("id");
    const std::string name = HandleByUserId(id);
    const std::string what = c.Field("do");
    std::string message;
    if (what == "time") {
        SetUserInt(id, "timeused", 0);
        message = name + " has today's time back.";
    } else if (what == "delete") {
        if (c.session.level < kSysopLevel || id == c.session.userId) {
            message = "Only the sysop can delete users, and not themselves.";
        } else {
            HangUpUserNodes(id);
            DeleteUser(id);
            message = name + " deleted.";
        }
    } else {
        message = SaveUser(c, id, name);
        if (message.empty()) return "";
    }
    return SysopOkLocation("/sysop/users", message);
}

std::string Area(ActionContext& c) {
    const int64_t id = c.Int("id");
    const std::string name = TrimSpaces(c.Field("name"));
    if (name.empty()) return SysopOkLocation("/sysop/areas", "An area needs a name.");
    const std::string stored = FirstChars(name, 40);
    const std::string desc = FirstChars(TrimSpaces(c.Field("desc")), 80);
    const int64_t readLevel = c.Int("r");
    const int64_t writeLevel = c.Int("w");
    if (id != 0) {
        auto group = [&](const char* field) {
            return FirstChars(TrimSpaces(StripControlChars(c.Field(field))), 20);
        };
        ExecSql(
            "UPDATE areas SET name = :n, description = :d, readlevel = :r, writelevel = :w, rgroup "
            "= :rg, wgroup = :wg, moderated = :m WHERE id = :id",
            {{":n", stored},
             {":d", desc},
             {":r", readLevel},
             {":w", writeLevel},
             {":rg", group("rg")},
             {":wg", group("wg")},
             {":m", int64_t{c.Field("mod") == "1" ? 1 : 0}},
             {":id", id}});
        ExecSql(
            "INSERT OR IGNORE INTO groups(name) SELECT rgroup FROM areas WHERE rgroup <> '' UNION "
            "SELECT wgroup FROM areas WHERE wgroup <> ''");
        return SysopOkLocation("/sysop/areas", name + " saved.");
    }
    ExecSql(
        "INSERT INTO areas(name, description, readlevel, writelevel, sort) VALUES(:n, :d, :r, :w, "
        "(SELECT COALESCE(MAX(sort), 0) + 1 FROM areas))",
        {{":n", stored}, {":d", desc}, {":r", readLevel}, {":w", writeLevel}});
    LogLine("web sysop: " + c.session.handle + " added the area " + name);
    return SysopOkLocation("/sysop/areas", name + " added.");
}

std::string Merge(ActionContext& c) {
    if (c.session.level < kSysopLevel)
        return SysopOkLocation("/sysop/users", "Only the sysop can merge users.");
    const int64_t a = c.Int("a");
    const int64_t b = c.Int("b");
    const std::string nameA = HandleByUserId(a);
    const char* const kPickTwo = "Pick two different users (and not yourself first).";
    if (a == c.session.userId || !MergeUsers(a, b))
        return SysopOkLocation("/sysop/users", kPickTwo);
    return SysopOkLocation("/sysop/users", nameA + " is now part of " + HandleByUserId(b) + ".");
}

std::string Ban(ActionContext& c) {
    const std::string ip = TrimSpaces(c.Field("ip"));
    if (ip.empty() || ip.find(' ') != std::string::npos)
        return SysopOkLocation("/sysop/security",
                               "An address, or the start of one ending in a dot.");
    if (c.Field("do") == "unban") {
        UnbanAddress(ip);
        return SysopOkLocation("/sysop/security", ip + " can connect again.");
    }
    const bool stored = BanAddress(
        ip, c.Int("min"), "by " + c.session.handle + ": " + FirstChars(c.Field("why"), 60));
    HangUpAddressNodes(ip);
    std::string message = ip + " is banned.";
    if (IsAllowedAddress(ip))
        message = ip + " is on the allow list and can't be banned.";
    else if (!stored)
        message = "The ban of " + ip + " couldn't be stored: the log says why.";
    return SysopOkLocation("/sysop/security", message);
}

std::string Backup(ActionContext&) {
    const std::string path = BackupDatabase();
    return SysopOkLocation("/sysop/security", path.empty() ? "The backup failed: the log says why."
                                                           : "Backed up to " + path + ".");
}

std::string WyrmSave(ActionContext& c) {
    const int64_t user = c.Int("u");
    const std::string what = c.Field("do");
    if (what == "delete") {
        ExecSql("DELETE FROM wyrm_players WHERE user = :u", {{":u", user}});
    } else if (what == "revive") {
        ExecSql(
            "UPDATE wyrm_players SET alive = 1, hp = maxhp, fights = 20, pfights = 3 WHERE user = "
            ":u",
            {{":u", user}});
    } else {
        const int64_t level = std::clamp<int64_t>(c.Int("level"), 1, 12);
        const int64_t step = level - 1;
        ExecSql(
            "UPDATE wyrm_players SET level = :l, gold = :g, bank = :b, maxhp = :mh, hp = :mh, str "
            "= "
            ":st, def = :df, xp = :xp WHERE user = :u",
            {{":l", level},
             {":g", c.Int("gold")},
             {":b", c.Int("bank")},
             {":mh", 20 + 14 * step},
             {":st", 12 + 5 * step},
             {":df", 5 + 3 * step},
             {":xp", 50 * step * step * step},
             {":u", user}});
    }
    LogLine("web sysop: " + c.session.handle + " changed " + HandleByUserId(user) + " in Varidada");
    return SysopOkLocation("/sysop/wyrm", "Done.");
}

std::string WyrmReset(ActionContext& c) {
    ExecSql("DELETE FROM wyrm_players");
    ExecSql("DELETE FROM wyrm_news");
    LogLine("web sysop: " + c.session.handle + " started Varidada again");
    return SysopOkLocation("/sysop/wyrm",
                           "Varidada starts again: everyone is level 1 next time they come in.");
}

std::string RunEvent(ActionContext& c) {
    const std::string name = c.Field("e");
    const std::string result = RunEventNow(name);
    LogLine("web sysop: " + c.session.handle + " ran event " + name);
    return SysopOkLocation("/sysop/schedule", result);
}

std::string Poll(ActionContext&) {
    ScanOutFidoMail();
    for (FidoLink& link : FidoLinks) StartBinkpCall(link);
    return SysopOkLocation(
        "/sysop/fido",
        "Calling the links: the log below says how it goes (reload in a few seconds).");
}

using Action = std::string (*)(ActionContext&);
const std::map<std::string, Action> kActions = {
    {"kick", Kick},         {"broadcast", Broadcast}, {"user", User},
    {"area", Area},         {"merge", Merge},         {"ban", Ban},
    {"backup", Backup},     {"wyrmsave", WyrmSave},   {"wyrmreset", WyrmReset},
    {"runevent", RunEvent}, {"poll", Poll},
};
}  // namespace

std::string DoSysopAction(WebSession& session, const std::string& action, HttpConnection& http,
                          const std::string&) {
    auto it = kActions.find(action);
    if (it == kActions.end()) return DoMoreSysopActions(session, action, http);
    ActionContext context{session, http};
    return it->second(context);
}
