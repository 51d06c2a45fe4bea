// The "bgame" receiver of net_board_game.h, and the games sent again when a link comes up.
// What a peer sends is checked before it touches a row: the game must have a network id, one
// player must be of this board and the other of the sending board, and a known id must belong
// to the same two players, so no peer can rewrite a game it isn't part of. Texts are cut to
// sizes a real game never passes. A known game only moves on: an older copy is answered with
// this board's own.
#include "games/boardgames/net_board_game.h"

#include <tuple>

#include "core/database.h"
#include "core/text.h"
#include "federation/link_names.h"
#include "federation/orvlink.h"
#include "games/boardgames/board_games.h"
#include "games/boardgames/net_players.h"
#include "platform/clock.h"

namespace {
constexpr size_t kMaxBoardText = 80;
constexpr size_t kMaxMovesText = 32000;
constexpr size_t kMaxStatusText = 40;
constexpr size_t kMaxNameText = 80;

// True for "handle@board" (ignoring case). The board part is all after the first "@", as
// NetPlayerId reads it, so "eve@Other@Here" is no player of this board.
bool IsOfBoard(const std::string& name, const std::string& board) {
    const size_t at = name.find('@');
    return at != std::string::npos && at > 0 &&
           LowerAscii(name.substr(at + 1)) == LowerAscii(board);
}

// How far a copy of a game has come, for telling the newer of two copies: a finished game is
// past every one still in play, then the copy with more moves, then a pending draw offer is
// past the same position without one. Negative when a is behind b, 0 when level.
int CompareProgress(const ChessGameRow& a, const ChessGameRow& b) {
    const auto progress = [](const ChessGameRow& g) {
        const bool inPlay = BoardGameInPlay(g.status);
        return std::tuple(inPlay ? 0 : 1, static_cast<int64_t>(SplitWords(g.moves, ' ').size()),
                          g.status.substr(0, 9) == "drawoffer" ? 1 : 0);
    };
    const auto pa = progress(a), pb = progress(b);
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// True when the network id says the game was made on this board ("name:id").
bool BeganHere(const std::string& gid) {
    const size_t colon = gid.rfind(':');
    return colon != std::string::npos &&
           LowerAscii(gid.substr(0, colon)) == LowerAscii(OrvlinkSettings.name);
}

// The same game state; a draw offer counts as the same whoever's id it carries, since a copy
// of this board's own offer comes back bearing the other board's ids.
bool SameCopy(const ChessGameRow& a, const ChessGameRow& b) {
    const bool offers =
        a.status.substr(0, 9) == "drawoffer" && b.status.substr(0, 9) == "drawoffer";
    return a.board == b.board && a.turn == b.turn && a.moves == b.moves &&
           (a.status == b.status || offers) && a.winner == b.winner;
}
}  // namespace

void SendOpenNetGamesOf(const std::string& board) {
    if (board.empty()) return;
    const auto rows = QueryRows(
        "SELECT id FROM chess_games WHERE (status = 'play' OR substr(status, 1, 9) = "
        "'drawoffer') AND (white IN (SELECT id FROM users WHERE net = 1) OR black IN (SELECT id "
        "FROM users WHERE net = 1)) ORDER BY id");
    for (const SqlRow& row : rows) {
        ChessGameRow game;
        if (!LoadBoardGame(row.Int(0), game)) continue;
        if (IsOfBoard(NetDisplayName(game.white), board) ||
            IsOfBoard(NetDisplayName(game.black), board))
            SyncNetBoardGame(game);
    }
}

void ReceiveNetBoardGame(const std::string& origin, const LinkMessage& event) {
    const std::string white = CleanLinkName(event.Text("white"));
    const std::string black = CleanLinkName(event.Text("black"));
    const std::string gid = StripControlChars(event.Text("gid"));
    const std::string kind = event.Text("kind");
    const std::string& here = OrvlinkSettings.name;
    if (gid.empty() || white.size() > kMaxNameText || black.size() > kMaxNameText) return;
    if (kind != "chess" && kind != "draughts") return;
    const bool whiteHere = IsOfBoard(white, here);
    const bool blackHere = IsOfBoard(black, here);
    if (whiteHere == blackHere) return;  // neither player is ours, or both are
    if (!IsOfBoard(whiteHere ? black : white, origin)) return;

    int64_t id = QueryInt("SELECT id FROM chess_games WHERE netgid = :g", {{":g", gid}});
    const bool isNew = id == 0;
    ChessGameRow game;
    if (!isNew) {
        // A known game keeps its two players and its kind; no stub is made for a stranger.
        if (!LoadBoardGame(id, game) || game.kind != kind ||
            LowerAscii(NetDisplayName(game.white)) != LowerAscii(white) ||
            LowerAscii(NetDisplayName(game.black)) != LowerAscii(black))
            return;
    } else {
        const int64_t whiteId = NetPlayerId(white);
        const int64_t blackId = NetPlayerId(black);
        if (whiteId == 0 || blackId == 0 || whiteId == blackId) return;
        const int64_t now = NowSeconds();
        // The board and the rest are the save's below.
        if (!ExecSql("INSERT INTO chess_games(kind, white, black, started, last, netgid) "
                     "VALUES(:k, :w, :bl, :now, :now, :g)",
                     {{":k", kind}, {":w", whiteId}, {":bl", blackId}, {":now", now}, {":g", gid}}))
            return;
        if (!LoadBoardGame(LastInsertId(), game)) return;
    }
    const ChessGameRow kept = game;
    const int64_t whiteId = game.white;
    const int64_t blackId = game.black;
    game.board = event.Text("board").substr(0, kMaxBoardText);
    game.turn = event.Int("turn") != 0 ? 1 : 0;
    game.moves = StripControlChars(event.Text("moves").substr(0, kMaxMovesText));
    game.status = StripControlChars(event.Text("status").substr(0, kMaxStatusText));
    if (game.status.empty()) game.status = "play";
    // A draw offer names the offering player by the sending board's user id, which means
    // nothing here: only the remote player can have offered it, so it becomes that player's.
    if (game.status.substr(0, 9) == "drawoffer")
        game.status = "drawoffer:" + std::to_string(whiteHere ? blackId : whiteId);
    // The winner is one of the two players, matched by name: a peer makes no other stubs.
    const std::string winner = LowerAscii(CleanLinkName(event.Text("winner")));
    game.winner = winner.empty()                ? 0
                  : winner == LowerAscii(white) ? whiteId
                  : winner == LowerAscii(black) ? blackId
                                                : 0;
    if (!isNew) {
        // Copies cross, and those of a link that was down come again when it is back: one
        // behind this board's (or the same) never replaces it, and the sender gets this
        // board's copy in answer. Two different copies equally far on are settled by the
        // board where the game began.
        if (SameCopy(game, kept)) return;
        const int order = CompareProgress(game, kept);
        if (order < 0 || (order == 0 && BeganHere(gid))) {
            SyncNetBoardGame(kept);
            return;
        }
    }
    ReceivingNetBoardGame = true;
    SaveBoardGame(game);
    ReceivingNetBoardGame = false;

    const int64_t local = whiteHere ? game.white : game.black;
    const int64_t remote = whiteHere ? game.black : game.white;
    const std::string name = HandleByUserId(remote);
    const std::string number = std::to_string(game.id);
    if (isNew) {
        MailBoardPlayer(
            local, game, name + " challenges you to " + LowerAscii(kind) + " (game " + number + ")",
            name + " is on another BBS, linked by Orvlink: your moves reach them at once.");
    } else if (!BoardGameInPlay(game.status)) {
        MailBoardPlayer(local, game,
                        BoardKindTitle(kind) + " with " + name + " is over (game " + number + ")",
                        "The game has ended: " + game.status + ".");
    } else if (PlayerToMove(game) == local) {
        MailBoardPlayer(local, game, "Your move against " + name + " (game " + number + ")",
                        name + " has moved.");
    }
}
