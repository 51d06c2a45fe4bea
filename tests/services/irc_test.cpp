// The IRC server on sessions whose output stays queued: the line grammar and nick rules,
// registration as a guest, the channels and what the terminal callers in a room see.
#include "services/irc.h"

#include <gmock/gmock.h>

#include "core/screen_states.h"
#include "core/settings.h"
#include "messages/community_fixture.h"
#include "messages/teleconference.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Each row pins one piece of the grammar: the verb is upper-cased, a leading prefix is dropped,
// and runs of spaces collapse. Text after the first " :" goes to trailing and not to params. So "
// PRIVMSG  #a,#b   :x :y  " gives params "#a,#b" and trailing "x :y", the second colon kept and
// the end trimmed, while "NICK :ann" leaves params and first empty.
TEST(IrcGrammar, LinesTakenApart) {
    struct Case {
        const char *line, *verb, *params, *first, *trailing;
    };
    const Case cases[] = {
        {"nick ann", "NICK", "ann", "ann", ""},
        {":ann!x@y PRIVMSG #lobby :hello there", "PRIVMSG", "#lobby", "#lobby", "hello there"},
        {"  PRIVMSG  #a,#b   :x :y  ", "PRIVMSG", "#a,#b", "#a,#b", "x :y"},
        {"NICK :ann", "NICK", "", "", "ann"},
        {"USER u 0 * :Real Name", "USER", "u 0 *", "u", "Real Name"},
        {"PING", "PING", "", "", ""},
    };
    for (const auto& c : cases) {
        IrcLine l;
        ASSERT_TRUE(ParseIrcLine(c.line, l)) << c.line;
        EXPECT_EQ(l.verb, c.verb) << c.line;
        EXPECT_EQ(l.params, c.params) << c.line;
        EXPECT_EQ(l.first, c.first) << c.line;
        EXPECT_EQ(l.trailing, c.trailing) << c.line;
    }
    // A line with no verb makes the parser return false, whether it is blank or holds nothing but
    // a prefix.
    IrcLine l;
    EXPECT_FALSE(ParseIrcLine("   ", l));
    EXPECT_FALSE(ParseIrcLine(":only.a.prefix", l));
}

// A nick has 1 to 30 characters, so 30 letters pass and 31 fail. A digit or dash is refused in
// front but allowed later, as in the bracket case that ends in "-9". Dots, @ and bytes outside
// ASCII are refused anywhere.
TEST(IrcNicks, RulesAndHandles) {
    const std::string thirty(30, 'a');
    struct Case {
        std::string nick;
        bool valid;
    };
    const Case cases[] = {{"ann", true},         {thirty, true},   {thirty + "a", false},
                          {"9lives", false},     {"-dash", false}, {"J.R.", false},
                          {"a@b", false},        {"", false},      {"[x]_`^{}|\\-9", true},
                          {"caf\xc3\xa9", false}};
    for (const auto& c : cases) EXPECT_EQ(IsValidIrcNick(c.nick), c.valid) << c.nick;
    // The conversion drops what a nick can't hold, turns the space into an underscore and cuts at
    // 30, so both results here pass the nick rules above.
    EXPECT_EQ(IrcNickFromHandle("J.R. Smith"), "JR_Smith");
    EXPECT_EQ(IrcNickFromHandle(std::string(40, 'b')), std::string(30, 'b'));
}

// A channel's room is its name without the #, in lower case, accents folded and cut to 20 letters:
// the 25 letters a to y come back as a to t. An empty room means there is no such channel, which
// is the answer when the # is missing or nothing usable follows it.
TEST(IrcChannelNames, FoldToRooms) {
    struct Case {
        const char *channel, *room;
    };
    const Case cases[] = {
        {"#Lobby", "lobby"},
        {"#LOBBY", "lobby"},
        {"#Caf\xc3\xa9", "cafe"},
        {"#", ""},
        {"lobby", ""},
        {"#!!", ""},
        {"#abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoomFromChannel(c.channel), c.room) << c.channel;
    // The teleconference's /join folds the same way.
    EXPECT_EQ(RoomNameOf("caf\xc3\xa9"), "cafe");
}

namespace {

// Sessions here use made-up connection ids, so replies pile up in outBuf. Send runs the server on
// this thread, and Take can read the whole reply as soon as Send returns. Tests therefore drain
// with Take or Screen before the step they check, or older output would spoil the exact
// comparisons.
class IrcTest : public CommunityTest {
  protected:
    // Counts up so that each Open in a test gets an id of its own, even after an earlier session
    // was closed.
    Connection next = 700;
    // The board's name and sysop are fixed because the welcome burst, the refusals and the NETWORK
    // token quote them word for word. RecentLobbyLines outlives a test, so it is emptied before
    // any test looks at its last entry.
    void SetUp() override {
        CommunityTest::SetUp();
        ResetLineSessions();
        InstallIrcServer();
        RecentLobbyLines.clear();
        BoardSettings.name = "Test BBS";
        BoardSettings.sysop = "Sue";
        BoardSettings.location = "";
    }
    // The handlers and board settings are global. Tests change guest and plain_passwords freely
    // and rely on the reset here to undo it.
    void TearDown() override {
        ResetLineSessions();
        IrcLineHandler = nullptr;
        IrcQuitHandler = nullptr;
        ResetBoardSettings();
        CommunityTest::TearDown();
    }
    // Opening a session queues a greeting; it is cleared so that the first Take holds only replies
    // to what the test sent.
    Connection Open() {
        const Connection c = next++;
        OpenLineSession(c, kLineProtocolIrc, "192.0.2.1", 0);
        LineSessions[c].outBuf.clear();
        return c;
    }
    void Send(Connection c, const std::string& lines) {
        LineSessionInput(c, reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    }
    // outSent goes back to zero together with the buffer, since a leftover count would no longer
    // fit an emptied outBuf. Indexing LineSessions creates an entry for an unknown id, so a test
    // that expects a session to be gone must check count() before it calls Take.
    std::string Take(Connection c) {
        std::string out = LineSessions[c].outBuf;
        LineSessions[c].outBuf.clear();
        LineSessions[c].outSent = 0;
        return out;
    }
    // Sends NICK and USER in one chunk and throws the welcome burst away. If registration fails,
    // the server's reply is printed with the failure. The real name becomes "<nick> here", which
    // the WHO replies later quote.
    Connection Guest(const std::string& nick) {
        const Connection c = Open();
        Send(c, "NICK " + nick + "\r\nUSER " + nick + " 0 * :" + nick + " here\r\n");
        EXPECT_EQ(LineSessions[c].ircRegistered, 1) << Take(c);
        Take(c);
        return c;
    }
    // The closing Screen call drains what entering the teleconference painted, so the next Screen
    // shows only what happened afterwards.
    Node& InTeleconference(const std::string& handle) {
        Node& n = Member(handle, 20);
        GoToState(n, kStateTeleconference);
        Screen(n);
        return n;
    }
};

}  // namespace

TEST_F(IrcTest, GuestRegistersWithTheWelcomeBurst) {
    const Connection c = Open();
    Send(c, "PRIVMSG #lobby :hi\r\nCAP LS 302\r\nNICK zed\r\nUSER zed 0 * :Zed Z\r\n");
    // Before registration a message gets 451 with * in place of the nick. NICK and USER are taken
    // without a reply here, because the capability exchange is still open.
    EXPECT_EQ(Take(c), ":localhost 451 * :You have not registered\r\n:localhost CAP * LS :\r\n");
    EXPECT_EQ(LineSessions[c].ircRegistered, 0);  // CAP LS holds registration
    // The refused capability doesn't end the exchange; CAP END does. The nick and user given
    // earlier are then enough, and the full burst follows at once. Its limits match the rules
    // tested above: NICKLEN=30 is the nick limit and CHANNELLEN=21 is the # plus 20 letters. The
    // network name has an underscore because a space would end the token.
    Send(c, "CAP REQ :sasl\r\nCAP END\r\n");
    EXPECT_EQ(Take(c),
              ":localhost CAP * NAK :sasl\r\n"
              ":localhost 001 zed :Welcome to Test BBS's teleconference, zed\r\n"
              ":localhost 002 zed :Your host is localhost, running Orvik " ORVIK_VERSION
              "\r\n"
              ":localhost 003 zed :This server is a BBS, written in C++\r\n"
              ":localhost 004 zed localhost Orvik-" ORVIK_VERSION
              " i nt\r\n"
              ":localhost 005 zed CHANTYPES=# CHANMODES=,,,nt NICKLEN=30 CHANNELLEN=21 "
              "NETWORK=Test_BBS CASEMAPPING=ascii :are supported by this server\r\n"
              ":localhost 375 zed :- localhost Message of the day -\r\n"
              ":localhost 372 zed :- Test BBS, run by Sue\r\n"
              ":localhost 372 zed :- The channels are the BBS teleconference's rooms: /join "
              "#lobby\r\n"
              ":localhost 372 zed :- Callers on the BBS see what you say there, and you see "
              "them.\r\n"
              ":localhost 372 zed :- /msg a BBS caller's nick and it reaches them as a node "
              "message.\r\n"
              ":localhost 376 zed :End of /MOTD command\r\n");
    struct Case {
        const char *line, *reply;
    };
    // The rows share one registered session and none of them changes its state: the second NICK is
    // refused and zed never gets into a channel, which the PART and PRIVMSG rows depend on. A
    // NOTICE to a channel not joined is dropped silently where PRIVMSG gets 404, as IRC wants no
    // automatic replies to notices. ISON ignores case but echoes the nick as it was asked.
    const Case after[] = {
        {"FOO bar", ":localhost 421 zed FOO :Unknown command\r\n"},
        {"NICK other", ":localhost 484 zed :Nicks can't change here: reconnect to use another\r\n"},
        {"USER a b c d", ":localhost 462 zed :You may not reregister\r\n"},
        {"PING :tok", ":localhost PONG localhost :tok\r\n"},
        {"MODE", ":localhost 221 zed +i\r\n"},
        {"MODE #lobby +o zed", ":localhost 324 zed #lobby +nt\r\n"},
        {"MODE #lobby b", ":localhost 368 zed #lobby :End of channel ban list\r\n"},
        {"TOPIC #lobby :new", ":localhost 482 zed #lobby :Topics aren't kept here\r\n"},
        {"AWAY", ":localhost 305 zed :You are no longer marked as being away\r\n"},
        {"USERHOST zed nobody", ":localhost 302 zed :zed=+zed@irc.localhost\r\n"},
        {"ISON :ZED ghost", ":localhost 303 zed :ZED\r\n"},
        {"NAMES", ""},
        {"LIST",
         ":localhost 321 zed Channel :Users  Name\r\n:localhost 322 zed #lobby 0 :Where everyone "
         "starts\r\n:localhost 323 zed :End of /LIST\r\n"},
        {"JOIN lobby", ":localhost 403 zed lobby :No such channel (they start with #)\r\n"},
        {"PART #nowhere", ":localhost 442 zed #nowhere :You're not on that channel\r\n"},
        {"PRIVMSG", ":localhost 411 zed :No recipient given\r\n"},
        {"NOTICE #lobby", ":localhost 412 zed :No text to send\r\n"},
        {"PRIVMSG #lobby :hi", ":localhost 404 zed #lobby :Join the channel first\r\n"},
        {"NOTICE #lobby :hi", ""},
        {"PRIVMSG ghost :hi", ":localhost 401 zed ghost :No such nick\r\n"},
        {"WHOIS ghost",
         ":localhost 401 zed ghost :No such nick\r\n:localhost 318 zed ghost :End of /WHOIS "
         "list\r\n"},
    };
    for (const auto& a : after) {
        Send(c, std::string(a.line) + "\r\n");
        EXPECT_EQ(Take(c), a.reply) << a.line;
    }
    // A QUIT without text gets "Quit" as its reason. The session is only marked as closing, so the
    // ERROR line is still there to be read.
    Send(c, "QUIT\r\n");
    EXPECT_EQ(Take(c), "ERROR :Closing link (Quit)\r\n");
    EXPECT_EQ(LineSessions[c].closing, 1);
}

TEST_F(IrcTest, RegistrationRefusals) {
    Caller(0, 10, "Guest3");
    const Connection c = Open();
    // Three separate paths: a malformed nick gets 432, a nick matching an online caller gets 433
    // whatever its case, and a USER without parameters falls back to the user name "user". A nick
    // given after a colon counts just like a plain one.
    Send(c, "NICK 9lives\r\nNICK :guest3\r\nUSER\r\n");
    EXPECT_EQ(Take(c),
              ":localhost 432 * 9lives :Erroneous nickname\r\n"
              ":localhost 433 guest3 guest3 :That nick is a BBS caller's\r\n");
    EXPECT_EQ(LineSessions[c].ircUser, "user");
    EXPECT_EQ(LineSessions[c].ircRegistered, 0);
    Guest("zed");
    // Nicks clash without regard to case, so ZED is refused while zed is connected.
    Send(c, "NICK ZED\r\n");
    EXPECT_EQ(Take(c), ":localhost 433 ZED ZED :Nickname is already in use\r\n");
    // The reason is left out of the closing line here because this session never registered; a
    // registered user's QUIT has it in brackets.
    Send(c, "QUIT :bye\r\n");
    EXPECT_EQ(Take(c), "ERROR :Closing link\r\n");

    // With guests off, a nick that belongs to nobody is refused as well, and the session is closed
    // rather than left to try again.
    BoardSettings.guest = 0;
    const Connection d = Open();
    Send(d, "NICK nobody\r\nUSER x 0 * :x\r\n");
    EXPECT_EQ(Take(d),
              ":localhost 464 nobody :Test BBS needs a BBS handle as your nick and its password "
              "with PASS\r\nERROR :Closing link (no guests)\r\n");
    // A handle's nick always needs the password; over plain text it may be refused outright.
    BoardSettings.guest = 1;
    BoardSettings.plain_passwords = 0;
    // The nick john_smith stands for the handle "John Smith": the handle is compared in its nick
    // form, with the space as an underscore and case ignored.
    AddUser("John Smith", 20);
    const Connection e = Open();
    Send(e, "NICK john_smith\r\nUSER x 0 * :x\r\n");
    EXPECT_EQ(Take(e),
              ":localhost 464 john_smith :john_smith is a BBS handle, and passwords are only "
              "taken over TLS here: port 6697\r\nERROR :Closing link (use TLS)\r\n");
    BoardSettings.plain_passwords = 1;
    const Connection f = Open();
    // No PASS was sent at all, yet the link closes as "password incorrect": a missing password
    // ends the same way as a wrong one.
    Send(f, "NICK john_smith\r\nUSER x 0 * :x\r\n");
    EXPECT_EQ(Take(f),
              ":localhost 464 john_smith :john_smith is a BBS handle: give its password with "
              "PASS (your client's server password)\r\nERROR :Closing link (password "
              "incorrect)\r\n");
}

TEST_F(IrcTest, TheBridgeBothWays) {
    Node& ann = InTeleconference("Ann Lee");
    const Connection zed = Guest("zed");
    const Connection amy = Guest("amy");
    Send(amy, "JOIN #lobby,#games\r\n");
    Take(amy);
    Screen(ann);
    // The channel comes back in its folded form, #lobby. The name list puts the BBS caller first,
    // then zed before amy although amy joined earlier, so it doesn't follow the order of joining.
    Send(zed, "JOIN #Lobby\r\n");
    EXPECT_EQ(Take(zed),
              ":zed!zed@irc.localhost JOIN #lobby\r\n"
              ":localhost 331 zed #lobby :No topic is set\r\n"
              ":localhost 353 zed = #lobby :Ann_Lee zed amy\r\n"
              ":localhost 366 zed #lobby :End of /NAMES list\r\n");
    EXPECT_EQ(Take(amy), ":zed!zed@irc.localhost JOIN #lobby\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("** zed has joined #lobby (by IRC) **"));
    // Joining a channel twice is silent: no second JOIN line and no new name list.
    Send(zed, "JOIN #lobby\r\n");
    EXPECT_EQ(Take(zed), "");

    // The caller's side reaches IRC without colour codes; /me as an action.
    HandleTeleconferenceInput(ann, "|12hello |14there");
    EXPECT_EQ(Take(zed), ":Ann_Lee!bbs@localhost PRIVMSG #lobby :hello there\r\n");
    HandleTeleconferenceInput(ann, "/me waves");
    EXPECT_EQ(Take(zed),
              ":Ann_Lee!bbs@localhost PRIVMSG #lobby :\x01"
              "ACTION waves\x01\r\n");
    Take(amy);
    Screen(ann);

    // The IRC user's side reaches the caller; colour codes render, a clear-screen stays typed.
    Send(zed,
         "PRIVMSG #lobby :|12red |CL\x02"
         "bold\r\n");
    EXPECT_EQ(Take(amy),
              ":zed!zed@irc.localhost PRIVMSG #lobby :|12red |CL\x02"
              "bold\r\n");
    // The raw output is read before Screen drains it, because Screen gives the text without its
    // colour sequences. The raw form proves that |12 became bright red, that |CL stayed as typed
    // and that the \x02 byte was removed on the caller's side only.
    std::string raw = NodeHarness::Pending(ann);
    EXPECT_THAT(raw, HasSubstr("1;31;40mred"));
    EXPECT_THAT(raw, HasSubstr("|CLbold"));
    EXPECT_THAT(Screen(ann), HasSubstr("<zed> red |CLbold"));
    ASSERT_FALSE(RecentLobbyLines.empty());
    EXPECT_EQ(RecentLobbyLines.back().who, "zed");
    Send(zed,
         "PRIVMSG #lobby :\x01"
         "ACTION dances\x01\r\nPRIVMSG #lobby :\x01VERSION\x01\r\n");
    // The exact match also shows that the VERSION request was not passed on; of the \x01-framed
    // messages sent to the channel, only ACTION gets through. The sender gets neither an echo nor
    // an error.
    EXPECT_EQ(Take(amy),
              ":zed!zed@irc.localhost PRIVMSG #lobby :\x01"
              "ACTION dances\x01\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("* zed dances"));
    EXPECT_EQ(Take(zed), "");
    // To a caller's nick: a node notice, the action's body only; to an IRC nick: unchanged.
    Send(zed,
         "PRIVMSG ann_lee,AMY :\x01"
         "ACTION pokes\x01\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("** zed (IRC) says: pokes **"));
    EXPECT_EQ(Take(amy),
              ":zed!zed@irc.localhost PRIVMSG amy :\x01"
              "ACTION pokes\x01\r\n");

    Send(zed, "WHO #lobby\r\nWHOIS Ann_Lee\r\n");
    const std::string who = Take(zed);
    EXPECT_THAT(who, HasSubstr(":localhost 352 zed #lobby bbs localhost localhost Ann_Lee H :0 "
                               "Ann Lee (BBS node 1)\r\n"));
    EXPECT_THAT(
        who,
        HasSubstr(":localhost 352 zed #lobby zed irc.localhost localhost zed H :0 "
                  "zed here\r\n:localhost 352 zed #lobby amy irc.localhost localhost amy H :0 amy "
                  "here\r\n:localhost 315 zed #lobby :End of /WHO list\r\n"));
    EXPECT_THAT(who, HasSubstr(":localhost 311 zed Ann_Lee bbs localhost * :Ann Lee\r\n"
                               ":localhost 312 zed Ann_Lee localhost :BBS node 1, "));
    Send(zed, "LIST\r\n");
    // The counts cover both sides: #lobby has Ann Lee, zed and amy, #games only amy.
    EXPECT_THAT(Take(zed), HasSubstr(":localhost 322 zed #lobby 3 :Where everyone starts\r\n"
                                     ":localhost 322 zed #games 1 :\r\n"));

    // The caller sees the IRC user's room list entry; a PART tells both sides.
    HandleTeleconferenceInput(ann, "/who");
    EXPECT_THAT(Screen(ann), HasSubstr("Ann Lee, zed (IRC), amy (IRC)"));
    // Amy is already in #games, so that JOIN adds nothing, and JOIN 0 then leaves every channel,
    // in the order they were joined. Zed shares only #lobby and hears of that one alone.
    Send(amy, "JOIN #games\r\nJOIN 0\r\n");
    EXPECT_EQ(Take(amy),
              ":amy!amy@irc.localhost PART #lobby :Leaving\r\n"
              ":amy!amy@irc.localhost PART #games :Leaving\r\n");
    EXPECT_EQ(Take(zed), ":amy!amy@irc.localhost PART #lobby :Leaving\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("** amy has left #lobby (IRC) **"));
}

TEST_F(IrcTest, QuitToldOnceAndTheCallersOfEachRoom) {
    Node& ann = InTeleconference("ann");
    Node& bob = InTeleconference("bob");
    HandleTeleconferenceInput(bob, "/join games");
    const Connection zed = Guest("zed");
    const Connection amy = Guest("amy");
    Send(zed, "JOIN #lobby,#games\r\n");
    Send(amy, "JOIN #lobby,#games\r\n");
    Take(zed);
    Take(amy);
    Screen(ann);
    Screen(bob);
    // Amy shares two channels with zed but gets a single QUIT. The callers are told room by room
    // instead, so ann hears of #lobby and bob, who moved to games, only of #games.
    Send(zed, "QUIT :gone\r\n");
    EXPECT_EQ(Take(amy), ":zed!zed@irc.localhost QUIT :gone\r\n");
    EXPECT_EQ(Take(zed), "ERROR :Closing link (gone)\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("** zed has left #lobby (IRC) **"));
    const std::string games = Screen(bob);
    EXPECT_THAT(games, HasSubstr("** zed has left #games (IRC) **"));
    EXPECT_THAT(games, Not(HasSubstr("#lobby (IRC)")));
    // A dropped connection quits the same way, through the framework.
    CloseLineSession(amy);
    EXPECT_THAT(Screen(ann), HasSubstr("** amy has left #lobby (IRC) **"));
}

TEST_F(IrcTest, ElevenChannelsAndNames) {
    const Connection zed = Guest("zed");
    std::string list;
    // Builds "#r0,#r1,...,#r10", one channel more than the ten allowed. The last is refused, but
    // the ten before it stay joined, stored without their # and in the order given.
    for (int i = 0; i < 11; ++i) list += std::string(i ? "," : "") + "#r" + std::to_string(i);
    Send(zed, "JOIN " + list + "\r\n");
    EXPECT_THAT(Take(zed),
                HasSubstr(":localhost 405 zed #r10 :You have joined too many channels\r\n"));
    EXPECT_EQ(LineSessions[zed].ircChannels.size(), 10u);
    EXPECT_EQ(LineSessions[zed].ircChannels.front(), "r0");
    // Without its # the name folds to no room, so the reply is an empty list for a bare "#" and
    // not an error.
    Send(zed, "NAMES lobby\r\n");
    EXPECT_EQ(Take(zed),
              ":localhost 353 zed = # :\r\n:localhost 366 zed # :End of /NAMES list\r\n");
}

TEST_F(IrcTest, AReaderThatStopsReadingIsDropped) {
    Node& ann = InTeleconference("ann");
    const Connection zed = Guest("zed");
    const Connection amy = Guest("amy");
    Send(zed, "JOIN #lobby\r\n");
    Send(amy, "JOIN #lobby\r\n");
    Take(amy);
    // Nothing of zed's output is taken (its connection is not a real one).
    const std::string line(9000, 'x');
    // 120 lines of 9000 bytes make 1,080,000, just over the 1,048,576 checked below. Calling the
    // relay directly keeps these lines out of amy's own input, and as the sender she gets no copy.
    for (int i = 0; i < 120; ++i) RelayIrcMessage(LineSessions[amy], "PRIVMSG", "#lobby", line);
    ASSERT_GT(LineSessions[zed].outBuf.size(), 1024u * 1024u);
    Screen(ann);
    // Relaying lets the queue grow past its limit; the session is dropped only by this pump, which
    // also tells the channel and the room.
    PumpLineSessions();
    EXPECT_EQ(LineSessions.count(zed), 0u);
    EXPECT_EQ(Take(amy), ":zed!zed@irc.localhost QUIT :Send queue exceeded\r\n");
    EXPECT_THAT(Screen(ann), HasSubstr("** zed has left #lobby (IRC) **"));
}
