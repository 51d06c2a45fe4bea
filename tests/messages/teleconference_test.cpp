// Teleconference rooms, what they send to IRC, the lobby memory, /tell's scan and paging.
#include "messages/teleconference.h"

#include <gmock/gmock.h>

#include "community_fixture.h"
#include "messages/paging.h"
#include "services/line_sessions.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Board names may hold spaces, so the text alone can't tell where the message starts; the part
// after the at sign is compared, whatever its case, with the listed boards. For Big Board BBS the
// shorter Big Board fits too and would leave "BBS hi all" as the message, so the longest has to
// win. The target keeps the case it was typed in.
TEST(FindTellTarget, TheLongestListedBoardWins) {
    struct Case {
        const char *rest, *boards;
        bool found;
        const char *target, *message;
    };
    const Case cases[] = {
        {"bob@My Board hello there", "My Board, Other", true, "bob@My Board", "hello there"},
        {"bob@my board   hi ", "Other, My Board", true, "bob@my board", "hi"},
        {"ann lee@Big Board BBS hi all", "Big Board, Big Board BBS", true, "ann lee@Big Board BBS",
         "hi all"},
        {"bob@My Board", "My Board", false, "", ""},
        {"bob@Nowhere hi", "My Board", false, "", ""},
        {"bob@My hi", "My Board", false, "", ""},
        {"no at sign", "My Board", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string target, message;
        EXPECT_EQ(FindTellTarget(c.rest, c.boards, target, message), c.found) << c.rest;
        // What a failed call leaves in the two strings is not laid down here.
        if (c.found) {
            EXPECT_EQ(target, c.target) << c.rest;
            EXPECT_EQ(message, c.message) << c.rest;
        }
    }
}

// Accents are dropped and spaces become hyphens. A name with no letter or digit gives an empty
// string, which /join refuses.
TEST(RoomNameOf, SlugCutTo20) {
    EXPECT_EQ(RoomNameOf("Café Talk!"), "cafe-talk");
    EXPECT_EQ(RoomNameOf("?!."), "");
    EXPECT_EQ(RoomNameOf("a very long room name indeed"), "a-very-long-room-nam");
}

// The lobby memory and the line sessions outlive a test, so both are emptied on either side of it.
class ChatTest : public CommunityTest {
  protected:
    void SetUp() override {
        CommunityTest::SetUp();
        RecentLobbyLines.clear();
        LineSessions.clear();
    }
    void TearDown() override {
        RecentLobbyLines.clear();
        LineSessions.clear();
        CommunityTest::TearDown();
    }
    LineSession& IrcUser(const std::string& nick, const std::string& room) {
        // Keys count up from 900 by the number of sessions, so erasing one within a test could
        // hand out a key twice.
        LineSession& s = LineSessions[900 + static_cast<Connection>(LineSessions.size())];
        s.protocol = kLineProtocolIrc;
        // No IRC handshake is run, so the registered state, nick and channel are set by hand.
        s.ircRegistered = 1;
        s.ircNick = nick;
        s.ircChannels.push_back(room);
        return s;
    }
};

// One long conversation in which the steps build on each other. Reading a screen also uses up what
// was sent to it, so the order of the reads matters.
TEST_F(ChatTest, CallersMeetTalkAndLeave) {
    LineSession& irc = IrcUser("zed", "lobby");
    Node& a = Member("ann", 20);
    Node& b = Member("bob", 20);
    GoToState(a, kStateTeleconference);
    EXPECT_THAT(Screen(a), HasSubstr("In #lobby now: ann, zed (IRC)"));
    EXPECT_EQ(irc.outBuf, ":ann!bbs@localhost JOIN #lobby\r\n");
    GoToState(b, kStateTeleconference);
    EXPECT_THAT(Screen(a), HasSubstr("** bob has joined #lobby **"));
    EXPECT_THAT(Screen(b), HasSubstr("In #lobby now: ann, bob, zed (IRC)"));

    // Drops bob's JOIN, so that the exact comparison below sees his spoken line alone.
    irc.outBuf.clear();
    // One line goes out in three forms: callers get the colour code turned into an escape, IRC
    // gets the text without either code, and the lobby memory keeps the codes as typed. The bell
    // is gone from all three.
    Line(b, "|12red\x07 and |CLplain");
    std::string heard = NodeHarness::Pending(a);
    Screen(a);
    EXPECT_THAT(heard, HasSubstr("<bob> "));
    EXPECT_THAT(heard, HasSubstr("1;31;40mred"));  // the colour code works
    EXPECT_THAT(heard, HasSubstr("|CLplain"));     // the clear-screen code does not
    EXPECT_THAT(heard, Not(HasSubstr("\x07")));
    EXPECT_THAT(Screen(b), Not(HasSubstr("<bob>")));  // no copy for the speaker
    EXPECT_EQ(irc.outBuf, ":bob!bbs@localhost PRIVMSG #lobby :red and plain\r\n");
    ASSERT_EQ(RecentLobbyLines.size(), 1u);
    EXPECT_EQ(RecentLobbyLines[0].text, "|12red and |CLplain");
    EXPECT_EQ(QueryInt("SELECT n FROM ustats WHERE user = :u AND key = 'chat'", {{":u", b.userId}}),
              1);

    Line(b, "/me waves");
    EXPECT_THAT(Screen(a), HasSubstr("* bob waves"));
    EXPECT_THAT(Screen(b), HasSubstr("* bob waves"));
    EXPECT_EQ(RecentLobbyLines.size(), 1u);  // actions are not kept
    for (int i = 2; i <= 5; ++i) Line(b, "line " + std::to_string(i));
    ASSERT_EQ(RecentLobbyLines.size(), 4u);
    EXPECT_EQ(RecentLobbyLines.front().text, "line 2");

    Line(b, "/join Café Talk!");
    EXPECT_THAT(Screen(a), HasSubstr("** bob went to #cafe-talk **"));
    EXPECT_THAT(Screen(b), HasSubstr("Now in #cafe-talk with: bob"));
    Line(b, "/rooms");
    EXPECT_THAT(Screen(b), HasSubstr("Rooms in use: #lobby #cafe-talk "));
    Line(b, "/who");
    EXPECT_THAT(Screen(b), HasSubstr("In #cafe-talk: bob"));
    Line(b, "/join ?!");
    EXPECT_THAT(Screen(b), HasSubstr("/join and a room's name"));
    // The refused /join left bob in #cafe-talk, and what is said there doesn't enter the lobby
    // memory.
    Line(b, "not for the lobby");
    EXPECT_EQ(RecentLobbyLines.back().text, "line 5");
    Line(b, "/tell bob@Some Board hi");
    EXPECT_THAT(Screen(b), HasSubstr("/tell handle@BBS and what to say (Orvlink isn't on here)"));

    Line(a, "/Q");
    EXPECT_EQ(a.state, kStateMainMenu);
    // Bob has to be back in the lobby to hear ann come and go; his screen is then read to clear
    // it.
    Line(b, "/j lobby");
    Screen(b);
    GoToState(a, kStateTeleconference);
    EXPECT_THAT(Screen(b), HasSubstr("** ann has joined #lobby **"));
    Line(a, "\x1b");
    EXPECT_THAT(Screen(b), HasSubstr("** ann has left #lobby **"));
    // Leaving doesn't wipe the room name on the node.
    EXPECT_EQ(a.room, "lobby");
}

TEST_F(ChatTest, PagingByNumberAndHandle) {
    Node& a = Member("ann", 20);
    Node& b = Member("bob", 20);
    // A viewdata caller is connected and has a handle, yet is neither listed nor pageable.
    Node& vd = harness.Open(kConnViewdata);
    vd.handle = "vic";
    GoToState(a, kStatePageNode);
    std::string s = Screen(a);
    EXPECT_THAT(s, HasSubstr(" bob"));
    EXPECT_THAT(s, Not(HasSubstr("vic")));
    EXPECT_THAT(s, Not(HasSubstr(" ann")));
    // Ann's own node, the viewdata node and a target that doesn't exist get the same answer, by
    // number or by handle.
    for (const std::string& target :
         {std::to_string(a.number), std::string("ANN"), std::to_string(vd.number),
          std::string("vic"), std::string("99"), std::string("nobody")}) {
        GoToState(a, kStatePageNode);
        Line(a, target);
        EXPECT_THAT(Screen(a), HasSubstr("Nobody you can page is there.")) << target;
        EXPECT_EQ(a.state, 0);
    }
    GoToState(a, kStatePageNode);
    Line(a, "BOB");
    EXPECT_THAT(Screen(a), HasSubstr("Message for bob:"));
    Line(a, "tea\x07 time?");
    EXPECT_THAT(Screen(a), HasSubstr("Sent."));
    EXPECT_THAT(Screen(b),
                HasSubstr("** Page from ann (node " + std::to_string(a.number) + "): tea time?"));

    // The target hangs up and a newcomer takes the node before the message is typed.
    GoToState(a, kStatePageNode);
    Line(a, std::to_string(b.number));
    // Plays a new call on the same node object. The node number still fits, so the page can be
    // held back only by noticing that the handle or the time of connecting has changed.
    b.handle = "carl";
    b.connectedAt += 5;
    Line(a, "are you there?");
    EXPECT_THAT(Screen(b), Not(HasSubstr("Page from")));
    EXPECT_THAT(Screen(a), Not(HasSubstr("Sent.")));
}
