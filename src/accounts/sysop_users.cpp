// The user editor of the sysop menu and the group lists.
#include "accounts/sysop_users.h"

#include <cstdio>

#include "accounts/main_menu.h"
#include "accounts/passwords.h"
#include "accounts/sysop_menu.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// The account id that HandleSysopUserLookup left in the node's sysUser variable. Keys and prompt
// answers arrive in separate calls, so each handler reads the id again, and rights are checked
// again when a change is made.
int64_t EditedUser(const Node& node) {
    return VarInt(node, "sysUser");
}

std::string DayMonthYear(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", t.day, t.month, t.year);
    return buf;
}

// Refusals are silent: the caller redraws the editor, which then still shows the old level. For an
// actor on level 90, entering 100 stops at the second check, and an account on level 100 is
// refused by MayChangeAccount whatever the number.
void SetLevel(Node& node, int64_t user, const std::string& line) {
    const int64_t n = LeadingInteger(line);
    if (n < 1 || n > 100) return;
    if (n == kLevelSysop && node.level < kLevelSysop) return;
    if (!MayChangeAccount(node.level, user)) return;
    if (SetUserInt(user, "level", n))
        LogLine(SysopActor(node) + " set " + HandleByUserId(user) + "'s level to " +
                std::to_string(n));
}

void SetPassword(Node& node, int64_t user, const std::string& line) {
    // The minimum of four counts characters, not bytes, so four accented letters are enough.
    if (Utf8Length(line) < 4 || !MayChangeAccount(node.level, user)) return;
    const std::string hash = HashPassword(line);
    // An empty hash is not stored, which leaves the old password in force.
    if (hash.empty()) return;
    if (SetUserField(user, "pass", hash))
        LogLine(SysopActor(node) + " set a new password for " + HandleByUserId(user));
}
}  // namespace

bool MayChangeAccount(int64_t actorLevel, int64_t userId) {
    if (actorLevel >= kLevelSysop) return true;
    // The level is read from the database at each call, as it may have changed since the editor
    // was drawn. An id with no row reads as INT64_MAX, above every actor below sysop, so a missing
    // account is refused.
    const int64_t level =
        QueryInt("SELECT level FROM users WHERE id = :u", {{":u", userId}}, INT64_MAX);
    return level <= actorLevel;
}

void HandleSysopUserLookup(Node& node, const std::string& line) {
    // Escape arrives as a line holding only the ESC character; turning it into id 0 lets a cancel
    // and an unknown handle take the same way out.
    const int64_t id = line == "\x1b" ? 0 : UserIdByHandle(TrimSpaces(line));
    if (id <= 0) {
        PrintLine(node, "|12No such user.");
        PressAKey(node, kStateSysopMenu);
        return;
    }
    node.vars["sysUser"] = std::to_string(id);
    ShowUserEditor(node);
}

void ShowUserEditor(Node& node) {
    UserRow u;
    // The account may be gone by the time the screen is redrawn, so a failed load leads back to
    // the menu.
    if (!LoadUserRow(EditedUser(node), u)) {
        GoToState(node, kStateSysopMenu);
        return;
    }
    ShowTitleBar(node, "User: " + u.handle);
    PrintLine(node, "|07Level |15" + std::to_string(u.level) + "|07   Calls |15" +
                        std::to_string(u.calls) + "|07   Posts |15" + std::to_string(u.posts) +
                        "|07   Joined |15" + DayMonthYear(u.created));
    PrintLine(node, "|07Location |15" + u.location + "|07   Last on |15" + TimeAgoText(u.lastcall));
    SendNewLine(node);
    PrintLine(node, "|08Levels: 10 guest, 20 new user, 50 user, 90 co-sysop, 100 sysop");
    SendNewLine(node);
    PrintMenuItem(node, "L", "Set the level", 36);
    PrintMenuItem(node, "T", "Give today's time back", 36);
    SendNewLine(node);
    const std::string groups = ListUserGroups(u.id);
    // Only the display is cut to 60 characters; the stored groups are not touched.
    PrintLine(node, "|07Groups |15" + FirstChars(groups, 60) + (groups.empty() ? "|08(none)" : ""));
    SendNewLine(node);
    PrintMenuItem(node, "P", "Set a new password", 36);
    PrintMenuItem(node, "G", "Set their groups", 36);
    SendNewLine(node);
    PrintMenuItem(node, "Q", "Back", 36);
    SendNewLine(node);
    ShowPrompt(node, "|12User |08» |15", kStateSysopUserEdit);
}

void HandleSysopUserEditKey(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "L") {
        // The level and password prompts end in the same state, so sysMode must be set before
        // asking: HandleSysopPromptAnswer uses it to tell what the line means.
        node.vars["sysMode"] = "level";
        SendNewLine(node);
        AskLine(node, "|07New level (1-100): |15", kStateSysopUserValue, 3, "");
    } else if (k == "P") {
        node.vars["sysMode"] = "pass";
        SendNewLine(node);
        AskPassword(node, "|07New password: |15", kStateSysopUserValue);
    } else if (k == "G") {
        // Groups have a state of their own because a single space is a real answer here, while
        // HandleSysopPromptAnswer takes a blank line as a cancel.
        SendNewLine(node);
        AskLine(node, "|07Groups, separated by commas (none: a space): |15", kStateSysopGroups, 70,
                "");
    } else if (k == "T") {
        if (MayChangeAccount(node.level, EditedUser(node)))
            SetUserInt(EditedUser(node), "timeused", 0);
        ShowUserEditor(node);
    } else if (k == "Q" || k == "ESC") {
        GoToState(node, kStateSysopMenu);
    }
}

void HandleSysopPromptAnswer(Node& node, const std::string& line) {
    // Escape or a blank line changes nothing and goes to the sysop menu, not back to the editor.
    if (line == "\x1b" || TrimSpaces(line).empty()) {
        GoToState(node, kStateSysopMenu);
        return;
    }
    const std::string mode = Var(node, "sysMode");
    if (mode == "level") {
        SetLevel(node, EditedUser(node), line);
        ShowUserEditor(node);
    } else if (mode == "pass") {
        SetPassword(node, EditedUser(node), line);
        ShowUserEditor(node);
    } else if (mode == "area") {
        if (AddMessageArea(line)) PrintLine(node, "|10Area added.");
        PressAKey(node, kStateSysopMenu);
    } else {
        GoToState(node, kStateSysopMenu);
    }
}

void HandleSysopGroups(Node& node, const std::string& line) {
    const int64_t user = EditedUser(node);
    // An empty line keeps the groups as they are. A single space passes this test, and
    // SetUserGroups then deletes the memberships and finds no name to add.
    if (line != "\x1b" && !line.empty() && MayChangeAccount(node.level, user)) {
        SetUserGroups(user, StripControlChars(line));
        LogLine(SysopActor(node) + " set " + HandleByUserId(user) + "'s groups to " +
                TrimSpaces(line));
    }
    ShowUserEditor(node);
}

std::string ListUserGroups(int64_t userId) {
    std::string out;
    for (const SqlRow& r :
         QueryRows("SELECT grp FROM usergroups WHERE user = :u ORDER BY grp", {{":u", userId}})) {
        if (!out.empty()) out += ", ";
        out += r.Text(size_t{0});
    }
    return out;
}

void SetUserGroups(int64_t userId, const std::string& list) {
    // The old rows go first, so the list replaces the memberships instead of adding to them. "a,
    // ,b," gives the pieces "a", "", "b" and "", of which a and b are stored.
    ExecSql("DELETE FROM usergroups WHERE user = :u", {{":u", userId}});
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        // Without a further comma the length is npos less start, which still runs past the end, so
        // substr takes the rest. After a trailing comma start equals the size, which substr
        // accepts as an empty piece.
        const std::string name = TrimSpaces(list.substr(start, comma - start));
        if (!name.empty()) {
            const SqlParams p = {{":u", userId}, {":g", name}};
            // OR IGNORE lets a name repeated in the list, or a group that already exists, pass
            // without an error.
            ExecSql("INSERT OR IGNORE INTO usergroups(user, grp) VALUES(:u, :g)", p);
            ExecSql("INSERT OR IGNORE INTO groups(name) VALUES(:g)", p);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}
