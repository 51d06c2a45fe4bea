// The board drawing of board_render.h. A square is dark when file + rank is even (a1 is dark);
// the moves may come from another board, so they are shown as text a caller wrote.
#include "games/boardgames/board_render.h"

#include <vector>

#include "accounts/columns.h"
#include "core/text.h"
#include "terminal/output.h"
#include "terminal/written_text.h"

namespace {
// Colour codes for one game. BoardRenderText puts light or dark in front of a square and white or
// black in front of the piece on it, so the strings go into the output unchanged.
struct Palette {
    const char* light;
    const char* dark;
    const char* white;
    const char* black;
};
constexpr Palette kChessColours = {"|!eed8b4", "|!b07c52", "|#ffffff", "|#101010"};
constexpr Palette kDraughtsColours = {"|!e8d0a8", "|!5d3a1a", "|#f8f0e0", "|#c01818"};

// Both sides get the same glyph or letter here. Only the colour code that BoardRenderText writes
// in front of it tells White from Black.
std::string Glyph(bool chess, char piece, bool utf8) {
    if (chess) {
        // The letters and kGlyphs share one index, so their orders must match: 'n' is folded to
        // 'N', found at 4, and gives the fifth glyph.
        static const std::string kLetters = "KQRBNP";
        static const char* const kGlyphs[] = {"♚", "♛", "♜", "♝", "♞", "♟"};
        const char upper =
            (piece >= 'a' && piece <= 'z') ? static_cast<char>(piece - 'a' + 'A') : piece;
        const size_t at = kLetters.find(upper);
        if (at == std::string::npos) return "?";
        return utf8 ? kGlyphs[at] : std::string(1, upper);
    }
    // In draughts the capitals are the kings; other letters are drawn as plain men.
    const bool king = piece == 'W' || piece == 'B';
    if (utf8) return king ? "♛" : "●";
    return king ? "K" : "O";
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t space = text.find(' ', i);
        const std::string word =
            text.substr(i, space == std::string::npos ? std::string::npos : space - i);
        // Runs of spaces add no empty words. An empty entry would shift the later moves into the
        // wrong column and pair number.
        if (!word.empty()) out.push_back(word);
        if (space == std::string::npos) break;
        i = space + 1;
    }
    return out;
}
}  // namespace

std::string BoardRenderText(const ChessGameRow& game, bool flipped, bool utf8) {
    const bool chess = game.kind != "draughts";
    const Palette& colours = chess ? kChessColours : kDraughtsColours;
    // A chess position carries further fields after its 64 squares. If the text is shorter than
    // 64, the missing squares are drawn as empty below.
    const std::string board = game.board.substr(0, 64);
    const std::vector<std::string> moves = Words(game.moves);
    // Rounded up, so a first move still waiting for its reply gets a row: 5 moves make 3 pairs.
    const int64_t pairs = (static_cast<int64_t>(moves.size()) + 1) / 2;
    std::string out;
    for (int row = 0; row < 8; ++row) {
        const int rank = flipped ? row : 7 - row;
        out += "|08 " + std::to_string(rank + 1) + " ";
        for (int col = 0; col < 8; ++col) {
            const int file = flipped ? 7 - col : col;
            const size_t sq = static_cast<size_t>(rank * 8 + file);
            const char piece = sq < board.size() ? board[sq] : '.';
            out += (file + rank) % 2 == 0 ? colours.dark : colours.light;
            if (piece == '.') {
                out += "   ";
            } else {
                const bool white =
                    chess ? (piece >= 'A' && piece <= 'Z') : (piece == 'w' || piece == 'W');
                out += std::string(white ? colours.white : colours.black) + " " +
                       Glyph(chess, piece, utf8) + " ";
            }
        }
        out += "|00|16 ";
        if (row == 0) {
            out += "  |07Moves";
        } else {
            // Row 0 holds the heading, so rows 1 to 7 show the last seven pairs, with the newest
            // at the bottom. With 20 pairs they are 14 to 20. With 3 pairs, rows 1 to 4 give -3 to
            // 0 and stay blank, and rows 5 to 7 show 1 to 3.
            const int64_t p = pairs - 7 + row;
            if (p >= 1) {
                // Pair p starts at index 2p - 2. With 5 moves, pair 3 starts at index 4, the last
                // one, and index 5 doesn't exist, so the second half needs its own bounds test.
                const size_t first = static_cast<size_t>(2 * p - 2);
                out += "  |08" + RightAligned(std::to_string(p), 3) + ". |07" +
                       WrittenText(LeftAligned(moves[first], 9)) + "|15" +
                       (first + 1 < moves.size() ? WrittenText(moves[first + 1]) : "");
            }
        }
        out += "\n";
    }
    out += "|08   ";
    for (int col = 0; col < 8; ++col) {
        const int file = flipped ? 7 - col : col;
        out += std::string(" ") + static_cast<char>('a' + file) + " ";
    }
    out += "\n";
    return out;
}

void RenderBoard(Node& node, const ChessGameRow& game, bool flipped) {
    const std::string text = BoardRenderText(game, flipped, node.charset == kCharsetUtf8);
    for (const std::string& line : SplitLines(text))
        if (!line.empty()) PrintLine(node, line);
}
