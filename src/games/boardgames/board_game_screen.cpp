// One game of board_screens.h (state 101): the board, the result or the move prompt, and the
// moves, resignations and draw offers typed there. Only the two players change a game; a
// level-100 sysop may look at any.
#include "core/database.h"
#include "core/screen_states.h"
#include "core/text.h"
#include "games/boardgames/board_games.h"
#include "games/boardgames/board_render.h"
#include "games/boardgames/board_screens.h"
#include "games/boardgames/chess_notation.h"
#include "games/boardgames/draughts_rules.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Shows one game and handles what is typed under it. The game's id comes from the node variable
// "bGame", and the row is loaded afresh for showing and again for each line typed, since the other
// player may have changed it while the prompt was open. Input goes to a resignation, a draw offer
// or a move; most paths then return to the game's state, which shows the new position or the
// result.
constexpr int64_t kSysopLevel = 100;

std::string Shown(int64_t user) {
    return WrittenText(HandleByUserId(user));
}

// The test for 0 keeps a caller without a user id from matching an empty player field.
bool IsPlayer(const ChessGameRow& game, int64_t user) {
    return user != 0 && (user == game.white || user == game.black);
}

// The user id of a pending draw offer, 0 when none.
int64_t DrawOfferBy(const ChessGameRow& game) {
    // The prefix is 10 characters, so "drawoffer:42" gives 42. Any other status gives 0, which
    // matches no player.
    if (game.status.substr(0, 10) != "drawoffer:") return 0;
    return LeadingInteger(game.status.substr(10));
}

// The last branch is draughts' "won". A new final status needs its own branch here, or it would be
// shown as a win for lack of moves.
void ShowResult(Node& node, const ChessGameRow& game) {
    const std::string winner = Shown(game.winner);
    if (game.status == "mate") {
        PrintLine(node, "|14Checkmate: " + winner + " wins.");
    } else if (game.status == "stalemate") {
        PrintLine(node, "|14Stalemate: a draw.");
    } else if (game.status == "resigned") {
        // The row keeps only the winner, so the one who resigned is worked out as the other
        // player.
        PrintLine(node, "|14" + Shown(OtherPlayer(game, game.winner)) + " resigned: " + winner +
                            " wins.");
    } else if (game.status == "draw") {
        PrintLine(node, "|14Drawn by agreement.");
    } else {
        PrintLine(node, "|14" + winner + " wins: the other side has no moves left.");
    }
    PressAKey(node, kStateBoards);
}

// Nothing has been saved when this is called: the key press leads back to the game, which is
// loaded again as it was.
void Refuse(Node& node, const std::string& text) {
    PrintLine(node, text);
    PressAKey(node, kStateBoardsGame);
}

// D means two things: it accepts when the other player's offer is pending, and makes an offer when
// none is. With the player's own offer still pending it does nothing, so repeated offers send no
// more mail. It may be typed out of turn.
void OfferOrAcceptDraw(Node& node, ChessGameRow& game, int64_t other) {
    if (DrawOfferBy(game) == other) {
        EndBoardGame(game, "draw", 0);
    } else if (game.status == "play") {
        game.status = "drawoffer:" + std::to_string(node.userId);
        SaveBoardGame(game);
        MailBoardPlayer(other, game,
                        node.handle + " offers a draw in game " + std::to_string(game.id),
                        "Answer D to accept, or just play on.");
    }
    GoToState(node, kStateBoardsGame);
}

// The caller has checked that the game is in play and that it is this player's turn. The parsers
// fill both the move to apply and the text to record in the game's list of moves.
void PlayMove(Node& node, ChessGameRow& game, int64_t other, const std::string& typed) {
    const bool white = game.turn == 0;
    BoardMove move;
    std::string text;
    if (game.kind == "draughts") {
        if (!ParseDraughtsMove(game.board, white, typed, move, text)) {
            BoardMoveList legal;
            // The first legal move tells which message fits: if it jumps a piece, the player is
            // told to capture and shown that move as an example.
            if (DraughtsLegalMoves(game.board, white, legal) > 0 && !legal[0].jumped.empty())
                Refuse(node, "|12That isn't a legal move: you have a capture to make (" +
                                 DraughtsMoveNotation(legal[0]) + ", say).");
            else
                Refuse(node, "|12That isn't a legal move here.");
            return;
        }
        game.board = ApplyDraughtsMove(game.board, move);
    } else {
        if (!ParseChessMove(game.board, white, typed, move, text)) {
            Refuse(node, "|12That isn't a legal move here.");
            return;
        }
        game.board = ApplyChessMove(game.board, move);
    }
    // The space goes between moves only: "e4" becomes "e4 e5", with none before the first.
    game.moves += (game.moves.empty() ? "" : " ") + text;
    // Turned before EndIfNoMoves, which looks at the side to move next: 1 - 0 gives Black, 1 - 1
    // gives White.
    game.turn = 1 - game.turn;
    game.status = "play";  // any move withdraws a pending draw offer
    // When the game is over EndIfNoMoves has saved it and mailed both players, so the save and the
    // "Your move" mail are only for a game that goes on.
    if (!EndIfNoMoves(game, node.userId)) {
        // The move and its mail are one write (one commit on the main loop, not two).
        SqlSavepoint unit("boardmove");
        if (!unit.Begun()) {  // the database is locked: the game stays as it was
            GoToState(node, kStateBoardsGame);
            return;
        }
        SaveBoardGame(game);
        MailBoardPlayer(other, game,
                        "Your move in " + LowerAscii(BoardKindTitle(game.kind)) + " game " +
                            std::to_string(game.id),
                        node.handle + " played " + text + ".");
        unit.Commit();
    }
    GoToState(node, kStateBoardsGame);
}
}  // namespace

void ShowBoardGame(Node& node) {
    ChessGameRow game;
    // A sysop who isn't playing gets past this check to look, but HandleBoardMoveInput lets
    // players only go further, so whatever the sysop types leads back to the list of games.
    if (!LoadBoardGame(VarInt(node, "bGame"), game) ||
        (!IsPlayer(game, node.userId) && node.level < kSysopLevel)) {
        GoToState(node, kStateBoards);
        return;
    }
    // The title bar prints its text as it is, codes and all, so the handles go in unmarked.
    ShowTitleBar(node, BoardKindTitle(game.kind) + " #" + std::to_string(game.id) + ": " +
                           HandleByUserId(game.white) + " (White) v " + HandleByUserId(game.black) +
                           " (Black)");
    const bool chess = game.kind != "draughts";
    // Only Black in a chess game gets the other view; draughts is drawn the same for both players.
    RenderBoard(node, game, chess && node.userId == game.black);
    SendNewLine(node);
    // A finished game shows its result and returns here, so the prompts below are only for games
    // in play.
    if (!BoardGameInPlay(game.status)) {
        ShowResult(node, game);
        return;
    }
    const bool white = game.turn == 0;
    if (chess && ChessInCheck(ChessBoardOf(game.board), white)) RenderPipeText(node, "|12Check! ");
    if (const int64_t by = DrawOfferBy(game))
        PrintLine(node, "|14" + Shown(by) + " offers a draw.");
    // The player who waits still gets a prompt, as resigning and the draw are open to both at any
    // time.
    if (node.userId == PlayerToMove(game)) {
        if (chess)
            AskLine(node,
                    "|07Your move (|15e4|07, |15Nf3|07, |15O-O|07, |15e2e4|07...), |15R|07esign, "
                    "|15D|07raw (Enter: back): |15",
                    kStateBoardsGame, 12, "");
        else
            AskLine(node,
                    "|07Your move (|15c3-d4|07, jumps |15c3xe5xg7|07), |15R|07esign, |15D|07raw "
                    "(Enter: back): |15",
                    kStateBoardsGame, 24, "");
    } else {
        AskLine(node,
                "|07Waiting for |15" + Shown(PlayerToMove(game)) +
                    "|07. |15R|07esign, |15D|07raw (Enter: back): |15",
                kStateBoardsGame, 3, "");
    }
}

void HandleBoardMoveInput(Node& node, const std::string& line) {
    const std::string typed = TrimSpaces(line);
    if (typed.empty() || typed == "\x1b") {
        GoToState(node, kStateBoards);
        return;
    }
    ChessGameRow game;
    if (!LoadBoardGame(VarInt(node, "bGame"), game) || !IsPlayer(game, node.userId)) {
        GoToState(node, kStateBoards);
        return;
    }
    // The other player may have resigned or accepted a draw while this prompt was open. The line
    // is dropped and the result shown.
    if (!BoardGameInPlay(game.status)) {
        GoToState(node, kStateBoardsGame);
        return;
    }
    const int64_t other = OtherPlayer(game, node.userId);
    const std::string upper = UpperAscii(typed);
    if (upper == "R" || upper == "RESIGN") {
        // The winner is the other player, whoever's turn it is.
        EndBoardGame(game, "resigned", other);
        GoToState(node, kStateBoardsGame);
    } else if (upper == "D" || upper == "DRAW") {
        OfferOrAcceptDraw(node, game, other);
    } else if (node.userId != PlayerToMove(game)) {
        GoToState(node, kStateBoardsGame);
    } else {
        PlayMove(node, game, other, typed);
    }
}
