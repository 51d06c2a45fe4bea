// The sysop chat's caller side; the rooms are a stub until their own screens land.
#include "messages/teleconference.h"

#include "accounts/console.h"
#include "core/settings.h"
#include "core/text.h"
#include "terminal/output.h"

namespace {
constexpr int64_t kSysopChatState = 111;
constexpr int64_t kChatLineMax = 70;

void AskChatLine(Node& node) {
    AskLine(node, "|15> |07", kSysopChatState, kChatLineMax, "");
}
}  // namespace

void TellIrcJoinPart(const std::string&, const std::string&, bool) {}

void StartSysopChat(int64_t n) {
    if (n < 1 || n > LastNodeNumber()) return;
    Node& node = Nodes[n];
    if (!node.inUse || node.userId == 0 || node.connKind == kConnViewdata ||
        node.connKind == kConnMinitel)
        return;
    ConsoleChatLines.clear();
    Console.selected = n;
    Console.mode = "chat";
    Console.input.clear();
    node.vars["conBack"] = "1";
    SendNewLine(node);
    SendNewLine(node);
    PrintLine(node, "|14*** " + BoardSettings.sysop + ", the sysop, has broken in for a chat. ***");
    PrintLine(node, "|07Type a line and press Enter; the sysop will end the chat.");
    SendNewLine(node);
    AskChatLine(node);
    ConsoleChatLines.push_back(">" + node.handle + " is listening.");
    DrawConsoleChat();
}

void EndSysopChat() {
    Console.mode.clear();
    Console.redraw = true;
    const int64_t n = Console.selected;
    if (n < 1 || n > LastNodeNumber()) return;
    Node& node = Nodes[n];
    if (!node.inUse || Var(node, "conBack").empty()) return;
    node.vars.erase("conBack");
    SendNewLine(node);
    PrintLine(node, "|14*** The chat is over: back to the BBS. ***");
    PressAKey(node, 10);
}

void HandleSysopChatInput(Node& node, const std::string& line) {
    if (Var(node, "conBack").empty()) {
        GoToState(node, 10);
        return;
    }
    const std::string text = TrimSpaces(StripControlChars(line));
    if (!text.empty() && Console.mode == "chat" && Console.selected == node.number) {
        ConsoleChatLines.push_back(node.handle + ": " + text);
        DrawConsoleChat();
    }
    AskChatLine(node);
}
