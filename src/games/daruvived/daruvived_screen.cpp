// Daruvived's game screen (daruvived.h): the frames, names, key help and side panel, and the
// wells brought up to date cell by cell against ShownCells, so a fall costs only what changed.
#include <cstring>

#include "core/utf8.h"
#include "games/daruvived/daruvived.h"
#include "games/realtime/realtime.h"
#include "terminal/colour.h"
#include "terminal/output.h"

namespace {

constexpr int64_t kPanelColumn = 27;

int64_t SlotLeft(int slot) {
    return 27 + 13 * slot;
}

// A frame of the given inner width, its sides on rows 2..21 and its foot on row 22.
void DrawFrame(Node& node, int64_t left, int64_t right, int64_t colour) {
    SetColour(node, colour, 0);
    DrawFrameSidesAndFoot(node, left, right, 2, 22);
}

// The colour for the next characters, sent only when it is not the one in force already.
void CellColour(Node& node, int64_t colour) {
    if (node.fg != colour || node.bg != 0) SetColour(node, colour, 0);
}

// Draws one cell of the well in the slot. `cursorAt` is the cell the cursor already stands
// on (-1 when unknown): a run of cells along a row goes without a cursor move each.
void DrawWellCell(Node& node, int slot, int cell, uint8_t colour, int& cursorAt) {
    const int x = cell % kBrickCols;
    const int y = cell / kBrickCols;
    if (cell != cursorAt) MoveCursor(node, slot == 0 ? 2 * x + 3 : SlotLeft(slot) + 1 + x, y + 2);
    cursorAt = x + 1 < kBrickCols ? cell + 1 : -1;
    if (slot == 0) {
        CellColour(node, colour ? colour : 8);
        EmitChar(node, colour ? U'█' : U' ');
        EmitChar(node, colour ? U'█' : U'·');
        return;
    }
    if (colour) CellColour(node, colour);
    EmitChar(node, colour ? U'█' : U' ');
}

bool SamePanel(const BrickPanelShown& shown, const BrickWell& well) {
    return shown.valid && shown.playing == well.playing && shown.next == well.next &&
           shown.score == well.score && shown.rows == well.rows && shown.level == well.level &&
           shown.pendingRubble == well.pendingRubble;
}

void PanelLine(Node& node, int64_t row, const std::string& text) {
    MoveCursor(node, kPanelColumn, row);
    RenderPipeText(node, text);
}

}  // namespace

int BrickSlot(int viewer, int well) {
    if (well == viewer) return 0;
    if (!Daruvived.wells[well].used) return -1;
    int rank = 0;
    for (int w = 0; w <= well; ++w)
        if (w != viewer && Daruvived.wells[w].used) ++rank;
    return rank;
}

void ComposeBrickWell(int index, uint8_t out[kBrickCells]) {
    const BrickWell& well = Daruvived.wells[index];
    std::memcpy(out, well.cells, kBrickCells);
    const int64_t phase = Daruvived.brickPhase;
    if (phase == kBrickPlaying && well.playing) {
        for (int i = 0; i < 4; ++i) {
            const BrickCell c = BrickPieceCell(well.piece, well.rotation, i);
            const int row = well.y + c.cy;
            const int col = well.x + c.cx;
            if (row >= 0 && row < kBrickRows && col >= 0 && col < kBrickCols)
                out[row * kBrickCols + col] = static_cast<uint8_t>(BrickPieces[well.piece].colour);
        }
    }
    if (!well.playing && (phase == kBrickPlaying || phase == kBrickFinished)) {
        for (int i = 0; i < kBrickCells; ++i)
            if (out[i]) out[i] = kRubbleColour;
    }
}

void DrawDaruvivedScreen(Node& node, int viewer) {
    const BrickWell& own = Daruvived.wells[viewer];
    ClearScreen(node);
    SetCursorVisible(node, false);
    MoveCursor(node, 1, 1);
    std::string title = " DARUVIVED";
    if (Daruvived.solo) title += "  (on your own: for a high score)";
    PrintGradient(node, FitChars(title, 79), 0xFF8000, 0x401000, 15, 1, false, 0xFFFFFF);
    ResetAttributes(node);
    DrawFrame(node, 2, 23, 7);
    MoveCursor(node, 3, 23);
    RenderPipeText(node, "|15" + FitChars(own.name, 20));
    for (int w = 0; w < kBrickWellCount; ++w) {
        const int slot = BrickSlot(viewer, w);
        if (slot <= 0) continue;
        const int64_t left = SlotLeft(slot);
        DrawFrame(node, left, left + 11, 8);
        MoveCursor(node, left, 23);
        RenderPipeText(node, "|07" + FirstChars(Daruvived.wells[w].name, 12));
    }
    static const char* const kKeyHelp[] = {"|08<- -> |07move",  "|08up |07turn",
                                           "|08Z |07turn back", "|08down |07a row",
                                           "|08Space |07drop",  "|08Q |07give up"};
    for (int i = 0; i < 6; ++i) PanelLine(node, 14 + i, kKeyHelp[i]);
    ResetAttributes(node);
    std::memset(Daruvived.ShownCells[viewer], kUnknownCell, sizeof Daruvived.ShownCells[viewer]);
    Daruvived.panelShown[viewer] = BrickPanelShown{};
}

namespace {

// Every used well as it is to be seen, each composed once for all the viewers.
void ComposeEveryWell(uint8_t composed[kBrickWellCount][kBrickCells]) {
    for (int w = 0; w < kBrickWellCount; ++w)
        if (Daruvived.wells[w].used) ComposeBrickWell(w, composed[w]);
}

// The viewer's screen brought up to `composed` (ComposeEveryWell).
void RedrawComposedWells(int viewer, const uint8_t composed[kBrickWellCount][kBrickCells]) {
    Node* node = BrickWellNode(Daruvived.wells[viewer]);
    if (!node) return;
    for (int w = 0; w < kBrickWellCount; ++w) {
        const int slot = BrickSlot(viewer, w);
        if (slot < 0) continue;
        const uint8_t* cells = composed[w];
        uint8_t* shown = Daruvived.ShownCells[viewer][w];
        int cursorAt = -1;
        for (int i = 0; i < kBrickCells; ++i) {
            if (cells[i] == shown[i]) continue;
            shown[i] = cells[i];
            DrawWellCell(*node, slot, i, cells[i], cursorAt);
        }
    }
    // The panel follows the own well's changes, and only when what it shows is not on the
    // screen already (a move or a turn leaves it as it is).
    const BrickWell& own = Daruvived.wells[viewer];
    if ((own.changed || own.pendingRubble > 0) && !SamePanel(Daruvived.panelShown[viewer], own))
        DrawBrickPanel(*node, viewer);
    ResetAttributes(*node);
}

}  // namespace

void RedrawBrickWells(int viewer) {
    uint8_t composed[kBrickWellCount][kBrickCells];
    ComposeEveryWell(composed);
    RedrawComposedWells(viewer, composed);
}

void RedrawEveryBrickViewer() {
    uint8_t composed[kBrickWellCount][kBrickCells];
    ComposeEveryWell(composed);
    for (int v = 0; v < kBrickWellCount; ++v)
        if (Daruvived.wells[v].used) RedrawComposedWells(v, composed);
}

void DrawBrickPanel(Node& node, int index) {
    const BrickWell& well = Daruvived.wells[index];
    Daruvived.panelShown[index] = {true,      well.playing, well.next,         well.score,
                                   well.rows, well.level,   well.pendingRubble};
    PanelLine(node, 3, "|07Next");
    for (int64_t row = 4; row <= 7; ++row) PanelLine(node, row, "        ");
    if (well.playing) {
        SetColour(node, BrickPieces[well.next].colour, 0);
        for (int i = 0; i < 4; ++i) {
            const BrickCell c = BrickPieceCell(well.next, 0, i);
            MoveCursor(node, kPanelColumn + 2 * c.cx, 4 + c.cy);
            EmitChar(node, U'█');
            EmitChar(node, U'█');
        }
    }
    PanelLine(node, 9, "|07Score |15" + std::to_string(well.score) + "   ");
    PanelLine(node, 10, "|07Rows  |15" + std::to_string(well.rows) + "   ");
    PanelLine(node, 11, "|07Level |15" + std::to_string(well.level) + "   ");
    PanelLine(node, 12,
              well.pendingRubble > 0 ? "|12Rubble: " + std::to_string(well.pendingRubble) + "  "
                                     : std::string(12, ' '));
}

void ShowBrickStatus(Node& node, const std::string& text) {
    ShowRealtimeStatus(node, 24, text);
}

void TellBrickPlayers(const std::string& text) {
    for (int w = 0; w < kBrickWellCount; ++w)
        if (Node* node = BrickWellNode(Daruvived.wells[w])) ShowBrickStatus(*node, text);
}
