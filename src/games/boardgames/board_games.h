// Chess and draughts by mail: the chess_games rows, their status texts, the mail and live
// notices to players, the end of a game and the copy sent to linked boards as a "bgame" event.
// The network receiver calls these too (with ReceivingNetBoardGame set while it saves).
// Invariants: a game is in play while its status is "play" or "drawoffer:<user id>"; winner is 0
// unless the status is "mate", "resigned" or "won". Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct ChessGameRow {
    int64_t id = 0;
    std::string kind;  // "chess" or "draughts"
    int64_t white = 0;
    int64_t black = 0;
    std::string board;  // a chess position text or a draughts board text
    int64_t turn = 0;   // 0 White to move, 1 Black
    std::string moves;  // SAN or draughts notation, separated by single spaces
    std::string status = "play";
    int64_t started = 0;
    int64_t last = 0;
    int64_t winner = 0;
    std::string netgid;  // the network id; empty until the game is first sent
};

// True only while a game received from another board is being stored: its save is not sent back.
extern bool ReceivingNetBoardGame;
// Where SyncNetBoardGame hands its event (BroadcastLinkEvent; tests look at what is sent).
extern void (*SendBoardGameEvent)(const std::string& kind, const std::string& members);

// "Draughts" for exactly "draughts", else "Chess".
std::string BoardKindTitle(const std::string& kind);
// True for "play" and a pending draw offer ("drawoffer:" + id).
bool BoardGameInPlay(const std::string& status);
// The new game's id (0 when it could not be stored). Chess: the challenger is White and moves
// first; draughts: the challenger is Black, and Black moves first.
int64_t NewBoardGame(const std::string& kind, int64_t challenger, int64_t opponent);
bool LoadBoardGame(int64_t id, ChessGameRow& out);
// Stores board, turn, moves, status and winner (last = now), then SyncNetBoardGame.
void SaveBoardGame(const ChessGameRow& game);
// Sends the whole game to the linked boards when the network is on, a player is a net user and
// the game is not one being received; gives the game its network id (stored, and made
// from this board's name and the game's id) when the row has none.
void SyncNetBoardGame(const ChessGameRow& game);
int64_t PlayerToMove(const ChessGameRow& game);
int64_t OtherPlayer(const ChessGameRow& game, int64_t user);
// A private mail from "Board games" and the notice "** subject **" on every node of the user;
// nothing for a net user (its own board tells it).
void MailBoardPlayer(int64_t user, const ChessGameRow& game, const std::string& subject,
                     const std::string& text);
// Sets the final status and winner, saves, mails both players and logs the result.
void EndBoardGame(ChessGameRow& game, const std::string& status, int64_t winner);
// The game ends for the side to move now: chess mate/stalemate, draughts "won"; false (and
// nothing changed) while that side has a legal move.
bool EndIfNoMoves(ChessGameRow& game, int64_t lastMover);
