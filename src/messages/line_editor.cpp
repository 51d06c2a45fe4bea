// The line editor's prompt and its commands.
#include "messages/line_editor.h"

#include <cctype>

#include "core/text.h"
#include "core/utf8.h"
#include "messages/editor_start.h"
#include "messages/save_text.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Builds the message by appending one typed line per input, with slash commands acting on the
// lines so far. HandleLineEditorInput tries "/E n" and "/I n" first, then the short commands, and
// takes what is left as text. Paths that stay in the editor end in PromptEditorLine, which asks
// for the next line; saving and abandoning hand control on without it. Line numbers are shown from
// 1, while node.editorLines counts from 0.
int64_t Count(const Node& node) {
    return static_cast<int64_t>(node.editorLines.size());
}

// n must be an existing line from 1 to Count, as it is used without a check; both callers make
// sure of it.
void ShowLine(Node& node, int64_t n) {
    PrintLine(node, "|08" + EditorLineNumber(n) + ": |07" + node.editorLines[n - 1]);
}

// Adds the quote at the end of the text, since this editor has no cursor, and does nothing when
// there is no quote.
void Quote(Node& node) {
    const std::string quote = Var(node, "quote");
    if (quote.empty()) return;
    node.editorLines.push_back(Var(node, "quoteFrom") + " wrote:");
    for (const auto& line : QuotedLines(quote)) {
        node.editorLines.push_back("> " + line);
        PrintLine(node, "|03> " + line);
    }
}

// "/E n text" and "/I n text"; false when n is not above 0 (the line is then a command or text).
// The number is read from the trimmed line, so spaces typed before "/E" don't shift it.
bool ChangeOrInsert(Node& node, const std::string& trimmed, bool insert) {
    std::string rest = TrimSpaces(trimmed.substr(3));
    // The first space parts the number from the text: "3 new words" gives "3" and "new words".
    size_t space = rest.find(' ');
    std::string word = rest.substr(0, space);
    int64_t n = LeadingInteger(word);
    if (n <= 0) return false;
    std::string text = space == std::string::npos ? "" : StripControlChars(rest.substr(space + 1));
    // n must be a line that exists, so "/I" can't add after the last line; plain typing does that.
    if (n > Count(node)) {
        PrintLine(node, "|12There are " + std::to_string(Count(node)) + " lines.");
    } else if (insert) {
        if (node.editorLines.size() < kEditorMaxLines) {
            // The old line n and those after it move down by one.
            node.editorLines.insert(node.editorLines.begin() + (n - 1), text);
            PrintLine(node, "|10A new line " + std::to_string(n) + ".");
        }
    } else {
        node.editorLines[n - 1] = text;
        ShowLine(node, n);
    }
    // Prompts here because the caller returns at once on true.
    PromptEditorLine(node);
    return true;
}

}  // namespace

std::string EditorLineNumber(int64_t n) {
    std::string digits = std::to_string(n);
    return digits.size() < 2 ? " " + digits : digits;
}

void PromptEditorLine(Node& node) {
    // The number shown is that of the line about to be typed: with three lines held, it asks for "
    // 4".
    AskLine(node, "|08" + EditorLineNumber(Count(node) + 1) + ": |07", kStateLineEditor,
            kLineEditorWidth, "");
}

void HandleLineEditorInput(Node& node, const std::string& line) {
    const std::string trimmed = TrimSpaces(line);
    // Upper case is only for recognising commands; the text of "/E" and "/I" comes from trimmed
    // and keeps its case.
    std::string command = UpperAscii(trimmed);
    if (line == std::string(1, '\x1b')) command = "/A";

    // Must come before the length test below, as "/E 3 new words" is longer than 6 characters.
    if (command.compare(0, 3, "/E ") == 0 || command.compare(0, 3, "/I ") == 0) {
        if (ChangeOrInsert(node, trimmed, command[1] == 'I')) return;
    }

    // Only the first two characters decide: "/save" saves, while "/save it" has 8 characters and
    // is text. "/D 100" just fits.
    if (!command.empty() && command[0] == '/' && Utf8Length(command) <= 6) {
        const std::string name = command.substr(0, 2);
        if (name == "/S") {
            if (Count(node) > 0) {
                SaveEditorText(node);
                return;
            }
            PrintLine(node, "|12There's nothing to save. (/A to abandon it.)");
        } else if (name == "/A") {
            PrintLine(node, "|12Abandoned.");
            node.editorLines.clear();
            PressAKey(node, EditReturnState(node));
            return;
        } else if (name == "/L") {
            for (int64_t i = 1; i <= Count(node); ++i) ShowLine(node, i);
        } else if (name == "/C") {
            node.editorLines.clear();
            PrintLine(node, "|12Cleared.");
        } else if (name == "/D") {
            int64_t n = LeadingInteger(command.substr(2));
            // A number outside the text deletes nothing.
            if (n >= 1 && n <= Count(node)) {
                node.editorLines.erase(node.editorLines.begin() + (n - 1));
                PrintLine(node, "|12Line " + std::to_string(n) + " deleted.");
            }
        } else if (name == "/Q") {
            Quote(node);
        } else if (name == "/?" || name == "/H") {
            PrintLine(node,
                      "|08/S save  /A abandon  /L list  /C clear  /Q quote  /D n delete line n");
            PrintLine(node,
                      "|08/E n text: line n becomes text  /I n text: text goes in before line n");
        } else {
            node.editorLines.push_back(line);  // an unknown short command is text, as typed
        }
        PromptEditorLine(node);
        return;
    }

    // Commands were handled above, so a full text can still be listed, trimmed or saved.
    if (node.editorLines.size() < kEditorMaxLines) {
        node.editorLines.push_back(StripControlChars(line));
    } else {
        PrintLine(node, "|12That's as long as a message can be: /S to save it.");
    }
    PromptEditorLine(node);
}
