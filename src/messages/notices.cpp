// Node notices: one line of pipe-code text for one node or for every logged-in caller.
#include "messages/notices.h"

#include <algorithm>
#include <vector>

#include "core/settings.h"
#include "core/utf8.h"
#include "terminal/output.h"

namespace {
// The notice went over the input line: bring back the prompt and what was typed so far.
void RedrawInputLine(Node& node) {
    const std::string prompt = Var(node, "prompt");
    // The prompt is drawn before the typed text, so the cursor ends up where the caller was
    // typing.
    if (!prompt.empty()) RenderPipeText(node, prompt);
    // A masked line is redrawn as one star per code point, never as the text itself.
    if (node.step == kStepMaskedLine) {
        for (size_t i = 0; i < node.line.size(); ++i) PushByte(node, '*');
    } else if (node.step == kStepLine && !node.line.empty()) {
        EmitText(node, ToUtf8(node.line));
    }
}
}  // namespace

void NotifyNode(Node& node, const std::string& text) {
    // These nodes return before the queue is touched, so the notice is dropped, not kept for
    // later.
    if (!node.inUse || node.connKind == kConnViewdata || node.connKind == kConnMinitel) return;
    if (!Var(node, "quiet").empty() || node.step == kStepNone) {
        node.notices.push_back(text);
        if (node.notices.size() > kMaxQueuedNotices) {
            // Erases from the front whatever exceeds the limit: with 201 queued, the oldest one
            // goes.
            node.notices.erase(node.notices.begin(),
                               node.notices.end() - static_cast<ptrdiff_t>(kMaxQueuedNotices));
        }
        return;
    }
    // The carriage return puts the cursor at the start of the input line, so the notice replaces
    // the prompt instead of following it.
    PushByte(node, 13);
    ClearToEndOfLine(node);
    RenderPipeText(node, text);
    ResetAttributes(node);
    SendNewLine(node);
    RedrawInputLine(node);
}

void DeliverHeldNotices(Node& node) {
    if (!Var(node, "quiet").empty() || node.step == kStepNone) return;
    std::vector<std::string> held;
    // The queue is moved out first because NotifyNode can append to node.notices, which must not
    // change while it is being walked.
    held.swap(node.notices);
    for (const std::string& text : held) NotifyNode(node, text);
}

void NotifyAll(const std::string& text, int64_t exceptNode) {
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& node = Nodes[i];
        // Nodes count from 1, so an exceptNode of 0 leaves nobody out.
        if (!node.inUse || node.userId == 0 || i == exceptNode || node.hangingUp) continue;
        NotifyNode(node, text);
    }
}

void NotifyUserNodes(int64_t userId, const std::string& text) {
    // User id 0 is shared by nodes without a member, so matching on it would reach all of them.
    if (userId == 0) return;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i) {
        Node& node = Nodes[i];
        if (node.inUse && node.userId == userId) NotifyNode(node, text);
    }
}
