// The questions before a new post, OpenEditor and the shared quote.
#include "messages/editor_start.h"

#include "core/text.h"
#include "messages/drafts.h"
#include "messages/full_screen_editor.h"
#include "messages/line_editor.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Leads a new post from the addressee through the subject into an editor, and prepares quotes of
// other messages. The answers travel in the node variables "postTo" and "postSubject", while
// "editFor" and "editRet" tell the editor what the text is for and where to go afterwards.
// OpenEditor sets those, gives back any kept draft, and only then chooses between the full-screen
// and the line editor.
const std::string kEscLine(1, '\x1b');
}  // namespace

int64_t EditReturnState(const Node& node) {
    const std::string text = TrimSpaces(Var(node, "editRet"));
    int64_t n = 0;
    for (char c : text) {
        // Stops at the first character that isn't a digit, and the limit keeps n far from
        // overflow: it can't pass 10000009. An empty variable gives 0.
        if (c < '0' || c > '9' || n > 1000000) break;
        n = n * 10 + (c - '0');
    }
    return n;
}

void HandlePostToInput(Node& node, const std::string& line) {
    // Compared before the control characters are stripped; afterwards Escape would look like an
    // empty answer and address the post to All.
    if (line == kEscLine) {
        GoToState(node, kStateAreasMenu);
        return;
    }
    std::string to = TrimSpaces(StripControlChars(line));
    if (to.empty()) to = "All";
    node.vars["postTo"] = to;
    AskLine(node, "|07Subject: |15", kStatePostSubject, 60, "");
}

void HandlePostSubjectInput(Node& node, const std::string& line) {
    std::string subject = TrimSpaces(StripControlChars(line));
    // Unlike the addressee, an empty subject has no default and cancels the post.
    if (line == kEscLine || subject.empty()) {
        GoToState(node, kStateAreasMenu);
        return;
    }
    node.vars["postSubject"] = subject;
    // Clears the quote of an earlier reply, so the editor doesn't offer it here.
    node.vars["quote"] = "";
    OpenEditor(node, "post", kStateAreasMenu);
}

void OpenEditor(Node& node, const std::string& editFor, int64_t returnState) {
    // Must come before RestoreDraft, which appends its lines to whatever is there.
    node.editorLines.clear();
    node.vars["editFor"] = editFor;
    node.vars["editRet"] = std::to_string(returnState);
    RestoreDraft(node);
    // Guests have no stored choice of editor to go by, so the terminal alone decides for them:
    // ANSI and at least 12 rows.
    if (node.ansi && (node.fse || node.userId == 0) && node.rows >= 12) {
        StartFullScreenEditor(node);
        return;
    }
    SendNewLine(node);
    PrintLine(node, "|11Writing to |15" + WrittenText(Var(node, "postTo")) + "|11: |15" +
                        WrittenText(Var(node, "postSubject")));
    PrintLine(node, "|08Type your message. On a line of its own: |15/S|08 save, |15/A|08 abandon,");
    std::string second =
        "|15/L|08 list, |15/E n|08 change line n, |15/D n|08 delete it, |15/C|08 clear";
    if (!Var(node, "quote").empty()) second += ", |15/Q|08 quote the message";
    second += ", |15/?|08 help.";
    PrintLine(node, second);
    DrawRule(node, 8);
    PromptEditorLine(node);
}

std::vector<std::string> QuotedLines(const std::string& quote) {
    // Without its carriage returns, text with CR LF line ends splits into clean lines.
    std::string text;
    text.reserve(quote.size());
    for (char c : quote)
        if (c != '\r') text += c;
    // Paragraph by paragraph: wrapping folds the separator line "-- " to "--", so the
    // signature is found on the line as written before it is wrapped.
    std::vector<std::string> out;
    for (const std::string& paragraph : SplitLines(text)) {
        if (paragraph.compare(0, 3, "-- ") == 0) break;
        for (const std::string& piece : SplitLines(WrapText(paragraph, 70, "\n"))) {
            // Wrapping can also put "-- " at the start of a piece from the middle of a long
            // paragraph; the whole quote ends there too.
            if (piece.compare(0, 3, "-- ") == 0) return out;
            if (TrimSpaces(piece).empty()) continue;
            out.push_back(piece);
        }
    }
    return out;
}
