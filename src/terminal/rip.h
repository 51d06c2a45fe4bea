// RIPscrip drawing primitives: a command line queued and flushed within one call of a screen,
// bars, rectangles, text, mouse regions, the 297 x 18 button, the screen frame and the footer
// bar of hot-key buttons.
// Coordinates are pixels of the 640 x 350 RIPscrip screen; colours are palette indices 0..15.
// Invariant: RipCommandLine is empty between screens: every drawing sequence begins with
// BeginRipCommands and ends with FlushRipCommands within one call, so one node's commands never
// reach another node. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"

// The pending command line: the commands queued so far, each preceded by "|". One for the
// whole process; sent as "!" + the line + CR LF.
extern std::string RipCommandLine;
// Empties the pending line without sending it (tests).
void ResetRipCommandLine();

// n clamped to 0..1295 as two base-36 digits.
std::string RipMegaNum(int64_t n);
// UTF-8 text made safe for a RIPscrip text argument: "\", "|" and "!" escaped, characters
// 128 and above as single CP437 bytes (or an ASCII stand-in), controls dropped.
std::string EscapeRipText(const std::string& text);

// Empties the pending command line and sends CR LF.
void BeginRipCommands(Node& node);
// Adds one command (letters and arguments, without "|"), sending lines as needed.
void QueueRipCommand(Node& node, const std::string& command);
// Sends the pending line, if any.
void FlushRipCommands(Node& node);

void DrawRipBar(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t colour);
void DrawRipRectangle(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t colour);
void DrawRipText(Node& node, int64_t x, int64_t y, int64_t colour, const std::string& text,
                 int64_t size);
void AddRipMouseRegion(Node& node, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                       const std::string& hostText);
// One button that sends the key when clicked; neither begins nor flushes the command line.
void DrawRipButton(Node& node, int64_t x, int64_t y, const std::string& key,
                   const std::string& label);
// The standard screen frame drawn in place of the text title bar; sets "ripWin" and
// "ripFrame".
void DrawRipFrame(Node& node, const std::string& title);
// Up to eight footer buttons from "key|label,key|label,..."; nothing unless "ripFrame" is set.
void DrawRipHotKeyBar(Node& node, const std::string& hotKeyList);
