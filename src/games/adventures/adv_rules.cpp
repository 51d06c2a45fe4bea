// The author's rule engine and the wrapped adventure output of adv_world.h.
#include <vector>

#include "core/text.h"
#include "games/adventures/adv_world.h"
#include "terminal/colour.h"
#include "terminal/output.h"

namespace {
// Blanks and line ends off both ends, so a text of several lines ends with its last line.
std::string TrimAround(const std::string& text) {
    // For "\n Hi \n" the first kept character is at 2 and the last at 3, so two are taken. Text of
    // blanks alone gives an empty string.
    const size_t a = text.find_first_not_of(" \t\n");
    return a == std::string::npos ? std::string()
                                  : text.substr(a, text.find_last_not_of(" \t\n") + 1 - a);
}

bool HasText(const std::string& text) {
    return !TrimAround(text).empty();
}

// Conditions don't count as actions, nor does a say of blanks or a score of 0.
bool HasAction(const AdvRule& rule) {
    return HasText(rule.say) || !rule.set.empty() || !rule.clear.empty() || !rule.open.empty() ||
           !rule.move.empty() || rule.score != 0 || !rule.end.empty();
}

bool MatchesCommand(const AdvRule& rule, const std::string& command) {
    size_t start = 0;
    while (start < rule.match.size()) {
        size_t bar = rule.match.find('|', start);
        if (bar == std::string::npos) bar = rule.match.size();
        const std::string pattern = TrimBlanks(rule.match.substr(start, bar - start));
        // Empty patterns are skipped, so a rule without a match line answers no command.
        if (!pattern.empty() && RuleMatches(pattern, command)) return true;
        start = bar + 1;
    }
    return false;
}

bool InPlace(const AdvRule& rule) {
    // The added commas make ids match whole: "hall" is not found in "hallway,attic". An empty list
    // means any room.
    return rule.where.empty() ||
           ("," + rule.where + ",").find("," + AdvState.room + ",") != std::string::npos;
}
}  // namespace

// Tries the rules in file order and lets the first that can act answer. True means something was
// done or said, and for a command the built-in verbs are then skipped.
bool RunAdvRules(Node& node, const std::string& command, bool onEnter) {
    const std::string* fail = nullptr;
    for (const AdvRule& rule : LoadedAdventure.rules) {
        // Command rules need an empty "on", so an entry rule can't be set off by typing.
        if (onEnter ? rule.on != "enter" : (!rule.on.empty() || !MatchesCommand(rule, command)))
            continue;
        if (!InPlace(rule) || !FlagsAllow(rule.ifFlags, rule.unless)) continue;
        if (!AllCarried(rule.need) || !AllHere(rule.here)) {
            // Only the first refusal is kept, and it waits: a later rule for the same command may
            // still succeed, and then it goes unsaid.
            if (!fail && HasText(rule.fail)) fail = &rule.fail;
            continue;
        }
        if (HasAction(rule)) {
            DoRuleActions(node, rule);
            return true;
        }
        // All conditions hold but there is nothing to do, so the fail text itself is the answer.
        // This lets a rule simply forbid something.
        if (HasText(rule.fail)) {
            AdvSay(node, rule.fail, 7);
            return true;
        }
    }
    if (!fail) return false;
    AdvSay(node, *fail, 7);
    return true;
}

void DoRuleActions(Node& node, const AdvRule& rule) {
    AdvSay(node, rule.say, 7);
    for (const std::string& flag : AdvList(rule.set))
        if (!FlagIsSet(flag)) AdvState.flags += flag + ",";
    for (const std::string& flag : AdvList(rule.clear)) {
        // Clearing "lit" in ",lit,open," leaves ",open,". One comma is put back so the neighbours
        // stay separated, and the search resumes on it, as it may begin the next match.
        const std::string needle = "," + flag + ",";
        for (size_t at = AdvState.flags.find(needle); at != std::string::npos;
             at = AdvState.flags.find(needle, at))
            AdvState.flags.replace(at, needle.size(), ",");
    }
    if (!rule.open.empty()) AdvState.exits += AdvState.room + "." + rule.open + ",";
    for (const std::string& entry : AdvList(rule.move)) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        // An item the adventure doesn't have is passed over.
        const auto item = AdvState.locations.find(entry.substr(0, equals));
        if (item == AdvState.locations.end()) continue;
        const std::string place = entry.substr(equals + 1);
        // "here" becomes the player's current room at this moment; other places are stored as
        // written, such as a room id, "carried" or "nowhere".
        item->second = place == "here" ? AdvState.room : place;
    }
    if (rule.score != 0) {
        AdvState.score += rule.score;
        PrintLine(node, "|10(Your score goes up by " + std::to_string(rule.score) + ".)");
    }
    if (!rule.end.empty()) AdvState.done = rule.end;
}

void AdvSay(Node& node, const std::string& text, int64_t colour) {
    // The file's text goes out as written, but never as terminal commands.
    const std::vector<std::string> parts = SplitLines(TrimAround(text));
    std::string clean;
    for (size_t i = 0; i < parts.size(); ++i)
        clean += (i ? "\n" : "") + StripControlChars(parts[i]);
    // Stripping can leave blank lines at either end, so the text is trimmed again before the empty
    // test.
    clean = TrimAround(clean);
    if (clean.empty()) return;
    // One column stays free at the right edge: 80 columns give lines of 79. Very narrow or unset
    // widths give 1.
    const int width = static_cast<int>(node.cols > 2 ? node.cols - 1 : 1);
    SetColour(node, colour, 0);
    for (const std::string& line : SplitLines(WrapText(clean, width, "\n"))) {
        size_t end = line.size();
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
        EmitText(node, std::string_view(line).substr(0, end));
        SendNewLine(node);
    }
}
