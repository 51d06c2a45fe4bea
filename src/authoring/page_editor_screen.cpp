// Drawing the page editor: the page rows through the viewer's ANSI renderer, the six status
// lines, the help block that follows the armed state, and the words for a cell's code.
#include "authoring/page_editor_screen.h"

#include "authoring/page_editor.h"
#include "core/page_number.h"
#include "core/text.h"
#include "core/utf8.h"
#include "teletext/charsets.h"
#include "teletext/editor_link.h"
#include "teletext/page_render.h"
#include "teletext/page_store.h"
#include "terminal/output.h"

namespace {

// Paints the editor in two parts: page rows through RenderPageAnsi on the left, and from column 43
// a panel of six status lines with a help block below. RedrawPageEditor clears the screen and
// hands the whole page to RedrawEditorRows, which renews row 0, renders the rows and ends in
// DrawEditorStatus. Node variables steer the panel: peL25 and peTab choose the help block, peDraw
// the sixth line, and peHelp holds which block was sent last. DrawEditorStatus has to come after
// other drawing, because it leaves the cursor on the edited cell.
const std::vector<std::string>& KeyBlock() {
    static const std::vector<std::string> rows = {
        "|08Tab |07attribute   |08F2 |07mosaic drawing",
        "|08^S  |07save        |08^Q |07leave",
        "|08^D  |07description |08^K |07access level",
        "|08^F  |07Fastext     |08^O |07carousel time",
        "|08^N ^P |07next / previous subpage",
        "|08^A  |07add subpage |08^X |07delete it",
        std::string("|08^T  |07import ") + kOnlineEditorName + " link  |08^U |07template",
        std::string("|08^E  |07show ") + kOnlineEditorName + " link",
        "|08^Y  |07clear the row  |08^L |07language",
        "|08^V  |07Level 2.5 colours and characters",
        "|08^R  |07DRCS: characters of your own",
    };
    return rows;
}

// A help block may have at most 14 rows: DrawEditorStatus starts it at row 8 and blanks leftovers
// only down to row 21, so the tail of a longer one would stay when a shorter one replaces it.
const std::vector<std::string> kAttributeBlock = {
    "|14Attribute: press a key",
    "|07r g y b m c w   |15text colour",
    "|07R G Y B M C W   |15graphics colour",
    "|07d |15double  |07n |15normal height",
    "|07f |15flash   |07s |15steady",
    "|07N |15new bg  |07K |15black bg",
    "|07p |15separated  |07o |15contiguous",
    "|07h |15hold    |07l |15release",
    "|07k |15conceal |07Tab |15a space",
};

const std::vector<std::string> kLevel25Block = {
    "|13Level 2.5: press a key",
    "|07f |15text colour here (0-31)",
    "|07b |15background here (0-31)",
    "|07r |15this row's colour",
    "|07s |15the screen's colour",
    "|07t |15colour table: 16-31 as RGB",
    "|07g |15smoothed mosaic (G3) here",
    "|07a |15accented letter here",
    "|07d |15DRCS character here (^R draws)",
    "|07p |15Level 3.5 font style from here",
    "|07x |15take this cell's away",
};

// Names sit in slots of six characters, and code % 8 picks the slot, so text code 3 and graphics
// code 19 both read from offset 18 and give "yellow". The padding spaces are then dropped. The
// code must not be negative.
std::string ColourName(int code) {
    static const std::string slots = "black red   green yellowblue  magentcyan  white ";
    std::string name = slots.substr(static_cast<size_t>(code % 8) * 6, 6);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

}  // namespace

void RedrawPageEditor(Node& node) {
    ClearScreen(node);
    node.vars.erase("peHelp");
    SetCursorVisible(node, true);
    RedrawEditorRows(node, 0, 24);
}

// The range grows by one row on each side and is held within 0-24: a change in row 5 draws rows 4
// to 6, one in row 0 draws rows 0 and 1. Page rows count from 0 and terminal rows from 1, hence
// from + 1 as the screen row.
void RedrawEditorRows(Node& node, int64_t first, int64_t last) {
    TeletextPage& page = PageEditBuffer(node);
    // The header goes into the edit buffer itself, so it has to be written before the rows are
    // rendered from that buffer.
    WritePageHeader(page, page.page, page.subpage, VarInt(node, "peSubs"));
    const int64_t from = first > 0 ? first - 1 : 0;
    const int64_t to = last < 24 ? last + 1 : 24;
    RenderPageAnsi(node, page, 1, from + 1, true, from, to, false);
    DrawEditorStatus(node);
}

// Clearing after the text, not before, removes what a longer earlier line left behind without
// blanking the line first. Starting at column 43 keeps the page's own columns 1-40 untouched.
void PutStatusLine(Node& node, int64_t row, const std::string& text) {
    MoveCursor(node, 43, row);
    RenderPipeText(node, text);
    ClearToEndOfLine(node);
}

void DrawEditorStatus(Node& node) {
    const TeletextPage& page = PageEditBuffer(node);
    const int64_t r = node.editorRow, c = node.editorCol;
    const int s = NationalSetIndex(page.language, page.region);
    // Subpages are stored from 0 and shown from 1, so stored subpage 0 reads as 1.
    std::string line = "|15Page |14" + PageNumberText(static_cast<int>(page.page)) +
                       "|07  subpage |15" + std::to_string(page.subpage + 1) + "|07 of |15" +
                       Var(node, "peSubs");
    if (!Var(node, "peDirty").empty()) line += "  |12*";
    PutStatusLine(node, 1, line);
    // The description is decoded before it is cut, so 36 counts characters and no UTF-8 sequence
    // is split. From column 43 it reaches column 78 at the furthest.
    PutStatusLine(node, 2, "|08" + ToUtf8(DecodeUtf8(page.description).substr(0, 36)));
    PutStatusLine(node, 3,
                  page.accessLevel < 1
                      ? std::string("|08Anyone can see it")
                      : "|12Closed user group: level " + std::to_string(page.accessLevel) + "+");
    PutStatusLine(node, 4,
                  std::string("|08Characters: |07") + NationalOptionSets[s].name +
                      (page.level25 ? "  |13Level 2.5" : ""));
    PutStatusLine(node, 5,
                  "|07Row |15" + std::to_string(r) + "|07 col |15" + std::to_string(c) +
                      "|07: |11" + DescribeCellCode(GetCell(page, r, c), s));
    if (!Var(node, "peDraw").empty())
        PutStatusLine(node, 6,
                      std::string("|10Mosaic drawing |07(q w / a s / z x)") +
                          (IsGraphicsModeAt(page, r, c) ? "" : " |12needs a graphics colour"));
    else
        PutStatusLine(node, 6, "|07Typing text");
    // An armed Level 2.5 key wins over an armed attribute key when both variables are set.
    const char* shown = !Var(node, "peL25").empty()   ? "l25"
                        : !Var(node, "peTab").empty() ? "tab"
                                                      : "keys";
    // The help block is sent only when it is not the one on the screen already ("peHelp",
    // forgotten whenever the screen is cleared), so a typed key costs its rows and six lines.
    if (Var(node, "peHelp") != shown) {
        // The three block names differ in their first letter, so that letter is enough to choose;
        // a new block needs a first letter of its own.
        const std::vector<std::string>& block = shown[0] == 'l'   ? kLevel25Block
                                                : shown[0] == 't' ? kAttributeBlock
                                                                  : KeyBlock();
        int64_t row = 8;
        for (const std::string& text : block) PutStatusLine(node, row++, text);
        for (; row <= 21; ++row) PutStatusLine(node, row, "");
        node.vars["peHelp"] = shown;
    }
    ResetAttributes(node);
    // Each status line moved the cursor, so it is put back last, with 1 added because the editor
    // counts rows and columns from 0.
    MoveCursor(node, c + 1, r + 1);
}

// A code from 32 up can show as a character or as a mosaic, so both are given. The mask is written
// from bit 5 down to bit 0: a mask of 5 reads 000101. Lower codes are looked up by name first,
// then as colour ranges, and one with no name, such as 14, comes out as "code 14".
std::string DescribeCellCode(int code, int set) {
    if (code >= 32) {
        std::string mask;
        const int m = MosaicMask(code);
        for (int bit = 5; bit >= 0; --bit) mask += (m >> bit) & 1 ? '1' : '0';
        std::string ch;
        AppendUtf8(ch, NationalCharToUnicode(code, set));
        return "'" + ch + "' / mosaic " + mask;
    }
    switch (code) {
        case 0:
            return "black text (2.5)";
        case 16:
            return "black graphics (2.5)";
        case 8:
            return "flash";
        case 9:
            return "steady";
        case 10:
            return "end box";
        case 11:
            return "start box";
        case 12:
            return "normal height";
        case 13:
            return "double height";
        case 24:
            return "conceal";
        case 25:
            return "contiguous graphics";
        case 26:
            return "separated graphics";
        case 28:
            return "black background";
        case 29:
            return "new background";
        case 30:
            return "hold graphics";
        case 31:
            return "release graphics";
        default:
            break;
    }
    if (code >= 1 && code <= 7) return ColourName(code) + " text";
    if (code >= 17 && code <= 23) return ColourName(code) + " graphics";
    return "code " + std::to_string(code);
}

// Scans the cells left of the column, and the last colour code found decides. With 17 in column 0
// and 2 in column 5, columns 1 to 5 are in graphics mode and column 6 is not. The cell at the
// column itself does not count, and column 0 gives false.
bool IsGraphicsModeAt(const TeletextPage& page, int64_t row, int64_t column) {
    bool graphics = false;
    for (int64_t c = 0; c < column; ++c) {
        const int code = GetCell(page, row, c);
        if (code >= 1 && code <= 7) graphics = false;
        if (code >= 17 && code <= 23) graphics = true;
    }
    return graphics;
}
