// The chess rules against independent engines: every position of seeded random games has the
// same legal moves, in SAN, as chess.js (npm); perft to depth 4 matches Debian's stockfish.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "games/boardgames/chess_fen.h"
#include "games/boardgames/chess_notation.h"
#include "games/boardgames/chess_rules.h"
#include "platform/process.h"
#include "support/npm_folder.h"
#include "support/temp_folder.h"

namespace {
// The macro must expand to a string literal, since the path is made by joining adjacent literals.
const std::string kOracleFolder = ORVIK_SOURCE_DIR "/tests/games/boardgames/chessjs";
const std::string kStockfish = "/usr/games/stockfish";

// The FEN of a position text and the side to move (no move counters kept: "0 1").
std::string Fen(const std::string& position, bool white) {
    std::string fen;
    // Index 0 is a1 but a FEN starts at rank 8, so the ranks run downwards: the first square read
    // is index 56, a8.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = position[static_cast<size_t>(rank * 8 + file)];
            if (c == '.') {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it: "R...K..R" gives
            // "R3K2R".
            if (empty) fen += std::to_string(empty);
            empty = 0;
            fen += c;
        }
        // A run that reaches the h-file has no piece to end it, so it is written here; an empty
        // rank gives "8".
        if (empty) fen += std::to_string(empty);
        if (rank) fen += '/';
    }
    // Character 64 is a separator; the castling rights and the en-passant square start at 65. A
    // string shorter than 65 characters would make substr throw.
    return fen + (white ? " w " : " b ") + position.substr(65) + " 0 1";
}

std::string SortedSans(const std::string& position, bool white) {
    BoardMoveList moves;
    ChessLegalMoves(position, white, moves);
    std::vector<std::string> sans;
    // The whole list goes along because a SAN such as "Nbd2" depends on which other pieces reach
    // the same square.
    for (const BoardMove& m : moves) sans.push_back(ChessMoveSan(position, m, moves));
    std::sort(sans.begin(), sans.end());
    std::string out;
    for (const std::string& s : sans) out += (out.empty() ? "" : " ") + s;
    return out;
}

}  // namespace

TEST(ChessOracle, RandomGamesMatchChessJs) {
    if (!NpmFolderReady(kOracleFolder, "chess.js")) GTEST_SKIP() << "node, npm or chess.js missing";
    // A fixed seed and a plain modulo below, rather than a library distribution, give the same
    // games with every standard library.
    std::mt19937 random(20261219);
    std::vector<std::string> fens, ours;
    for (int game = 0; game < 16; ++game) {
        std::string position(kChessStartPosition);
        bool white = true;
        for (int ply = 0; ply < 120; ++ply) {
            // Recorded before the test for no moves, so a final mate or stalemate is compared too,
            // as an empty line.
            fens.push_back(Fen(position, white));
            ours.push_back(SortedSans(position, white));
            BoardMoveList moves;
            if (ChessLegalMoves(position, white, moves) == 0) break;
            // Captures and promotions are favoured, so games reach thin, sharp positions.
            std::vector<size_t> picks;
            // A capture or promotion is entered four times and a quiet move once: 17 quiet moves
            // and 3 captures give 29 entries, 12 of them captures. En passant lands on an empty
            // square, so it counts as quiet.
            for (size_t i = 0; i < moves.size(); ++i) {
                picks.push_back(i);
                if (position[static_cast<size_t>(moves[i].to)] != '.' ||
                    !moves[i].promotion.empty())
                    picks.insert(picks.end(), 3, i);
            }
            position = ApplyChessMove(position, moves[picks[random() % picks.size()]]);
            white = !white;
        }
    }
    TempFolder dir;
    const std::string file = dir.path + "/fens.txt";
    {
        // The inner scope closes the stream, so the file is complete on disk before node reads it.
        std::ofstream out(file);
        for (const std::string& f : fens) out << f << "\n";
    }
    std::string output;
    ASSERT_EQ(RunProcessAndWait({"node", kOracleFolder + "/legal.js", file}, &output), 0) << output;
    std::istringstream lines(output);
    std::string line;
    size_t i = 0;
    for (; std::getline(lines, line) && i < fens.size(); ++i) {
        // chess.js sorts by code unit as std::sort does.
        ASSERT_EQ(ours[i], line) << fens[i];
    }
    // The loop also ends when the output runs short, so without this check missing lines would
    // pass.
    EXPECT_EQ(i, fens.size());
    EXPECT_GT(fens.size(), 1000u);
}

TEST(ChessOracle, PerftMatchesStockfish) {
    if (RunProcessAndWait({"test", "-x", kStockfish}) != 0) GTEST_SKIP() << "stockfish missing";
    // Kiwipete's depth 4 (four million leaves) would take minutes in a sanitised build.
    const std::pair<std::string, int> rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
    };
    for (const auto& [fen, depth] : rows) {
        std::string output;
        // After the script, sh takes the remaining arguments as $0, $1 and $2: the engine's path,
        // the FEN and the depth. Quoting keeps the FEN, which has spaces, in one piece.
        ASSERT_EQ(RunProcessAndWait(
                      {"sh", "-c",
                       "printf 'position fen %s\\ngo perft %s\\nquit\\n' \"$1\" \"$2\" | \"$0\"",
                       kStockfish, fen, std::to_string(depth)},
                      &output),
                  0);
        const size_t at = output.find("Nodes searched: ");
        ASSERT_NE(at, std::string::npos) << output;
        // The label is 16 characters long, and stoll stops at the first character after the
        // digits.
        const int64_t expected = std::stoll(output.substr(at + 16));
        EXPECT_EQ(Perft(PositionOfFen(fen), WhiteToMoveInFen(fen), depth), expected) << fen;
    }
}
