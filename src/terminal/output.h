// The output layer: pipe-code text and macros rendered for the node's terminal family,
// charset and colour mode into its output buffer, plus the control sequences every screen
// uses. Texts are UTF-8; characters are Unicode code points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/node.h"

void RenderPipeText(Node& node, std::string_view text);
void PrintLine(Node& node, std::string_view text);
void EmitText(Node& node, std::string_view text);
void EmitChar(Node& node, char32_t codePoint);
void PushByte(Node& node, uint8_t byte);
// A run of data bytes, stored exactly as that many PushByte calls would store them.
void PushRun(Node& node, const char* bytes, size_t count);
void PushBytes(Node& node, const uint8_t* bytes, size_t count);
void PushNegotiationByte(Node& node, uint8_t byte);
void GrowOutputBuffer(Node& node, size_t extra);
// Kept renders: a screen part drawn once is kept as the bytes it put into the node's buffer and
// sent again as they are while nothing that shaped them changed. CanKeepOutput says whether
// output goes straight into the buffer now (no display file holding it, no console watching);
// OutputSince gives what went in since PendingOutput was `pendingBefore`; PushKeptOutput puts
// kept bytes in again, byte for byte (telnet doubling already done).
bool CanKeepOutput(const Node& node);
std::string OutputSince(const Node& node, int64_t pendingBefore);
void PushKeptOutput(Node& node, const std::string& bytes);
// The bytes of text as they are, with no conversion (escape sequences, RIPscrip, probes).
void SendRaw(Node& node, std::string_view text);
void SendNewLine(Node& node);
void ClearScreen(Node& node);
void MoveCursor(Node& node, int64_t column, int64_t row);
void ResetAttributes(Node& node);
void SetCursorVisible(Node& node, bool show);
void ClearToEndOfLine(Node& node);
bool ShowDisplayFile(Node& node, const std::string& name, const std::string& fallback);
// Whether ShowDisplayFile would find a file of that name for the node (.ans or .txt).
bool HasDisplayFile(const Node& node, const std::string& name);
void SetPlainMode(Node& node, bool on);
void ShowTitleBar(Node& node, std::string_view title);
void DrawRule(Node& node, int64_t colour);
void PrintGradient(Node& node, std::string_view text, uint32_t rgbFrom, uint32_t rgbTo,
                   int64_t fg16, int64_t bg16, bool onForeground, uint32_t textRgb);
std::string ExpandMacro(Node& node, const std::string& name);
bool IsSixHexDigits(std::string_view text);
bool IsDecimalDigits(std::string_view text);
std::string StripColourCodes(std::string_view text);
// The length in bytes of the pipe code that starts at text[i], as RenderPipeText reads it ("|07",
// "|#rrggbb", "|!rrggbb", "|*123", "|^123", "|~stops;", "|CL", "|CR"), or 0 when there is none.
size_t PipeCodeLength(std::string_view text, size_t i);
// A list column of pipe-code text: the text filled with spaces on the right up to width
// characters as they show, or cut before the first one that doesn't fit. Pipe codes, escape
// sequences and control characters take no room and are kept whole, so a cut never falls
// inside one.
std::string FitShownWidth(std::string_view text, int64_t width);

// The sysop console's view of one node: while WatchedNode is that node's number (0 = none),
// its output is copied into WatchBuffer, at most kWatchBufferLimit bytes until the console
// empties it. Telnet negotiation is never copied and 255 is never doubled here.
constexpr size_t kWatchBufferLimit = 65536;
extern int64_t WatchedNode;
extern std::vector<uint8_t> WatchBuffer;
// Output held behind a streaming display file beyond this is let through (and so meets the
// node step's output cap); the same figure as that cap.
constexpr size_t kHeldOutputLimit = 4 * 1024 * 1024;
// Appends a whole chunk, or drops it whole when it would not fit.
void CaptureWatchedOutput(const uint8_t* bytes, size_t count);
void ResetWatchBuffer();
