// Chess and draughts by mail on the real board: two telnet callers (python3 clients keeping a
// pyte screen each) play fool's mate and start a draughts game, and sqlite3 reads the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_caller.h"

namespace {
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the two-caller script on both sockets; fails the test with both screens when a step
// fails.
void Steps(Caller& a, Caller& b, const std::vector<std::string>& steps) {
    std::string cmd = "/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/board_games_callers.py " +
                      FdForChild(a.client.fd) + " " + FdForChild(b.client.fd);
    for (const std::string& s : steps) cmd += " " + Quoted(s);
    int code = -1;
    const std::string out = ShellOutput(cmd + " 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
}

std::string Sql(const Board& board, const std::string& query) {
    return ShellOutput("sqlite3 -cmd '.timeout 5000' " + Quoted(board.dir.path + "/data/orvik.db") +
                       " " + Quoted(query));
}
}  // namespace

TEST(BoardGamesE2e, FoolsMateByMailAndADraughtsResignation) {
    if (ShellOutput("/usr/bin/python3 -c 'import pyte' 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "python3-pyte missing";
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Ann", 20);
        db.User(12, "Bob", 20);
        db.Exec("UPDATE users SET charset = 2 WHERE id = 12");  // Bob's terminal is ASCII
    }));
    Caller ann, bob;
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Ann"));
    ASSERT_TRUE(bob.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(bob.LogOn("Bob"));
    Steps(ann, bob,
          {"a>D", "a?Doors & games", "a>C\\r", "a?A game's number", "b>D", "b?Doors & games",
           "b>C\\r", "b?A game's number",
           // Ann challenges Bob: he hears of it over his prompt.
           "a>N\\r", "a?hess or", "a>C\\r", "a?Play whom", "a>Bob\\r", "a?Your move (", "a? 8 ",
           "a?♜", "b?** Ann challenges you to chess (game 1) **",
           // Bob plays Black: rank 1 on top, file h on the left, letters on his terminal.
           "b>1\\r", "b?Waiting for Ann", "b=1: 1 ", "b? h  g  f  e  d  c  b  a", "b!♜", "b>e5\\r",
           "b!e5",  // typed while waiting: nothing happens
           "a>f3\\r", "a?Waiting for Bob", "b?** Your move in chess game 1 **", "b>\\r",
           "b?your move", "b>1\\r", "b?Your move (", "b>e5\\r", "b?Waiting for Ann", "a>\\r",
           "a?your move", "a>1\\r", "a?Your move (", "a>g4\\r", "a?Waiting for Bob", "b>\\r",
           "b>1\\r", "b?Your move (", "b>Qh4#\\r", "b?Checkmate: Bob wins.",
           "a?** Chess game 1 is over: Bob won **", "a>\\r", "a?you lost", "a>1\\r",
           "a?Checkmate: Bob wins.", "a> ", "a?A game's number",
           // A draughts challenge: Ann is Black and moves first; Bob resigns while waiting.
           "a>N\\r", "a?hess or", "a>D\\r", "a?Play whom", "a>bob\\r", "a?Your move (c3-d4, jumps",
           "b> ", "b?A game's number", "b>2\\r", "b?Waiting for Ann", "b>R\\r",
           "b?Bob resigned: Ann wins."});
    EXPECT_EQ(Sql(board, "SELECT status, winner, moves FROM chess_games WHERE id = 1"),
              "mate|12|f3 e5 g4 Qh4#\n");
    EXPECT_EQ(Sql(board, "SELECT kind, white, black, status, winner FROM chess_games WHERE id = 2"),
              "draughts|12|11|resigned|11\n");
    EXPECT_EQ(
        Sql(board,
            "SELECT touser FROM mail WHERE subject = 'Chess game 1 is over: Bob won' ORDER BY "
            "touser"),
        "11\n12\n");
    EXPECT_NE(board.Log().find("Ann challenged Bob to chess"), std::string::npos);
    EXPECT_NE(board.Log().find("chess game 1: mate, Bob won"), std::string::npos);
}
