// Chess and draughts by mail from outside: a move a caller types at the game screen (over a
// board that may be damaged), and the "bgame" event a linked board sends. The first byte picks
// chess, draughts or the event; for a move, the rest is the board text, a line feed and the
// typed move, played through the game screen; for the event, the rest is the JSON line.
#include <string>

#include "core/database.h"
#include "core/screen_states.h"
#include "federation/orvlink.h"
#include "federation/orvlink_json.h"
#include "fuzz_board.h"
#include "games/boardgames/board_screens.h"
#include "games/boardgames/net_board_game.h"
#include "games/league/league.h"

namespace {
int64_t Opponent() {
    static const int64_t id = [] {
        SetUpQuizAndLeague();
        LoadBoardLinkConfig();
        OrvlinkSettings.name = "Harbour";
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES('Rival', 'x', 20, 0)");
        return LastInsertId();
    }();
    return id;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzBoard& board = Board();
    const int64_t rival = Opponent();
    const int mode = data[0] % 3;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode == 2) {
        LinkMessage event;
        if (ParseLinkMessage(rest, event)) ReceiveNetBoardGame("Elsewhere", event);
    } else {
        const size_t cut = rest.find('\n');
        const std::string text = rest.substr(0, cut);
        const std::string typed = cut == std::string::npos ? "" : rest.substr(cut + 1);
        ExecSql(
            "INSERT INTO chess_games(kind, white, black, board, turn, started, last) "
            "VALUES(:k, :w, :b, :t, :turn, 0, 0)",
            {{":k", std::string(mode == 0 ? "chess" : "draughts")},
             {":w", mode == 0 ? board.member : rival},
             {":b", mode == 0 ? rival : board.member},
             {":t", text},
             {":turn", int64_t{mode == 0 ? 0 : 1}}});
        Node& node = FreshNode(kConnTelnet, "telnet");
        node.userId = board.member;
        node.handle = "Fuzzer";
        node.level = 50;
        node.vars["bGame"] = std::to_string(LastInsertId());
        GoToState(node, kStateBoardsGame);
        HandleBoardMoveInput(node, typed);
    }
    ExecSql("DELETE FROM chess_games; DELETE FROM mail");
    return 0;
}
