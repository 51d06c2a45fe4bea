// The sysop menu, its keys and the screens that return to it at once.
#include "accounts/sysop_menu.h"

#include <algorithm>
#include <vector>

#include "accounts/columns.h"
#include "accounts/held_posts.h"
#include "accounts/main_menu.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_settings.h"
#include "messages/notices.h"
#include "teletext/page_store.h"
#include "terminal/output.h"
#include "terminal/pager.h"
#include "terminal/prompt.h"

namespace {
// Shows the sysop menu and acts on its keys. ShowSysopMenu prints the choices and
// HandleSysopMenuKey either does the job at once or asks a question whose answer arrives later as
// a line under another state. HandleSysopBroadcast and HandleSysopKick take such a line and go
// back to the menu whether or not they did anything. What a later state needs is left in the node
// beforehand, in vars or in the pager fields, so those must be set before the change of state.
constexpr int64_t kItemWidth = 36;
// Limits what ShowLogTail copies into the node's pager, however long the log has grown.
constexpr size_t kLogTailLines = 300;

// Puts two items on one line; the shared width starts the second column at the same place in each
// pair.
void ItemPair(Node& node, const char* k1, const std::string& l1, const char* k2,
              const std::string& l2) {
    PrintMenuItem(node, k1, l1, kItemWidth);
    PrintMenuItem(node, k2, l2, kItemWidth);
    SendNewLine(node);
}

void ShowFidoLinks(Node& node) {
    SendNewLine(node);
    PrintLine(node, "|08FidoNet |07" + FidoSettings.address + "|08, links:");
    for (const FidoLink& link : FidoLinks) {
        std::string line = "|08  " + LeftAligned(link.addressText, 16) + "|07";
        // A link without a host has no address to call, so blanks fill the place of host and port.
        if (link.host.empty()) {
            line += std::string(30, ' ') + "|08(calls us) ";
        } else {
            line += LeftAligned(link.host + ":" + std::to_string(link.port), 30);
        }
        line += "|08" + std::to_string(CountOutboundFiles(link)) + " waiting";
        PrintLine(node, line);
    }
}
}  // namespace

std::string SysopActor(const Node& node) {
    return "sysop " + node.handle;
}

void ShowSysopMenu(Node& node) {
    // Tested before anything is printed, so a caller below the level goes to the main menu without
    // seeing this one.
    if (node.level < kSysopMenuLevel) {
        GoToState(node, kStateMainMenu);
        return;
    }
    ShowTitleBar(node, "Sysop menu");
    SendNewLine(node);
    ItemPair(node, "U", "Edit a user", "B", "Broadcast to every node");
    ItemPair(node, "K", "Kick a node off", "L", "The log (last lines)");
    ItemPair(node, "A", "Add a message area", "R", "Reload the teletext pages");
    // Counted at each drawing, so the number is up to date whenever the menu comes back.
    ItemPair(node, "P", "Edit a teletext page", "H",
             "Held messages (" + std::to_string(CountHeldPosts()) + ")");
    if (FidoSettings.on) PrintMenuItem(node, "F", "FidoNet: call the links", kItemWidth);
    SendNewLine(node);
    PrintMenuItem(node, "Q", "Back", kItemWidth);
    SendNewLine(node);
    if (FidoSettings.on) ShowFidoLinks(node);
    SendNewLine(node);
    ShowPrompt(node, "|12Sysop |08» |15", kStateSysopMenu);
}

void HandleSysopMenuKey(Node& node, const std::string& key) {
    // Letters work in either case. A key that matches nothing below is ignored without output, and
    // the prompt stays as it was.
    const std::string k = UpperAscii(key);
    if (k == "U") {
        SendNewLine(node);
        AskLine(node, "|07Which user (handle): |15", kStateSysopUser, 20, "");
    } else if (k == "B") {
        SendNewLine(node);
        AskLine(node, "|07Message for everyone: |15", kStateSysopBroadcast, 70, "");
    } else if (k == "K") {
        SendNewLine(node);
        AskLine(node, "|07Node to kick off: |15", kStateSysopKick, 3, "");
    } else if (k == "L") {
        ShowLogTail(node);
    } else if (k == "A") {
        SendNewLine(node);
        PrintLine(node, "|07A name, then | and a description: |08General Chat|Talk about anything");
        // Set before the question is asked, so it is in place when the answer comes in under
        // kStateSysopUserValue.
        node.vars["sysMode"] = "area";
        AskLine(node, "|07New area: |15", kStateSysopUserValue, 70, "");
    } else if (k == "H") {
        // Starts the held messages from position 0, not from where an earlier visit left off.
        node.vars["heldAt"] = "0";
        GoToState(node, kStateHeld);
    } else if (k == "P") {
        SendNewLine(node);
        AskLine(node, "|07Page to edit (100-8FF; a new number makes a new page): |15",
                kStatePageEditPick, 3, "");
    } else if (k == "F") {
        // The menu leaves F out when FidoNet is off, so the key must do nothing then as well.
        if (!FidoSettings.on) return;
        // The scan runs before the calls are started, so mail it puts out can go with them.
        ScanOutFidoMail();
        for (FidoLink& link : FidoLinks) StartBinkpCall(link);
        PrintLine(node, "|CR|10Calling the links: the log (L) says how it went.");
        PressAKey(node, kStateSysopMenu);
    } else if (k == "R") {
        ReloadPages();
        // Counted after the reload, so it is the new total.
        PrintLine(node, "|CR|10Reloaded: " + std::to_string(TeletextPageCount()) + " pages.");
        PressAKey(node, kStateSysopMenu);
    } else if (k == "Q" || k == "ESC") {
        GoToState(node, kStateMainMenu);
    }
}

void ShowLogTail(Node& node) {
    // Cleared first, so a log that can't be read gives an empty pager and not the text of the last
    // thing shown.
    node.pagerLines.clear();
    std::vector<std::string> lines;
    if (ReadTextLines(BoardSettings.data_dir + "orvik.log", lines) > 0) {
        // A final line feed reads as one empty last line; it is not a log line.
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        // A log of 1000 lines starts at index 700; one of 300 or fewer is taken whole.
        const size_t from = lines.size() > kLogTailLines ? lines.size() - kLogTailLines : 0;
        // Cut to two less than the screen width, so a log line stays on one row and the position
        // worked out below holds.
        for (size_t i = from; i < lines.size(); ++i)
            AddPagerLine(node, "|07" + FirstChars(lines[i], std::max<int64_t>(0, node.cols - 2)));
    }
    node.pagerTitle = "The log";
    node.pagerReturn = 76;
    // Opens at the end of the log, with 4 rows kept back from the text: 300 lines on a 24-row
    // screen give 280, leaving the last 20 in view. The size is made signed first, so a short log
    // goes below zero and is raised to 0 instead of wrapping round.
    node.pagerPos =
        std::max<int64_t>(0, static_cast<int64_t>(node.pagerLines.size()) + 4 - node.rows);
    GoToState(node, kStatePager);
}

// Takes "name|description" and returns false for an empty name or a failed insert. Without a "|"
// the whole line is the name and the description stays empty.
bool AddMessageArea(const std::string& line) {
    const size_t bar = line.find('|');
    const std::string name = TrimSpaces(StripControlChars(line.substr(0, bar)));
    if (name.empty()) return false;
    std::string description;
    if (bar != std::string::npos) {
        // Only the second field is the description; a further "|" ends it.
        const std::string rest = line.substr(bar + 1);
        description = TrimSpaces(StripControlChars(rest.substr(0, rest.find('|'))));
    }
    // The new area sorts last: after a highest sort of 7 it gets 8. In an empty table MAX gives
    // NULL, which COALESCE turns into 0, so the first area gets 1.
    return ExecSql(
        "INSERT INTO areas(name, description, sort) VALUES(:n, :d, (SELECT COALESCE(MAX(sort), "
        "0) + 1 FROM areas))",
        {{":n", name}, {":d", description}});
}

void HandleSysopBroadcast(Node& node, const std::string& line) {
    // Escape or a blank line sends nothing and logs nothing.
    if (line != "\x1b" && !TrimSpaces(line).empty()) {
        NotifyAll("|12** Sysop: |15" + StripControlChars(line) + " |12**", node.number);
        LogLine("sysop broadcast: " + line);
    }
    GoToState(node, kStateSysopMenu);
}

void HandleSysopKick(Node& node, const std::string& line) {
    const int64_t n = LeadingInteger(line);
    // The range is tested before Nodes is indexed. The sysop's own node and a free one are passed
    // over without a message.
    if (n >= 1 && n <= LastNodeNumber() && n != node.number && Nodes[n].inUse) {
        // Sent before the hang-up, while there is still a connection to carry it.
        NotifyNode(Nodes[n], "|12** The sysop has ended your call. **");
        HangUp(Nodes[n]);
        LogLine(SysopActor(node) + " kicked node " + std::to_string(n));
    }
    GoToState(node, kStateSysopMenu);
}
