// The network screens of orvlink_screens.h. Everything another board said of itself is shown
// through SafeWrittenText.
#include "federation/orvlink_screens.h"

#include <algorithm>

#include "accounts/columns.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/orvlink.h"
#include "federation/orvlink_events.h"
#include "federation/orvlink_files.h"
#include "federation/visits.h"
#include "messages/safe_text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Draws the list of boards heard from, asks which one to visit or take files from, and acts on the
// answer. ShowLinkedBoards prints the list and its menu, LinkedBoardsInput turns a key into a
// question, and LinkedBoardPickInput takes the typed answers, which share one prompt state. The
// node variable "oq" says which question is open, and "oqBbs" keeps the chosen board between the
// first answer and the second, so both must be set before the second answer arrives. A game choice
// ends in StartVisit, a member's file choice in RequestSharedFile, and unusable answers lead back
// to the list.
constexpr int64_t kMemberLevel = 20;

std::string Safe(const std::string& text) {
    return SafeWrittenText(text);
}

// Blank lines are dropped, so an entry's number is its position in this filtered list.
// ShowBoardFiles prints those numbers and PickFile resolves them, so both must build the list
// here.
std::vector<std::string> FileEntries(const std::string& board) {
    std::vector<std::string> entries;
    for (const std::string& line : SplitLines(HeardBoards[board].files))
        if (!line.empty()) entries.push_back(line);
    return entries;
}

// Returns the nth "|"-separated field, counted from 0. For "A.ZIP|2048|Tools" and n = 1, start
// moves to 6, the next bar is at 10, and four characters give "2048". For the last field no bar
// follows; the count is then huge and substr stops at the end of the text. Asking for field 3
// finds too few bars and gives an empty string.
std::string Field(const std::string& entry, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = entry.find('|', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    return entry.substr(start, entry.find('|', start) - start);
}

void AskForGame(Node& node, const std::string& board) {
    // A board can be heard of through others without a link of its own; its slot is then 0. A
    // visit needs a direct link to carry the keys and the game's output.
    if (!LinkedSlotOfBoard(board)) {
        PrintLine(node, "|12" + Safe(board) + " is linked further along the network, not to " +
                            BoardSettings.name + ": it can't be visited from here.");
        PressAKey(node, kStateOrvlink);
        return;
    }
    node.vars["oqBbs"] = board;
    PrintLine(node, "|07Games on |15" + Safe(board) + "|07:");
    // A letter outside this board's visit table has an empty name, so its line shows the letter
    // alone.
    for (char letter : HeardBoards[board].games) {
        const std::string l(1, letter);
        PrintLine(node, "  |15" + Safe(l) + "  |07" + GameNameOfLetter(l));
    }
    node.vars["oq"] = "game";
    AskLine(node, "|07Play which? |15", kStateOrvlinkPrompt, 1, "");
}

void PickGame(Node& node, const std::string& line) {
    const std::string board = Var(node, "oqBbs");
    const std::string letter = UpperAscii(line);
    // The link may have dropped while the question was open, so the slot is looked up again rather
    // than kept from AskForGame.
    const int slot = LinkedSlotOfBoard(board);
    if (letter.empty() || HeardBoards[board].games.find(letter) == std::string::npos || !slot) {
        GoToState(node, kStateOrvlink);
        return;
    }
    // Only games flagged for it are held to the size: a terminal of 80 by 23 is refused such a
    // game but may still play the others.
    if (GameNeedsAnsi80x24(letter) && (!node.ansi || node.cols < 80 || node.rows < 24)) {
        PrintLine(node,
                  "|12" + GameNameOfLetter(letter) + " needs an ANSI terminal 80 by 24 or bigger.");
        PressAKey(node, kStateOrvlink);
        return;
    }
    StartVisit(node, slot, board, letter);
}

void PickFile(Node& node, const std::string& line) {
    const std::string board = Var(node, "oqBbs");
    const std::vector<std::string> entries = FileEntries(board);
    const int64_t n = LeadingInteger(line);
    // Numbers on screen start at 1: with 12 entries, 1 to 12 are accepted and 12 reads index 11.
    // This test also keeps that index inside the list.
    if (n < 1 || n > static_cast<int64_t>(entries.size())) {
        GoToState(node, kStateOrvlink);
        return;
    }
    const std::string file = Field(entries[static_cast<size_t>(n - 1)], 0);
    // Anyone who gets here may read the list; asking for a file also takes an account (userId not
    // 0) and level 20 or more.
    if (node.userId != 0 && node.level >= kMemberLevel) {
        // The request carries the file name as the other board wrote it, since that board must
        // recognise it; only the printed copy goes through Safe.
        RequestSharedFile(board, file, node.handle);
        PrintLine(node, "|10Asked " + Safe(board) + " for " + Safe(file) +
                            ".|07 It goes into the |15" + OrvlinkSettings.files +
                            "|07 file area when it comes, and you'll be told.");
    } else {
        PrintLine(node, "|12Asking other BBSes for files is for members.");
    }
    PressAKey(node, kStateOrvlink);
}

}  // namespace

void ShowLinkedBoards(Node& node) {
    ShowTitleBar(node, "The Orvlink");
    if (!OrvlinkSettings.on) {
        PrintLine(node, "|07This BBS isn't linked to any others.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    PrintLine(node, "|07BBSes linked live with |15" + BoardSettings.name +
                        "|07: talk in the teleconference with their");
    PrintLine(node, "|07callers, play their games with them, and ask them for files.");
    PrintLine(node, "");
    std::vector<std::string> boards;
    ListHeardBoards(boards);
    if (boards.empty()) PrintLine(node, "|08Nobody's said hello yet: try again in a minute.");
    for (size_t i = 0; i < boards.size(); ++i) {
        const HeardBoard& b = HeardBoards[boards[i]];
        PrintLine(node, "|14" + RightAligned(std::to_string(i + 1), 2) + "  |15" +
                            Safe(LeftAligned(boards[i], 24)) + " |07" +
                            Safe(LeftAligned(b.sysop, 14)) + " |03" +
                            Safe(LeftAligned(b.location, 16)) + " |10" + std::to_string(b.online) +
                            " on");
        std::string second = "      |08";
        // An address is printed only when both its parts are known, as a host without a port is no
        // use to the caller.
        if (!b.host.empty() && b.telnetPort != 0)
            second += "telnet " + Safe(b.host) + ":" + std::to_string(b.telnetPort) + "  ";
        second += std::to_string(b.users) + " members, " + std::to_string(b.calls) + " calls, " +
                  std::to_string(FileEntries(boards[i]).size()) + " files";
        if (!LinkedSlotOfBoard(boards[i])) second += "  (further along)";
        PrintLine(node, second);
    }
    PrintLine(node, "");
    ShowPrompt(node,
               "|08[|15V|08]|07isit a BBS's games  |08[|15F|08]|07iles on the Orvlink  "
               "|08[|15Q|08]|07uit |08» |15",
               kStateOrvlink);
}

void LinkedBoardsInput(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "V") {
        node.vars["oq"] = "visit";
        AskLine(node, "|07Visit which BBS (its number)? |15", kStateOrvlinkPrompt, 2, "");
    } else if (k == "F") {
        node.vars["oq"] = "files";
        AskLine(node, "|07Whose files (its number)? |15", kStateOrvlinkPrompt, 2, "");
    } else if (k == "Q" || k == "ESC" || k == "ENTER") {
        GoToState(node, kStateMainMenu);
    } else {
        // Any other key enters the list state again, with no message.
        GoToState(node, kStateOrvlink);
    }
}

void LinkedBoardPickInput(Node& node, const std::string& line) {
    const std::string typed = TrimSpaces(line);
    const std::string question = Var(node, "oq");
    if (question == "visit" || question == "files") {
        // An empty name means the number matches no board.
        const std::string board = HeardBoardByNumber(LeadingInteger(typed));
        if (board.empty()) {
            GoToState(node, kStateOrvlink);
        } else if (question == "visit") {
            AskForGame(node, board);
        } else {
            ShowBoardFiles(node, board);
        }
    } else if (question == "file") {
        PickFile(node, typed);
    } else if (question == "game") {
        PickGame(node, typed);
    } else {
        GoToState(node, kStateOrvlink);
    }
}

void ShowBoardFiles(Node& node, const std::string& board) {
    const std::vector<std::string> entries = FileEntries(board);
    ShowTitleBar(node, "The Orvlink: files on " + Safe(board));
    if (entries.empty()) {
        PrintLine(node, "|07" + Safe(board) + " shares no files.");
        PressAKey(node, kStateOrvlink);
        return;
    }
    // Five rows are kept back for the title and the closing lines: 24 rows leave 19 entries, so a
    // list of 30 ends with "... and 11 more". The lower bound of 0 stops a tiny terminal from
    // turning into a huge unsigned count. Entries not shown can still be asked for by number, as
    // PickFile checks against the whole list.
    const size_t shown = static_cast<size_t>(std::max<int64_t>(node.rows - 5, 0));
    for (size_t i = 0; i < entries.size() && i < shown; ++i) {
        const std::string& e = entries[i];
        PrintLine(node, "|14" + RightAligned(std::to_string(i + 1), 3) + "  |15" +
                            Safe(LeftAligned(Field(e, 0), 16)) + " |03" +
                            RightAligned(ByteSizeText(LeadingInteger(Field(e, 1))), 8) + "  |07" +
                            Safe(LeftAligned(Field(e, 2), 44)));
    }
    if (entries.size() > shown)
        PrintLine(node, "|08... and " + std::to_string(entries.size() - shown) + " more");
    PrintLine(node, "");
    node.vars["oq"] = "file";
    node.vars["oqBbs"] = board;
    AskLine(node, "|07Ask for which (its number; Enter: back)? |15", kStateOrvlinkPrompt, 3, "");
}
