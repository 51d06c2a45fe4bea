// Placeholder output layer until the output issue lands: raw bytes into the buffer.
#include "terminal/output.h"

void GrowOutputBuffer(Node& node, size_t extra) {
    size_t need = static_cast<size_t>(node.outLen) + extra;
    if (need > node.outBuf.size()) node.outBuf.resize(need * 2);
    node.outCap = static_cast<int64_t>(node.outBuf.size());
}
void PushByte(Node& node, uint8_t byte) {
    GrowOutputBuffer(node, 1);
    node.outBuf[node.outLen++] = byte;
}
void PushBytes(Node& node, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) PushByte(node, bytes[i]);
}
void PushNegotiationByte(Node& node, uint8_t byte) { PushByte(node, byte); }
void SendRaw(Node& node, std::string_view text) {
    for (char c : text) PushByte(node, static_cast<uint8_t>(c));
}
void RenderPipeText(Node& node, std::string_view text) { SendRaw(node, text); }
void PrintLine(Node& node, std::string_view text) { RenderPipeText(node, text); SendNewLine(node); }
void EmitText(Node& node, std::string_view text) { SendRaw(node, text); }
void EmitChar(Node& node, char32_t c) { PushByte(node, static_cast<uint8_t>(c)); }
void SendNewLine(Node& node) { SendRaw(node, "\r\n"); }
void ClearScreen(Node& node) { SendRaw(node, "\x1b[2J\x1b[H"); }
void MoveCursor(Node&, int64_t, int64_t) {}
void ResetAttributes(Node&) {}
void SetCursorVisible(Node&, bool) {}
void ClearToEndOfLine(Node&) {}
bool ShowDisplayFile(Node&, const std::string&, const std::string&) { return false; }
void SetPlainMode(Node& node, bool on) { node.plain = on ? 1 : 0; }
void ShowTitleBar(Node& node, std::string_view title) { PrintLine(node, title); }
void DrawRule(Node&, int64_t) {}
std::string ExpandMacro(Node&, const std::string&) { return {}; }
bool IsSixHexDigits(std::string_view) { return false; }
bool IsDecimalDigits(std::string_view) { return false; }
std::string StripColourCodes(std::string_view text) { return std::string(text); }
