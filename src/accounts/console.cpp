// The console's per-pass service, its keys and its mode changes.
#include "accounts/console.h"

#include "accounts/sysop_watch_filter.h"
#include "core/console_screen.h"
#include "core/log.h"
#include "core/node.h"
#include "core/server_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/notices.h"
#include "messages/teleconference.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "teletext/page_store.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Runs the sysop's console as a state machine on Console.mode. On each pass ServiceConsole reads
// the waiting keys, HandleConsoleKey routes them by mode, the view is redrawn or the watched
// output filtered, and Flush writes what has gathered in ConsoleOut. Key handlers mostly set
// Console.redraw and leave the drawing to the end of the pass. A watch spans WatchedNode,
// WatchBuffer and watchFilter, which have to be reset together.
ConsoleState Console;
std::vector<std::string> ConsoleChatLines;
std::string ConsoleOut;

namespace {
// Carries state from one pass to the next, so it is reset at the start and end of a watch and
// nothing from one caller affects the next.
WatchFilter watchFilter;

void Flush() {
    if (ConsoleOut.empty()) return;
    ConsoleWriteRaw(ConsoleOut);
    ConsoleOut.clear();
}

// Changes only the mode and the redraw flag. A watch must be left through LeaveConsoleMode
// instead, or WatchedNode would stay set.
void MainView() {
    Console.mode.clear();
    Console.redraw = true;
}

void ThrowOff(int64_t n) {
    if (n < 1 || n > LastNodeNumber() || !Nodes[n].inUse) return;
    Node& node = Nodes[n];
    // The farewell and the log line come before HangUp, while the node still has its caller and
    // handle.
    SendNewLine(node);
    PrintLine(node, "|12The sysop has ended your call.");
    LogLine("node " + std::to_string(n) + ": " + node.handle + " thrown off at the console");
    HangUp(node);
}

void SendChatLine(const std::string& line) {
    const std::string clean = StripControlChars(line);
    const int64_t n = Console.selected;
    if (n >= 1 && n <= LastNodeNumber() && Nodes[n].inUse) {
        Node& node = Nodes[n];
        // Returns to the start of the caller's line and clears it, so the sysop's words replace
        // the waiting prompt; AskLine then puts a new prompt below.
        PushByte(node, 13);
        ClearToEndOfLine(node);
        PrintLine(node, "|14" + BoardSettings.sysop + ": |15" + clean);
        AskLine(node, "|15> |07", kStateSysopChat, 70, "");
    }
    ConsoleChatLines.push_back(">" + BoardSettings.sysop + ": " + clean);
}

void TypingKey(const std::string& text, int code) {
    const bool chat = Console.mode == "chat";
    if (code == 27) {
        if (chat) {
            EndSysopChat();
        } else {
            MainView();
        }
        Console.input.clear();
    } else if (code == 13) {
        // A blank line is not sent, and in "msg" mode Enter on one leaves the prompt open.
        if (!TrimSpaces(Console.input).empty()) {
            if (chat) {
                SendChatLine(Console.input);
            } else {
                NotifyAll("|12** Sysop: |15" + StripControlChars(Console.input) + " |12**", 0);
                LogLine("console: a message to everyone");
                MainView();
            }
        }
        Console.input.clear();
        if (chat) DrawConsoleChat();
    } else if (code == 8) {
        if (!Console.input.empty()) {
            // Back over one whole character, not one byte of it.
            size_t end = Console.input.size() - 1;
            // UTF-8 continuation bytes have 10 as their top bits. For "é", bytes C3 A9, end starts
            // on A9, steps back to C3, and the erase takes both.
            while (end > 0 && (static_cast<unsigned char>(Console.input[end]) & 0xC0) == 0x80)
                --end;
            Console.input.erase(end);
        }
    } else if (!text.empty() && static_cast<unsigned char>(text[0]) >= 32 && text[0] != 127 &&
               Utf8Length(Console.input) < kConsoleInputMax) {
        Console.input += text;
    }
    // The mode is read again rather than taken from chat, because Esc or Enter above may have just
    // changed it.
    if (Console.mode == "chat") {
        DrawConsoleBar(Console.height - 1, " Sysop: " + Console.input + "_");
    } else if (Console.mode == "msg") {
        Console.redraw = true;
    }
}

void MainViewKey(const std::string& text, int code) {
    if (code == 38) {
        SelectConsoleNode(-1);
        return;
    }
    if (code == 40) {
        SelectConsoleNode(+1);
        return;
    }
    const std::string k = UpperAscii(text);
    if (k == "W") {
        StartConsoleWatch(Console.selected);
    } else if (k == "C") {
        StartSysopChat(Console.selected);
    } else if (k == "K") {
        ThrowOff(Console.selected);
    } else if (k == "M") {
        Console.mode = "msg";
        Console.input.clear();
        Console.redraw = true;
    } else if (k == "R") {
        ReloadPages();
        LogLine("console: the pages read again");
    } else if (k == "L" || k == "Q") {
        Console.mode = k == "L" ? "log" : "quit";
        Console.redraw = true;
    } else if (k.size() == 1 && k[0] >= '1' && k[0] <= '9') {
        // A digit beyond the last node selects the last one: with four nodes, 9 gives 4.
        Console.selected = std::min<int64_t>(k[0] - '0', LastNodeNumber());
        Console.redraw = true;
    }
}
}  // namespace

void HandleConsoleKey(const std::string& text, int code) {
    // This is a reference, so it shows the new mode as soon as a handler changes it. That is
    // harmless here because the branch is chosen before its handler runs.
    const std::string& mode = Console.mode;
    if (mode == "watch") {
        if (code == 27) {
            LeaveConsoleMode();
        } else if (text == "C" || text == "c") {
            // Copied first, because LeaveConsoleMode sets WatchedNode to 0.
            const int64_t n = WatchedNode;
            LeaveConsoleMode();
            StartSysopChat(n);
        }
    } else if (mode == "log") {
        MainView();
    } else if (mode == "quit") {
        // Any other key cancels. Y only raises the flag; nothing is shut down from here.
        if (text == "Y" || text == "y") {
            LogLine("the sysop stopped the BBS at the console");
            QuitRequested.store(true);
        }
        MainView();
    } else if (mode == "msg" || mode == "chat") {
        TypingKey(text, code);
    } else {
        MainViewKey(text, code);
    }
}

void SelectConsoleNode(int step) {
    Console.selected += step;
    // Wraps at both ends: up from node 1 gives 0 and so the last node, and down from the last
    // gives 1.
    if (Console.selected <= 0) Console.selected = LastNodeNumber();
    if (Console.selected > LastNodeNumber()) Console.selected = 1;
    Console.redraw = true;
}

void StartConsoleWatch(int64_t n) {
    if (n < 1 || n > LastNodeNumber() || !Nodes[n].inUse) return;
    const Node& node = Nodes[n];
    WatchedNode = n;
    Console.mode = "watch";
    // Drops bytes left from an earlier watch, so the window starts with this caller's output.
    WatchBuffer.clear();
    watchFilter.Reset();
    ConsoleOut += AnsiCgaColour(7, 0) + AnsiClearWindow();
    DrawConsoleBar(0, " Watching node " + std::to_string(n) + ": " + node.handle + "  (" +
                          node.iface + ")   Esc stops, C to chat");
    ConsoleOut += AnsiCursorTo(0, 1);
}

void LeaveConsoleMode() {
    WatchedNode = 0;
    WatchBuffer.clear();
    watchFilter.Reset();
    MainView();
    // Resets the colours, clears the screen and homes the cursor, since the caller's output may
    // have left any of them changed. It is appended, so it follows whatever is already queued.
    ConsoleOut += "\x1b[0m\x1b[2J\x1b[H";
}

void ServiceConsole() {
    if (!ConsoleScreenOn) return;
    ConsoleKey key;
    // The cap keeps a long paste from holding up the main loop; further keys wait for the next
    // pass.
    for (int i = 0; i < kConsoleKeysPerPass && ReadConsoleKey(key); ++i)
        HandleConsoleKey(key.text, key.code);
    // The exchange stands first so that the flag is cleared in every mode. Placed after the mode
    // tests, it would stay set through a watch or chat.
    if (ConsoleLogChanged.exchange(false) && Console.mode != "watch" && Console.mode != "chat")
        Console.redraw = true;

    if (Console.mode == "watch") {
        // Checked on each pass, because the caller can hang up at any time between two of them.
        if (WatchedNode >= 1 && WatchedNode <= LastNodeNumber() && Nodes[WatchedNode].inUse) {
            if (!WatchBuffer.empty()) {
                ConsoleOut += watchFilter.Filter(std::string_view(
                    reinterpret_cast<const char*>(WatchBuffer.data()), WatchBuffer.size()));
                WatchBuffer.clear();
            }
        } else {
            LeaveConsoleMode();
            LogLine("console: the watched caller has gone");
        }
    } else if (Console.mode == "chat") {
        // Indexes Nodes with no range check, so it relies on the selection staying within 1 to
        // LastNodeNumber().
        if (!Nodes[Console.selected].inUse) MainView();
    } else {
        const int64_t now = TickMs();
        if (Console.redraw || now - Console.lastDrawMs > kConsoleRedrawMs) {
            DrawConsole();
            Console.redraw = false;
            Console.lastDrawMs = now;
        }
    }
    Flush();
}

void ResetConsole() {
    Console = ConsoleState{};
    ConsoleChatLines.clear();
    ConsoleOut.clear();
    watchFilter.Reset();
    ResetWatchBuffer();
}
