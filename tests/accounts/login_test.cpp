// The log-on and joining dialogue driven through the screen functions on test nodes.
#include "accounts/login.h"

#include <fstream>

#include "accounts/accounts.h"
#include "accounts/join.h"
#include "core/node.h"
#include "login_fixture.h"
#include "terminal/input.h"

namespace {
using LoginTest = LoginFixture;

// Joins through states 4 to 8 from the handle prompt, answering the charset question.
void Join(Node& node, const std::string& handle, const std::string& key) {
    DeliverInput(node, "new");
    DeliverInput(node, handle);
    DeliverInput(node, "pass1234");
    DeliverInput(node, "pass1234");
    DeliverInput(node, "Oslo");
    // Not every connection is asked about the charset: a web terminal goes on from state 7 without
    // stopping at 8, and key is then not sent.
    if (node.state == 8) DeliverInput(node, key);
    // Making the account waits on a worker's answer, so callers can look for it only after this. A
    // failed ASSERT leaves Join but not the test that called it.
    ASSERT_TRUE(FinishAllWork(10000));
}

TEST_F(LoginTest, NewCallerJoinsAndReachesTheMainMenu) {
    Node& node = OpenAtLogin(kConnTelnet, "127.0.0.1");
    node.ansi = 1;
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "Type NEW to join, GUEST to look around, OFF to leave."));
    EXPECT_TRUE(Has(text, "Using a screen reader? Type PLAIN for plain text."));
    EXPECT_TRUE(Has(text, "Your handle: "));

    // The words offered at the prompt are matched without case and without the blanks around them.
    Type(node, " New ");
    EXPECT_EQ(node.state, 4);
    text = TakeText(node);
    EXPECT_TRUE(Has(text, "Joining Orvik BBS"));
    EXPECT_TRUE(Has(text, "Handle: "));
    Type(node, "Ann Lee");
    EXPECT_EQ(node.state, 5);
    EXPECT_EQ(node.step, kStepMaskedLine);
    Type(node, "abc");
    EXPECT_TRUE(Has(TakeText(node), "Too short."));
    EXPECT_EQ(node.state, 5);
    Type(node, "secret1");
    EXPECT_EQ(node.state, 6);
    // A mismatch goes back to state 5, not 6, so the first entry is dropped as well and the
    // password has to be typed twice more.
    Type(node, "secret2");
    EXPECT_TRUE(Has(TakeText(node), "They don't match. Once more."));
    EXPECT_EQ(node.state, 5);
    Type(node, "secret1");
    Type(node, "secret1");
    EXPECT_EQ(node.state, 7);
    Type(node, "  Oslo\t ");
    EXPECT_EQ(node.state, 8);
    EXPECT_EQ(node.step, kStepKey);
    text = NodeHarness::Pending(node);
    EXPECT_TRUE(Has(text, "[U] UTF-8:  \xE2\x94\x8C"));
    EXPECT_TRUE(Has(text, "  [C] CP437:  \xDA\xC4\xC4\xBF \xDB\xB2\xB1\xB0 \x9C \x82"));
    EXPECT_TRUE(Has(text, "[A] ASCII:  +--+ #### # e"));
    TakeText(node);

    // Neither key answers the question, so it stays up. The count of 0 shows that the account is
    // made only after the charset is chosen: a caller who drops out before that leaves no row
    // behind.
    Type(node, "ESC");
    Type(node, "x");
    EXPECT_EQ(node.state, 8);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);
    Type(node, "c");

    const int64_t id = UserIdByHandle("ann lee");
    ASSERT_GT(id, 0);
    UserRow row;
    ASSERT_TRUE(LoadUserRow(id, row));
    EXPECT_EQ(row.level, 100);  // the first account, made from a loopback address
    EXPECT_EQ(row.location, "Oslo");
    EXPECT_EQ(row.charset, kCharsetCp437);
    EXPECT_EQ(row.colour, 1);
    // The prefix marks a bcrypt hash of cost 10. The comparison stops there because the salt that
    // follows differs each time.
    EXPECT_EQ(row.pass.substr(0, 7), "$2b$10$");
    EXPECT_EQ(row.calls, 1);
    EXPECT_EQ(row.lastcall, NowSeconds());
    EXPECT_EQ(row.timeday, "2026-05-06");
    // newPass must be empty once the account is made. A join that fails has to clear it too, as
    // the end of the serial line test checks.
    EXPECT_EQ(Var(node, "newPass"), "");
    // With this mark set, a log-on keeps the charset chosen during the call instead of the stored
    // one; CharsetAtLogOn covers that side.
    EXPECT_EQ(Var(node, "charsetChosen"), "1");
    EXPECT_EQ(Var(node, "firstUser"), "1");
    EXPECT_EQ(StatValue("users", "0"), "1");
    EXPECT_TRUE(WasLogged("node 1: new user Ann Lee"));
    EXPECT_TRUE(WasLogged("node 1: Ann Lee logged in (telnet, 127.0.0.1)"));
    EXPECT_EQ(
        QueryInt("SELECT COUNT(*) FROM callers WHERE user = :u AND iface = 'telnet'", {{":u", id}}),
        1);

    EXPECT_EQ(node.userId, id);
    EXPECT_EQ(node.level, 100);
    EXPECT_EQ(node.charset, kCharsetCp437);
    // Level 100 falls under the fixture's row for 90, where 0 means no limit rather than no time
    // left.
    EXPECT_EQ(node.dailyMinutes, 0);
    EXPECT_NE(node.loginMs, 0);
    text = TakeText(node);
    EXPECT_TRUE(Has(text, "Welcome aboard, Ann Lee!"));
    EXPECT_TRUE(Has(text, "Hello, Ann Lee!"));
    EXPECT_TRUE(
        Has(text, "You're the first user, so you're the sysop: ! at the main menu is yours."));
    // The row's lastcall already holds the present time, yet the greeting says never: the earlier
    // value has to be picked up before the log-on writes over it.
    EXPECT_TRUE(Has(text, "You've called 1 times. Last time: never."));
    // Every message is new to a new account (the seeded welcome among them).
    EXPECT_TRUE(Has(text, "There are " + std::to_string(QueryInt("SELECT COUNT(*) FROM messages")) +
                              " messages you haven't read."));
    EXPECT_FALSE(Has(text, "today."));  // no daily limit at level 100
    EXPECT_TRUE(Has(text, "Press a key"));
    EXPECT_EQ(node.state, 0);

    Type(node, "ENTER");
    EXPECT_EQ(node.state, 10);
    EXPECT_EQ(mainMenuShown, 1);
}

TEST_F(LoginTest, JoiningRefusesBadAndTakenHandles) {
    struct Case {
        const char* handle;
        bool usable;
    };
    // The cases sit on both sides of each rule. Three to 20 characters are allowed, so ab and the
    // 21 letters ending in U fail while abc and the 20 ending in T pass. A dash is refused only at
    // the start. Reserved words are caught in any mix of case, and a letter outside ASCII is
    // refused.
    const Case cases[] = {
        {"ab", false},
        {"a!b", false},
        {"sysop", false},
        {"oRvIk", false},
        {"Plain", false},
        {"Two Words", true},
        {"a-b_c.d", true},
        {"-rf", false},
        {"--help", false},
        {"rf-", true},
        {"abc", true},
        {"ABCDEFGHIJKLMNOPQRST", true},
        {"ABCDEFGHIJKLMNOPQRSTU", false},
        {"Åsa", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsUsableHandle(c.handle), c.usable) << c.handle;

    ASSERT_GT(CreateUser("Taken One", "pw1234", "", 20, "203.0.113.1"), 0);
    Node& node = OpenAtLogin();
    Type(node, "NEW");
    Type(node, "sysop");
    EXPECT_TRUE(Has(TakeText(node), "That handle can't be used. Try another."));
    EXPECT_EQ(node.state, 4);
    // Taken handles are also compared trimmed and without case, so this runs into Taken One.
    Type(node, "  taken one ");
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "Someone already has that handle."));
    EXPECT_TRUE(Has(text, "Handle: "));
    EXPECT_EQ(node.state, 4);
    // ESC (or an empty line) goes back to the handle prompt.
    Type(node, "\x1b");
    EXPECT_EQ(node.state, 2);
    EXPECT_TRUE(Has(TakeText(node), "Your handle: "));
}

TEST_F(LoginTest, WrongThenRightPassword) {
    const int64_t id = CreateUser("Ann Lee", "secret1", "Oslo", 50, "203.0.113.1");
    ASSERT_TRUE(SetUserInt(id, "lastcall", NowSeconds() - 7200));
    ASSERT_TRUE(SetUserInt(id, "calls", 4));
    ASSERT_TRUE(SetUserInt(id, "expert", 1));
    ASSERT_TRUE(SetUserInt(id, "theme", 2));
    ASSERT_TRUE(SetUserInt(id, "baud", 2400));
    // The date equals the pinned clock's, so the 20 minutes still count. Level 50 gets 120 from
    // the fixture's table, and the 100 left are greeted as 1h 40m.
    ASSERT_TRUE(SetUserField(id, "timeday", "2026-05-06"));
    ASSERT_TRUE(SetUserInt(id, "timeused", 20));
    ASSERT_TRUE(
        ExecSql("INSERT INTO mail(touser, subject, isread) VALUES(:u, 'a', 0), "
                "(:u, 'b', 0), (:u, 'c', 1)",
                {{":u", id}}));
    Node& node = OpenAtLogin(kConnTelnet, "198.51.100.7");
    TakeText(node);

    Type(node, "  aNN lEE ");
    EXPECT_EQ(node.state, 3);
    EXPECT_EQ(node.step, kStepMaskedLine);
    // State 2 has only found the account. Its id waits in uid for the password handler, and
    // node.userId is set after the password has been accepted.
    EXPECT_EQ(Var(node, "uid"), std::to_string(id));
    Type(node, "secret2");
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "That isn't right."));
    EXPECT_TRUE(Has(text, "Password: "));
    EXPECT_EQ(node.state, 3);
    EXPECT_EQ(Var(node, "badpass"), "1");
    EXPECT_TRUE(WasLogged("node 1: wrong password for Ann Lee from 198.51.100.7"));
    EXPECT_EQ(AddressFailureEntries(), 1u);

    Type(node, "secret1");
    EXPECT_EQ(node.userId, id);
    EXPECT_EQ(node.handle, "Ann Lee");
    EXPECT_EQ(node.level, 50);
    EXPECT_EQ(node.expert, 1);
    EXPECT_EQ(node.theme, 2);
    EXPECT_EQ(node.baud, 2400);
    EXPECT_EQ(node.usedToday, 20);
    EXPECT_EQ(node.dailyMinutes, 120);
    // The new count, 4 + 1 = 5, must agree on the node, in the row and in the greeting.
    EXPECT_EQ(Var(node, "calls"), "5");
    EXPECT_EQ(QueryInt("SELECT calls FROM users WHERE id = :u", {{":u", id}}), 5);
    EXPECT_EQ(QueryInt("SELECT timeused FROM users WHERE id = :u", {{":u", id}}), 20);
    text = TakeText(node);
    EXPECT_TRUE(Has(text, "You've called 5 times. Last time: 2h ago."));
    EXPECT_TRUE(Has(text, "You have 2 new private messages."));
    EXPECT_TRUE(Has(text, "You have 1h 40m today."));
    EXPECT_FALSE(Has(text, "first user"));
    EXPECT_EQ(node.state, 0);
}

TEST_F(LoginTest, ThirdWrongPasswordHangsUp) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    Node& node = OpenAtLogin(kConnTelnet, "198.51.100.7");
    Type(node, "ann");
    Type(node, "nope");
    Type(node, "");  // an empty password counts, is logged and goes against the address
    EXPECT_EQ(Var(node, "badpass"), "2");
    EXPECT_EQ(CountLogged("node 1: wrong password for Ann from 198.51.100.7"), 2u);
    TakeText(node);
    // ESC leads back to the handle prompt when joining, but here it is taken as a third password
    // and ends the call.
    Type(node, "\x1b");
    EXPECT_TRUE(Has(TakeText(node), "Too many tries. Goodbye."));
    EXPECT_EQ(node.hangingUp, 1);
    EXPECT_EQ(node.userId, 0);
    // Only the compared, non-empty wrong ones count against the account.
    EXPECT_EQ(AccountFailures[std::to_string(id)].substr(0, 2), "2|");
}

TEST_F(LoginTest, RestingAccountRefusesEvenTheRightPassword) {
    // Lowers the limit so that the two wrong passwords below are enough to make the account rest.
    BoardSettings.account_fails = 2;
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    Node& first = OpenAtLogin(kConnTelnet, "198.51.100.7");
    Type(first, "ann");
    Type(first, "x1");
    Type(first, "x2");
    EXPECT_TRUE(accountRests == false);
    // A new address keeps the two counts apart: nothing has failed from this one, so the refusal
    // comes from the account's own failures.
    Node& second = OpenAtLogin(kConnTelnet, "198.51.100.8");
    Type(second, "ann");
    TakeText(second);
    Type(second, "secret1");
    EXPECT_TRUE(Has(TakeText(second),
                    "That account has had too many wrong passwords just now: "
                    "it takes none for a few minutes."));
    EXPECT_EQ(second.userId, 0);
    EXPECT_EQ(second.state, 3);
    // The refused try still uses up one of this node's tries, although the password was right.
    EXPECT_EQ(Var(second, "badpass"), "1");
    // From an allowed address the right password still gets in.
    Node& local = OpenAtLogin(kConnTelnet, "127.0.0.1");
    Type(local, "ann");
    Type(local, "secret1");
    EXPECT_EQ(local.userId, id);
}

TEST_F(LoginTest, UnknownHandlesHangUpAtTheFifth) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    // Ann has to be on the first node opened, because the refusal further down names node 1.
    Node& other = OpenAtLogin();
    Type(other, "ann");
    Type(other, "secret1");
    ASSERT_EQ(other.userId, id);

    Node& node = OpenAtLogin();
    for (int i = 1; i <= 4; ++i) {
        Type(node, "ghost" + std::to_string(i));
        EXPECT_TRUE(
            Has(TakeText(node), "There's nobody called ghost" + std::to_string(i) + " here."));
        EXPECT_EQ(node.hangingUp, 0);
        EXPECT_EQ(node.state, 2);
    }
    // Someone on another node is not a wrong handle.
    Type(node, "ANN");
    EXPECT_TRUE(Has(TakeText(node), "Ann is already on node 1."));
    EXPECT_EQ(node.state, 2);
    // Still 4 after ANN, so ghost5 is the fifth wrong handle and ends the call.
    EXPECT_EQ(Var(node, "tries"), "4");
    Type(node, "ghost5");
    EXPECT_EQ(node.hangingUp, 1);
}

TEST_F(LoginTest, GuestsAndTheLeavingWords) {
    Node& node = OpenAtLogin();
    TakeText(node);
    Type(node, "Guest");
    // A guest has no account: the user id stays 0 and no users row is made, but the call is still
    // entered in callers under the name given out. The 30 minutes are the fixture's row for level
    // 10.
    EXPECT_EQ(node.userId, 0);
    EXPECT_EQ(node.handle, "Guest1");
    EXPECT_EQ(node.level, 10);
    EXPECT_EQ(node.dailyMinutes, 30);
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "Hello, Guest1!"));
    EXPECT_TRUE(
        Has(text, "You're a guest: you can read, but not post. Type NEW at login to join."));
    EXPECT_TRUE(Has(text, "You have 30m today."));
    EXPECT_FALSE(Has(text, "You've called"));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM callers WHERE user = 0 AND name = 'Guest1'"), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 0);

    // This must come before the node is opened, since the prompt shown on opening already leaves
    // out GUEST.
    BoardSettings.guest = 0;
    Node& refused = OpenAtLogin();
    text = TakeText(refused);
    EXPECT_TRUE(Has(text, "Type NEW to join, OFF to leave."));
    Type(refused, "guest");
    EXPECT_TRUE(Has(TakeText(refused), "Guests aren't allowed here: type NEW to join."));
    EXPECT_EQ(refused.state, 2);
    EXPECT_EQ(refused.loginMs, 0);

    // The prompt names only OFF, but this word ends the call too, in any case.
    Type(refused, "LogOff");
    EXPECT_TRUE(Has(TakeText(refused), "Goodbye!"));
    EXPECT_EQ(refused.hangingUp, 1);
}

TEST_F(LoginTest, PlainModeSticksToTheAccount) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    Node& node = OpenAtLogin();
    // Colour is on to begin with, so plain mode has something to switch off.
    node.ansi = 1;
    TakeText(node);
    Type(node, "plain");
    EXPECT_EQ(node.plain, 1);
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text,
                    "Plain text from now on: no colours, no pictures, and nothing moves the "
                    "cursor. You can change it in Your settings."));
    EXPECT_TRUE(Has(text, "Your handle: "));
    EXPECT_FALSE(Has(text, "screen reader"));
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    Type(node, "ann");
    Type(node, "secret1");
    EXPECT_EQ(node.userId, id);
    // The choice was made before anyone had logged on. The log-on writes it to the account rather
    // than letting the account's own setting undo it.
    EXPECT_EQ(QueryInt("SELECT plain FROM users WHERE id = :u", {{":u", id}}), 1);
    EXPECT_EQ(node.plain, 1);
}

TEST_F(LoginTest, CharsetAtLogOn) {
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    // ASCII is stored because no other case expects it, so the result tells which source won.
    ASSERT_TRUE(SetUserInt(id, "charset", kCharsetAscii));
    struct Case {
        int64_t kind;
        const char* var;
        int64_t expected;
    };
    const Case cases[] = {
        {kConnTelnet, "", kCharsetAscii},              // the stored charset
        {kConnTelnet, "charsetChosen", kCharsetUtf8},  // chosen earlier in the call
        {kConnTelnet, "rip", kCharsetCp437},           // RIPscrip terminals
        {kConnWebTerminal, "", kCharsetUtf8},          // never on the web terminal
    };
    for (const Case& c : cases) {
        Node& node = OpenAtLogin(c.kind);
        // The mark is set after the prompt and before the handle, as if it had come up earlier in
        // the call. An empty name sets nothing.
        if (*c.var) node.vars[c.var] = "1";
        Type(node, "ann");
        Type(node, "secret1");
        EXPECT_EQ(node.userId, id) << c.var;
        EXPECT_EQ(node.charset, c.expected) << c.kind << " " << c.var;
        // Ann must be off this node before the next round, or her handle would be refused as
        // already logged on elsewhere.
        HangUp(node);
        CloseNode(node);
    }
    // Four log-ons but a count of 1: only the round with rip set adds to it.
    EXPECT_EQ(QueryInt("SELECT n FROM ustats WHERE user = :u AND key = 'rip'", {{":u", id}}), 1);
}

TEST_F(LoginTest, WebTerminalJoinSkipsTheCharsetQuestion) {
    Node& node = OpenAtLogin(kConnWebTerminal, "203.0.113.20");
    // Starts from another charset, so that UTF-8 afterwards shows that the join itself sets it.
    node.charset = kCharsetCp437;
    Join(node, "Webby", "");
    const int64_t id = UserIdByHandle("Webby");
    ASSERT_GT(id, 0);
    EXPECT_EQ(node.charset, kCharsetUtf8);
    EXPECT_EQ(QueryInt("SELECT charset FROM users WHERE id = :u", {{":u", id}}), 0);
    // Made from a public address: not the sysop, and no first-user line.
    EXPECT_EQ(node.level, 20);
    std::string text = TakeText(node);
    EXPECT_FALSE(Has(text, "Which of these"));
    EXPECT_FALSE(Has(text, "first user"));
    // Level 20 gets 60 minutes from the fixture's table, and the minutes are written with two
    // digits.
    EXPECT_TRUE(Has(text, "You have 1h 00m today."));
}

TEST_F(LoginTest, FirstAccountFromASerialLineIsTheSysop) {
    // A serial line has no network address, yet it counts as local just as loopback does, so the
    // first account made on it gets level 100.
    Node& node = OpenAtLogin(kConnSerial, "COM1");
    Join(node, "Serial Sue", "a");
    EXPECT_EQ(node.level, 100);
    EXPECT_EQ(node.charset, kCharsetAscii);
    EXPECT_EQ(Var(node, "firstUser"), "1");
    EXPECT_TRUE(Has(TakeText(node), "You're the first user"));

    // Being local isn't enough by itself: with one account already there, the next gets the
    // ordinary level 20.
    Node& second = OpenAtLogin(kConnSerial, "COM2");
    Join(second, "Serial Sam", "u");
    EXPECT_EQ(second.level, 20);
    EXPECT_EQ(Var(second, "firstUser"), "");
    // The same handle made in the meantime: the account can't be made and the call ends.
    Node& late = OpenAtLogin(kConnTelnet, "127.0.0.1");
    DeliverInput(late, "new");
    DeliverInput(late, "Late Comer");
    DeliverInput(late, "pass1234");
    DeliverInput(late, "pass1234");
    DeliverInput(late, "");
    // The handle was free when it was asked for, and it is taken only now, while the charset
    // question is up. Making the account therefore has to cope with a clash itself, and case makes
    // no difference to it.
    ASSERT_GT(CreateUser("late comer", "x1234", "", 20, "127.0.0.1"), 0);
    TakeText(late);
    DeliverInput(late, "ENTER");
    ASSERT_TRUE(FinishAllWork(10000));
    EXPECT_TRUE(
        Has(TakeText(late), "Something went wrong making your account. Please try again later."));
    EXPECT_EQ(late.hangingUp, 1);
    EXPECT_EQ(Var(late, "newPass"), "");
}

TEST_F(LoginTest, NoTimeLeftTodayEndsTheCall) {
    const int64_t id = CreateUser("Ann", "secret1", "", 20, "203.0.113.1");
    ASSERT_TRUE(SetUserField(id, "timeday", "2026-05-06"));
    // Level 20 allows 60 minutes and all 60 are used on the pinned date, so nothing is left.
    ASSERT_TRUE(SetUserInt(id, "timeused", 60));
    // Bob stays logged on to show who gets announced to other nodes.
    CreateUser("Bob", "secret1", "", 50, "203.0.113.1");
    Node& watcher = OpenAtLogin();
    Type(watcher, "bob");
    Type(watcher, "secret1");
    TakeText(watcher);
    Node& node = OpenAtLogin(kConnTelnet, "198.51.100.7");
    Type(node, "ann");
    Type(node, "secret1");
    EXPECT_TRUE(Has(TakeText(node), "You've used all your time for today. Call again tomorrow!"));
    EXPECT_EQ(node.hangingUp, 1);
    // The order of the log-on steps shows here: the call is counted before the time check turns
    // Ann away, while the callers row and the notice to others come after it and so never happen.
    EXPECT_EQ(QueryInt("SELECT calls FROM users WHERE id = :u", {{":u", id}}), 1);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM callers WHERE user = :u", {{":u", id}}), 0);
    EXPECT_FALSE(Has(TakeText(watcher), "has logged on"));
    EXPECT_TRUE(watcher.notices.empty());

    // Another day starts the count again.
    CloseNode(node);
    // The stored date no longer matches the clock, so the 60 used minutes are dropped and the new
    // date is written.
    SetTestNowSeconds(MakeLocalSeconds(2026, 5, 7, 9, 0, 0));
    Node& tomorrow = OpenAtLogin(kConnTelnet, "198.51.100.7");
    Type(tomorrow, "ann");
    Type(tomorrow, "secret1");
    EXPECT_EQ(tomorrow.usedToday, 0);
    EXPECT_EQ(tomorrow.hangingUp, 0);
    EXPECT_EQ(QueryText("SELECT timeday FROM users WHERE id = :u", {{":u", id}}), "2026-05-07");
    const std::string notice = "** Ann has logged on to node " + std::to_string(tomorrow.number);
    // A notice may be written straight to Bob's screen or be held in his node's notices, where it
    // carries colour codes, so either form will do.
    EXPECT_TRUE(Has(TakeText(watcher), notice) ||
                (!watcher.notices.empty() && Has(watcher.notices.back(), "Ann|11 has logged on")));
    EXPECT_FALSE(Has(TakeText(tomorrow), "has logged on"));
}

TEST_F(LoginTest, AfterLoginShowsTheLoginFileUnreadAndOneliners) {
    std::filesystem::create_directories(dir / "screens");
    // The fixture points screens_dir at this folder. It has to be created first, as ofstream makes
    // no folders.
    std::ofstream(dir / "screens" / "login.txt") << "LOGIN FILE\r\n";
    const int64_t id = CreateUser("Ann", "secret1", "", 50, "203.0.113.1");
    // Clears the seeded messages and areas, so that the unread count depends only on the rows
    // below.
    ASSERT_TRUE(ExecSql("DELETE FROM messages; DELETE FROM areas"));
    ASSERT_TRUE(ExecSql("INSERT INTO areas(id, name) VALUES(1, 'a'), (2, 'b')"));
    ASSERT_TRUE(ExecSql("INSERT INTO messages(id, area) VALUES(1, 1), (2, 1), (3, 2), (4, 2)"));
    // Area 1 is read up to message 2, which covers both of its messages. Area 2 has no lastread
    // row, so 3 and 4 are both unread, which gives 2.
    ASSERT_TRUE(ExecSql("INSERT INTO lastread(user, area, msgid) VALUES(:u, 1, 2)", {{":u", id}}));
    // Six lines are stored and only the newest five are shown, oldest on top: W1 drops out and W2
    // comes before W5. The last one is overlong to test the cut.
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO oneliners(name, text) VALUES(:n, :t)",
                    {{":n", "W" + std::to_string(i)},
                     {":t", i == 6 ? std::string(100, 'x') : "line " + std::to_string(i)}}));
    Node& node = OpenAtLogin();
    Type(node, "ann");
    TakeText(node);
    Type(node, "secret1");
    std::string text = TakeText(node);
    EXPECT_TRUE(Has(text, "LOGIN FILE"));
    EXPECT_TRUE(Has(text, "There are 2 messages you haven't read."));
    EXPECT_TRUE(Has(
        text, "─── Oneliners " + [] {
            std::string r;
            for (int i = 0; i < 39; ++i) r += "─";
            return r;
        }()));
    EXPECT_FALSE(Has(text, "W1: line 1"));
    size_t second = text.find(" W2: line 2");
    size_t fifth = text.find(" W5: line 5");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(fifth, std::string::npos);
    EXPECT_LT(second, fifth);
    // The five characters of the name part and 73 of the text make a line of 78.
    EXPECT_TRUE(Has(text, " W6: " + std::string(73, 'x') + "\r\n"));
    EXPECT_FALSE(Has(text, std::string(74, 'x')));
}
}  // namespace
