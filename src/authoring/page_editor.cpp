// The page editor's way in, the opening of a subpage, its keys (cursor, typing, mosaic
// drawing, the attribute menu) and the change mark. Questions and saving: page_editor_ask.cpp.
#include "authoring/page_editor.h"

#include "authoring/drcs_editor.h"
#include "authoring/feed_pages.h"
#include "authoring/page_editor_screen.h"
#include "authoring/page_level25.h"
#include "authoring/page_templates.h"
#include "core/page_number.h"
#include "core/text.h"
#include "core/utf8.h"
#include "teletext/charsets.h"
#include "teletext/editor_link.h"
#include "teletext/page_store.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

// Runs an editing session on a private copy of one teletext subpage. TakePageToEdit checks the
// typed number and the terminal, OpenPageEditor fills the node's buffer and puts the node in the
// key state, and PageEditorInput then handles one key at a time, changing the buffer or asking a
// question. Modes live in the node's variables: peTab and peL25 claim just the next key, peDraw
// stays until switched off, and peDirty says the buffer holds unsaved changes. Opening a subpage
// overwrites the buffer, so unsaved work has to be saved before a move.
TeletextPage PageEditBuffers[kNodeSlots];

namespace {

// The key is text because one entry is the named key TAB. Case matters: "r" gives code 1 and "R"
// gives 17, the text and mosaic forms of the same colour.
struct AttributeKey {
    const char* key;
    int code;
};
constexpr AttributeKey kAttributeKeys[] = {
    {"d", 13}, {"n", 12}, {"f", 8},  {"s", 9},  {"N", 29},   {"K", 28}, {"p", 26},
    {"o", 25}, {"h", 30}, {"l", 31}, {"k", 24}, {"TAB", 32}, {"R", 17}, {"G", 18},
    {"Y", 19}, {"B", 20}, {"M", 21}, {"C", 22}, {"W", 23},   {"r", 1},  {"g", 2},
    {"y", 3},  {"b", 4},  {"m", 5},  {"c", 6},  {"w", 7},
};

void RowRedraw(Node& node) {
    MarkPageEdited(node);
    RedrawEditorRows(node, node.editorRow, node.editorRow);
}

// Stops at column 39 without wrapping, so further typing there replaces the last cell.
void MoveRight(Node& node) {
    if (node.editorCol < 39) ++node.editorCol;
}

// The keys q w, a s and z x lie on the keyboard as the six blocks lie in a cell, two across and
// three down. The last block is 64, not 32, because bit 32 is already set in every mosaic code.
// Returns 0 for other keys.
int SextantBit(char32_t key) {
    switch (key) {
        case U'q':
            return 1;
        case U'w':
            return 2;
        case U'a':
            return 4;
        case U's':
            return 8;
        case U'z':
            return 16;
        case U'x':
            return 64;
        default:
            return 0;
    }
}

// In drawing mode the six block keys switch blocks in the cell and other characters are typed as
// usual.
void TypeKey(Node& node, char32_t ch) {
    TeletextPage& page = PageEditBuffer(node);
    const bool drawing = !Var(node, "peDraw").empty();
    const int bit = drawing ? SextantBit(LowerCodePoint(ch)) : 0;
    if (bit != 0) {
        int base = GetCell(page, node.editorRow, node.editorCol);
        // Control codes and 64 to 95 are not mosaic patterns, so drawing over them starts from a
        // blank cell.
        if (base < 32 || (base >= 64 && base <= 95)) base = 32;
        // The exclusive or switches a block on or off: on a blank 32, "q" gives 33, "x" then gives
        // 97, and "q" again leaves 96. The cursor stays put so that several blocks can go into one
        // cell.
        SetCell(page, node.editorRow, node.editorCol, base ^ bit);
        return RowRedraw(node);
    }
    const int code = drawing && ch == U' '
                         ? 32
                         : CharToTeletext(ch, NationalSetIndex(page.language, page.region));
    // The character is stored as its code in the page's own national set, so the same key can give
    // a different code after ^L.
    SetCell(page, node.editorRow, node.editorCol, code);
    MoveRight(node);
    RowRedraw(node);
}

// ^N, ^P and ^A: a changed buffer is saved first; when that fails the editor stays put, so the
// changes are not dropped by the move.
void SubpageKey(Node& node, const std::string& key) {
    TeletextPage& page = PageEditBuffer(node);
    if (!Var(node, "peDirty").empty() && !SaveEditedPage(node)) {
        DrawEditorStatus(node);
        return ShowEditorMessage(node, kSaveFailedText);
    }
    // Copied out after the save, which may give the buffer a new subpage number, and before
    // OpenPageEditor clears the buffer that page refers to.
    const int64_t number = page.page, i = page.subpage;
    const int64_t n = CountSubpages(number);
    if (key == "^N") {
        if (i + 1 < n) return OpenPageEditor(node, number, i + 1);
    } else if (key == "^P") {
        if (i >= 1) return OpenPageEditor(node, number, i - 1);
    } else {
        // An unchanged page that isn't stored yet is saved first, so it becomes subpage 0 and the
        // added one is subpage 1.
        if (n == 0 && !SaveEditedPage(node)) {
            DrawEditorStatus(node);
            return ShowEditorMessage(node, kSaveFailedText);
        }
        // Subpages count from 0, so the fresh count is the first free number; nothing is stored
        // there and the editor opens a blank subpage.
        return OpenPageEditor(node, number, CountSubpages(number));
    }
    DrawEditorStatus(node);
}

std::string FastextInitial(const TeletextPage& page) {
    std::string s;
    for (int i = 0; i < 5; ++i) {
        if (i) s += ' ';
        s += PageNumberText(static_cast<int>(page.fastext[i]));
    }
    return s;
}

}  // namespace

// Numbers outside the table share slot 0, so the index is always in range.
TeletextPage& PageEditBuffer(const Node& node) {
    if (node.number <= 0 || node.number >= kNodeSlots) return PageEditBuffers[0];
    return PageEditBuffers[node.number];
}

// The feed test comes first, so its message wins if a number is in both groups.
std::string PageRefusal(int64_t page) {
    if (FeedPageNumbers.count(page))
        return "|12" + PageNumberText(static_cast<int>(page)) +
               " is made from a live feed. (The feeds are in orvik.ini.)";
    if (IsLivePage(page))
        return "|12" + PageNumberText(static_cast<int>(page)) + " is a live page: Orvik makes it.";
    return "";
}

void TakePageToEdit(Node& node, const std::string& line) {
    const std::string typed = TrimSpaces(line);
    if (typed.empty() || typed == "\x1b") return GoToState(node, kStateSysopMenu);
    const int page = ParsePageNumber(UpperAscii(typed));
    std::string refusal;
    if (page < 0)
        refusal = "|12A page number is three characters, 100 to 8FF.";
    else
        refusal = PageRefusal(page);
    // The terminal is checked only when the number was accepted, so one reason is shown at a time.
    if (refusal.empty() && (node.cols < 80 || node.rows < 25 || !node.ansi))
        refusal = "|12The page editor needs an ANSI terminal of 80 x 25 or more.";
    if (!refusal.empty()) {
        PrintLine(node, refusal);
        return PressAKey(node, kStateSysopMenu);
    }
    OpenPageEditor(node, page, 0);
}

// There are three cases. A stored subpage is copied whole; a new subpage of an existing page
// starts blank but takes the settings of subpage 0; a new page keeps the defaults set at the top.
// Nothing is added to the store here, so leaving without a change creates no page.
void OpenPageEditor(Node& node, int64_t number, int64_t subpage) {
    const int64_t n = CountSubpages(number);
    TeletextPage& buf = PageEditBuffer(node);
    ClearPage(buf, number, subpage);
    // These fields are reset one by one because the buffer still holds whatever this node edited
    // last.
    buf.description = "Page " + PageNumberText(static_cast<int>(number));
    buf.cycleSeconds = 8;
    buf.accessLevel = 0;
    buf.sourceFile.clear();
    buf.fastext = {};
    buf.links = {};
    buf.pageFunction = 0;
    buf.gpopPage = buf.popPage = buf.gdrcsPage = buf.drcsPage = 0;
    const TeletextPage* stored = FindSubpage(number, subpage);
    if (stored) {
        buf.cells = stored->cells;
        buf.description = stored->description;
        buf.cycleSeconds = stored->cycleSeconds;
        buf.accessLevel = stored->accessLevel;
        buf.sourceFile = stored->sourceFile;
        buf.fastext = stored->fastext;
        buf.links = stored->links;
        CopyPageAttributes(*stored, buf);
    } else if (const TeletextPage* first = n > 0 ? FindSubpage(number, 0) : nullptr) {
        // The description, cycle time, level and file belong to the whole page, and saving writes
        // them to every subpage, so a new one must start with the same values.
        buf.description = first->description;
        buf.cycleSeconds = first->cycleSeconds;
        buf.accessLevel = first->accessLevel;
        buf.sourceFile = first->sourceFile;
        buf.language = first->language;
        buf.region = first->region;
    }
    if (buf.cells.size() != kPageCells) buf.cells.assign(kPageCells, ' ');
    // Counts the unsaved subpage too: the third one, opened on a page with two stored, shows as
    // one of 3.
    node.vars["peSubs"] = std::to_string(stored ? n : n + 1);
    node.vars["peDirty"] = "";
    node.vars["peTab"] = "";
    node.editorCol = 0;
    node.editorRow = 1;
    node.state = kStatePageEditor;
    node.step = kStepKey;
    node.vars["quiet"] = "1";
    RedrawPageEditor(node);
}

void MarkPageEdited(Node& node) {
    node.vars["peDirty"] = "1";
}

// Writes a spacing attribute into the cell under the cursor, taking up that cell. A key that isn't
// in the table changes nothing.
void HandleAttributeKey(Node& node, const std::string& key) {
    for (const AttributeKey& a : kAttributeKeys) {
        if (key != a.key) continue;
        SetCell(PageEditBuffer(node), node.editorRow, node.editorCol, a.code);
        MarkPageEdited(node);
        MoveRight(node);
        return;
    }
}

void PageEditorInput(Node& node, const std::string& key) {
    TeletextPage& page = PageEditBuffer(node);
    if (!Var(node, "peL25").empty()) {
        // Cleared before the key is handled, so the mode covers one key, and a handler that wants
        // another can set it again.
        node.vars["peL25"] = "";
        return HandleLevel25Key(node, key);
    }
    if (!Var(node, "peTab").empty()) {
        node.vars["peTab"] = "";
        const int64_t row = node.editorRow;
        HandleAttributeKey(node, key);
        return RedrawEditorRows(node, row, row);
    }
    // References into the node: changing row or col below moves the cursor itself.
    int64_t& row = node.editorRow;
    int64_t& col = node.editorCol;
    if (key == "UP") {
        if (row > 1) --row;
    } else if (key == "DOWN") {
        if (row < 24) ++row;
    } else if (key == "LEFT") {
        if (col > 0) --col;
    } else if (key == "RIGHT") {
        if (col < 39) ++col;
    } else if (key == "HOME") {
        col = 0;
    } else if (key == "END") {
        col = 39;
    } else if (key == "ENTER") {
        col = 0;
        if (row < 24) ++row;
    } else if (key == "TAB") {
        node.vars["peTab"] = "1";
    } else if (key == "^V") {
        node.vars["peL25"] = "1";
    } else if (key == "F2" || key == "^G") {
        node.vars["peDraw"] = Var(node, "peDraw").empty() ? "1" : "";
    } else if (key == "BS") {
        // In column 0 the cursor stays and that cell is blanked. Neither BS nor DEL shifts the
        // rest of the row.
        if (col > 0) --col;
        SetCell(page, row, col, 32);
        return RowRedraw(node);
    } else if (key == "DEL") {
        SetCell(page, row, col, 32);
        return RowRedraw(node);
    } else if (key == "^Y") {
        ClearRow(page, row);
        return RowRedraw(node);
    } else if (key == "^S") {
        const bool saved = SaveEditedPage(node);
        DrawEditorStatus(node);
        if (!saved) ShowEditorMessage(node, kSaveFailedText);
        return;
    } else if (key == "^Q") {
        // An unchanged buffer leaves at once; otherwise the answer goes to AnswerQuit.
        if (Var(node, "peDirty").empty()) {
            SetCursorVisible(node, true);
            return GoToState(node, kStateSysopMenu);
        }
        return AskEditorQuestion(node, "quit", "|14Save first? |15Y|07/|15N|07 (Esc stays) |15", 1,
                                 "");
    } else if (key == "^L") {
        // The language runs through 0 to 6 and round again. The cell codes stay the same but may
        // show other characters, so the whole page is redrawn.
        page.language = (page.language + 1) % 7;
        page.region = 0;
        MarkPageEdited(node);
        return RedrawEditorRows(node, 0, 24);
    } else if (key == "^D") {
        // The name given with each question is what PageEditorPromptInput later matches, so the
        // two must agree.
        return AskEditorQuestion(node, "desc", "|07Description: |15", 60, page.description);
    } else if (key == "^K") {
        return AskEditorQuestion(node, "level", "|07Lowest level (0 anyone): |15", 3,
                                 std::to_string(page.accessLevel));
    } else if (key == "^O") {
        return AskEditorQuestion(node, "cycle", "|07Seconds a subpage: |15", 3,
                                 std::to_string(page.cycleSeconds));
    } else if (key == "^T") {
        return AskEditorQuestion(node, "import",
                                 std::string("|07") + kOnlineEditorName + " link: |15", 2000, "");
    } else if (key == "^U") {
        std::vector<std::string> names;
        ListTemplates(names);
        std::string list;
        for (const std::string& name : names) list += name + " ";
        // Stored with its trailing space; only the copy for the prompt is trimmed.
        node.vars["peTpl"] = list;
        if (!list.empty()) list.pop_back();
        return AskEditorQuestion(node, "template", "|07Template (" + list + "): |15", 20, "");
    } else if (key == "^F") {
        return AskEditorQuestion(node, "fastext", "|07Red Green Yellow Cyan Index: |15", 24,
                                 FastextInitial(page));
    } else if (key == "^X") {
        return AskEditorQuestion(node, "delete", "|12Delete this subpage? |15Y|07/|15N |15", 1, "");
    } else if (key == "^R") {
        // A DRCS page of 0 means none is linked yet, so the number is asked for first.
        if (page.drcsPage != 0) return OpenDrcsEditor(node, page.drcsPage);
        return AskEditorQuestion(node, "drcspage", "|07DRCS page to make or edit (eg 1F0): |15", 3,
                                 "");
    } else if (key == "^E") {
        MoveCursor(node, 1, 26);
        RenderPipeText(node, "|07" + OnlineEditorLink(page));
        ClearToEndOfLine(node);
        node.vars.erase("peHelp");  // a long link may scroll a short screen: draw the help again
    } else if (key == "^N" || key == "^P" || key == "^A") {
        return SubpageKey(node, key);
    } else {
        const std::u32string typed = DecodeUtf8(key);
        // Named keys that no branch knows decode to several characters and are ignored, as are
        // control characters.
        if (typed.size() == 1 && typed[0] >= 32) return TypeKey(node, typed[0]);
    }
    DrawEditorStatus(node);
}
