// Chess and draughts by mail, run by hand (Release), each figure beside its reference:
// - perft 4 from the start position through ChessLegalMoves and ApplyChessMove, beside
//   chess.js's own perft under node (tests/games/boardgames/chessjs; aim: at most 3 times);
// - a chess move typed at the game screen (parse, apply, save, the mail and the notice),
//   beside the bare UPDATE of its chess_games row (aim: under 5 ms);
// - the games list of a member with 500 games (aim: under 10 ms).
//
//   boardgames_bench [--moves N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/log.h"
#include "core/screen_states.h"
#include "core/settings.h"
#include "federation/orvlink.h"
#include "games/boardgames/board_games.h"
#include "games/boardgames/board_screens.h"
#include "games/boardgames/chess_fen.h"
#include "games/boardgames/chess_rules.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "support/node_harness.h"
#include "support/temp_folder.h"
#include "wiring/wiring.h"

namespace {
using Clock = std::chrono::steady_clock;
// Our own perft is timed and stopped before the shell starts, so node's start-up never enters our
// figure. chess.js reports its own result as text, which is printed as it comes.
void PerftFigures() {
    const Clock::time_point t = Clock::now();
    const int64_t nodes = Perft(std::string(kChessStartPosition), true, 4);
    const double ours = MsSince(t);
    std::string out;
    const std::string folder = ORVIK_SOURCE_DIR "/tests/games/boardgames/chessjs";
    // The folder is handed to sh as $0, so its path needs no quoting inside the script. npm runs
    // only if node_modules/chess.js is absent, with its output thrown away. The chain of && gives
    // code 0 only when cd, any install and node all succeed.
    const int code = RunProcessAndWait(
        {"sh", "-c",
         "cd \"$0\" && { [ -d node_modules/chess.js ] || npm install --no-audit --no-fund "
         ">/dev/null; } && node perft.js 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 "
         "1' 4",
         folder},
        &out);
    std::printf("perft 4 from the start: %lld nodes in %.1f ms", static_cast<long long>(nodes),
                ours);
    if (code == 0)
        std::printf("; chess.js: %s", out.c_str());
    else
        std::printf("; chess.js could not run (node and npm needed)\n");
}

// The id is read straight after the insert, since another insert on the connection would replace
// it.
int64_t AddUser(const std::string& handle) {
    ExecSql("INSERT INTO users(handle, pass, level, created) VALUES(:h, 'x', 20, 0)",
            {{":h", handle}});
    return LastInsertId();
}
}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int moves = 400;
    // The loop stops one short of argc, so argv[i + 1] exists and a trailing --moves without a
    // number is ignored. atoi gives 0 for text that is no number, which max raises to 4, one whole
    // cycle of the knights.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--moves") == 0) moves = std::max(4, std::atoi(argv[i + 1]));
    PerftFigures();

    TempFolder dir;
    ConsoleEcho = false;
    // The reset comes first because data_dir is set on top of it.
    ResetBoardSettings();
    BoardSettings.data_dir = dir.path + "/";
    if (!OpenDatabaseAt(dir.path + "/orvik.db")) return 1;
    SetUpQuizAndLeague();
    LoadBoardLinkConfig();
    NodeHarness h;
    const int64_t ann = AddUser("Ann"), bob = AddUser("Bob");
    // Both members are put on their nodes by hand, with no log-on, so the harness needs no
    // password or menu steps.
    Node& a = h.Open(kConnRaw);
    a.userId = ann;
    a.handle = "Ann";
    a.ansi = 1;
    Node& b = h.Open(kConnRaw);
    b.userId = bob;
    b.handle = "Bob";
    b.ansi = 1;
    const int64_t game = NewBoardGame("chess", ann, bob);
    // Both nodes carry the same game id, as text, before they enter the game screen.
    a.vars["bGame"] = b.vars["bGame"] = std::to_string(game);
    GoToState(a, kStateBoardsGame);
    GoToState(b, kStateBoardsGame);
    // Knights out and back, so the game never ends.
    const char* const cycle[] = {"Nf3", "Nf6", "Ng1", "Ng8"};
    std::vector<double> typed;
    for (int i = 0; i < moves; ++i) {
        // Ann plays the even turns and Bob the odd ones, which fits the cycle: i = 0 is Ann's Nf3,
        // 1 Bob's Nf6, 2 Ann's Ng1, 3 Bob's Ng8, and i = 4 starts again from the same position.
        Node& n = i % 2 == 0 ? a : b;
        const Clock::time_point t = Clock::now();
        h.Input(n, cycle[i % 4]);
        typed.push_back(MsSince(t));
        // Output and notices of both sides are emptied after the time is taken, so they neither
        // pile up from move to move nor count in the figure.
        h.TakeSent(a.connection);
        h.TakeSent(b.connection);
        a.outLen = b.outLen = 0;
        a.notices.clear();
        b.notices.clear();
    }
    std::vector<double> bare;
    // This has to follow the typed moves, because it overwrites the board, turn and move list of
    // the same row with made-up values.
    for (int i = 0; i < moves; ++i) {
        const Clock::time_point t = Clock::now();
        ExecSql(
            "UPDATE chess_games SET board = :b, turn = :t, moves = :m, status = 'play', "
            "last = :now, winner = 0 WHERE id = :id",
            {{":b", std::string(kChessStartPosition)},
             {":t", int64_t{i % 2}},
             {":m", std::string("Nf3 Nf6")},
             {":now", int64_t{i}},
             {":id", game}});
        bare.push_back(MsSince(t));
    }
    std::printf("a typed move (%d): median %.3f ms; the bare UPDATE: median %.3f ms\n", moves,
                Median(typed), Median(bare));

    // One transaction holds the 500 users and 500 games; otherwise SQLite would commit the inserts
    // one by one.
    ExecSql("BEGIN");
    for (int i = 0; i < 500; ++i) {
        const int64_t other = AddUser("Player" + std::to_string(i));
        // Ann is White when i is odd and Black when it is even. Every third game, from i = 0, is a
        // mate won by her: 167 finished, 333 in play. Each was last played an hour before the one
        // preceding it.
        ExecSql(
            "INSERT INTO chess_games(kind, white, black, board, turn, status, started, last, "
            "winner) VALUES('chess', :w, :b, :p, 0, :s, 0, :l, :win)",
            {{":w", i % 2 ? ann : other},
             {":b", i % 2 ? other : ann},
             {":p", std::string(kChessStartPosition)},
             {":s", std::string(i % 3 ? "play" : "mate")},
             {":l", NowSeconds() - int64_t{i} * 3600},
             {":win", int64_t{i % 3 ? 0 : ann}}});
    }
    ExecSql("COMMIT");
    std::vector<double> lists;
    // Ann enters the list afresh each time, and her output is cleared outside the timing.
    for (int i = 0; i < 50; ++i) {
        const Clock::time_point t = Clock::now();
        GoToState(a, kStateBoards);
        lists.push_back(MsSince(t));
        h.TakeSent(a.connection);
        a.outLen = 0;
    }
    std::vector<double> bareList;
    for (int i = 0; i < 50; ++i) {
        // The rows are fetched and dropped, so this is the cost of the query without drawing a
        // screen.
        const Clock::time_point t = Clock::now();
        QueryRows("SELECT * FROM chess_games WHERE white = :u OR black = :u", {{":u", ann}});
        bareList.push_back(MsSince(t));
    }
    std::printf(
        "the games list with 500 games: median %.3f ms; a bare SELECT of the games: "
        "median %.3f ms\n",
        Median(lists), Median(bareList));
    CloseDatabase();
    return 0;
}
