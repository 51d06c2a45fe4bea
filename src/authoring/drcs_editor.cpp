// The DRCS editor: opening a DRCS page (refusing live and feed pages), its keys, the pixel
// access, saving the page and drawing the grid, the status and the 48 characters as mosaics.
#include "authoring/drcs_editor.h"

#include "authoring/page_editor.h"
#include "authoring/page_editor_screen.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "teletext/page_store.h"
#include "teletext/row_decode.h"
#include "teletext/tti_file.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

TeletextPage DrcsEditBuffers[kNodeSlots];

namespace {

TeletextPage& DrcsBuffer(const Node& node) {
    // A node number out of range shares slot 0, so the reference is valid for any node.
    if (node.number <= 0 || node.number >= kNodeSlots) return DrcsEditBuffers[0];
    return DrcsEditBuffers[node.number];
}

void BackToPageEditor(Node& node) {
    node.vars.erase("drAsk");
    node.state = kStatePageEditor;
    node.step = kStepKey;
    RedrawPageEditor(node);
}

// Leaving with changes: a stored page that is not a DRCS page is asked about first, so a
// mistyped number doesn't turn a text page into pixel data.
void Leave(Node& node) {
    const TeletextPage& buf = DrcsBuffer(node);
    if (!Var(node, "drDirty").empty()) {
        const TeletextPage* stored = FindSubpage(buf.page, 0);
        // Tests the stored record, since OpenDrcsEditor sets the buffer's function to 5 whatever
        // the page was. A new page or one that is already DRCS is saved without a question.
        if (stored && stored->pageFunction != 5) {
            // Makes DrcsEditorInput read the next input as the answer and not as an editing key.
            node.vars["drAsk"] = "quit";
            MoveCursor(node, 1, 23);
            ClearToEndOfLine(node);
            return AskLine(node, "|14Save first? |15Y|07/|15N|07 (Esc stays) |15", kStateDrcsEditor,
                           1, "");
        }
        SaveDrcsPage(node);
    }
    BackToPageEditor(node);
}

void FlipAll(TeletextPage& page, int n) {
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) SetDrcsPixel(page, n, x, y, !GetDrcsPixel(page, n, x, y));
}

void SwapPixels(TeletextPage& page, int n, int x1, int y1, int x2, int y2) {
    // Kept aside because the next line overwrites the first pixel.
    const int a = GetDrcsPixel(page, n, x1, y1);
    SetDrcsPixel(page, n, x1, y1, GetDrcsPixel(page, n, x2, y2));
    SetDrcsPixel(page, n, x2, y2, a);
}

}  // namespace

// Character 5, pixel x 8, y 3 lies in row 3, column 20 + 6 + 1 = 27, under bit 1 << 3 = 8. Nothing
// is range-checked: the caller keeps n in 0..47, x in 0..11 and y in 0..9, which reach rows 1 to
// 24 and columns 0 to 39.
void SetDrcsPixel(TeletextPage& page, int n, int x, int y, bool on) {
    const int row = n / 2 + 1, column = (n % 2) * 20 + 2 * y + x / 6;
    const int bit = 1 << (5 - x % 6);
    // Only the six pixel bits are taken, so the other five pixels survive and 0x40 can be added
    // back without a carry.
    int bits = GetCell(page, row, column) & 0x3F;
    bits = on ? bits | bit : bits & ~bit;
    SetCell(page, row, column, bits + 0x40);
}

// Uses the same mapping as SetDrcsPixel; the two must change together, along with the cell walk in
// DrcsCharAsMosaic. The result is 0 or 1.
int GetDrcsPixel(const TeletextPage& page, int n, int x, int y) {
    const int row = n / 2 + 1, column = (n % 2) * 20 + 2 * y + x / 6;
    return (GetCell(page, row, column) >> (5 - x % 6)) & 1;
}

void OpenDrcsEditor(Node& node, int64_t page) {
    const std::string refusal = PageRefusal(page);
    if (!refusal.empty()) {
        // The page editor is redrawn before the message is shown, so that the redraw doesn't wipe
        // it.
        node.state = kStatePageEditor;
        node.step = kStepKey;
        RedrawPageEditor(node);
        return ShowEditorMessage(node, refusal);
    }
    TeletextPage& buf = DrcsBuffer(node);
    ClearPage(buf, page, 0);
    // Emptied so that a new page doesn't inherit the file of the page edited before in this slot.
    // SaveDrcsPage makes a name from the page number when it finds this empty.
    buf.sourceFile.clear();
    if (const TeletextPage* stored = FindSubpage(page, 0)) {
        buf.cells = stored->cells;
        buf.sourceFile = stored->sourceFile;
        buf.description = stored->description;
    } else {
        buf.description = "DRCS characters";
    }
    buf.pageFunction = 5;
    // Each cell below 64 becomes 64, six pixels off, so a text page's spaces (32) turn blank.
    // Higher codes stay and show as pixels: 65 lights the last of its six. Row 0 holds no
    // characters and is left alone.
    for (int row = 1; row < kPageRows; ++row)
        for (int c = 0; c < kPageColumns; ++c)
            if (GetCell(buf, row, c) < 64) SetCell(buf, row, c, 64);
    // The character and pixel position live in the node's variables as text; DrcsEditorInput reads
    // them for each key and writes them back before drawing.
    node.vars["drN"] = "0";
    node.vars["drX"] = "0";
    node.vars["drY"] = "0";
    node.vars["drDirty"] = "";
    node.vars.erase("drAsk");
    node.state = kStateDrcsEditor;
    node.step = kStepKey;
    node.vars["quiet"] = "1";
    ShowDrcsEditor(node);
}

void DrcsEditorInput(Node& node, const std::string& typed) {
    TeletextPage& buf = DrcsBuffer(node);
    if (Var(node, "drAsk") == "quit") {
        node.vars.erase("drAsk");
        node.step = kStepKey;
        // Only the first letter counts, in either case. Any other answer, an empty one too, keeps
        // the edits and draws the whole screen again, because the question was written over it.
        const std::string k = UpperAscii(TrimSpaces(typed).substr(0, 1));
        if (k == "Y") {
            SaveDrcsPage(node);
            return BackToPageEditor(node);
        }
        if (k == "N") return BackToPageEditor(node);
        return ShowDrcsEditor(node);
    }
    const std::string key = UpperAscii(typed);
    int n = static_cast<int>(VarInt(node, "drN")), x = static_cast<int>(VarInt(node, "drX")),
        y = static_cast<int>(VarInt(node, "drY"));
    if (key == "^Q" || key == "ESC" || key == "Q") return Leave(node);
    if (key == "UP") {
        if (y > 0) --y;
    } else if (key == "DOWN") {
        if (y < 9) ++y;
    } else if (key == "LEFT") {
        if (x > 0) --x;
    } else if (key == "RIGHT") {
        if (x < 11) ++x;
    } else if (key == " " || key == "ENTER") {
        SetDrcsPixel(buf, n, x, y, !GetDrcsPixel(buf, n, x, y));
        node.vars["drDirty"] = "1";
        // Space moves on to the right for drawing a run of pixels and stops at column 11, while
        // ENTER changes the pixel and stays.
        if (key == " " && x < 11) ++x;
    } else if (key == "N") {
        n = (n + 1) % 48;
    } else if (key == "P") {
        // Adding 47 steps back by one without going negative: 0 becomes 47 and 5 becomes 4.
        n = (n + 47) % 48;
    } else if (key == "C") {
        for (int yy = 0; yy < 10; ++yy)
            for (int xx = 0; xx < 12; ++xx) SetDrcsPixel(buf, n, xx, yy, false);
        node.vars["drDirty"] = "1";
    } else if (key == "I") {
        FlipAll(buf, n);
        node.vars["drDirty"] = "1";
    } else if (key == "H") {
        // Goes only halfway, since a full pass would swap each pair back. Column 0 trades with 11
        // and column 5 with 6.
        for (int xx = 0; xx < 6; ++xx)
            for (int yy = 0; yy < 10; ++yy) SwapPixels(buf, n, xx, yy, 11 - xx, yy);
        node.vars["drDirty"] = "1";
    } else if (key == "V") {
        // Five rows for the same reason: row 0 trades with 9 and row 4 with 5.
        for (int yy = 0; yy < 5; ++yy)
            for (int xx = 0; xx < 12; ++xx) SwapPixels(buf, n, xx, yy, xx, 9 - yy);
        node.vars["drDirty"] = "1";
    } else if (key == "^S") {
        SaveDrcsPage(node);
    }
    node.vars["drN"] = std::to_string(n);
    node.vars["drX"] = std::to_string(x);
    node.vars["drY"] = std::to_string(y);
    DrawDrcsEditor(node);
}

// The record is put into PageStore, with its file name, before the write, because
// WriteTtiFileWhole is told only which file to write.
bool SaveDrcsPage(Node& node) {
    TeletextPage& buf = DrcsBuffer(node);
    const int64_t number = buf.page;
    TeletextPage* rec = FindSubpage(number, 0);
    if (!rec) {
        PageStore.emplace_back();
        rec = &PageStore.back();
        ClearPage(*rec, number, 0);
    }
    rec->cells = buf.cells;
    rec->pageFunction = 5;
    std::string file = buf.sourceFile;
    if (file.empty())
        file = BoardSettings.pages_dir + "P" + PageNumberText(static_cast<int>(number)) + ".tti";
    rec->sourceFile = file;
    rec->description = buf.description;
    // The whole file, so the other pages a shared file holds are written back too.
    if (!WriteTtiFileWhole(file)) return false;
    // Reached only after a successful write, so a failed save leaves the page marked as changed.
    // ReloadPages comes last, and rec isn't used after it because the reload may replace the
    // store's records.
    buf.sourceFile = file;
    node.vars["drDirty"] = "";
    LogLine("node " + std::to_string(node.number) + ": " + node.handle + " saved DRCS page " +
            PageNumberText(static_cast<int>(number)));
    ReloadPages();
    return true;
}

// Draws the parts that stay the same, then leaves the rest to DrawDrcsEditor, which runs alone
// after each key and so must overwrite its own old output without a screen clear.
void ShowDrcsEditor(Node& node) {
    const TeletextPage& buf = DrcsBuffer(node);
    ClearScreen(node);
    SetCursorVisible(node, false);
    ShowTitleBar(node, "DRCS characters: page " + PageNumberText(static_cast<int>(buf.page)));
    const struct {
        int column, row;
        const char* text;
    } lines[] = {
        {31, 7, "|08arrows |07move   |08Space |07pixel on/off"},
        {31, 8, "|08N P |07next, previous character"},
        {31, 9, "|08C |07clear  |08I |07invert  |08H V |07flip"},
        {31, 10, "|08^S |07save the page  |08^Q |07back"},
        {31, 12, "|07In the page editor, |15^V d|07 puts"},
        {31, 13, "|07one in a cell."},
        {3, 15, "|08The 48, as terminals show them:"},
    };
    for (const auto& l : lines) {
        MoveCursor(node, l.column, l.row);
        RenderPipeText(node, l.text);
    }
    DrawDrcsEditor(node);
}

void DrawDrcsEditor(Node& node) {
    const TeletextPage& buf = DrcsBuffer(node);
    const int n = static_cast<int>(VarInt(node, "drN")), cx = static_cast<int>(VarInt(node, "drX")),
              cy = static_cast<int>(VarInt(node, "drY"));
    // A pixel is two characters wide to look about square, so the grid fills columns 3 to 26 of
    // rows 4 to 13 and stays clear of the help at column 31.
    for (int y = 0; y < 10; ++y) {
        MoveCursor(node, 3, y + 4);
        std::string row;
        for (int x = 0; x < 12; ++x) {
            const bool on = GetDrcsPixel(buf, n, x, y);
            if (x == cx && y == cy)
                row += on ? "|14|19[]" : "|14|16[]";
            else
                row += on ? "|15██" : "|08··";
        }
        RenderPipeText(node, row);
        ResetAttributes(node);
    }
    MoveCursor(node, 31, 4);
    RenderPipeText(node, std::string("|07Character |15") + (n < 10 ? " " : "") + std::to_string(n) +
                             "|07 of 48");
    ClearToEndOfLine(node);
    MoveCursor(node, 31, 5);
    RenderPipeText(node, "|07pixel |15" + std::to_string(cx) + "," + std::to_string(cy) +
                             (Var(node, "drDirty").empty() ? "" : "   |12*"));
    ClearToEndOfLine(node);
    for (int strip = 0; strip < 2; ++strip) {
        MoveCursor(node, 3, 16 + 2 * strip);
        // Each strip holds 24 characters with a space after each. Character 30 is in the second
        // strip, on row 18 at column 3 + 6 * 2 = 15.
        for (int k = strip * 24; k < strip * 24 + 24; ++k) {
            RenderPipeText(node, k == n ? "|14|17" : "|11|16");
            // Reads the buffer, so unsaved pixels show here too.
            EmitChar(node, DrcsCharAsMosaic(buf, k, node.charset != kCharsetUtf8));
            RenderPipeText(node, "|16 ");
        }
        ResetAttributes(node);
        ClearToEndOfLine(node);
    }
    MoveCursor(node, 1, 23);
}

char32_t DrcsCharAsMosaic(const TeletextPage& page, int n, bool lacksSextants) {
    // Two cells a pixel row, ten rows, in page order. The mask drops the 0x40, leaving six pixels
    // in each byte.
    std::array<uint8_t, 20> glyph{};
    for (int i = 0; i < 20; ++i)
        glyph[static_cast<size_t>(i)] =
            static_cast<uint8_t>(GetCell(page, n / 2 + 1, (n % 2) * 20 + i) & 0x3F);
    return DrcsCharToMosaic(glyph, lacksSextants);
}
