// The game records of board_games.h over table chess_games.
#include "games/boardgames/board_games.h"

#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "federation/board_network.h"
#include "federation/orvlink.h"
#include "games/boardgames/chess_rules.h"
#include "games/boardgames/draughts_rules.h"
#include "games/boardgames/net_players.h"
#include "messages/mail.h"
#include "messages/notices.h"
#include "platform/clock.h"

// Keeps the game rows and does what must follow a change to one. Callers alter a ChessGameRow in
// memory and pass it to SaveBoardGame, which writes it and hands it to SyncNetBoardGame for the
// linked boards. EndIfNoMoves finds that a game is over and EndBoardGame stores the result and
// mails both players. Live notices and network events are put off with AfterCommit, so nobody
// hears of a change before it is stored.
bool ReceivingNetBoardGame = false;
void (*SendBoardGameEvent)(const std::string&, const std::string&) = BroadcastLinkEvent;

std::string BoardKindTitle(const std::string& kind) {
    return kind == "draughts" ? "Draughts" : "Chess";
}

// The 9 characters compared leave out the colon and the user id, so an offer by either player
// counts.
bool BoardGameInPlay(const std::string& status) {
    return status == "play" || status.substr(0, 9) == "drawoffer";
}

// The kind is stored as given and also picks the colours, the board and the first turn, so it must
// be exactly "chess" or "draughts". The challenger moves first in both: as White with turn 0 in
// chess, as Black with turn 1 in draughts.
int64_t NewBoardGame(const std::string& kind, int64_t challenger, int64_t opponent) {
    const bool chess = kind == "chess";
    const int64_t now = NowSeconds();
    if (!ExecSql("INSERT INTO chess_games(kind, white, black, board, turn, started, last) "
                 "VALUES(:k, :w, :bl, :b, :t, :now, :now)",
                 {{":k", kind},
                  {":w", chess ? challenger : opponent},
                  {":bl", chess ? opponent : challenger},
                  {":b", std::string(chess ? kChessStartPosition : kDraughtsStartBoard)},
                  {":t", int64_t{chess ? 0 : 1}},
                  {":now", now}}))
        return 0;
    return LastInsertId();
}

// When there is no such row it returns false and leaves the caller's record as it was.
bool LoadBoardGame(int64_t id, ChessGameRow& out) {
    const std::optional<SqlRow> row =
        QueryRow("SELECT * FROM chess_games WHERE id = :id", {{":id", id}});
    if (!row) return false;
    out.id = row->Int("id");
    out.kind = row->Text("kind");
    out.white = row->Int("white");
    out.black = row->Int("black");
    out.board = row->Text("board");
    out.turn = row->Int("turn");
    out.moves = row->Text("moves");
    out.status = row->Text("status");
    out.started = row->Int("started");
    out.last = row->Int("last");
    out.winner = row->Int("winner");
    out.netgid = row->Text("netgid");
    return true;
}

// The kind, the players and the start time are not written, so changing them in memory has no
// effect on the row. The new time of the last change goes to the row only; the caller's copy keeps
// the old one.
void SaveBoardGame(const ChessGameRow& game) {
    ExecSql(
        "UPDATE chess_games SET board = :b, turn = :t, moves = :m, status = :s, last = :now, "
        "winner = :w WHERE id = :id",
        {{":b", game.board},
         {":t", game.turn},
         {":m", game.moves},
         {":s", game.status},
         {":now", NowSeconds()},
         {":w", game.winner},
         {":id", game.id}});
    SyncNetBoardGame(game);
}

void SyncNetBoardGame(const ChessGameRow& game) {
    // Sending back a game that is just being received would bounce it between the boards.
    if (!BoardNetworkOn || ReceivingNetBoardGame) return;
    if (!IsNetUser(game.white) && !IsNetUser(game.black)) return;
    std::string gid = game.netgid;
    if (gid.empty()) {
        // The caller's record is const and doesn't get the new id. A later save from the same copy
        // makes the same text again, for instance "name:12" for game 12, as long as the board's
        // name stays the same.
        gid = OrvlinkSettings.name + ":" + std::to_string(game.id);
        ExecSql("UPDATE chess_games SET netgid = :g WHERE id = :id",
                {{":g", gid}, {":id", game.id}});
    }
    const std::string members =
        JsonTextMember("gid", gid) + "," + JsonTextMember("kind", game.kind) + "," +
        JsonTextMember("white", NetDisplayName(game.white)) + "," +
        JsonTextMember("black", NetDisplayName(game.black)) + "," +
        JsonTextMember("board", game.board) + "," + JsonNumberMember("turn", game.turn) + "," +
        JsonTextMember("moves", game.moves) + "," + JsonTextMember("status", game.status) + "," +
        JsonTextMember("winner", game.winner ? NetDisplayName(game.winner) : "");
    // The text is copied into the lambda because it runs after this function has returned.
    AfterCommit([members] { SendBoardGameEvent("bgame", members); });
}

int64_t PlayerToMove(const ChessGameRow& game) {
    return game.turn != 0 ? game.black : game.white;
}

int64_t OtherPlayer(const ChessGameRow& game, int64_t user) {
    // Anyone who isn't White gets White back, so the user must be one of the two players.
    return user == game.white ? game.black : game.white;
}

void MailBoardPlayer(int64_t user, const ChessGameRow& game, const std::string& subject,
                     const std::string& text) {
    if (user == 0 || IsNetUser(user)) return;
    const std::string body =
        text + "\n\nDoors & games, C, then game " + std::to_string(game.id) + ".\n";
    // Without a stored mail there is no notice, as it would announce something the player can't
    // find.
    if (StoreMail(0, "Board games", user, subject, body, "") == 0) return;
    const std::string notice = "|13** " + subject + " **";
    AfterCommit([user, notice] { NotifyUserNodes(user, notice); });
}

// The winner is 0 for a draw. The record is changed before the save because SaveBoardGame and the
// mails read the result from it or from the same values.
void EndBoardGame(ChessGameRow& game, const std::string& status, int64_t winner) {
    game.status = status;
    game.winner = winner;
    // The final row and both mails are one write.
    SqlSavepoint unit("boardend");
    if (!unit.Begun()) return;  // the database is locked: the game stays as it was
    SaveBoardGame(game);
    const std::string result = winner ? HandleByUserId(winner) + " won" : "a draw";
    const std::string title = BoardKindTitle(game.kind);
    // For example "Chess game 12 is over: a draw".
    const std::string subject = title + " game " + std::to_string(game.id) + " is over: " + result;
    // Each player's mail names the opponent, so the text is made once for each.
    const auto text = [&](int64_t opponent) {
        return "The game with " + HandleByUserId(opponent) + " is over (" + status +
               "): " + result + ".";
    };
    MailBoardPlayer(game.white, game, subject, text(game.black));
    MailBoardPlayer(game.black, game, subject, text(game.white));
    unit.Commit();
    LogLine(LowerAscii(title) + " game " + std::to_string(game.id) + ": " + status + ", " + result);
}

// The turn must have passed to the other side already: the moves counted are those of the player
// who has to answer lastMover.
bool EndIfNoMoves(ChessGameRow& game, int64_t lastMover) {
    const bool white = game.turn == 0;
    BoardMoveList moves;
    if (game.kind == "draughts") {
        if (DraughtsLegalMoves(game.board, white, moves) > 0) return false;
        // In draughts a side that can't move loses, whether its pieces are gone or blocked.
        EndBoardGame(game, "won", lastMover);
        return true;
    }
    if (ChessLegalMoves(game.board, white, moves) > 0) return false;
    // No legal move while in check is mate and the last mover wins; without check it is stalemate,
    // a draw with winner 0.
    if (ChessInCheck(ChessBoardOf(game.board), white))
        EndBoardGame(game, "mate", lastMover);
    else
        EndBoardGame(game, "stalemate", 0);
    return true;
}
