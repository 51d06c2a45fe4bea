// The Following screen and its question line.
#include "messages/following.h"

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/follow.h"
#include "messages/message_base.h"
#include "messages/safe_text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
constexpr int64_t kMaxAlerts = 30;
// The screen letters the follows a to t and HandleFollowingInput accepts just that range, so a
// higher limit needs both changed.
constexpr int64_t kMaxFollows = 20;

// The list has no trailing comma, so "7,9,12" has two commas and three ids.
int64_t CountIds(const std::string& ids) {
    if (ids.empty()) return 0;
    int64_t n = 1;
    for (char c : ids) n += c == ',';
    return n;
}

void StopFollow(Node& node, int64_t n) {
    if (n < 1 || n > VarInt(node, "fols")) return;
    const std::string entry = Var(node, "fol" + std::to_string(n));
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) return;
    const std::string kind = entry.substr(0, colon);
    const int64_t target = LeadingInteger(entry.substr(colon + 1));
    // If the follow was already removed after the list was shown, ToggleFollow would add it again,
    // so it is called only while the row exists.
    if (IsFollowing(node.userId, kind, target)) ToggleFollow(node.userId, kind, target);
}
}  // namespace

void ShowFollowing(Node& node) {
    ShowTitleBar(node, "Following");
    if (node.userId == 0) {
        PrintLine(node, "|07Guests can't follow things. Type NEW at login to join.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    // The join leaves out alerts whose message has been deleted. The oldest come first, so with
    // more than 30 waiting the rest appear once these are marked seen.
    const auto alerts = QueryRows(
        "SELECT al.id, al.msg, al.why, al.made, m.subject, m.fromname, m.area FROM alerts al "
        "JOIN messages m ON m.id = al.msg WHERE al.user = :u AND al.seen = 0 ORDER BY al.id "
        "LIMIT :n",
        {{":u", node.userId}, {":n", kMaxAlerts}});
    std::string ids;
    if (alerts.empty()) {
        PrintLine(node, "|07Nothing new in what you follow.");
    } else {
        PrintLine(node, "|11New in what you follow:");
        int64_t n = 0;
        for (const auto& a : alerts) {
            ++n;
            // Number, subject and writer with their spaces take 3 + 1 + 32 + 1 + 14 + 1 = 52
            // columns; on an 80-column terminal the reason gets 24.
            PrintLine(node, "|15" + RightAligned(std::to_string(n), 3) + " |14" +
                                SafeWrittenText(LeftAligned(a.Text(4), 32)) + " |07" +
                                SafeWrittenText(LeftAligned(a.Text(5), 14)) + " |08" +
                                SafeWrittenText(FirstChars(a.Text(2), node.cols - 56)));
            // These are message ids, not alert ids, in the order shown, so number n on the screen
            // is the n-th id.
            ids += (n > 1 ? "," : "") + std::to_string(a.Int(1));
        }
    }
    SendNewLine(node);
    // Stored even when empty, so a number typed now can't open the posts of an earlier list.
    node.vars["alertIds"] = ids;

    // rowid settles the order of follows made in the same second.
    const auto follows =
        QueryRows("SELECT kind, target FROM follows WHERE user = :u ORDER BY made, rowid LIMIT :n",
                  {{":u", node.userId}, {":n", kMaxFollows}});
    int64_t n = 0;
    if (!follows.empty()) {
        PrintLine(node, "|11You follow:");
        for (const auto& f : follows) {
            ++n;
            // An entry such as "area:5" is split at its colon by StopFollow. "fols", set below,
            // marks how many entries belong to this list, as older ones are not erased.
            node.vars["fol" + std::to_string(n)] = f.Text(0) + ":" + std::to_string(f.Int(1));
            PrintLine(node, "|08" +
                                RightAligned(std::string(1, static_cast<char>('a' + n - 1)), 3) +
                                " |07" + SafeWrittenText(FollowLabel(f.Text(0), f.Int(1))));
        }
        SendNewLine(node);
    }
    node.vars["fols"] = std::to_string(n);
    PrintLine(node,
              "|08A number reads a post (|15R|08 reads them all), |15F|08 follow an area, "
              "|15U|08 a person,");
    PrintLine(node,
              "|08a letter stops following it; reading a message, |15W|08 follows its thread.");
    AskLine(node, "|07» |15", kStateFollowing, 24, "");
}

void HandleFollowingInput(Node& node, const std::string& line) {
    const std::string s = TrimSpaces(line);
    const std::string u = UpperAscii(s);
    if (s.empty() || line == "\x1b" || u == "Q") {
        GoToState(node, kStateMainMenu);
        return;
    }
    const std::string ids = Var(node, "alertIds");
    int64_t n = IsDecimalDigits(s) ? LeadingInteger(s) : 0;
    if (u == "R" && !ids.empty()) n = 1;
    if (n >= 1 && n <= CountIds(ids) && !ids.empty()) {
        // Only the listed alerts count as seen: the ids come from this node's own list.
        std::string in;
        SqlParams params = {{":u", node.userId}};
        size_t start = 0;
        // For "7,9" this binds :m0 = 7 and :m1 = 9 and builds ":m0, :m1", so only placeholder
        // names enter the SQL text. After the last id start is one past the length, which ends the
        // loop.
        for (int64_t i = 0; start <= ids.size(); ++i) {
            size_t comma = ids.find(',', start);
            if (comma == std::string::npos) comma = ids.size();
            const std::string name = ":m" + std::to_string(i);
            in += (i ? ", " : "") + name;
            params.push_back({name, LeadingInteger(ids.substr(start, comma - start))});
            start = comma + 1;
        }
        // A single number marks all the listed alerts seen too, since the reader is handed the
        // whole list and merely starts at the chosen post.
        ExecSql("UPDATE alerts SET seen = 1 WHERE user = :u AND seen = 0 AND msg IN (" + in + ")",
                params);
        node.vars["ids"] = ids;
        node.vars["count"] = std::to_string(CountIds(ids));
        // pos counts from 0: typing 3 gives 2, and R gives 0.
        node.vars["pos"] = std::to_string(n - 1);
        node.vars["readRet"] = std::to_string(kStateFollowing);
        GoToState(node, kStateReader);
        return;
    }
    if (u == "F") {
        // Both questions end in kStateFollowingAsk; this tells HandleFollowAskInput how to read
        // the answer.
        node.vars["folAsk"] = "area";
        AskLine(node, "|07Which area (its number in the message areas list)? |15",
                kStateFollowingAsk, 4, "");
        return;
    }
    if (u == "U") {
        node.vars["folAsk"] = "user";
        AskLine(node, "|07Whose posts (a handle)? |15", kStateFollowingAsk, 30, "");
        return;
    }
    // "-" and a letter always stops that follow, so the 6th, 17th and 18th (f, q and r, which
    // are also commands) can be stopped too.
    std::string letter = s;
    if (letter.size() == 2 && letter[0] == '-') letter = letter.substr(1);
    if (letter.size() == 1) {
        const char c = LowerAscii(letter)[0];
        if (c >= 'a' && c <= 't') StopFollow(node, c - 'a' + 1);
    }
    GoToState(node, kStateFollowing);
}

void HandleFollowAskInput(Node& node, const std::string& line) {
    if (node.userId != 0 && line != "\x1b") {
        if (Var(node, "folAsk") == "area") {
            std::vector<AreaListRow> areas;
            // The typed number is a position among the areas this user may read, not an area id,
            // so it can't pick one outside that list.
            QueryReadableAreas(node.userId, node.level, areas);
            const int64_t n = LeadingInteger(line);
            if (n >= 1 && n <= static_cast<int64_t>(areas.size()) &&
                !IsFollowing(node.userId, "area", areas[n - 1].id))
                ToggleFollow(node.userId, "area", areas[n - 1].id);
        } else {
            const int64_t id = UserIdByHandle(TrimSpaces(line));
            // Naming someone already followed must change nothing, and ToggleFollow alone would
            // end that follow. The caller's own handle is passed over as well.
            if (id > 0 && id != node.userId && !IsFollowing(node.userId, "user", id))
                ToggleFollow(node.userId, "user", id);
        }
    }
    GoToState(node, kStateFollowing);
}
