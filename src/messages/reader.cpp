// The message reader and its jump prompt.
#include "messages/reader.h"

#include <algorithm>
#include <cstdio>

#include "accounts/columns.h"
#include "accounts/main_menu.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/editor_start.h"
#include "messages/follow.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/reading_list.h"
#include "messages/rights.h"
#include "messages/safe_text.h"
#include "messages/thread_tree.h"
#include "platform/clock.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/rip.h"

namespace {

// Where the reader goes back to; a list opened without one goes to the main menu, since
// state 0 has no screen to show.
int64_t ReadReturn(const Node& node) {
    int64_t ret = VarInt(node, "readRet");
    // A readRet at or above kScreenStates is replaced as well, so a bad number in the node's
    // variables can't send the caller to a state that doesn't exist.
    return ret > 0 && ret < kScreenStates ? ret : kStateMainMenu;
}

// An empty line counts as blank too, since the search then finds nothing; a tab counts as text.
bool IsBlank(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

// Judges each wrapped line on its own. A quote mark may stand after leading spaces, but "-- " must
// start the line and needs its trailing space: "  > hi" gets 3, "-- Ann" 8, " -- Ann" 7.
int64_t LineColour(const std::string& line) {
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '>') return 3;
    if (line.rfind("-- ", 0) == 0) return 8;
    return 7;
}

// The body as screen lines: CRs gone, wrapped, trailing blank lines dropped.
std::vector<std::string> BodyLines(const std::string& body, int64_t width) {
    // Filtered before wrapping, so the wrap works on the text that is really sent, not on
    // sequences the filter removes.
    std::string text = SafeTerminalText(body);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    // An 80-column terminal gives ShowMessage a width of 79, so the body wraps at 78. The floor of
    // 1 keeps the wrap width positive on absurdly narrow terminals.
    std::vector<std::string> lines =
        SplitLines(WrapText(text, static_cast<int>(std::max<int64_t>(width - 1, 1)), "\n"));
    while (!lines.empty() && IsBlank(lines.back())) lines.pop_back();
    return lines;
}

// ShowMessage takes its place and page from the node's variables, so set "pos" and "bodyTop"
// before calling this.
void Redraw(Node& node) {
    ShowMessage(node);
}

// "pos" is 0-based: with 3 messages, place 2 is the last, 2 + 1 < 3 fails, and the place stays put
// while the caller is sent back to the screen that opened the list.
void NextMessage(Node& node) {
    int64_t pos = VarInt(node, "pos");
    if (pos + 1 < VarInt(node, "count")) {
        node.vars["pos"] = std::to_string(pos + 1);
        node.vars["bodyTop"] = "0";
        Redraw(node);
        return;
    }
    PrintLine(node, "|CR|07That was the last one.");
    PressAKey(node, ReadReturn(node));
}

// Follows the root of the thread, not the message on screen, so pressing W on different replies of
// one thread toggles the same follow. Relies on "msg", which ShowMessage sets. User 0 gets no
// answer at all.
void WatchThread(Node& node) {
    if (node.userId == 0) return;
    int64_t root = ThreadRoot(VarInt(node, "msg"));
    if (ToggleFollow(node.userId, "thread", root))
        PrintLine(node, "|CR|13Following this thread: new replies will be in Z (and on screen).");
    else
        PrintLine(node, "|CR|07Not following this thread any more.");
    PressAKey(node, kStateReader);
}

// Only puts the question; the answer is handled in the kStateReaction state.
void AskReaction(Node& node) {
    if (node.userId == 0) return;
    SendNewLine(node);
    std::string prompt = "|07React: ";
    for (int64_t k = 1; k <= 5; ++k)
        prompt += "|15" + std::to_string(k) + "|07 " + ReactionSymbol(&node, k) + "  ";
    // A colour code is two digits long, so "|150" is colour 15 followed by the key 0.
    prompt += "|150|07 none  |08» |07";
    ShowPrompt(node, prompt, kStateReaction);
}

// Loads the message again instead of relying on the screen, and tests the right to write in the
// message's own area, since one list can span several areas. User 0, a message deleted meanwhile
// and a missing right all end in the same notice.
void Reply(Node& node) {
    MessageRow m;
    if (node.userId != 0 && LoadMessage(VarInt(node, "msg"), m) &&
        CanWriteArea(m.area, node.level, node.userId)) {
        // The editor gets the reply's target, area, addressee, subject and quote through these
        // variables, so they must be set before OpenEditor.
        node.vars["replyto"] = std::to_string(m.id);
        node.vars["area"] = std::to_string(m.area);
        node.vars["postTo"] = m.fromname;
        node.vars["postSubject"] = ReplySubject(m.subject);
        node.vars["quote"] = m.body;
        node.vars["quoteFrom"] = m.fromname;
        OpenEditor(node, "post", kStateReader);
        return;
    }
    PrintLine(node, "|CR|12You can't post in this area.");
    PressAKey(node, kStateReader);
}

void Delete(Node& node) {
    MessageRow m;
    if (!LoadMessage(VarInt(node, "msg"), m)) return;
    // Tested here as well as in the prompt, because the D key arrives whether or not it was
    // offered. The test for user 0 keeps a guest from matching a message whose fromuser is 0.
    bool allowed = node.level >= kLevelCoSysop || (node.userId != 0 && node.userId == m.fromuser);
    if (!allowed) return;
    ExecSql("DELETE FROM messages WHERE id = :id", {{":id", m.id}});
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " deleted message " +
            std::to_string(m.id));
    PrintLine(node, "|CR|12Deleted.");
    // The open list still counts the deleted message, so a list of the message's area replaces it,
    // even if another screen had built the old one. "count" below is the new list's.
    LoadReadingList(node, m.area, m.id - 1);
    PressAKey(node, VarInt(node, "count") != 0 ? kStateReader : ReadReturn(node));
}

}  // namespace

std::string DateTimeText(int64_t localSeconds) {
    const LocalTime t = SplitLocalSeconds(localSeconds);
    char out[40];
    // snprintf cuts off output that would overrun the buffer. Parts are zero-padded: 5 March 2024,
    // 9:07 gives "05/03/2024 09:07".
    std::snprintf(out, sizeof out, "%02d/%02d/%04d %02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute);
    return out;
}

// Draws the whole screen from "pos" and "bodyTop", then writes back "msg", "bodyMore" and
// "bodyRoom", which the key handling uses for the next move.
void ShowMessage(Node& node) {
    const int64_t pos = VarInt(node, "pos");
    const int64_t count = VarInt(node, "count");
    const int64_t width = std::min<int64_t>(node.cols - 1, 79);

    const int64_t id = ReadingListIdAt(node, pos);
    MessageRow m;
    // An id of 0 means the list has nothing at this place; a failed load means the message went
    // after the list was made. "msg" is left as it was in both cases.
    if (id <= 0 || !LoadMessage(id, m)) {
        PrintLine(node, "|12That message has gone.");
        PressAKey(node, ReadReturn(node));
        return;
    }
    node.vars["msg"] = std::to_string(id);
    // "bodyMsg" names the message that "bodyTop" belongs to. Another message starts at its top,
    // while a redraw of the same one keeps its page.
    if (Var(node, "bodyMsg") != std::to_string(id)) {
        node.vars["bodyTop"] = "0";
        node.vars["bodyMsg"] = std::to_string(id);
    }

    ClearScreen(node);
    SetColour(node, 15, 1);
    const int64_t barLeft = std::max<int64_t>(width - 16, 0);
    EmitText(node,
             LeftAligned(" " + SafeTerminalText(AreaName(m.area)), barLeft) +
                 RightAligned(
                     "Msg " + std::to_string(pos + 1) + " of " + std::to_string(count) + " ", 16));
    ResetAttributes(node);
    SendNewLine(node);

    PrintLine(node, "|08From: |14" + LeftAligned(SafeWrittenText(m.fromname), 30) + "|08Date: |07" +
                        DateTimeText(m.posted));
    PrintLine(node, "|08To:   |07" + SafeWrittenText(m.toname));
    RenderPipeText(node, "|08Subj: |15" + SafeWrittenText(m.subject));
    if (m.replyto != 0) RenderPipeText(node, "|08  (a reply)");
    // Counts direct replies only, not replies to those replies.
    int64_t replies =
        QueryInt("SELECT COUNT(*) FROM messages WHERE replyto = :id", {{":id", m.id}});
    if (replies > 0)
        RenderPipeText(node, "|08  (" + std::to_string(replies) + " repl" +
                                 (replies == 1 ? "y" : "ies") + ")");
    SendNewLine(node);

    // With 24 rows the body gets 16, or 15 when a line of reactions is shown.
    int64_t room = node.rows - 8;
    std::string reactions = ReactionSummary(&node, m.id);
    if (!reactions.empty()) {
        PrintLine(node, "|08      |07" + reactions);
        room = node.rows - 9;
    }
    DrawRule(node, 8);

    std::vector<std::string> lines = BodyLines(m.body, width);
    const int64_t h = static_cast<int64_t>(lines.size());
    // Without ANSI, or with fewer than 5 rows to spare, the body is sent in one go: room = h makes
    // "bodyMore" come out as 0.
    if (room < 5 || !node.ansi) room = h;
    int64_t top = VarInt(node, "bodyTop");
    // An empty body also lands here with top 0; last is then -1, so the loop prints nothing and
    // the closing rule is drawn.
    if (top < 0 || top >= h) top = 0;
    const int64_t last = std::min(top + room - 1, h - 1);
    node.vars["bodyTop"] = std::to_string(top);
    node.vars["bodyMore"] = last < h - 1 ? "1" : "0";
    node.vars["bodyRoom"] = std::to_string(room);
    for (int64_t i = top; i <= last; ++i) {
        SetColour(node, LineColour(lines[i]), 0);
        EmitText(node, lines[i]);
        SendNewLine(node);
    }
    if (last < h - 1) {
        // With 40 lines, 16 to a page and top 16, last is 31 and this shows 32 * 100 / 40 = 80%.
        // The branch needs a line below last, so h is never 0 here.
        RenderPipeText(node, "|08-- " + std::to_string((last + 1) * 100 / h) +
                                 "% of it: |15Space|08 for more, |15B|08 back --");
        SendNewLine(node);
    } else {
        DrawRule(node, 8);
    }

    // Counts as read once its first page is drawn, even if the caller never pages to the end.
    RaiseLastRead(node.userId, m.area, m.id);
    node.vars["readArea"] = std::to_string(m.area);

    const bool member = node.userId != 0;
    DrawRipHotKeyBar(node, member
                               ? "N|Next,P|Previous,R|Reply,J|Jump,T|Thread,K|React,W|Watch,Q|Back"
                               : "N|Next,P|Previous,J|Jump,T|Thread,Q|Back");
    std::string prompt = "|08[|15N|08]ext [|15P|08]rev [|15R|08]eply [|15J|08]ump [|15T|08]hread ";
    if (member) prompt += "[|15K|08] react [|15W|08]atch ";
    if (node.level >= kLevelCoSysop || (member && node.userId == m.fromuser))
        prompt += "[|15D|08]elete ";
    prompt += "[|15Q|08]uit |07";
    ShowPrompt(node, prompt, kStateReader);
}

void HandleReaderKey(Node& node, const std::string& rawKey) {
    const std::string key = UpperAscii(rawKey);
    // These keys page through the body first and change message only after the last page: 40 lines
    // at 16 a page show from 0, 16 and 32, then the next message follows.
    if (key == "ENTER" || key == " " || key == "DOWN" || key == "PGDN") {
        if (Var(node, "bodyMore") == "1") {
            node.vars["bodyTop"] =
                std::to_string(VarInt(node, "bodyTop") + VarInt(node, "bodyRoom"));
            Redraw(node);
        } else {
            NextMessage(node);
        }
    } else if (key == "B" || key == "UP" || key == "PGUP") {
        // Stops at the top of the body; going back never crosses into the previous message.
        int64_t top = VarInt(node, "bodyTop") - VarInt(node, "bodyRoom");
        node.vars["bodyTop"] = std::to_string(std::max<int64_t>(top, 0));
        Redraw(node);
    } else if (key == "=") {
        node.vars["bodyTop"] = "0";
        Redraw(node);
    } else if (key == "HOME" || key == "<") {
        node.vars["pos"] = "0";
        node.vars["bodyTop"] = "0";
        Redraw(node);
    } else if (key == "END" || key == ">") {
        // The floor keeps an empty list at place 0 instead of -1.
        node.vars["pos"] = std::to_string(std::max<int64_t>(VarInt(node, "count") - 1, 0));
        node.vars["bodyTop"] = "0";
        Redraw(node);
    } else if (key == "N" || key == "RIGHT" || key == "+") {
        NextMessage(node);
    } else if (key == "P" || key == "LEFT" || key == "-") {
        int64_t pos = VarInt(node, "pos");
        if (pos > 0) node.vars["pos"] = std::to_string(pos - 1);
        node.vars["bodyTop"] = "0";
        Redraw(node);
    } else if (key == "T") {
        ShowThread(node);
    } else if (key == "W") {
        WatchThread(node);
    } else if (key == "K") {
        AskReaction(node);
    } else if (key == "J") {
        SendNewLine(node);
        AskLine(node, "|07Message number (1-" + Var(node, "count") + "): |15", kStateReaderJump, 6,
                "");
    } else if (key == "R") {
        Reply(node);
    } else if (key == "D") {
        Delete(node);
    } else if (key == "Q" || key == "ESC") {
        GoToState(node, ReadReturn(node));
    }
}

void HandleJumpInput(Node& node, const std::string& line) {
    int64_t n = TypedNumber(line);
    // Typed numbers start at 1, places at 0. A number out of range just redraws the current
    // message. "bodyTop" needs no reset, as ShowMessage does that when the message differs.
    if (n >= 1 && n <= VarInt(node, "count")) node.vars["pos"] = std::to_string(n - 1);
    ShowMessage(node);
}
