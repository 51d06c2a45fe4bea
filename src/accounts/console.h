// The sysop's console window on the server's own terminal: the main view of the nodes, today's
// figures, the last callers and the log; watching a caller's output live; the break-in chat;
// throwing a caller off, a message to everyone, reloading the pages, the full log and stopping
// the server. It runs as a main-loop service and never waits.
// Invariants: nothing here runs while the console screen is off; the selected node stays
// within 1..max_nodes; every byte for the window goes out through ConsoleOut, written once a
// pass; text drawn in the rows has no control characters. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ConsoleState {
    std::string mode;  // "" the main view, "watch", "log", "quit", "msg", "chat"
    int64_t selected = 1;
    bool redraw = true;
    int64_t lastDrawMs = 0;
    std::string input;  // the line typed in "msg" and "chat", at most kConsoleInputMax
    int width = 80, height = 25;
};
constexpr size_t kConsoleInputMax = 70;
constexpr int kConsoleMinWidth = 60, kConsoleMinHeight = 20;
constexpr int kConsoleKeysPerPass = 21;
constexpr int64_t kConsoleRedrawMs = 2000;

extern ConsoleState Console;
// The lines of the current chat: the caller's as "handle: line"; the sysop's and the opening
// line with a ">" in front.
extern std::vector<std::string> ConsoleChatLines;
// Bytes drawn for the window and not written yet.
extern std::string ConsoleOut;

// Reads the waiting keys, writes the watched output, redraws when flagged or every 2 s.
void ServiceConsole();
// One key event: its text (empty for a special key) and its code.
void HandleConsoleKey(const std::string& text, int code);
void DrawConsole();
void DrawConsoleChat();
void DrawConsoleBar(int row, const std::string& text);
void DrawConsoleText(int column, int row, const std::string& text, int fg, int bg);
void StartConsoleWatch(int64_t nodeNumber);
void LeaveConsoleMode();
void SelectConsoleNode(int step);
// "0m", "59m", "1h01", "1d1h".
std::string ShortDurationText(int64_t seconds);
// The one-integer query with "TODAY" replaced by the start of the current day.
int64_t QueryIntToday(const std::string& sql);
// Back to the start-up state (tests).
void ResetConsole();
