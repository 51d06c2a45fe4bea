/*
 * Tests the links between boards below their events: reading the settings, cutting bytes into
 * lines, the handshake, passing events on, the timers, calling out, and the lists of boards. Most
 * tests fill a slot by hand, with Connected for one that still has to prove itself or Linked for
 * one that has, then feed it bytes and judge by the slot's state, the log and the lines caught.
 * Time stands still until Advance moves the pinned tick, and the timers act when PumpBoardLinks
 * runs after it. The calling test is the exception and uses real sockets on this machine.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/text.h"
#include "federation/board_network.h"
#include "federation/orvlink_fixture.h"
#include "platform/crypto.h"

namespace {

std::string Hello(const std::string& bbs, const std::string& nonce) {
    return "{\"t\":\"hello\",\"bbs\":\"" + bbs + "\",\"v\":\"1\",\"nonce\":\"" + nonce + "\"}\n";
}

TEST_F(OrvlinkTest, SettingsDecideWhetherTheNetworkIsOnAndWhichLinksAreCalled) {
    EXPECT_TRUE(OrvlinkSettings.on);
    EXPECT_TRUE(BoardNetworkOn);
    EXPECT_TRUE(Logged("orvlink: Home, 0 links to call, listening on 2626"));

    Configure("[orvlink]\nsecret = elevenchars\nport = 2626\n");
    EXPECT_FALSE(OrvlinkSettings.on);
    EXPECT_FALSE(BoardNetworkOn);
    EXPECT_TRUE(
        Logged("orvlink: the secret is too short (12 characters at least): Orvlink is off"));

    // A blank secret, or nothing to call and no port to listen on, turns Orvlink off without a log
    // line, unlike the short secret.
    const size_t before = CaughtLog::Lines().size();
    Configure("[orvlink]\nsecret = \nport = 2626\n");
    EXPECT_FALSE(OrvlinkSettings.on);
    Configure("[orvlink]\nsecret = " + kSecret + "\n");  // nothing to call, no port
    EXPECT_FALSE(OrvlinkSettings.on);
    EXPECT_EQ(CaughtLog::Lines().size(), before);

    // 17 sections with a host up to N = 30 (one empty host skipped), and N = 31 never read:
    // the first 16 are called.
    std::string ini = "[orvlink]\nsecret = " + kSecret + "\nrooms = Lobby, Games ,x\n";
    ini += "[orvlink.link.2]\nhost = \n";
    for (int n = 3; n <= 19; ++n)
        ini += "[orvlink.link." + std::to_string(n) + "]\nhost = h" + std::to_string(n) + "\n";
    ini += "[orvlink.link.31]\nhost = never\n";
    Configure(ini);
    ASSERT_TRUE(OrvlinkSettings.on);
    EXPECT_EQ(OrvlinkSettings.links, 16);
    // Slots follow the sections that have a host, not their numbers: link.2 is skipped, so link.3
    // lands in slot 1 and link.18 in slot 16, and link.19 gets none.
    EXPECT_EQ(BoardLinkSlots[1].host, "h3");
    EXPECT_EQ(BoardLinkSlots[1].port, 2626);
    EXPECT_EQ(BoardLinkSlots[16].host, "h18");
    EXPECT_EQ(BoardLinkSlots[16].outgoing, 1);
    EXPECT_EQ(BoardLinkSlots[17].outgoing, 0);
    EXPECT_EQ(SharedRoomList, ",lobby,games,x,");
    EXPECT_TRUE(Logged("orvlink: Orvik BBS, 16 links to call"));
}

TEST_F(OrvlinkTest, LineFramingTakesLinesUpTo65535BytesAndSkipsEmptyOnes) {
    // Unauthenticated, a line that parses and isn't a hello closes with "not authenticated";
    // one byte too many closes with "a line too long" before any parsing.
    const std::string head = "{\"t\":\"ping\",\"x\":\"";
    // The filler leaves room for the two closing characters, so the line is 65,535 bytes without
    // its line end.
    const std::string fits = head + std::string(65535 - head.size() - 2, 'a') + "\"}";
    ASSERT_EQ(fits.size(), 65535u);
    struct Case {
        std::string bytes;
        std::string log;
    } cases[] = {
        {fits + "\n", "orvlink: link closed (not authenticated)"},
        {"a" + fits + "\n", "orvlink: link closed (a line too long)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        Connected(20);
        Feed(20, c.bytes);
        EXPECT_EQ(BoardLinkSlots[20].connection, 0);
        EXPECT_TRUE(Logged(c.log));
    }

    // Empty lines are skipped; a line that isn't JSON is ignored and leaves the time alone.
    Connected(21);
    SentLinkLines.clear();
    Advance(1000);
    Feed(21, "\n\n{not json\n\n");
    // The time is still that of the connect, 1,000 ms ago: noise can't keep a link from its
    // timeout.
    EXPECT_EQ(BoardLinkSlots[21].lastReceivedMs, TickMs() - 1000);
    Feed(21, Hello("Peer", std::string(16, 'n')) + "\n");
    ASSERT_EQ(LinesTo(21).size(), 1u);
    EXPECT_NE(BoardLinkSlots[21].connection, 0);
    EXPECT_EQ(BoardLinkSlots[21].lastReceivedMs, TickMs());
}

TEST_F(OrvlinkTest, HandshakeProvesTheSecretBothWays) {
    struct Case {
        std::string name;
        std::string hello;
        std::string log;  // "" when the hello is taken
    } cases[] = {
        {"15-character nonce", Hello("Peer", std::string(15, 'n')),
         "orvlink: link Peer closed (a bad hello)"},
        {"our own name", Hello("HOME", std::string(32, 'n')),
         "orvlink: link HOME closed (a bad hello)"},
        {"our own name with a control character in it", Hello("Ho\\u0007mE", std::string(32, 'n')),
         "orvlink: link HomE closed (a bad hello)"},
        {"nothing but control characters", Hello("\\u001b[2J", std::string(32, 'n')),
         "orvlink: link [2J closed (a bad hello)"},
        {"no name", Hello("", std::string(32, 'n')), "orvlink: link closed (a bad hello)"},
        {"16-character nonce", Hello("Peer", std::string(16, 'n')), ""},
    };
    int s = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh slot for each case, 18 to 23, keeps a closed one from colouring the next; the
        // clear after it drops our own hello.
        Connected(++s);
        SentLinkLines.clear();
        Feed(s, c.hello);
        if (!c.log.empty()) {
            EXPECT_TRUE(Logged(c.log));
            EXPECT_EQ(BoardLinkSlots[s].state, kLinkIdle);
            continue;
        }
        // Worked out here rather than with LinkMac, so that a mistake there can't hide in both.
        // The mac is the hash of the secret, the nonce received and our own name, joined by
        // colons.
        const std::string mac = HexOfSha(kSecret + ":" + std::string(16, 'n') + ":" + "Home");
        ASSERT_EQ(LinesTo(s).size(), 1u);
        EXPECT_EQ(LinesTo(s)[0], "{\"t\":\"auth\",\"mac\":\"" + mac + "\"}");
    }

    // The peer's auth over our nonce and its name: a wrong one closes, the right one links.
    Connected(30);
    Feed(30, Hello("Peer", std::string(20, 'x')));
    Feed(30, "{\"t\":\"auth\",\"mac\":\"" + std::string(64, '0') + "\"}\n");
    EXPECT_TRUE(Logged("orvlink: link Peer closed (the wrong secret)"));
    Connected(30);
    Feed(30, Hello("Peer", std::string(20, 'x')));
    // Now the other direction: the peer's mac is over our nonce and its name, and the nonce is
    // read after the second Connected, as it belongs to that hello.
    Feed(30, "{\"t\":\"auth\",\"mac\":\"" + LinkMac(BoardLinkSlots[30].ourNonce, "Peer") + "\"}\n");
    EXPECT_EQ(BoardLinkSlots[30].state, kLinkLinked);
    EXPECT_TRUE(Logged("orvlink: linked to Peer"));
    EXPECT_EQ(CountLinkedBoards(), 1);
    EXPECT_EQ(LinkedBoardNames(), "Peer");
}

TEST_F(OrvlinkTest, EventsAreActedOnAndRelayedOnceAndOwnEchoesDropped) {
    Linked(17, "Peer");
    Linked(18, "Other");
    Linked(19, "Third");
    SentLinkLines.clear();
    const std::string odd = R"({"t":"newkind","id":"e1","bbs":"Peer","x":1})";
    Feed(17, odd + "\n");
    Feed(18, odd + "\n");  // the same event by a second path
    ASSERT_EQ(SentLinkLines.size(), 2u);
    EXPECT_EQ(LinesTo(18), std::vector<std::string>{odd});
    EXPECT_EQ(LinesTo(19), std::vector<std::string>{odd});

    SentLinkLines.clear();
    Feed(17, R"({"t":"who","id":"e2","bbs":"hOmE","on":"x|y\n"})"
             "\n");  // our own
    // Without an id a repeat couldn't be told from a new event, so this one goes nowhere.
    Feed(17, R"({"t":"who","bbs":"Peer","on":""})"
             "\n");  // no id
    EXPECT_TRUE(SentLinkLines.empty());
    EXPECT_FALSE(LinkedWhoLists.count("hOmE"));

    // Our own events are in the map from the moment they go, so their echoes are dropped.
    BroadcastLinkEvent("who", JsonTextMember("on", ""));
    ASSERT_EQ(SentLinkLines.size(), 3u);
    const std::string echo = SentLinkLines[0].second;
    SentLinkLines.clear();
    Feed(18, echo + "\n");
    EXPECT_TRUE(SentLinkLines.empty());

    // Ids are kept 600 s: then the same id is new again (the links kept alive meanwhile).
    auto pumpAfter = [&](int64_t ms) {
        Advance(ms);
        // Without this the long jump in time would close the three links as silent, and the last
        // check would have no link to relay to.
        for (int i = 17; i <= 19; ++i) BoardLinkSlots[i].lastReceivedMs = TickMs();
        PumpBoardLinks();
    };
    // At exactly 600,000 ms the id is still held; one more millisecond lets it go.
    pumpAfter(600000);
    EXPECT_TRUE(SeenEventIds.count("e1"));
    pumpAfter(1);
    EXPECT_FALSE(SeenEventIds.count("e1"));
    SentLinkLines.clear();
    Feed(17, odd + "\n");
    EXPECT_EQ(LinesTo(18).size(), 1u);
}

TEST_F(OrvlinkTest, TimersCloseQuietLinksAndPingIdleOnes) {
    Connected(20);
    Linked(21, "Peer");
    PumpBoardLinks();  // the first who list goes out
    Advance(20001);
    PumpBoardLinks();
    EXPECT_TRUE(Logged("orvlink: link closed (no hello)"));
    EXPECT_EQ(BoardLinkSlots[21].state, kLinkLinked);
    SentLinkLines.clear();
    // 20,001 and 29,999 make exactly 50,000 ms since the who list went, which isn't yet enough for
    // a ping.
    Advance(29999);
    PumpBoardLinks();
    EXPECT_TRUE(SentLinkLines.empty());
    Advance(1);  // 50,001 ms since the last line sent
    PumpBoardLinks();
    EXPECT_EQ(LinesTo(21), std::vector<std::string>{"{\"t\":\"ping\"}"});
    // The slot has now heard nothing for 150,001 ms since Linked; the ping it sent doesn't count
    // as hearing something.
    Advance(100000);
    PumpBoardLinks();
    EXPECT_TRUE(Logged("orvlink: link Peer closed (silent)"));
    EXPECT_EQ(BoardLinkSlots[21].host, "");
}

TEST_F(OrvlinkTest, AHostThatDoesNotAnswerIsLoggedOnceAndAgainWhenItDoes) {
    // A port of this machine that nobody listens on, and one that does listen.
    const auto bound = [](bool listening, int& port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), len), 0);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
        EXPECT_TRUE(!listening || listen(fd, 4) == 0);
        return fd;
    };
    int deadPort = 0, livePort = 0;
    // Closing the socket gives up the port the system picked for it, so a call there finds nobody.
    close(bound(false, deadPort));
    const int listener = bound(true, livePort);
    Configure("[orvlink]\nsecret = " + kSecret +
              "\nname = Home\n[orvlink.link.1]\nhost = 127.0.0.1\n" +
              "port = " + std::to_string(deadPort) + "\n");
    ASSERT_EQ(OrvlinkSettings.links, 1);
    const std::string where = "127.0.0.1:" + std::to_string(deadPort);
    const std::string failed = "orvlink: can't connect to " + where +
                               "; calling it every minute, and saying so here when it answers";
    // One call: started, then finished once its thread is done.
    const auto call = [&] {
        // The first pump starts the connect on a thread, the wait gives that up to 500 times 10
        // ms, 5 seconds, and the second pump takes up the result.
        PumpBoardLinks();
        ASSERT_EQ(BoardLinkSlots[1].state, kLinkConnecting);
        for (int i = 0; i < 500 && !BoardLinkSlots[1].attempt->connectDone.load(); ++i)
            usleep(10000);
        PumpBoardLinks();
    };
    for (int tries = 1; tries <= 3; ++tries) {
        SCOPED_TRACE(tries);
        call();
        EXPECT_EQ(BoardLinkSlots[1].state, kLinkIdle);
        EXPECT_EQ(CountLogged(failed), 1);
        // Just past the minute between calls; without it the next pump wouldn't start one and
        // call() would stop at its ASSERT.
        Advance(60001);
    }
    // The port is changed in the slot itself, without reading an ini again, so what is known of
    // the failed calls stays, and "answers again" depends on that.
    BoardLinkSlots[1].port = livePort;
    call();
    EXPECT_EQ(BoardLinkSlots[1].state, kLinkHelloSent);
    EXPECT_TRUE(Logged("orvlink: " + std::string("127.0.0.1:") + std::to_string(livePort) +
                       " answers again"));
    EXPECT_EQ(CountLogged(failed), 1);
    close(listener);
}

TEST_F(OrvlinkTest, BoardNamesAndHeardBoardsFollowTheirTimeEdges) {
    Linked(17, "Zeta");
    // alpha is 1 ms under 180,000 and is named; Old, at 180,000, isn't. Zeta is both linked and in
    // the who lists but appears once.
    LinkedWhoLists["alpha"] = {"", TickMs() - 179999};
    LinkedWhoLists["Zeta"] = {"", TickMs()};
    LinkedWhoLists["Old"] = {"", TickMs() - 180000};
    EXPECT_EQ(LinkedBoardNames(), "Zeta, alpha");

    HeardBoards["beta"].heardMs = TickMs() - 1799999;
    HeardBoards["Alpha"].heardMs = TickMs();
    HeardBoards["Gone"].heardMs = TickMs() - 1800000;
    std::vector<std::string> list;
    ListHeardBoards(list);
    EXPECT_EQ(list, (std::vector<std::string>{"Alpha", "beta"}));
    // Numbers start at 1 and follow the sorted list; 0 and 3 fall outside its two names and give
    // "". Gone, at 1,800,000 ms, has dropped out.
    EXPECT_EQ(HeardBoardByNumber(2), "beta");
    EXPECT_EQ(HeardBoardByNumber(0), "");
    EXPECT_EQ(HeardBoardByNumber(3), "");
    EXPECT_EQ(LinkedSlotOfBoard("ZETA"), 17);
    EXPECT_EQ(LinkedSlotOfBoard("Alpha"), 0);

    // A closing link takes its board's who list away at once.
    CloseBoardLink(17, "");
    EXPECT_TRUE(Logged("orvlink: link Zeta closed"));
    // Zeta's who entry was fresh and would otherwise have kept it among the names.
    EXPECT_EQ(LinkedBoardNames(), "alpha");
}

}  // namespace
