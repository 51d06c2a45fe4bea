// HandleInputKey: one key through the node's InputStep. Step 1 hands the key on by name;
// steps 2 and 3 edit node.line with echo (as "*" in step 3) up to lineMax UTF-16 units and
// hand the finished line over with step back at 0.
#include "core/utf8.h"
#include "platform/clock.h"
#include "terminal/input.h"
#include "terminal/output.h"

namespace {

// The line's length as the limit counts it: a character above U+FFFF takes two units.
int64_t Utf16Length(const std::u32string& line) {
    int64_t n = 0;
    for (char32_t c : line) n += c > 0xFFFF ? 2 : 1;
    return n;
}

void RubOut(Node& node) {
    if (node.line.empty()) return;
    node.line.pop_back();
    PushByte(node, 8);
    PushByte(node, 32);
    PushByte(node, 8);
}

void EditLine(Node& node, int64_t code) {
    if (code == kKeyEnter) {
        std::string text = ToUtf8(node.line);
        node.line.clear();
        node.step = kStepNone;
        ResetAttributes(node);
        SendNewLine(node);
        DeliverInput(node, text);
    } else if (code == kKeyBackspace || code == kKeyLeft) {
        RubOut(node);
    } else if (code == 21 || code == 24) {  // Ctrl-U, Ctrl-X: rub out the whole line
        while (!node.line.empty()) RubOut(node);
    } else if (code == kKeyEscape) {
        node.line.clear();
        node.step = kStepNone;
        SendNewLine(node);
        DeliverInput(node, std::string(1, '\x1b'));
    } else if (code >= 32 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
        if (Utf16Length(node.line) >= node.lineMax) return;  // at the maximum: no echo, no bell
        node.line += static_cast<char32_t>(code);
        if (node.step == kStepMaskedLine)
            PushByte(node, '*');
        else
            EmitChar(node, static_cast<char32_t>(code));
    }
    // other controls, TAB and the special keys other than LEFT are ignored
}

}  // namespace

void HandleInputKey(Node& node, int64_t code) {
    node.lastInputMs = TickMs();
    switch (node.step) {
        case kStepKey:
            DeliverInput(node, KeyName(code));
            break;
        case kStepLine:
        case kStepMaskedLine:
            EditLine(node, code);
            break;
        default:
            break;  // no input expected
    }
}
