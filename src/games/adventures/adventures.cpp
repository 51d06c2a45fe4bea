// The adventure screens of adventures.h: the list, the pick, the winners, starting or carrying
// on a game, and play.
#include "games/adventures/adventures.h"

#include <cstdio>
#include <map>
#include <vector>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "games/adventures/adv_world.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Takes a member from the list of adventures to a game and through its commands. The list stores
// each file's path in a node variable, the pick looks it up, and StartAdventure keeps it as
// "advFile" for the commands that follow. The world is global and shared by all callers, so each
// line of play reads the adventure and the save again, runs the command and stores the result
// before anything else happens.
void Refuse(Node& node, const std::string& text) {
    ShowTitleBar(node, "Adventures");
    PrintLine(node, text);
    PressAKey(node, kStateDoors);
}

std::string DateText(int64_t seconds) {
    const LocalTime t = SplitLocalSeconds(seconds);
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", t.day, t.month, t.year);
    return date;
}
}  // namespace

void ShowAdventureList(Node& node) {
    if (node.userId == 0) {
        Refuse(node, "|07The adventures are for members: join, and come back.");
        return;
    }
    std::vector<std::string> files;
    ListAdventureFiles(files);
    if (files.empty()) {
        Refuse(node, "|07There are no adventures here (|15adventures/*.adv|07).");
        return;
    }
    // With one adventure there is nothing to choose, so the list is skipped.
    if (files.size() == 1) {
        StartAdventure(node, files[0]);
        return;
    }
    static const char* const kMarks[] = {"|07", " |07(playing)", " |10(finished)"};
    // Numbers of an earlier, longer list must not pick anything now.
    std::erase_if(node.vars, [](const auto& var) {
        return var.first.size() > 3 && var.first.starts_with("adv") &&
               IsDecimalDigits(std::string_view(var.first).substr(3));
    });
    // The caller's saves, as the index of their mark: 1 playing, 2 finished.
    std::map<std::string, size_t> marks;
    for (const SqlRow& row :
         QueryRows("SELECT adv, done <> '' FROM adv_saves WHERE user = :u", {{":u", node.userId}}))
        marks[row.Text(0)] = row.Int(1) ? 2 : 1;
    ShowTitleBar(node, "Adventures");
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        // Stored before the file is read, so the numbers follow the file list. A file that can't
        // be read leaves a gap in the list shown, and the numbers after it still pick the right
        // file.
        node.vars["adv" + n] = files[i];
        // Reading replaces LoadedAdventure, which is where the title and author printed below come
        // from.
        if (!ReadAdventure(files[i])) continue;
        const auto mark = marks.find(PathFileName(files[i]));
        PrintLine(node, "|15" + RightAligned(n, 3) + "  |14" +
                            LeftAligned(LoadedAdventure.title, 34) + " |08" +
                            LeftAligned(LoadedAdventure.author, 20) +
                            kMarks[mark == marks.end() ? 0 : mark->second]);
    }
    SendNewLine(node);
    PrintLine(node, "|15  F  |07Who has finished them");
    SendNewLine(node);
    AskLine(node, "|07Which one? Enter to go back: |15", kStateAdventuresPick, 3, "");
}

void HandleAdventurePickInput(Node& node, const std::string& line) {
    const std::string typed = UpperAscii(TrimSpaces(line));
    if (typed == "F") {
        ShowAdventureFinishers(node);
        return;
    }
    // The number typed is the end of the variable's name: "2" looks up "adv2". A number not on the
    // list finds no path and leads back to the doors menu, as Enter does.
    const std::string path = typed.empty() ? std::string() : Var(node, "adv" + typed);
    if (!path.empty()) {
        StartAdventure(node, path);
        return;
    }
    GoToState(node, kStateDoors);
}

void ShowAdventureFinishers(Node& node) {
    ShowTitleBar(node, "Adventures: who has finished them");
    const auto rows = QueryRows(
        "SELECT adv, name, moves, score, finished FROM adv_saves WHERE done = 'win' ORDER BY "
        "adv, moves LIMIT 40");
    std::string adv;
    for (size_t i = 0; i < rows.size(); ++i) {
        const SqlRow& row = rows[i];
        // The rows come sorted by adventure, so a change of name starts a new group and its
        // heading is printed once. Within a group the fewest moves come first.
        if (i == 0 || row.Text(0) != adv) {
            adv = row.Text(0);
            const size_t dot = adv.rfind('.');
            // "cave.adv" is shown as "cave"; without a dot, rfind gives npos and the whole name is
            // kept.
            PrintLine(node, "|11" + adv.substr(0, dot));
        }
        PrintLine(node, "|15  " + LeftAligned(row.Text(1), 20) + "|07" +
                            RightAligned(std::to_string(row.Int(2)), 5) + " moves, " +
                            std::to_string(row.Int(3)) + " points|08  " + DateText(row.Int(4)));
    }
    if (rows.empty()) PrintLine(node, "|08Nobody yet.");
    PressAKey(node, kStateAdventures);
}

void StartAdventure(Node& node, const std::string& path) {
    if (!ReadAdventure(path)) {
        PrintLine(node, "|12That adventure can't be read (no start room?).");
        PressAKey(node, kStateDoors);
        return;
    }
    node.vars["advFile"] = path;
    ShowTitleBar(node, LoadedAdventure.title);
    // LoadAdvSave has already laid down a new game when there was no save. The reset below is for
    // a save that has ended: its end word, score and places must not carry into the new game.
    if (!LoadAdvSave(node.userId) || !AdvState.done.empty()) {
        ResetAdvState();
        if (!LoadedAdventure.author.empty()) PrintLine(node, "|08by " + LoadedAdventure.author);
        SendNewLine(node);
        AdvSay(node, LoadedAdventure.intro, 11);
        PrintLine(node, "|08(HELP for how to play. Your game is kept when you QUIT.)");
    } else {
        PrintLine(node, "|08Your game, as you left it: " + std::to_string(AdvState.score) +
                            " points in " + std::to_string(AdvState.moves) +
                            " moves. (RESTART to begin again.)");
    }
    DescribeAdvRoom(node);
    // Stored before the first command, because HandleAdventurePlayInput takes the game from the
    // row and not from memory.
    StoreAdvSave(node.userId, node.handle);
    AdvPrompt(node);
}

void HandleAdventurePlayInput(Node& node, const std::string& line) {
    const std::string word = AdvLower(TrimBlanks(line));
    const std::string path = Var(node, "advFile");
    // Another caller's command may have loaded a different adventure since this prompt was shown.
    // The file must be read before LoadAdvSave, which uses its path, items and rooms. If it can't
    // be read any more, play ends and the save is left alone.
    if (!ReadAdventure(path)) {
        GoToState(node, kStateDoors);
        return;
    }
    LoadAdvSave(node.userId);
    if (word == "quit" || word == "q" || word == "bye" || word == "\x1b") {
        StoreAdvSave(node.userId, node.handle);
        PrintLine(node, "|08Your game is kept for next time.");
        PressAKey(node, kStateDoors);
        return;
    }
    if (word == "restart") {
        // Without the delete StartAdventure would find the save and carry it on.
        DeleteAdvSave(node.userId);
        StartAdventure(node, path);
        return;
    }
    RunAdvCommand(node, line);
    // Stored before the end is looked at, so the end word is in the row and the next start begins
    // a new game.
    StoreAdvSave(node.userId, node.handle);
    if (AdvState.done == "win") {
        SendNewLine(node);
        AdvSay(node, LoadedAdventure.win, 14);
        PrintLine(node, "|10*** You have won, with " + AdvTotals(" of ") + ". ***");
        PressAKey(node, kStateDoors);
    } else if (AdvState.done == "lose") {
        SendNewLine(node);
        PrintLine(node, "|12*** It's over. (Come back and RESTART to try again.) ***");
        PressAKey(node, kStateDoors);
    } else {
        AdvPrompt(node);
    }
}

void AdvPrompt(Node& node) {
    SendNewLine(node);
    AskLine(node, "|14> |15", kStateAdventuresPlay, 70, "");
}
