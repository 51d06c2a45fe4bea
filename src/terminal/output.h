// The output layer: pipe-code text and macros rendered for the node's terminal family,
// charset and colour mode into its output buffer, plus the control sequences every screen
// uses. Texts are UTF-8; characters are Unicode code points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/node.h"

void RenderPipeText(Node& node, std::string_view text);
void PrintLine(Node& node, std::string_view text);
void EmitText(Node& node, std::string_view text);
void EmitChar(Node& node, char32_t codePoint);
void PushByte(Node& node, uint8_t byte);
void PushBytes(Node& node, const uint8_t* bytes, size_t count);
void PushNegotiationByte(Node& node, uint8_t byte);
void GrowOutputBuffer(Node& node, size_t extra);
void SendRaw(Node& node, std::string_view text);
void SendNewLine(Node& node);
void ClearScreen(Node& node);
void MoveCursor(Node& node, int64_t column, int64_t row);
void ResetAttributes(Node& node);
void SetCursorVisible(Node& node, bool show);
void ClearToEndOfLine(Node& node);
bool ShowDisplayFile(Node& node, const std::string& name, const std::string& fallback);
void SetPlainMode(Node& node, bool on);
void ShowTitleBar(Node& node, std::string_view title);
void DrawRule(Node& node, int64_t colour);
std::string ExpandMacro(Node& node, const std::string& name);
bool IsSixHexDigits(std::string_view text);
bool IsDecimalDigits(std::string_view text);
std::string StripColourCodes(std::string_view text);
