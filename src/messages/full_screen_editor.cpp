// The full-screen editor: drawing, the key table, word wrap, quoting, the Esc menu and leaving.
#include "messages/full_screen_editor.h"

#include <algorithm>

#include "core/utf8.h"
#include "messages/editor_start.h"
#include "messages/save_text.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {

// Turns named keys into edits of node.editorLines and repaints as little of the screen as it can.
// HandleFullScreenEditorKey is the entry for keys: with the Esc menu open it passes the key to
// MenuKey, otherwise one of the key functions changes the text or cursor and returns a Redraw,
// with the first changed line in from. The cursor is then clamped, the window scrolled, and only
// after that are rows painted, because painting relies on a valid cursor and editorTop. Lines are
// stored as UTF-8 but edited as code points, so editorCol counts characters, not bytes.
const char* const kMenuStatus = " S save   A abandon   Q quote   C carry on";

// Signed, so that LineCount - 1 and comparisons with negative indexes work without unsigned
// wrap-around.
int64_t LineCount(const Node& node) {
    return static_cast<int64_t>(node.editorLines.size());
}

// Editing goes through this and SetLineCodes because erasing or cutting at a byte position could
// split a UTF-8 character.
std::u32string LineCodes(const Node& node, int64_t index) {
    return DecodeUtf8(EditorLineText(node, index));
}
void SetLineCodes(Node& node, int64_t index, const std::u32string& codes) {
    SetEditorLine(node, index, ToUtf8(codes));
}
int64_t LineLength(const Node& node, int64_t index) {
    return static_cast<int64_t>(LineCodes(node, index).size());
}

// The text cut to width characters or padded with spaces to it.
std::string FitToWidth(const std::string& text, int64_t width) {
    std::u32string codes = DecodeUtf8(text);
    // A negative width would become a huge size_t in the resize below.
    if (width < 0) width = 0;
    codes.resize(static_cast<size_t>(width), U' ');
    return ToUtf8(codes);
}

// Only cuts, where FitToWidth also pads. A negative count gives an empty text, which happens when
// DrawFullScreenEditor passes width - 10 on a very narrow screen.
std::string FirstCharacters(const std::string& text, int64_t count) {
    std::u32string codes = DecodeUtf8(text);
    if (count < 0) count = 0;
    if (codes.size() > static_cast<size_t>(count)) codes.resize(static_cast<size_t>(count));
    return ToUtf8(codes);
}

// Row and column are kept from 0 and shown from 1. The ^Q hint appears only when there is a text
// to quote.
std::string NormalStatus(const Node& node) {
    std::string status =
        " Line " + std::to_string(node.editorRow + 1) + "/" + std::to_string(LineCount(node)) +
        "  Col " + std::to_string(node.editorCol + 1) + "   ^Z save  Esc menu  ^Y delete line";
    if (!Var(node, "quote").empty()) status += "  ^Q quote";
    return status;
}

// True for an empty line too, since nothing but spaces is found in it.
bool IsBlank(const std::string& line) {
    return line.find_first_not_of(' ') == std::string::npos;
}

// One typed character: a key text of exactly one code point that is no control character.
bool TypedCharacter(const std::string& key, char32_t& out) {
    // Key names such as "UP" or "^K" decode to more than one code point, so an unhandled name is
    // never typed into the text.
    std::u32string codes = DecodeUtf8(key);
    if (codes.size() != 1) return false;
    out = codes[0];
    return out >= 32 && !(out >= 127 && out <= 159);
}

// What a key has to repaint: nothing, the status line and cursor, the row from, or everything from
// that line down. It counts only when the window didn't scroll; a scroll repaints all text rows.
enum class Redraw { Nothing, Status, OneRow, FromLine };

// Moves may leave editorCol past the end of a shorter line; the clamp in HandleFullScreenEditorKey
// puts that right, so UP and DOWN needn't look at lengths.
void MoveKey(Node& node, const std::string& key) {
    const int64_t last = LineCount(node) - 1;
    // One row less than the window, so a page move keeps a line of context: 24 rows give a window
    // of 20 and a step of 19.
    const int64_t page = EditorWindowHeight(node) - 1;
    if (key == "UP") {
        if (node.editorRow > 0) --node.editorRow;
    } else if (key == "DOWN") {
        if (node.editorRow < last) ++node.editorRow;
    } else if (key == "LEFT") {
        if (node.editorCol > 0) {
            --node.editorCol;
        } else if (node.editorRow > 0) {
            // At the start of a line, LEFT goes on to the end of the line above; RIGHT does the
            // reverse at a line's end.
            --node.editorRow;
            node.editorCol = LineLength(node, node.editorRow);
        }
    } else if (key == "RIGHT") {
        if (node.editorCol < LineLength(node, node.editorRow)) {
            ++node.editorCol;
        } else if (node.editorRow < last) {
            ++node.editorRow;
            node.editorCol = 0;
        }
    } else if (key == "HOME" || key == "^A") {
        node.editorCol = 0;
    } else if (key == "END" || key == "^E") {
        node.editorCol = LineLength(node, node.editorRow);
    } else if (key == "PGUP") {
        node.editorRow = std::max<int64_t>(0, node.editorRow - page);
    } else if (key == "PGDN") {
        node.editorRow = std::min(last, node.editorRow + page);
    }
}

// Splits the line at the cursor: at column 2, "hello" becomes "he" and "llo", with the cursor at
// the start of "llo". A text already at kEditorMaxLines stays as it is.
Redraw EnterKey(Node& node, int64_t& from) {
    if (node.editorLines.size() >= kEditorMaxLines) return Redraw::Status;
    std::u32string line = LineCodes(node, node.editorRow);
    const size_t col = std::min(static_cast<size_t>(node.editorCol), line.size());
    SetLineCodes(node, node.editorRow, line.substr(0, col));
    InsertEditorLineAfter(node, node.editorRow, ToUtf8(line.substr(col)));
    // Taken before the row moves down, since the upper half changed as well.
    from = node.editorRow;
    ++node.editorRow;
    node.editorCol = 0;
    return Redraw::FromLine;
}

// Within a line it removes the character left of the cursor. At column 0 it joins the line to the
// one above, and at the very start of the text it does nothing but refresh the status.
Redraw BackspaceKey(Node& node, int64_t& from) {
    if (node.editorCol > 0) {
        std::u32string line = LineCodes(node, node.editorRow);
        line.erase(static_cast<size_t>(node.editorCol - 1), 1);
        SetLineCodes(node, node.editorRow, line);
        --node.editorCol;
        from = node.editorRow;
        return Redraw::OneRow;
    }
    if (node.editorRow == 0) return Redraw::Status;
    const int64_t previous = node.editorRow - 1;
    // Measured before the join, as this is where the cursor belongs afterwards: joining "def" to
    // "abc" leaves it at column 3 of "abcdef".
    const int64_t join = LineLength(node, previous);
    SetEditorLine(node, previous,
                  EditorLineText(node, previous) + EditorLineText(node, node.editorRow));
    DeleteEditorLine(node, node.editorRow);
    // Row and column must be set before WrapEditorLine, which splits the cursor's line and may
    // carry the cursor down with the moved words.
    node.editorRow = previous;
    node.editorCol = join;
    WrapEditorLine(node);
    from = previous;
    return Redraw::FromLine;
}

// Removes the character under the cursor. At a line's end it pulls the next line up instead, and
// at the end of the last line there is nothing to remove.
Redraw DeleteKey(Node& node, int64_t& from) {
    std::u32string line = LineCodes(node, node.editorRow);
    if (node.editorCol < static_cast<int64_t>(line.size())) {
        line.erase(static_cast<size_t>(node.editorCol), 1);
        SetLineCodes(node, node.editorRow, line);
        from = node.editorRow;
        return Redraw::OneRow;
    }
    if (node.editorRow >= LineCount(node) - 1) return Redraw::Status;
    SetEditorLine(node, node.editorRow,
                  EditorLineText(node, node.editorRow) + EditorLineText(node, node.editorRow + 1));
    DeleteEditorLine(node, node.editorRow + 1);
    // Noted before the wrap, which can move editorRow to the line below and so hide the first
    // changed line.
    from = node.editorRow;
    WrapEditorLine(node);
    return Redraw::FromLine;
}

Redraw DeleteLineKey(Node& node, int64_t& from) {
    DeleteEditorLine(node, node.editorRow);
    // After the last line is deleted the cursor goes up one. DeleteEditorLine leaves at least one
    // line, so this can't fall below 0.
    if (node.editorRow >= LineCount(node)) node.editorRow = LineCount(node) - 1;
    node.editorCol = 0;
    from = node.editorRow;
    return Redraw::FromLine;
}

Redraw CharacterKey(Node& node, char32_t c, int64_t& from) {
    std::u32string line = LineCodes(node, node.editorRow);
    const size_t col = std::min(static_cast<size_t>(node.editorCol), line.size());
    line.insert(col, 1, c);
    SetLineCodes(node, node.editorRow, line);
    node.editorCol = static_cast<int64_t>(col) + 1;
    const int64_t before = node.editorRow;
    // The cursor is already past the new character here, so the wrap can tell whether it goes
    // along with the moved words.
    if (WrapEditorLine(node)) {
        // If the cursor moved down, the row above it is the split line. If it stayed, painting
        // starts one row higher than needed, or at row 0, and still covers both halves.
        from = std::max<int64_t>(0, node.editorRow - 1);
        from = std::min(from, before);
        return Redraw::FromLine;
    }
    from = node.editorRow;
    return Redraw::OneRow;
}

void MenuKey(Node& node, const std::string& key) {
    // Cleared before the key is looked at, so whichever key comes closes the menu.
    node.vars.erase("fseMenu");
    std::string upper = key;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (upper == "S") {
        LeaveFullScreenEditor(node, true);
    } else if (upper == "A") {
        LeaveFullScreenEditor(node, false);
    } else if (upper == "Q") {
        QuoteIntoFullScreenEditor(node);
    } else {
        // C and every key not listed above carry on: the normal status replaces the menu, and the
        // cursor returns from the status line to the text.
        DrawEditorStatusLine(node, "");
        PlaceEditorCursor(node);
    }
}

}  // namespace

int64_t EditorWidth(const Node& node) {
    // The right-hand column stays unused, so a full line doesn't set off the terminal's own wrap.
    // 80 columns give 79, 132 also give 79, and the result is at least 1.
    return std::clamp<int64_t>(node.cols - 1, 1, 79);
}
int64_t EditorWindowHeight(const Node& node) {
    // Three header rows and the status line are taken off: 24 rows leave 20, screen rows 4 to 23.
    return std::max<int64_t>(1, node.rows - 4);
}

std::string EditorLineText(const Node& node, int64_t index) {
    // An index outside the text reads as an empty line and SetEditorLine ignores it, so neither
    // reaches past the vector.
    if (index < 0 || index >= LineCount(node)) return "";
    return node.editorLines[static_cast<size_t>(index)];
}

void SetEditorLine(Node& node, int64_t index, const std::string& text) {
    if (index < 0 || index >= LineCount(node)) return;
    node.editorLines[static_cast<size_t>(index)] = text;
}

void InsertEditorLineAfter(Node& node, int64_t index, const std::string& text) {
    // An index at or past the last line appends.
    const int64_t at = index < 0 ? 0 : std::min(index + 1, LineCount(node));
    node.editorLines.insert(node.editorLines.begin() + at, text);
}

void DeleteEditorLine(Node& node, int64_t index) {
    if (index >= 0 && index < LineCount(node))
        node.editorLines.erase(node.editorLines.begin() + index);
    // Runs even when the index was outside the text, which keeps the rule that the cursor has a
    // line to stand on.
    if (node.editorLines.empty()) node.editorLines.emplace_back();
}

// Lines already in editorLines are kept and opened with the cursor at the top, so the same start
// works for a new text and for an existing one.
void StartFullScreenEditor(Node& node) {
    if (node.editorLines.empty()) node.editorLines.emplace_back();
    node.editorCol = node.editorRow = node.editorTop = 0;
    node.vars["quiet"] = "1";
    node.vars["fseMenu"] = "";
    DrawFullScreenEditor(node);
    node.state = kStateFullScreenEditor;
    node.step = kStepKey;
}

void DrawFullScreenEditor(Node& node) {
    const int64_t width = EditorWidth(node);
    ClearScreen(node);
    SetColour(node, 15, 1);
    EmitText(node, FitToWidth(" Writing to " + Var(node, "postTo"), width));
    ResetAttributes(node);
    MoveCursor(node, 1, 2);
    // "Subject: " takes 9 columns. At width 79 the subject gets at most 69 characters and the row
    // ends at column 78.
    RenderPipeText(node, "|08Subject: |15" +
                             WrittenText(FirstCharacters(Var(node, "postSubject"), width - 10)));
    MoveCursor(node, 1, 3);
    SetColour(node, 8, 0);
    std::string rule;
    for (int64_t i = 0; i < width; ++i) rule += "\u2500";
    EmitText(node, rule);
    ResetAttributes(node);
    // editorTop must be settled before the rows are drawn, because each row's place on the screen
    // is counted from it.
    ScrollEditorWindow(node);
    DrawEditorLinesFrom(node, node.editorTop);
}

void DrawEditorStatusLine(Node& node, const std::string& text) {
    // This leaves the cursor on the last row; callers that go on editing must follow with
    // PlaceEditorCursor.
    MoveCursor(node, 1, node.rows);
    SetColour(node, 0, 7);
    EmitText(node, FitToWidth(text.empty() ? NormalStatus(node) : text, EditorWidth(node)));
    ResetAttributes(node);
}

void PlaceEditorCursor(Node& node) {
    MoveCursor(node, node.editorCol + 1, node.editorRow - node.editorTop + kEditorTextTopRow);
}

void DrawEditorRow(Node& node, int64_t index) {
    const int64_t row = kEditorTextTopRow + index - node.editorTop;
    // Lines scrolled out of the window are skipped, so the header and the status line are never
    // overwritten.
    if (row < kEditorTextTopRow || row > node.rows - 1) return;
    MoveCursor(node, 1, row);
    if (index < LineCount(node)) {
        const std::string& line = node.editorLines[static_cast<size_t>(index)];
        size_t first = line.find_first_not_of(' ');
        // A line whose first character other than a space is '>' gets the quote colour, whether it
        // was quoted or typed.
        const bool quoted = first != std::string::npos && line[first] == '>';
        SetColour(node, quoted ? 3 : 7, 0);
        // The "~" below marks only the first row after the text. Rows further down print nothing
        // and are just cleared.
        EmitText(node, line);
    } else if (index == LineCount(node)) {
        SetColour(node, 8, 0);
        EmitText(node, "~");
    }
    // Clearing after the text, not before it, removes what is left of a longer old line without
    // blanking the row first.
    ClearToEndOfLine(node);
}

void DrawEditorLinesFrom(Node& node, int64_t index) {
    const int64_t last = node.editorTop + EditorWindowHeight(node) - 1;
    // Goes on to the bottom of the window even past the end of the text, so rows left behind by
    // deleted lines are wiped and the "~" moves up.
    for (int64_t i = std::max(index, node.editorTop); i <= last; ++i) DrawEditorRow(node, i);
    DrawEditorStatusLine(node, "");
    PlaceEditorCursor(node);
}

bool ScrollEditorWindow(Node& node) {
    const int64_t before = node.editorTop;
    const int64_t height = EditorWindowHeight(node);
    if (node.editorRow < node.editorTop) node.editorTop = node.editorRow;
    if (node.editorRow >= node.editorTop + height) node.editorTop = node.editorRow - height + 1;
    if (node.editorTop < 0) node.editorTop = 0;
    return node.editorTop != before;
}

bool WrapEditorLine(Node& node) {
    // A line holds one character less than the width, which leaves a column for the cursor after
    // its end. At width 79 the 79th character triggers the wrap.
    const int64_t most = EditorWidth(node) - 1;
    std::u32string line = LineCodes(node, node.editorRow);
    const int64_t length = static_cast<int64_t>(line.size());
    if (length <= most) return false;
    int64_t n = 0;
    // Finds the cut just after the last space among the first most characters.
    for (int64_t i = 0; i < most; ++i)
        if (line[static_cast<size_t>(i)] == U' ') n = i + 1;
    // A space too far left would leave a stub of a line, so a long word is cut hard instead: with
    // most at 78, a cut before 26 becomes 78.
    if (n < most / 3) n = most;
    std::u32string rest = line.substr(static_cast<size_t>(n));
    rest.erase(0, rest.find_first_not_of(U' ') == std::u32string::npos
                      ? rest.size()
                      : rest.find_first_not_of(U' '));
    std::u32string kept = line.substr(0, static_cast<size_t>(n));
    while (!kept.empty() && kept.back() == U' ') kept.pop_back();
    SetLineCodes(node, node.editorRow, kept);
    // With the text at kEditorMaxLines there is no line for the rest.
    const bool room = node.editorLines.size() < kEditorMaxLines;
    if (room) InsertEditorLineAfter(node, node.editorRow, ToUtf8(rest));
    if (node.editorCol > n) {
        if (room) {
            // Takes off what stayed above, including spaces dropped at the cut. For length 79 with
            // the cut at 71, the rest has 8 characters and a cursor at 79 lands at column 8.
            node.editorCol =
                std::max<int64_t>(0, node.editorCol - (length - static_cast<int64_t>(rest.size())));
            ++node.editorRow;
        } else {
            // The moved words were dropped: the cursor stays at the end of what is left.
            node.editorCol = static_cast<int64_t>(kept.size());
        }
    }
    return true;
}

void QuoteIntoFullScreenEditor(Node& node) {
    const std::string quote = Var(node, "quote");
    if (quote.empty()) return;
    // The quote goes in above the cursor's line, and at moves past each inserted line.
    int64_t at = node.editorRow;
    node.editorLines.insert(node.editorLines.begin() + at, Var(node, "quoteFrom") + " wrote:");
    ++at;
    for (const auto& line : QuotedLines(quote)) {
        // When the text reaches its limit, the remaining quoted lines are left out.
        if (node.editorLines.size() >= kEditorMaxLines) break;
        node.editorLines.insert(node.editorLines.begin() + at, "> " + line);
        ++at;
    }
    // at is now the line the cursor stood on before, pushed down below the quote.
    node.editorRow = at;
    node.editorCol = 0;
    ScrollEditorWindow(node);
    DrawEditorLinesFrom(node, node.editorTop);
}

void LeaveFullScreenEditor(Node& node, bool save) {
    // Blank lines at the end are dropped first, so a text of nothing but blank lines counts as
    // empty and is abandoned even when save is true.
    while (!node.editorLines.empty() && IsBlank(node.editorLines.back()))
        node.editorLines.pop_back();
    ClearScreen(node);
    if (save && !node.editorLines.empty()) {
        SaveEditorText(node);  // keeps notices waiting until its own lines are out
        return;
    }
    // Removed before the message and the key prompt, as the editor no longer owns the screen.
    node.vars.erase("quiet");
    PrintLine(node, "|12Abandoned.");
    node.editorLines.clear();
    PressAKey(node, EditReturnState(node));
}

void HandleFullScreenEditorKey(Node& node, const std::string& key) {
    // Checked before anything else: while the menu is open, even ^Z or an arrow key only closes
    // it.
    if (!Var(node, "fseMenu").empty()) {
        MenuKey(node, key);
        return;
    }
    // An empty text would make the upper bound of the row clamp below -1 + 1, which std::clamp
    // doesn't allow.
    if (node.editorLines.empty()) node.editorLines.emplace_back();
    Redraw redraw = Redraw::Nothing;
    int64_t from = node.editorRow;
    char32_t typed = 0;
    if (key == "ESC") {
        node.vars["fseMenu"] = "1";
        DrawEditorStatusLine(node, kMenuStatus);
        return;
    } else if (key == "^Z") {
        LeaveFullScreenEditor(node, true);
        return;
    } else if (key == "^Q") {
        QuoteIntoFullScreenEditor(node);
        return;
    } else if (key == "UP" || key == "DOWN" || key == "LEFT" || key == "RIGHT" || key == "HOME" ||
               key == "^A" || key == "END" || key == "^E" || key == "PGUP" || key == "PGDN") {
        MoveKey(node, key);
        redraw = Redraw::Status;
    } else if (key == "ENTER") {
        redraw = EnterKey(node, from);
    } else if (key == "BS") {
        redraw = BackspaceKey(node, from);
    } else if (key == "DEL") {
        redraw = DeleteKey(node, from);
    } else if (key == "^Y") {
        redraw = DeleteLineKey(node, from);
    } else if (TypedCharacter(key, typed)) {
        redraw = CharacterKey(node, typed, from);
    } else {
        return;  // keys that do nothing send nothing
    }

    // The row comes first, since the column's limit is that row's length. Going up from column 40
    // to a line of 10 characters ends at column 10.
    node.editorRow = std::clamp<int64_t>(node.editorRow, 0, LineCount(node) - 1);
    node.editorCol = std::clamp<int64_t>(node.editorCol, 0, LineLength(node, node.editorRow));
    // After a scroll every text line sits on another row, so the key's own smaller redraw is not
    // enough.
    if (ScrollEditorWindow(node)) {
        DrawEditorLinesFrom(node, node.editorTop);
        return;
    }
    switch (redraw) {
        case Redraw::OneRow:
            DrawEditorRow(node, from);
            DrawEditorStatusLine(node, "");
            PlaceEditorCursor(node);
            break;
        case Redraw::FromLine:
            DrawEditorLinesFrom(node, from);
            break;
        case Redraw::Status:
            DrawEditorStatusLine(node, "");
            PlaceEditorCursor(node);
            break;
        case Redraw::Nothing:
            break;
    }
}
