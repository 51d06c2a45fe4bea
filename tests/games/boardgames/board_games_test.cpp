// Game records by mail: new games, saving, mail and notices, the end of a game, players from
// other boards and the "bgame" copy both ways, against a scratch database.
#include "games/boardgames/board_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/database.h"
#include "federation/board_network.h"
#include "federation/orvlink.h"
#include "federation/visits.h"
#include "games/boardgames/chess_rules.h"
#include "games/boardgames/draughts_rules.h"
#include "games/boardgames/net_board_game.h"
#include "games/boardgames/net_players.h"
#include "games/league/league.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {
// What the code under test tried to send to linked boards, oldest first. It sits at file scope
// because the sender hook is a plain function that can't reach the fixture, and SetUp empties it
// so one test's events don't count in the next.
std::vector<std::pair<std::string, std::string>> Sent;
// Stands in for the real broadcast. The members text is the inside of a JSON object without its
// outer braces, which is why the tests compare it from the first quoted name on.
void CatchEvent(const std::string& kind, const std::string& members) {
    Sent.emplace_back(kind, members);
}

// Two local users on a board called Harbour, a fixed clock and a caught sender. A test that wants
// traffic turns BoardNetworkOn on itself.
class BoardGamesTest : public ::testing::Test {
  protected:
    TempDb temp;
    int64_t ann = 0, bob = 0;
    // The database has to be open before the setup calls and AddUser run their SQL. The board name
    // matters to the results: it is the half after the @ for local players and the first half of
    // the gid of games started here.
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetUpQuizAndLeague();
        LoadBoardLinkConfig();
        OrvlinkSettings.name = "Harbour";
        // A fixed time lets the started and last fields be compared with exact numbers.
        SetTestNowSeconds(1'000'000);
        ann = AddUser("Ann");
        bob = AddUser("Bob");
        Sent.clear();
        SendBoardGameEvent = CatchEvent;
    }
    // The hook, the two flags and the clock are globals that outlive the fixture object, so each
    // is put back here, or a later test in the same process would start with this one's values.
    void TearDown() override {
        SendBoardGameEvent = BroadcastLinkEvent;
        BoardNetworkOn = false;
        ReceivingNetBoardGame = false;
        SetTestNowSeconds(-1);
    }
    // Writes the row directly, with no sign-up code involved. The id has to be read straight after
    // the insert, before another insert changes it.
    static int64_t AddUser(const std::string& handle) {
        ExecSql("INSERT INTO users(handle, pass, level, created) VALUES(:h, 'x', 20, 0)",
                {{":h", handle}});
        return LastInsertId();
    }
    // Counts everything the user has ever received in this test, so expected numbers grow as the
    // test goes on.
    static int64_t MailCount(int64_t user) {
        return QueryInt("SELECT COUNT(*) FROM mail WHERE touser = :u", {{":u", user}});
    }
    // The notice waits in the node's queue: the node is at no prompt.
    static bool Noticed(const Node& node, const std::string& text) {
        // A substring match, so a caller can leave out the colour code and the game number.
        for (const std::string& n : node.notices)
            if (n.find(text) != std::string::npos) return true;
        return false;
    }
    // A parse failure is reported with the text but doesn't stop the test: the message is still
    // returned and used.
    static LinkMessage Event(const std::string& json) {
        LinkMessage m;
        EXPECT_TRUE(ParseLinkMessage(json, m)) << json;
        return m;
    }
};
}  // namespace

// The first user passed is the one who moves first, whatever the kind. Turn 0 is White and 1 is
// Black, and PlayerToMove turns that into a user id.
TEST_F(BoardGamesTest, NewGamesByKind) {
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, bob), g));
    EXPECT_EQ(g.white, ann);
    EXPECT_EQ(g.black, bob);
    EXPECT_EQ(g.turn, 0);
    EXPECT_EQ(g.board, std::string(kChessStartPosition));
    EXPECT_EQ(g.status, "play");
    EXPECT_EQ(g.started, 1'000'000);
    EXPECT_EQ(PlayerToMove(g), ann);
    // Draughts opens with Black, so the same argument order now seats Ann as black with turn 1.
    // The row is loaded over the chess game in g.
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("draughts", ann, bob), g));
    EXPECT_EQ(g.black, ann);
    EXPECT_EQ(g.turn, 1);
    EXPECT_EQ(PlayerToMove(g), ann);
    EXPECT_EQ(OtherPlayer(g, ann), bob);
    EXPECT_EQ(g.board, std::string(kDraughtsStartBoard));
    EXPECT_FALSE(LoadBoardGame(99, g));
    EXPECT_EQ(BoardKindTitle("draughts"), "Draughts");
    // The kind is matched by exact case, and a kind that isn't recognised gets the chess title.
    EXPECT_EQ(BoardKindTitle("Draughts"), "Chess");
    // A pending offer is still a game in play, with the offering user's id after the colon. The
    // finished status "draw" is a prefix of it, so the two can't be told apart by their first four
    // letters.
    EXPECT_TRUE(BoardGameInPlay("drawoffer:3"));
    EXPECT_FALSE(BoardGameInPlay("draw"));
}

// MailBoardPlayer writes one mail and leaves a notice for a player who is online; EndBoardGame
// stores the result, mails both players and logs a line.
TEST_F(BoardGamesTest, MailNoticeAndEnd) {
    NodeHarness h;
    Node& node = h.Open(kConnRaw);
    // This is what makes Bob online: the notice finds its node by user id. Ann has no node, so she
    // gets mail alone.
    node.userId = bob;
    node.handle = "Bob";
    node.ansi = 0;
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, bob), g));
    MailBoardPlayer(bob, g, "Ann challenges you to chess (game 1)", "Ann plays White.");
    EXPECT_EQ(QueryText("SELECT body FROM mail WHERE touser = :u", {{":u", bob}}),
              "Ann plays White.\n\nDoors & games, C, then game 1.\n");
    EXPECT_EQ(QueryText("SELECT fromname FROM mail WHERE touser = :u", {{":u", bob}}),
              "Board games");
    EXPECT_TRUE(Noticed(node, "|13** Ann challenges you to chess (game 1) **"));

    // Moves the clock 500 seconds on, so that the stored last time can't be mistaken for the start
    // time.
    SetTestNowSeconds(1'000'500);
    EndBoardGame(g, "resigned", ann);
    // Loaded into a fresh row, so the checks below read what reached the database and not what was
    // changed in g.
    ChessGameRow stored;
    ASSERT_TRUE(LoadBoardGame(g.id, stored));
    EXPECT_EQ(stored.status, "resigned");
    EXPECT_EQ(stored.winner, ann);
    EXPECT_EQ(stored.last, 1'000'500);
    EXPECT_EQ(MailCount(ann), 1);
    // Bob has the challenge and the result; Ann was sent the result alone.
    EXPECT_EQ(MailCount(bob), 2);
    EXPECT_EQ(QueryText("SELECT subject FROM mail WHERE touser = :u", {{":u", ann}}),
              "Chess game 1 is over: Ann won");
    // The opening sentence is 46 characters and its two newlines make 48, so the cut leaves
    // whatever follows out of the comparison. Each player's mail names the opponent.
    EXPECT_EQ(QueryText("SELECT body FROM mail WHERE touser = :u", {{":u", ann}}).substr(0, 48),
              "The game with Bob is over (resigned): Ann won.\n\n");
    bool logged = false;
    for (const std::string& l : CaughtLog::Lines())
        logged |= l.find("chess game 1: resigned, Ann won") != std::string::npos;
    EXPECT_TRUE(logged);
}

// NetPlayerId turns "name@board" into a local user id. For this board it looks up an existing
// user; for another board it finds or creates a stub row that stands for the remote player in the
// games table.
TEST_F(BoardGamesTest, NetPlayersAndStubs) {
    // Both the handle and the board name match without regard to case.
    EXPECT_EQ(NetPlayerId("ann@HARBOUR"), ann);
    // An unknown name on this board gives 0 and creates nobody; a name without a board part gives
    // 0 too.
    EXPECT_EQ(NetPlayerId("nobody@harbour"), 0);
    EXPECT_EQ(NetPlayerId("ann"), 0);
    EXPECT_EQ(NetPlayerId(""), 0);
    const int64_t stub = NetPlayerId("bob@Elsewhere");
    // A higher id than Bob's shows that a new row was inserted.
    ASSERT_GT(stub, bob);
    // Asking again must return the same row, or one remote player would be split over several
    // users and the games would no longer match.
    EXPECT_EQ(NetPlayerId("bob@Elsewhere"), stub);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users WHERE net = 1"), 1);
    EXPECT_EQ(QueryText("SELECT pass FROM users WHERE id = :u", {{":u", stub}}), "!");
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE id = :u", {{":u", stub}}), 0);
    EXPECT_EQ(IsNetUser(stub), 1);
    EXPECT_EQ(IsNetUser(ann), 0);
    // A local handle gets the board name added, while a stub's handle already contains its board.
    EXPECT_EQ(NetDisplayName(ann), "Ann@Harbour");
    EXPECT_EQ(NetDisplayName(stub), "bob@Elsewhere");
    // No mail and no notice for a stub.
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, stub), g));
    MailBoardPlayer(stub, g, "s", "t");
    EXPECT_EQ(MailCount(stub), 0);
}

// SaveBoardGame sends a copy when three things hold: the network is on, one player is a stub, and
// the save isn't part of receiving. The first three saves each miss one of them and the last meets
// all.
TEST_F(BoardGamesTest, WhatIsSentToLinkedBoards) {
    const int64_t stub = NetPlayerId("bob@Elsewhere");
    ChessGameRow local, net;
    // This is row 1 and the next is row 2, which is where the 2 in "Harbour:2" comes from.
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, bob), local));
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("draughts", ann, stub), net));
    SaveBoardGame(net);  // the network is off
    EXPECT_TRUE(Sent.empty());
    BoardNetworkOn = true;
    SaveBoardGame(local);
    EXPECT_TRUE(Sent.empty());
    EXPECT_EQ(QueryText("SELECT netgid FROM chess_games WHERE id = :i", {{":i", local.id}}), "");
    // The state during ReceiveNetBoardGame. Without this silence two boards would keep sending the
    // same copy back and forth.
    ReceivingNetBoardGame = true;
    SaveBoardGame(net);
    EXPECT_TRUE(Sent.empty());
    ReceivingNetBoardGame = false;
    net.winner = ann;
    net.status = "won";
    SaveBoardGame(net);
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].first, "bgame");
    // User ids mean nothing on another board, so players and winner travel as name@board. Ann was
    // passed first to a draughts game, hence she is black here.
    EXPECT_EQ(Sent[0].second,
              "\"gid\":\"Harbour:2\",\"kind\":\"draughts\",\"white\":\"bob@Elsewhere\","
              "\"black\":\"Ann@Harbour\",\"board\":\"" +
                  std::string(kDraughtsStartBoard) +
                  "\",\"turn\":1,\"moves\":\"\",\"status\":\"won\",\"winner\":\"Ann@Harbour\"");
    // Sending also records the gid in the row, so that a copy coming back can be matched to this
    // game.
    EXPECT_EQ(QueryText("SELECT netgid FROM chess_games WHERE id = :i", {{":i", net.id}}),
              "Harbour:2");
}

// A first copy creates the game and counts as a challenge; a later copy with the same gid updates
// that row. The 7 is the sender's number, while the game's own id here is 1.
TEST_F(BoardGamesTest, ReceivedGamesAreStoredOnceAndNotSentBack) {
    NodeHarness h;
    Node& node = h.Open(kConnRaw);
    node.userId = ann;
    node.ansi = 0;
    BoardNetworkOn = true;
    const std::string start = std::string(kChessStartPosition);
    ReceiveNetBoardGame(
        "Elsewhere",
        Event("{\"t\":\"bgame\",\"gid\":\"Elsewhere:7\",\"kind\":\"chess\",\"white\":"
              "\"zed@Elsewhere\",\"black\":\"ann@harbour\",\"board\":\"" +
              start + "\",\"turn\":0,\"moves\":\"\",\"status\":\"play\",\"winner\":\"\"}"));
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(1, g));
    EXPECT_EQ(g.black, ann);
    EXPECT_EQ(HandleByUserId(g.white), "zed@Elsewhere");
    EXPECT_EQ(QueryText("SELECT subject FROM mail WHERE touser = :u", {{":u", ann}}),
              "zed@Elsewhere challenges you to chess (game 1)");
    EXPECT_TRUE(Noticed(node, "challenges you to chess"));
    EXPECT_TRUE(Sent.empty());

    // Squares count from a1 = 0 along the ranks: e2 is 1 * 8 + 4 = 12 and e4 is 3 * 8 + 4 = 28.
    const std::string afterE4 = ApplyChessMove(start, BoardMove{12, 28, "", "", ""});
    // This copy has no "t" and no winner, and is accepted all the same.
    ReceiveNetBoardGame(
        "Elsewhere",
        Event("{\"gid\":\"Elsewhere:7\",\"kind\":\"chess\",\"white\":\"zed@Elsewhere\","
              "\"black\":\"ann@harbour\",\"board\":\"" +
              afterE4 + "\",\"turn\":1,\"moves\":\"e4\",\"status\":\"drawoffer:55\"}"));
    ASSERT_TRUE(LoadBoardGame(1, g));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM chess_games"), 1);
    EXPECT_EQ(g.moves, "e4");
    EXPECT_EQ(g.turn, 1);
    // The 55 is a user id of the sending board. It is replaced with the local stub id of the
    // player from that board, or the offer would belong to an unrelated user here.
    EXPECT_EQ(g.status, "drawoffer:" + std::to_string(g.white));
    EXPECT_EQ(MailCount(ann), 2);
    EXPECT_TRUE(Sent.empty());

    // Refused: another board's game, a missing id, a known id with other players, a foreign
    // sender, an unknown kind, a "local" player whose board part is not this board.
    const std::string common = ",\"board\":\"x\",\"turn\":0,\"moves\":\"zz\",\"status\":\"mate\"}";
    for (const auto& [origin, head] : std::vector<std::pair<std::string, std::string>>{
             {"Elsewhere",
              "{\"gid\":\"Elsewhere:8\",\"kind\":\"chess\",\"white\":\"a@Elsewhere\","
              "\"black\":\"b@Third\""},
             {"Elsewhere",
              "{\"gid\":\"\",\"kind\":\"chess\",\"white\":\"zed@Elsewhere\","
              "\"black\":\"ann@Harbour\""},
             {"Elsewhere",
              "{\"gid\":\"Elsewhere:7\",\"kind\":\"chess\",\"white\":\"eve@Elsewhere\","
              "\"black\":\"ann@Harbour\""},
             {"Third",
              "{\"gid\":\"Elsewhere:7\",\"kind\":\"chess\",\"white\":\"zed@Elsewhere\","
              "\"black\":\"ann@Harbour\""},
             {"Elsewhere",
              "{\"gid\":\"Elsewhere:9\",\"kind\":\"go\",\"white\":\"zed@Elsewhere\","
              "\"black\":\"ann@Harbour\""},
             {"Elsewhere",
              "{\"gid\":\"Elsewhere:10\",\"kind\":\"chess\",\"white\":\"zed@Elsewhere\","
              "\"black\":\"eve@Elsewhere@Harbour\""},
         })
        ReceiveNetBoardGame(origin, Event(head + common));
    ASSERT_TRUE(LoadBoardGame(1, g));
    EXPECT_EQ(g.moves, "e4");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM chess_games"), 1);
    // Refusal has to come before a stub is created: neither the false white player nor the false
    // black one may leave a user row behind.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users WHERE handle LIKE 'eve@%'"), 0);
}

// Which copy is further on is decided in steps: a finished game beats one in play even with fewer
// moves, then more moves win, then a draw offer beats plain play. A copy that is behind is
// answered with the stored one, so the other board catches up; an equal copy gets no answer.
TEST_F(BoardGamesTest, AKnownGameOnlyMovesOnAndAnOlderCopyIsAnsweredWithThisOne) {
    BoardNetworkOn = true;
    // The board is just "at " plus the moves, which shows that board and moves are stored
    // together. The turn is the number of moves modulo 2: "e4 e5" has one space, so two moves, so
    // 0 and White.
    const auto copy = [](const std::string& gid, const std::string& moves,
                         const std::string& status, const std::string& winner) {
        return Event("{\"gid\":\"" + gid +
                     "\",\"kind\":\"chess\",\"white\":\"zed@Elsewhere\",\"black\":"
                     "\"ann@harbour\",\"board\":\"at " +
                     moves + "\",\"turn\":" +
                     std::to_string((std::count(moves.begin(), moves.end(), ' ') + 1) % 2) +
                     ",\"moves\":\"" + moves + "\",\"status\":\"" + status + "\",\"winner\":\"" +
                     winner + "\"}");
    };
    ReceiveNetBoardGame("Elsewhere", copy("Elsewhere:7", "e4 e5", "play", ""));
    const int64_t zed = NetPlayerId("zed@Elsewhere");
    // The cases run in order on one game, each starting from what the one before left, so they
    // can't be reordered. Mails go up for a new move or an end, but not for an offer on its own.
    struct Case {
        const char* what;
        std::string moves, status, winner;
        std::string keptMoves, keptStatus;
        bool answered;  // this board's copy went back
        int mails;      // mails to Ann so far
    } cases[] = {
        {"the same copy again", "e4 e5", "play", "", "e4 e5", "play", false, 1},
        {"one move behind", "e4", "play", "", "e4 e5", "play", true, 1},
        {"a draw offer where it stands", "e4 e5", "drawoffer:3", "", "e4 e5",
         "drawoffer:" + std::to_string(zed), false, 1},
        {"the offer come back", "e4 e5", "drawoffer:9", "", "e4 e5",
         "drawoffer:" + std::to_string(zed), false, 1},
        {"from before the offer", "e4 e5", "play", "", "e4 e5", "drawoffer:" + std::to_string(zed),
         true, 1},
        {"a move on", "e4 e5 Nf3", "play", "", "e4 e5 Nf3", "play", false, 2},
        {"resigned a move earlier", "e4 e5", "resigned", "ann@Harbour", "e4 e5", "resigned", false,
         3},
        {"in play with more moves", "e4 e5 Nf3 Nc6", "play", "", "e4 e5", "resigned", true, 3},
        {"another end as far on", "e4 e5", "draw", "", "e4 e5", "draw", false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the size says whether this one copy was answered.
        Sent.clear();
        ReceiveNetBoardGame("Elsewhere", copy("Elsewhere:7", c.moves, c.status, c.winner));
        ChessGameRow g;
        ASSERT_TRUE(LoadBoardGame(1, g));
        EXPECT_EQ(g.moves, c.keptMoves);
        EXPECT_EQ(g.status, c.keptStatus);
        EXPECT_EQ(g.board, "at " + c.keptMoves);
        ASSERT_EQ(Sent.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            // The closing quote is left out of the pattern, so an offer matches whatever follows
            // the word "drawoffer".
            EXPECT_NE(Sent[0].second.find(
                          "\"moves\":\"" + c.keptMoves + "\",\"status\":\"" +
                          (c.keptStatus.rfind("drawoffer", 0) == 0 ? "drawoffer" : c.keptStatus)),
                      std::string::npos)
                << Sent[0].second;
        }
        EXPECT_EQ(MailCount(ann), c.mails);
    }

    // As far on but different: the board where the game began keeps its copy and answers.
    ReceiveNetBoardGame("Elsewhere", copy("Harbour:2", "d4", "play", ""));
    ReceiveNetBoardGame("Elsewhere", copy("Harbour:2", "d4", "resigned", "zed@Elsewhere"));
    Sent.clear();
    // In the last case above the same conflict went the other way, because that game began at
    // Elsewhere. The rule gives both boards the same result.
    ReceiveNetBoardGame("Elsewhere", copy("Harbour:2", "d4", "draw", ""));
    ChessGameRow g;
    ASSERT_TRUE(LoadBoardGame(2, g));
    EXPECT_EQ(g.status, "resigned");
    EXPECT_EQ(Sent.size(), 1u);
}

// Four games, of which one qualifies: the second is with another board, the third is finished and
// the fourth has two local players.
TEST_F(BoardGamesTest, ALinkComingUpGetsItsBoardsOpenGamesAgain) {
    BoardNetworkOn = true;
    const int64_t zed = NetPlayerId("zed@Elsewhere");
    const int64_t tom = NetPlayerId("tom@Third");
    ChessGameRow open, other, over, local;
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, zed), open));
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("draughts", tom, bob), other));
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", zed, bob), over));
    ASSERT_TRUE(LoadBoardGame(NewBoardGame("chess", ann, bob), local));
    // An open offer must not keep the game from being sent again.
    open.status = "drawoffer:" + std::to_string(ann);
    SaveBoardGame(open);
    EndBoardGame(over, "resigned", zed);
    // The save and the end above were sent too, so they are dropped before the resend is counted.
    Sent.clear();
    // The board name is matched without regard to case.
    SendOpenNetGamesOf("ELSEWHERE");
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0].first, "bgame");
    EXPECT_EQ(Sent[0].second.rfind("\"gid\":\"Harbour:1\",\"kind\":\"chess\"", 0), 0u)
        << Sent[0].second;
    Sent.clear();
    // Neither name may pick up the game between Ann and Bob, which has no remote board at all.
    SendOpenNetGamesOf("Nowhere");
    SendOpenNetGamesOf("");
    EXPECT_TRUE(Sent.empty());
}

// SetUp has already run LoadBoardLinkConfig once, so the call here is the second start on the same
// database. It must not add the column again or reset the stored gids.
TEST_F(BoardGamesTest, SecondStartKeepsTheColumnAndRows) {
    ASSERT_GT(NewBoardGame("chess", ann, bob), 0);
    ExecSql("UPDATE chess_games SET netgid = 'x:1'");
    LoadBoardLinkConfig();
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM pragma_table_info('chess_games') WHERE name = "
                       "'netgid'"),
              1);
    EXPECT_EQ(QueryText("SELECT netgid FROM chess_games"), "x:1");
}
