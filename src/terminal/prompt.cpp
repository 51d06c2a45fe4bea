// The prompts that put out text before they wait: ShowPrompt, AskLine, AskPassword and
// PressAKey, on top of the node table's ShowRenderedPrompt; and ShowQueuedNotices.
#include "terminal/prompt.h"

#include "core/utf8.h"
#include "terminal/output.h"

void ShowPrompt(Node& node, const std::string& prompt, int64_t state) {
    ShowRenderedPrompt(node, prompt, state);
    if (!prompt.empty()) RenderPipeText(node, prompt);
}

void AskLine(Node& node, const std::string& prompt, int64_t state, int64_t maximum,
             const std::string& initial) {
    // The state entered and noted and the prompt kept as for a key; the line's step follows.
    ShowPrompt(node, prompt, state);
    if (maximum < 0) maximum = 0;
    node.line = DecodeUtf8(initial);
    if (node.line.size() > static_cast<size_t>(maximum)) node.line.resize(maximum);
    if (!node.line.empty()) EmitText(node, ToUtf8(node.line));
    node.lineMax = maximum;
    node.step = kStepLine;
}

void AskPassword(Node& node, const std::string& prompt, int64_t state) {
    AskLine(node, prompt, state, 40, "");
    node.step = kStepMaskedLine;
}

void PressAKey(Node& node, int64_t next) {
    node.vars["next"] = std::to_string(next);
    ResetAttributes(node);
    ShowPrompt(node, "|CR|08[|15Press a key|08]|07", kStatePause);
}

void ShowQueuedNotices(Node& node) {
    if (node.notices.empty()) return;
    SendNewLine(node);
    for (const auto& notice : node.notices) PrintLine(node, notice);
    node.notices.clear();
    ResetAttributes(node);
}
