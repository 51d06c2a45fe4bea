/*
 * Feeds lines of link JSON to slots set up as connected or linked, and checks what they change
 * here: callers' screens, notices, mail, the lists kept of other boards, visits to games, and
 * received files. A slot has to be made ready with Linked, or with Connected and a handshake,
 * before Feed, and a repeated event id is dropped, so a new event needs a new id. Answers are read
 * back from the lines the fixture catches, which are cleared where earlier traffic would count.
 * Visits also need StepAll and CheckVisits to move on.
 */
#include <gtest/gtest.h>

#include "core/text.h"
#include "federation/board_network.h"
#include "federation/orvlink_files.h"
#include "federation/orvlink_fixture.h"
#include "federation/shareable_names.h"
#include "federation/visits.h"
#include "files/file_screens.h"
#include "messages/teleconference.h"
#include "platform/crypto.h"
#include "terminal/input.h"

namespace {

int64_t AddUser(const std::string& handle) {
    EXPECT_TRUE(
        ExecSql("INSERT INTO users(handle, pass, created) VALUES(:h, 'x', 0)", {{":h", handle}}));
    return LastInsertId();
}

std::string Event(const std::string& kind, const std::string& id, const std::string& members) {
    return "{\"t\":\"" + kind + "\",\"id\":\"" + id + "\",\"bbs\":\"Peer\"," + members + "}\n";
}

TEST_F(OrvlinkTest, ChatFromAnotherBoardReachesTheRoomOnceAndDrivesNoTerminal) {
    Node& caller = harness.Open();
    caller.handle = "Ann";
    caller.userId = 1;
    caller.state = kStateTeleconference;
    caller.step = kStepLine;
    caller.ansi = 1;
    Linked(17, "Peer");
    const std::string chat =
        Event("chat", "c1",
              R"("room":"LOBBY","from":"bob","text":"hi |CL there \u001b]0;owned\u0007!","me":0)");
    Feed(17, chat);
    Feed(17, chat);
    const std::string seen = NodeHarness::Pending(caller);
    // Equal first and last positions mean one copy at most, the second feed of id c1 being
    // dropped; two misses would be equal as well, so the next check is needed.
    EXPECT_EQ(seen.find("bob@Peer"), seen.rfind("bob@Peer"));
    EXPECT_NE(seen.find("bob@Peer"), std::string::npos);
    // The escape and bell characters are gone and the rest of the text stays, with |CL as plain
    // letters.
    EXPECT_NE(seen.find("|CL there ]0;owned!"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(seen.find("\x1b]"), std::string::npos);
    ASSERT_FALSE(RecentLobbyLines.empty());
    EXPECT_EQ(RecentLobbyLines.back().who, "bob@Peer");

    // "me" as a number or as the text "1" is an action; a room not shared here shows nowhere.
    Feed(17, Event("chat", "c2", R"("room":"lobby","from":"bob","text":"waves","me":"1")"));
    EXPECT_NE(NodeHarness::Pending(caller).find("* bob@Peer waves"), std::string::npos);
    // The fixture's ini has no rooms line; the lobby is shared even so, while games isn't.
    const size_t before = NodeHarness::Pending(caller).size();
    Feed(17, Event("chat", "c3", R"("room":"games","from":"bob","text":"psst","me":0)"));
    EXPECT_EQ(NodeHarness::Pending(caller).size(), before);
}

TEST_F(OrvlinkTest, TellReachesEveryNodeOfTheUserOrItsMail) {
    const int64_t ann = AddUser("Ann");
    AddUser("Cy");
    Node& one = harness.Open();
    Node& two = harness.Open();
    for (Node* n : {&one, &two}) {
        n->userId = ann;
        n->handle = "Ann";
    }
    Linked(17, "Peer");
    // Both halves of the address match in any case: "ann@HOME" finds the user Ann on the board
    // Home.
    Feed(17, Event("tell", "t1", R"("from":"bob","to":"ann@HOME","text":"hello there")"));
    for (Node* n : {&one, &two}) {
        ASSERT_EQ(n->notices.size(), 1u);
        EXPECT_NE(n->notices[0].find("Peer says: "), std::string::npos);
        EXPECT_NE(n->notices[0].find("hello there"), std::string::npos);
    }
    // For another board, for nobody here, or for a net user: nothing.
    Feed(17, Event("tell", "t2", R"("from":"bob","to":"ann@Elsewhere","text":"x")"));
    Feed(17, Event("tell", "t3", R"("from":"bob","to":"nobody@Home","text":"x")"));
    EXPECT_EQ(one.notices.size(), 1u);
    // Cy has an account but no node, so the words become mail. The single row below also shows
    // that t1 to t3 wrote none.
    Feed(17, Event("tell", "t4", R"("from":"bob","to":"cy@home","text":"are you there?")"));
    const auto rows = QueryRows("SELECT fromuser, fromname, subject, body FROM mail");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Int(0), 0);
    EXPECT_EQ(rows[0].Text(1), "bob@Peer");
    EXPECT_EQ(rows[0].Text(2), "A word from bob@Peer");
    EXPECT_EQ(rows[0].Text(3),
              "are you there?\n\n(sent with /tell, on Orvlink, while you were away)");
}

TEST_F(OrvlinkTest, WhoAndInfoAreKeptCutToTheirLengths) {
    Linked(17, "Peer");
    Feed(17, Event("who", "w1", "\"on\":\"" + std::string(5000, 'w') + "\""));
    EXPECT_EQ(LinkedWhoLists["Peer"].text.size(), 4000u);
    // The sysop's 50 characters are cut to 30 and the 14 game letters to the first 12, while the
    // who text above keeps 4,000 of 5,000.
    Feed(
        17,
        Event(
            "info", "i1",
            "\"sysop\":\"" + std::string(50, 's') +
                R"(","location":"Leeds","telnet":"23","web":8080,"users":3,"games":"RBWTKHGXYZABCD")"));
    const HeardBoard& b = HeardBoards["Peer"];
    EXPECT_EQ(b.sysop, std::string(30, 's'));
    EXPECT_EQ(b.location, "Leeds");
    EXPECT_EQ(b.telnetPort, 0);  // a text where a number belongs reads as 0
    EXPECT_EQ(b.webPort, 8080);
    EXPECT_EQ(b.games, "RBWTKHGXYZAB");
}

TEST_F(OrvlinkTest, NamesFromAnotherBoardArriveWithoutControlCharacters) {
    // A board's name from its hello: the mac is over the name as sent, the name kept is clean.
    Connected(20);
    Feed(20, R"({"t":"hello","bbs":"Pe\u001b[2Jer","v":"1","nonce":"0123456789abcdef"})"
             "\n");
    // The mac can be made only after Connected, whose hello settles ourNonce, and it covers the
    // name with its escape sequence still in, as the sender would.
    Feed(20, "{\"t\":\"auth\",\"mac\":\"" + LinkMac(BoardLinkSlots[20].ourNonce, "Pe\x1b[2Jer") +
                 "\"}\n");
    ASSERT_EQ(BoardLinkSlots[20].state, kLinkLinked);
    EXPECT_EQ(BoardLinkSlots[20].peerName, "Peer");
    EXPECT_TRUE(Logged("orvlink: linked to Peer"));

    // The origin of events, the who list's entries, a sysop's name and a tell's sender.
    AddUser("Cy");
    // The events name "Far" as their board though they come in over the link to Peer, so the lists
    // are kept by the event's origin. Its raw name holds a bell and a title sequence, and both
    // have to go before it serves as a key.
    const auto from = [](const std::string& kind, const std::string& id, const std::string& rest) {
        return "{\"t\":\"" + kind + "\",\"id\":\"" + id +
               R"(","bbs":"Fa\u0007r\u001b]0;title\u0007",)" + rest + "}\n";
    };
    Feed(20, from("who", "n1", R"("on":"an\u001b[31mn|reading\r\nbo\tb|chat")"));
    // Counted before the lookup by [], which would itself make the entry.
    EXPECT_EQ(LinkedWhoLists.count("Far"), 1u);
    // The line feed parts the entries and so stays; the carriage return and the tab go.
    EXPECT_EQ(LinkedWhoLists["Far"].text, "ann|reading\nbob|chat");
    Feed(20, from("info", "n2", R"("sysop":"S\u001b[2Jue","location":"Le\u0001eds")"));
    EXPECT_EQ(HeardBoards["Far"].sysop, "Sue");
    EXPECT_EQ(HeardBoards["Far"].location, "Leeds");
    Feed(20, from("tell", "n3", R"("from":"d\u001b[Hee","to":"cy@home","text":"hi")"));
    EXPECT_EQ(QueryText("SELECT fromname FROM mail"), "dee@Far");
    EXPECT_EQ(QueryText("SELECT subject FROM mail"), "A word from dee@Far");
}

TEST_F(OrvlinkTest, AVisitorGetsItsSettingsWithinLimitsAndNeverReachesTheMenus) {
    Linked(17, "Peer");
    // The width of 300, the height of 5 and character set 7 have to come out as 80, 24 and 0; the
    // letter h starts Hangman in lower case too.
    Feed(17, R"({"t":"visit","sid":"s1","who":"ann","game":"h","cols":300,"rows":5,"cs":7,)"
             R"("ansi":1,"tm":0,"depth":1,"colour":1,"hot":0})"
             "\n");
    Node* visitor = nullptr;
    for (int64_t i = 1; i <= LastNodeNumber(); ++i)
        if (Nodes[i].inUse && Nodes[i].connKind == kConnVisitor) visitor = &Nodes[i];
    ASSERT_NE(visitor, nullptr);
    EXPECT_EQ(visitor->cols, 80);
    EXPECT_EQ(visitor->rows, 24);
    EXPECT_EQ(visitor->charset, 0);
    EXPECT_EQ(visitor->hotkeys, 0);
    EXPECT_EQ(visitor->handle, "ann@Peer");
    EXPECT_EQ(visitor->address, "orvlink:Peer");
    EXPECT_EQ(visitor->state, kStateHangman);
    EXPECT_EQ(QueryInt("SELECT net FROM users WHERE handle = 'ann@Peer'"), 1);
    EXPECT_EQ(visitor->userId, QueryInt("SELECT id FROM users WHERE handle = 'ann@Peer'"));

    // One message leaves the game (Enter gives up) and goes on with menu keys: the visit ends
    // at the game.
    harness.StepAll();
    Feed(17, "{\"t\":\"vin\",\"sid\":\"s1\",\"d\":\"" + Base64Encode("\rH\rQ\r") + "\"}\n");
    harness.StepAll();
    CheckVisits();
    std::string out;
    std::vector<std::string> vends;
    // Output may be split over several vout lines, so their decoded bytes are joined before the
    // text is searched.
    for (const std::string& line : LinesTo(17)) {
        LinkMessage m;
        ASSERT_TRUE(ParseLinkMessage(line, m));
        if (m.Text("t") == "vout") {
            std::string bytes;
            ASSERT_TRUE(Base64Decode(m.Text("d"), bytes));
            out += bytes;
        }
        if (m.Text("t") == "vend") vends.push_back(m.Text("why"));
    }
    EXPECT_EQ(vends, std::vector<std::string>{"you left the game"});
    EXPECT_NE(out.find("A letter, or the whole word"), std::string::npos) << out;
    EXPECT_EQ(out.find("Doors & games"), std::string::npos) << out;
    EXPECT_FALSE(visitor->inUse);

    // Refused visits: no game of that letter (Guess the Number is no visitors' game, though it
    // is on the games menu here); a name with "@" gets no answer at all.
    SentLinkLines.clear();
    Feed(17, R"({"t":"visit","sid":"s2","who":"ann","game":"Q"})"
             "\n");
    Feed(17, R"({"t":"visit","sid":"s3","who":"a@b","game":"H"})"
             "\n");
    Feed(17, R"({"t":"visit","sid":"s4","who":"ann","game":"G"})"
             "\n");
    EXPECT_EQ(LinesTo(17),
              (std::vector<std::string>{
                  R"({"t":"vend","sid":"s2","why":"there's no such game to visit here"})",
                  R"({"t":"vend","sid":"s4","why":"there's no such game to visit here"})"}));
}

TEST_F(OrvlinkTest, HomeCallerComesBackWithCtrlBracketOrWhenTheLinkGoes) {
    Linked(17, "Peer");
    Node& home = harness.Open();
    home.handle = "Ann";
    StartVisit(home, 17, "Peer", "H");
    // The variable "ol" holds the visit's session id while the caller is away and is empty again
    // afterwards; the messages of the visit carry it as sid.
    const std::string sid = Var(home, "ol");
    ASSERT_EQ(sid.size(), 32u);
    ASSERT_EQ(LinesTo(17).size(), 1u);
    EXPECT_EQ(LinesTo(17)[0].rfind("{\"t\":\"visit\",\"sid\":\"" + sid + "\",\"who\":\"Ann\"", 0),
              0u);
    // Output from the visited board goes through the watch filter.
    Feed(17, "{\"t\":\"vout\",\"sid\":\"" + sid + "\",\"d\":\"" +
                 Base64Encode("\x1b[1mok\x1b]0;title\x07\x1b[6n") + "\"}\n");
    const std::string pending = NodeHarness::Pending(home);
    EXPECT_NE(pending.find("\x1b[1mok"), std::string::npos);
    EXPECT_EQ(pending.find("title"), std::string::npos);
    EXPECT_EQ(pending.find("\x1b[6n"), std::string::npos);

    SentLinkLines.clear();
    // Byte 29 is Ctrl-]. It ends the visit from this side, and the visited board is told by a
    // vend.
    DecodeInputByte(home, 29);
    EXPECT_EQ(LinesTo(17), std::vector<std::string>{"{\"t\":\"vend\",\"sid\":\"" + sid +
                                                    "\",\"why\":\"back\"}"});
    EXPECT_TRUE(Var(home, "ol").empty());
    EXPECT_NE(NodeHarness::Pending(home).find("from Peer."), std::string::npos);

    StartVisit(home, 17, "Peer", "H");
    CloseBoardLink(17, "");
    CheckVisits();
    EXPECT_TRUE(Var(home, "ol").empty());
    EXPECT_NE(NodeHarness::Pending(home).find("(the link went down)"), std::string::npos);
}

TEST_F(OrvlinkTest, FilePiecesAreTakenOnlyInOrderAndWithinTheirSize) {
    AddUser("Ann");
    Linked(17, "Peer");
    const std::string data(45000, 'z');
    const std::string first = Base64Encode(data.substr(0, 30000));
    const std::string second = Base64Encode(data.substr(30000));
    auto piece = [&](const std::string& id, int n, int of, int size, const std::string& d) {
        return Event("fdata", id,
                     R"("to":"home","name":"big.txt","n":)" + std::to_string(n) +
                         ",\"of\":" + std::to_string(of) + ",\"size\":" + std::to_string(size) +
                         ",\"d\":\"" + d + "\"");
    };
    const std::string area = BoardSettings.files_dir + "orvlink/";
    // Not asked for: nothing.
    Feed(17, piece("f0", 1, 2, 45000, first));
    EXPECT_FALSE(PathExists(BoardSettings.data_dir + "orvlink-in"));

    RequestSharedFile("Peer", "big.txt", "Ann");
    Feed(17, piece("f1", 2, 2, 45000, second));  // out of order, and the last
    EXPECT_TRUE(Logged("orvlink: big.txt from Peer came incomplete"));
    EXPECT_FALSE(PathExists(area + "big.txt"));

    RequestSharedFile("Peer", "big.txt", "Ann");
    // 45,000 bytes in pieces of 30,000 make two pieces, not 1,000. This whole attempt may add just
    // one "incomplete" line, so the count below is 2 together with the earlier one.
    Feed(17, piece("f2", 1, 1000, 45000, first));  // an "of" that the size doesn't give
    Feed(17, piece("f3", 1, 2, 45000, first));
    Feed(17, piece("f4", 2, 2, 45000, first));  // 60,000 bytes would pass the size
    EXPECT_EQ(CountLogged("orvlink: big.txt from Peer came incomplete"), 2);
    EXPECT_FALSE(PathExists(area + "big.txt"));

    RequestSharedFile("Peer", "big.txt", "Ann");
    // The description comes from the board's list of files, set before the pieces arrive. An entry
    // is name, size and description between bars, and a further bar ends it: "A big | file" leaves
    // "A big " in FILES.BBS.
    HeardBoards["Peer"].files = "big.txt|45000|A big | file\n";
    Feed(17, piece("f5", 1, 2, 45000, first));
    Feed(17, piece("f6", 2, 2, 45000, second));
    std::string got;
    ASSERT_TRUE(ReadWholeFile(area + "big.txt", got));
    EXPECT_EQ(got, data);
    std::string filesBbs;
    ASSERT_TRUE(ReadWholeFile(area + "FILES.BBS", filesBbs));
    EXPECT_EQ(filesBbs, "big.txt       A big  [from Peer]\r\n");
    EXPECT_EQ(QueryText("SELECT subject FROM mail"), "A word from The Orvlink");
}

// Needs no database or link, hence no fixture. Forty characters are the longest name taken; a
// leading dot, a path, a space and letters beyond ASCII are refused. A file called FILES.BBS would
// collide with the list that arrivals write, as in the test above.
TEST(ShareableFileNames, FollowOneRule) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {{"game.zip", true},
                 {"A-b_c.1", true},
                 {"", false},
                 {".hidden", false},
                 {"FILES.BBS", false},
                 {"Area.TXT", false},
                 {"../etc", false},
                 {"a b", false},
                 {"caf\xc3\xa9", false},
                 {std::string(40, 'x'), true},
                 {std::string(41, 'x'), false}};
    for (const Case& c : cases) EXPECT_EQ(IsShareableFileName(c.name), c.ok) << c.name;
}

}  // namespace
