// The area list and the area menu.
#include "messages/area_list.h"

#include <algorithm>
#include <vector>

#include "accounts/columns.h"
#include "accounts/main_menu.h"
#include "core/database.h"
#include "core/text.h"
#include "messages/message_base.h"
#include "messages/reader.h"
#include "messages/rights.h"
#include "messages/safe_text.h"
#include "terminal/output.h"
#include "terminal/pager.h"
#include "terminal/prompt.h"
#include "terminal/rip.h"

namespace {

// Takes a caller from the list of areas to one area's menu, and from there to reading, listing or
// posting. The screens hand over through node variables: the list stores an area id under each
// number, the input handler copies the chosen one to "area", and the menu works from that. The
// subject list is filled a page at a time by the pager calling FillSubjects, which relies on
// ListSubjects having set the area, the top id and the kept position first. Reading, listing and
// the pauses all come back to the area menu.
void NothingHere(Node& node) {
    PrintLine(node, "|CR|07No messages here yet.");
    PressAKey(node, kStateAreasMenu);
}

void OpenReader(Node& node, int64_t area, bool fromStart) {
    // The list takes up after the given id: 0 for the whole area, or the caller's last read
    // message for the new ones. The result is judged by the "count" variable.
    LoadReadingList(node, area, fromStart ? 0 : LastReadId(node.userId, area));
    if (VarInt(node, "count") == 0) {
        NothingHere(node);
        return;
    }
    // Only a read from the start forces the first position; otherwise "pos" stays as it is.
    if (fromStart) node.vars["pos"] = "0";
    node.vars["readRet"] = std::to_string(kStateAreasMenu);
    GoToState(node, kStateReader);
}

// The subject list's lines [from, from + count): the heading, then one line a message of the
// area as it was when the list opened ("subjTop"). Paging on reads from the kept position (the
// id the last page ended on) with one indexed query; a jump elsewhere counts its way there on
// the kept counts. Nothing is read for the messages nobody pages to.
void FillSubjects(Node& node, int64_t from, int64_t count) {
    if (count <= 0) return;
    if (from == 0) {
        AddPagerLine(node,
                     "|11   #  From                  Subject                                 When");
        --count;
    }
    const int64_t area = VarInt(node, "subjArea"), top = VarInt(node, "subjTop");
    const int64_t first = std::max<int64_t>(from, 1);  // the number of the first message line
    int64_t after = 0;
    if (first > 1) {
        after = first == VarInt(node, "subjNext") ? VarInt(node, "subjAfter")
                                                  : NthAreaMessage(area, 0, top, first - 2);
        // No message comes before this line, so the page starts past the end; the kept position is
        // left alone.
        if (after == 0) return;
    }
    // Both start at the message before the page, so a query without rows stores the same position
    // again.
    int64_t n = first - 1, last = after;
    for (const SqlRow& r :
         QueryRows("SELECT id, subject, fromname, posted FROM messages WHERE "
                   "area = :a AND id > :after AND id <= :top ORDER BY id LIMIT :n",
                   {{":a", area}, {":after", after}, {":top", top}, {":n", count}})) {
        ++n;
        last = r.Int(0);
        AddPagerLine(node, "|15" + RightAligned(std::to_string(n), 4) + "  |14" +
                               LeftAligned(SafeWrittenText(r.Text(2)), 20) + "  |07" +
                               LeftAligned(SafeWrittenText(r.Text(1)), 38) + "  |08" +
                               TimeAgoText(r.Int(3)));
    }
    node.vars["subjNext"] = std::to_string(n + 1);
    node.vars["subjAfter"] = std::to_string(last);
}

void ListSubjects(Node& node, int64_t area) {
    // Taken once and used for both the line total and every page, so a message posted meanwhile
    // can't shift the numbers or make the list longer than the pager was told.
    const int64_t top = TopMessageId();
    node.vars["subjArea"] = std::to_string(area);
    node.vars["subjTop"] = std::to_string(top);
    // A page's first message number is at least 1, so 0 matches none and a position left by
    // another area's list is not used.
    node.vars["subjNext"] = "0";
    // One line more than the messages, for the heading: 12 messages make 13 lines.
    OpenPagerOver(node, AreaName(area) + ": subjects", kStateAreasMenu,
                  1 + CountAreaMessages(area, 0, top), FillSubjects);
}

}  // namespace

void ShowAreaList(Node& node) {
    ShowTitleBar(node, "Message areas");
    std::vector<AreaListRow> areas;
    QueryReadableAreas(node.userId, node.level, areas);
    PrintLine(node, "|11 #   Area                        Msgs  New  Description");
    PrintLine(node, "|08 ──  ──────────────────────────  ────  ───  ─────────────────────────────");
    int64_t n = 0;
    for (const AreaListRow& a : areas) {
        ++n;
        RenderPipeText(node, "|15" + RightAligned(std::to_string(n), 3) + "  |14" +
                                 LeftAligned(SafeTerminalText(a.name), 26) + "  |07" +
                                 RightAligned(std::to_string(a.total), 4) + "  ");
        RenderPipeText(node, a.unread > 0 ? "|10" + RightAligned(std::to_string(a.unread), 3)
                                          : std::string("|08  -"));
        // The columns before the description take 44 places. On an 80-column screen it gets 34,
        // ending at 78, so the line doesn't wrap.
        PrintLine(node, "  |03" + FirstChars(SafeTerminalText(a.description), node.cols - 46));
        // The id is kept under the number shown, so the pick means the area the caller saw even if
        // the list has changed since.
        node.vars["area" + std::to_string(n)] = std::to_string(a.id);
    }
    node.vars["areas"] = std::to_string(n);
    SendNewLine(node);
    DrawRipHotKeyBar(node, "N^M|New scan,Q^M|Back");
    AskLine(node, "|07Area number, |15N|07 new scan, |15Q|07 quit: |15", kStateAreas, 4, "");
}

void HandleAreaListInput(Node& node, const std::string& line) {
    const std::string choice = UpperAscii(TrimSpaces(line));
    // Escape arrives as a line of its own and, like an empty line, means quit.
    if (choice == "Q" || choice.empty() || choice == "\x1b") {
        GoToState(node, kStateMainMenu);
        return;
    }
    if (choice == "N") {
        GoToState(node, kStateNewScan);
        return;
    }
    int64_t n = TypedNumber(line);
    // The stored count is the limit: entries above it may be left over from an earlier, longer
    // list. Other answers show the list again.
    if (n >= 1 && n <= VarInt(node, "areas")) {
        node.vars["area"] = Var(node, "area" + std::to_string(n));
        GoToState(node, kStateAreasMenu);
        return;
    }
    GoToState(node, kStateAreas);
}

void ShowAreaMenu(Node& node) {
    const int64_t area = VarInt(node, "area");
    // Counting after id 0 gives the whole area, and counting after the last read id gives the
    // unread part.
    const int64_t total = CountAreaMessages(area, 0);
    const int64_t unread = CountAreaMessages(area, LastReadId(node.userId, area));
    const std::string name = SafeTerminalText(AreaName(area));
    ShowTitleBar(node, name);
    PrintLine(node, "|07" + std::to_string(total) + " messages, |10" + std::to_string(unread) +
                        "|07 you haven't read.");
    SendNewLine(node);
    PrintMenuItem(node, "R", "Read new messages", 36);
    PrintMenuItem(node, "A", "Read all, from the start", 36);
    SendNewLine(node);
    PrintMenuItem(node, "L", "List the subjects", 36);
    PrintMenuItem(node, "P", "Post a message", 36);
    SendNewLine(node);
    PrintMenuItem(node, "Q", "Back to the areas", 36);
    SendNewLine(node);
    SendNewLine(node);
    DrawRipHotKeyBar(node, "R|Read new,A|Read all,L|Subjects,P|Post,Q|Back");
    ShowPrompt(node, "|14" + name + " |08» |15", kStateAreasMenu);
}

void HandleAreaMenuInput(Node& node, const std::string& rawKey) {
    // A key that matches no branch changes nothing, and the menu stays as it is.
    const std::string key = UpperAscii(rawKey);
    const int64_t area = VarInt(node, "area");
    if (key == "R" || key == "ENTER") {
        OpenReader(node, area, false);
    } else if (key == "A") {
        OpenReader(node, area, true);
    } else if (key == "L") {
        ListSubjects(node, area);
    } else if (key == "P") {
        // Checked before any question is asked, so nobody types a message they may not post.
        // Guests (user 0) are refused whatever the area's rights say.
        if (node.userId != 0 && CanWriteArea(area, node.level, node.userId)) {
            // A new post answers no message, so a number left from an earlier reply must not stay.
            node.vars["replyto"] = "0";
            SendNewLine(node);
            SendNewLine(node);
            AskLine(node, "|07To |08(Enter for All)|07: |15", kStatePostTo, 30, "");
        } else {
            PrintLine(node, "|CR|12You can't post in this area.");
            PressAKey(node, kStateAreasMenu);
        }
    } else if (key == "Q" || key == "ESC") {
        GoToState(node, kStateAreas);
    }
}
