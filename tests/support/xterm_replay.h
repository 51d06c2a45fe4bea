// Bytes a caller received, replayed through a headless xterm (npm @xterm/headless, the script
// in tests/e2e/xterm): the screen as a real terminal's cells hold it, a JSON array a row of
// [char, fgMode, fg, bgMode, bg, blink, bold] cells.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

using XtermScreen = nlohmann::json;

// npm install once per run when node is there; false when the replay can't run.
bool XtermReplayReady();
// Replays the byte file (telnet commands may be in it) on a columns x rows terminal; latin1
// takes each byte as one character. An empty array when the replay fails.
XtermScreen ReplayThroughXterm(const std::string& file, int columns, int rows, bool latin1 = false);
// The characters of row y from column from, count cells.
std::string XtermRowText(const XtermScreen& screen, int y, int from, int count);
