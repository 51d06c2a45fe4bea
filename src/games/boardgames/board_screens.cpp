// The list and the prompts of board_screens.h (states 99 and 100). Handles are shown as text a
// caller wrote: a stub's handle comes from another board.
#include "games/boardgames/board_screens.h"

#include "accounts/columns.h"
#include "core/database.h"
#include "core/log.h"
#include "core/screen_states.h"
#include "core/text.h"
#include "federation/visits.h"
#include "games/boardgames/board_games.h"
#include "games/boardgames/net_players.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// 14 days, or 1,209,600 seconds, counted from a game's last time. Only finished games are held to
// it.
constexpr int64_t kKeepFinishedSeconds = 14 * 24 * 3600;
constexpr int64_t kListRows = 15;

// The status column of the list, from the user's side. The winner is read only once the game is no
// longer in play.
std::string GameState(const SqlRow& row, int64_t user) {
    if (BoardGameInPlay(row.Text("status"))) {
        // Turn 0 belongs to the player in the white column. Comparing two truth values covers both
        // seats: turn 0 with the user as white is true on both sides, turn 1 with the user as
        // black is false on both, and each means it is the user's move.
        const bool mine = (row.Int("turn") == 0) == (row.Int("white") == user);
        return mine ? "|10your move" : "|07their move";
    }
    const int64_t winner = row.Int("winner");
    if (winner == user) return "|10you won";
    return winner == 0 ? "|07drawn" : "|12you lost";
}

// The last step of the new-game prompts: finds the opponent, stores the game, tells the opponent
// and opens it. Each path sets the next state itself, so the caller must not do so afterwards.
void Challenge(Node& node, const std::string& who) {
    // A name with "@" is looked up as a network player only while the board network is on.
    // Otherwise the whole text, "@" included, is looked up as a local handle.
    const int64_t opponent = who.find('@') != std::string::npos && BoardNetworkOn
                                 ? NetPlayerId(who)
                                 : UserIdByHandle(who);
    // An unknown name and the caller's own handle get the same answer, so nobody can start a game
    // against themselves.
    if (opponent == 0 || opponent == node.userId) {
        PrintLine(node, "|12There's no one else called that here.");
        PressAKey(node, kStateBoards);
        return;
    }
    // Whatever isn't exactly "draughts" becomes chess, including a variable that was never set.
    const std::string kind = Var(node, "bKind") == "draughts" ? "draughts" : "chess";
    const int64_t id = NewBoardGame(kind, node.userId, opponent);
    // An id of 0 means no game was made, so nothing is sent or mailed and the list is shown again.
    if (id == 0) {
        GoToState(node, kStateBoards);
        return;
    }
    // The stored row is read back because both the sync and the mail take the whole game, not just
    // its id.
    ChessGameRow game;
    LoadBoardGame(id, game);
    SyncNetBoardGame(game);  // sends it only when the opponent is of another board
    const std::string& me = node.handle;
    const std::string number = std::to_string(id);
    // The challenger moves first in both games, but that is White in chess and Black in draughts,
    // so the mail needs two wordings.
    if (kind == "chess")
        MailBoardPlayer(opponent, game, me + " challenges you to chess (game " + number + ")",
                        me + " plays White and moves first; you play Black.");
    else
        MailBoardPlayer(opponent, game, me + " challenges you to draughts (game " + number + ")",
                        me + " plays Black and moves first; you play White.");
    LogLine(me + " challenged " + HandleByUserId(opponent) + " to " + kind);
    // Set before the state changes, because the game screen takes its game from this variable.
    node.vars["bGame"] = number;
    GoToState(node, kStateBoardsGame);
}
}  // namespace

// Shows the games and the record, then opens the "pick" prompt, whose answer goes to
// HandleBoardGamesPromptInput.
void ShowBoardGamesList(Node& node) {
    ShowTitleBar(node, "Chess & draughts by mail");
    if (node.userId == 0) {
        PrintLine(node, "|07These are for members: join, and come back.");
        PressAKey(node, kStateDoors);
        return;
    }
    // The CASE picks the other player's id, and the LEFT JOIN keeps a game whose opponent has no
    // users row. A draw offer is matched by its first nine characters, so text may follow them in
    // the status, and it counts as in play. Games in play sort first, so when there are more rows
    // than the limit, the finished and older ones drop off.
    const std::vector<SqlRow> rows = QueryRows(
        "SELECT g.id, g.kind, g.white, g.turn, g.status, g.last, g.winner, u.handle AS other "
        "FROM chess_games g LEFT JOIN users u ON u.id = CASE WHEN g.white = :u THEN g.black "
        "ELSE g.white END WHERE (g.white = :u OR g.black = :u) AND (g.status = 'play' OR "
        "substr(g.status, 1, 9) = 'drawoffer' OR g.last > :since) ORDER BY (g.status = 'play' "
        "OR substr(g.status, 1, 9) = 'drawoffer') DESC, g.last DESC, g.id DESC LIMIT :n",
        {{":u", node.userId}, {":since", NowSeconds() - kKeepFinishedSeconds}, {":n", kListRows}});
    PrintLine(node, "|08  Game  Kind       Against              Last move    ");
    for (const SqlRow& row : rows)
        PrintLine(node, "|15" + RightAligned(std::to_string(row.Int("id")), 6) + "  |14" +
                            LeftAligned(BoardKindTitle(row.Text("kind")), 10) + " |07" +
                            WrittenText(LeftAligned(row.Text("other"), 20)) + " |08" +
                            LeftAligned(TimeAgoText(row.Int("last")), 12) + " " +
                            GameState(row, node.userId));
    if (rows.empty()) PrintLine(node, "|07  You have no games yet.");
    const SqlParams me = {{":u", node.userId}};
    // The record counts the whole table, not just the rows listed above, so it doesn't shrink when
    // finished games leave the list. A winner of 0 counts neither as won nor as lost, which leaves
    // draws out.
    const int64_t won = QueryInt("SELECT COUNT(*) FROM chess_games WHERE winner = :u", me);
    const int64_t lost = QueryInt(
        "SELECT COUNT(*) FROM chess_games WHERE (white = :u OR black = :u) AND winner > 0 AND "
        "winner <> :u",
        me);
    SendNewLine(node);
    PrintLine(node, "|08Your record: |15" + std::to_string(won) + "|08 won, |15" +
                        std::to_string(lost) + "|08 lost");
    SendNewLine(node);
    // Three questions share one prompt state, and this variable tells the input handler which one
    // is open. It must be changed together with each AskLine.
    node.vars["bAsk"] = "pick";
    AskLine(node, "|07A game's number, |15N|07 a new one (Enter: back): |15", kStateBoardsPrompt, 6,
            "");
}

// Handles one answer and either asks the next question or leaves. A new game goes from "pick"
// through "kind" to "who", with bKind carrying the choice between calls.
void HandleBoardGamesPromptInput(Node& node, const std::string& line) {
    const std::string typed = TrimSpaces(line);
    const std::string ask = Var(node, "bAsk");
    if (ask == "pick") {
        if (UpperAscii(typed) == "N") {
            node.vars["bAsk"] = "kind";
            AskLine(node, "|15C|07hess or |15D|07raughts? |15", kStateBoardsPrompt, 1, "");
            return;
        }
        const int64_t id = LeadingInteger(typed);
        // An answer that yields no positive number, such as a bare Enter, leaves for the doors
        // screen.
        if (id < 1) {
            GoToState(node, kStateDoors);
            return;
        }
        node.vars["bGame"] = std::to_string(id);
        GoToState(node, kStateBoardsGame);
    } else if (ask == "kind") {
        const std::string k = UpperAscii(typed);
        // Other answers drop back to the list, so bKind is written only with one of the two known
        // kinds.
        if (k != "C" && k != "D") {
            GoToState(node, kStateBoards);
            return;
        }
        node.vars["bKind"] = k == "C" ? "chess" : "draughts";
        node.vars["bAsk"] = "who";
        AskLine(node, "|07Play whom (their handle, or handle@BBS on the Orvlink)? |15",
                kStateBoardsPrompt, 60, "");
    } else if (ask == "who" && node.userId != 0) {
        Challenge(node, typed);
    } else {
        // Reached when no known prompt is open, or when a caller who isn't logged in answers
        // "who".
        GoToState(node, kStateBoards);
    }
}
