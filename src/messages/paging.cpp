// Paging another node.
#include "messages/paging.h"

#include "accounts/columns.h"
#include "core/text.h"
#include "messages/notices.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Sends a typed line from one caller to another in three steps: list the nodes that can be paged,
// settle on a target, then take the message. The choice travels between prompts in node.vars as
// pageTo and pageCall, and delivery goes through NotifyNode, which may queue it. Pageable serves
// both the list and the check of the answer, so a typed number can't reach a node the list leaves
// out.
bool Pageable(const Node& target, const Node& from) {
    return target.inUse && !target.handle.empty() && target.number != from.number &&
           target.connKind != kConnViewdata && target.connKind != kConnMinitel;
}

// Identifies one connection rather than one node: the same handle reconnecting later gets a
// different connect time, and so a different mark.
std::string CallMark(const Node& n) {
    return n.handle + "|" + std::to_string(n.connectedAt);
}
}  // namespace

void ShowPageNode(Node& node) {
    SendNewLine(node);
    SendNewLine(node);
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (Pageable(Nodes[i], node))
            PrintLine(node, "|15" + RightAligned(std::to_string(i), 3) + "  |14" +
                                WrittenText(Nodes[i].handle));
    AskLine(node, "|07Node number (or a handle), Enter to cancel: |15", kStatePageNode, 20, "");
}

void HandlePageTargetInput(Node& node, const std::string& line) {
    const std::string t = TrimSpaces(line);
    if (t.empty() || line == "\x1b") {
        GoToState(node, kStateMainMenu);
        return;
    }
    int64_t n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') break;
        // Digits stop being added once n reaches 1000, so it stays at 9999 or below and can't
        // overflow however long the input. Reading ends at the first non-digit: "12x" gives 12.
        if (n < 1000) n = n * 10 + (c - '0');
    }
    // Zero means no leading number was typed, so the text is tried as a handle, ignoring ASCII
    // case. If a handle is on several nodes, the highest one is taken.
    if (n == 0)
        for (int64_t i = 1; i <= LastNodeNumber(); ++i)
            if (Nodes[i].inUse && LowerAscii(Nodes[i].handle) == LowerAscii(t)) n = i;
    if (n < 1 || n > LastNodeNumber() || !Pageable(Nodes[n], node)) {
        PrintLine(node, "|12Nobody you can page is there.");
        PressAKey(node, kStateMainMenu);
        return;
    }
    node.vars["pageTo"] = std::to_string(n);
    node.vars["pageCall"] = CallMark(Nodes[n]);
    AskLine(node, "|07Message for " + WrittenText(Nodes[n].handle) + ": |15", kStatePageMessage, 70,
            "");
}

void HandlePageMessageInput(Node& node, const std::string& line) {
    const int64_t n = VarInt(node, "pageTo");
    // The range, the node's use and the call mark are tested again because the target may have
    // left while the message was being typed.
    if (!TrimSpaces(line).empty() && line != "\x1b" && n >= 1 && n <= LastNodeNumber() &&
        Nodes[n].inUse && CallMark(Nodes[n]) == Var(node, "pageCall")) {
        NotifyNode(Nodes[n], "|13** Page from " + node.handle + " (node " +
                                 std::to_string(node.number) + "): |15" +
                                 WrittenText(StripControlChars(line)));
        PrintLine(node, "|10Sent.");
    }
    node.vars.erase("pageTo");
    node.vars.erase("pageCall");
    PressAKey(node, kStateMainMenu);
}
