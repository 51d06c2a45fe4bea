// The page editor's Level 2.5 command (the key after ^V) and its answers: X/26 enhancements
// at the cursor through SetEnhancementAt, the screen colour and colour-table entries 16-31.
#include "authoring/page_level25.h"

#include <cctype>

#include "authoring/page_editor.h"
#include "authoring/page_editor_screen.h"
#include "core/page_number.h"
#include "core/text.h"
#include "teletext/enhancements.h"

namespace {

// Turns the key after ^V into a question and the typed answer into a change to the page in the
// edit buffer. HandleLevel25Key asks under a name such as l25f, and ApplyLevel25Answer picks its
// branch by that name, so a renamed question must be renamed in both. Cell and row changes go
// through Request to SetEnhancementAt on the cursor's row, while the screen colour and colour
// table are written straight into the page. Both a bad answer and a full page give false, and
// noRoom tells them apart.
bool Request(Node& node, int column, int mode, int data, bool* noRoom) {
    if (SetEnhancementAt(PageEditBuffer(node), static_cast<int>(node.editorRow), column, mode,
                         data))
        return true;
    // The flag is only ever set here, not cleared, so a caller must start with it false. Null is
    // allowed for callers that do not need the reason.
    if (noRoom) *noRoom = true;
    return false;
}

bool AtCursor(Node& node, int mode, int data, bool* noRoom) {
    return Request(node, static_cast<int>(node.editorCol), mode, data, noRoom);
}

// For "20 F80" the part before the first space is the entry and the next word is the colour;
// anything after a second space is ignored. Two spaces in a row give an empty colour and so false.
// The checks all come before the first write, so a refused answer leaves the page as it was.
bool ColourTableEntry(TeletextPage& page, const std::string& answer) {
    const size_t space = answer.find(' ');
    if (space == std::string::npos) return false;
    const int64_t entry = TypedNumber(answer.substr(0, space));
    const std::string rest = answer.substr(space + 1);
    const std::string colour = UpperAscii(rest.substr(0, rest.find(' ')));
    if (entry < 16 || entry > 31 || colour.size() != 3) return false;
    for (char c : colour)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // The $ makes TypedNumber read hexadecimal, one digit each for red, green and blue: F80 is
    // stored as 3968.
    page.clut[static_cast<size_t>(entry)] = static_cast<int32_t>(TypedNumber("$" + colour));
    page.level25 = 1;
    page.enhancementLinesStale = 1;
    return true;
}

}  // namespace

void HandleLevel25Key(Node& node, const std::string& key) {
    const TeletextPage& page = PageEditBuffer(node);
    if (key == "f") return AskEditorQuestion(node, "l25f", "|07Text colour, 0-31: |15", 2, "");
    if (key == "b") return AskEditorQuestion(node, "l25b", "|07Background, 0-31: |15", 2, "");
    if (key == "r")
        return AskEditorQuestion(node, "l25r", "|07Row colour, 0-31 (none: Enter): |15", 2, "");
    if (key == "s")
        return AskEditorQuestion(node, "l25s", "|07Screen colour, 0-31: |15", 2,
                                 std::to_string(page.screenColour));
    if (key == "t")
        return AskEditorQuestion(node, "l25t", "|07Colour (16-31) and RGB, eg 20 F80: |15", 6, "");
    if (key == "g")
        return AskEditorQuestion(node, "l25g", "|07G3 code, 20-7F (see PAGES.md): |15", 2, "");
    if (key == "a")
        return AskEditorQuestion(node, "l25a", "|07Mark 1-F then letter, eg 2e: |15", 2, "");
    if (key == "p")
        return AskEditorQuestion(
            node, "l25p", "|07Style: B I P, rows 0-7 after (eg BI2; Enter: none): |15", 4, "");
    if (key == "d") {
        // A DRCS character is asked for only once the page links a DRCS page; until then the key
        // asks for that page, under l25D, a name ApplyLevel25Answer has no branch for.
        if (page.drcsPage != 0)
            return AskEditorQuestion(node, "l25d",
                                     "|07DRCS character 0-47 (page " +
                                         PageNumberText(static_cast<int>(page.drcsPage)) + "): |15",
                                     2, "");
        return AskEditorQuestion(node, "l25D", "|07Its DRCS page first (eg 1F0): |15", 3, "");
    }
    if (key == "x") {
        // Three modes are requested in turn at the cursor's cell with data 0, and a refusal is
        // ignored. No question follows this key, so it marks the page edited and redraws the row
        // itself.
        for (int mode : {65, 66, 67}) AtCursor(node, mode, 0, nullptr);
        MarkPageEdited(node);
        return RedrawEditorRows(node, node.editorRow, node.editorRow);
    }
    // A key that is not in the list changes nothing on the page, but the panel is drawn again so
    // that its help follows the node's present state.
    DrawEditorStatus(node);
}

bool ApplyLevel25Answer(Node& node, const std::string& name, const std::string& answer,
                        bool* noRoom) {
    TeletextPage& page = PageEditBuffer(node);
    // Parsed up front for the branches that take a plain decimal number. Those test for an empty
    // answer themselves and do not rely on what n is then.
    const int64_t n = TypedNumber(answer);
    if (name == "l25f" || name == "l25b") {
        if (answer.empty() || n < 0 || n > 31) return false;
        return AtCursor(node, name == "l25f" ? 32 : 35, static_cast<int>(n), noRoom);
    }
    if (name == "l25r") {
        // Column -1 addresses the row as a whole instead of a cell. An empty answer is valid here,
        // unlike for the other colours: it sends data -1 for no row colour.
        if (answer.empty()) return Request(node, -1, 1, -1, noRoom);
        if (n < 0 || n > 31) return false;
        return Request(node, -1, 1, static_cast<int>(n), noRoom);
    }
    if (name == "l25s") {
        if (answer.empty() || n < 0 || n > 31) return false;
        page.screenColour = n;
        page.level25 = 1;
        page.enhancementLinesStale = 1;
        // The new colour has to be in the page before these two calls. The reset goes first, since
        // after ApplyEnhancements it would undo row colours the enhancements had set.
        ResetRowColours(page);
        ApplyEnhancements(page);
        return true;
    }
    if (name == "l25t") return ColourTableEntry(page, answer);
    if (name == "l25g") {
        const int64_t code = TypedNumber("$" + answer);
        if (code < 0x20 || code > 0x7F) return false;
        return AtCursor(node, 43, static_cast<int>(code), noRoom);
    }
    if (name == "l25a") {
        if (answer.size() != 2) return false;
        // A first character that is no hex digit becomes mark 0, which the range check below
        // refuses. For "2e" the mark is 2 and the request is mode 50 with data 101, the code of e.
        const int mark = std::isxdigit(static_cast<unsigned char>(answer[0]))
                             ? static_cast<int>(TypedNumber("$" + answer.substr(0, 1)))
                             : 0;
        const unsigned char letter = static_cast<unsigned char>(answer[1]);
        if (mark < 1 || mark > 15 || letter < 32 || letter > 126) return false;
        return AtCursor(node, 48 + mark, letter, noRoom);
    }
    if (name == "l25p") {
        const std::string up = UpperAscii(answer);
        if (up.empty()) return AtCursor(node, 68, 0, noRoom);
        int style = 0;
        if (up.find('P') != std::string::npos) style |= 1;
        if (up.find('B') != std::string::npos) style |= 2;
        if (up.find('I') != std::string::npos) style |= 4;
        for (char c : up)
            if (c >= '0' && c <= '7') style |= (c - '0') << 4;
        return AtCursor(node, 46, style, noRoom);
    }
    if (name == "l25d") {
        if (answer.empty() || n < 0 || n > 47) return false;
        // The character number shares its data value with 0x40, so character 5 is sent as 69; the
        // limit of 47 keeps the two from overlapping.
        return AtCursor(node, 45, static_cast<int>(0x40 + n), noRoom);
    }
    return false;
}
