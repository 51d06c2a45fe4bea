// The sysop menu and its screens: who reaches it, the user editor's rights (a co-sysop never
// changes an account above their own level), groups, new areas, broadcasts, kicks, the log
// tail and the held-posts queue with its mails.
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/accounts_fixture.h"
#include "accounts/held_posts.h"
#include "accounts/passwords.h"
#include "accounts/sysop_menu.h"
#include "accounts/sysop_users.h"
#include "fidonet/fido_settings.h"
#include "messages/moderation.h"
#include "messages/posting.h"

namespace {
// These tests call the sysop menu's handlers directly on a node and check the database, the node's
// state, its pending output and the log. A handler learns what it works on from the node's vars:
// sysUser holds the account being edited, sysMode says which prompt is being answered, and heldAt
// or heldId places the held-posts screen. Those must be set before the handler runs, either by the
// test or by an earlier screen. Moderation settings are global, so the fixture resets them before
// and after each test. Held posts are approved or rejected both through the screen and by direct
// calls.
class SysopTest : public AccountsTest {
  protected:
    // Numbers the accounts so that handles stay unique (Boss1, Boss2) when a test opens several
    // editors; the caller's name is still "Boss", which is what the log lines show.
    int editors = 0;
    void SetUp() override {
        AccountsTest::SetUp();
        ResetModerationSettings();
    }
    void TearDown() override { ResetModerationSettings(); }
    static std::string Take(Node& node) {
        std::string out = Plain(NodeHarness::Pending(node));
        // Drops what was just read, so a later search can't match text from an earlier screen.
        node.outLen = node.outSent = 0;
        return out;
    }
    // A sysop of the level at the user editor, editing target.
    Node& Editor(int64_t level, int64_t target) {
        Node& node = Caller(AddUser("Boss" + std::to_string(++editors)), "Boss", level);
        // The edited account's id, kept as text in the node's vars.
        node.vars["sysUser"] = std::to_string(target);
        return node;
    }
    int64_t Level(int64_t id) {
        // Reads the stored level, so only a change that reached the database counts.
        return QueryInt("SELECT level FROM users WHERE id = :u", {{":u", id}});
    }
    int64_t AddArea(const std::string& name, int64_t moderated = 0) {
        EXPECT_TRUE(ExecSql("INSERT INTO areas(name, moderated) VALUES(:n, :m)",
                            {{":n", name}, {":m", moderated}}));
        // Has to follow the insert directly, as another insert in between would change the id
        // returned.
        return LastInsertId();
    }
    int64_t Hold(int64_t area, int64_t from, const std::string& subject,
                 const std::string& body = "text") {
        // Puts the post straight into the queue without going through PostMessage. A writer id of
        // 0 stands for somebody without an account here and gets the name "Remote".
        return HoldPost(area, from, from ? HandleByUserId(from) : "Remote", "All", subject, body, 0,
                        "moderated");
    }
    bool LoggedLine(const std::string& text) {
        for (const auto& l : Logged())
            if (l == text) return true;
        return false;
    }
};

TEST_F(SysopTest, OnlyLevelNinetyAndAboveSeeTheMenu) {
    // 89 is the highest level turned away, landing in state 10; 90 is the lowest let in.
    for (const auto& [level, state] : {std::pair{89, 10}, {90, 76}, {100, 76}}) {
        Node& node = Caller(0, "S", level);
        GoToState(node, 76);
        EXPECT_EQ(node.state, state) << level;
        const std::string out = Take(node);
        if (state == 76) {
            EXPECT_NE(out.find("Held messages (0)"), std::string::npos);
            EXPECT_EQ(out.find("FidoNet"), std::string::npos);  // FidoNet is off
        }
        HangUp(node);
    }
}

TEST_F(SysopTest, MenuKeysLeadToTheirPrompts) {
    struct Case {
        const char* key;
        // State 0 waits for a key after a short result text, which is why H and R end there rather
        // than at a prompt.
        int64_t state;
        // An empty text is found in any output, so for such a case only the state is really
        // tested.
        const char* shown;
    } const cases[] = {
        {"u", 77, "Which user (handle): "},
        {"B", 80, "Message for everyone: "},
        {"K", 81, "Node to kick off: "},
        {"A", 79, "New area: "},
        {"P", 82, "Page to edit (100-8FF; a new number makes a new page): "},
        {"H", 0, "Nothing is waiting."},
        {"R", 0, "Reloaded: 14 pages."},  // the live pages of an empty folder
        {"F", 76, ""},                    // FidoNet is off: nothing
        {"Z", 76, ""},
        {"Q", 10, ""},
        {"ESC", 10, ""},
    };
    for (const Case& c : cases) {
        Node& node = Caller(0, "Boss", 100);
        GoToState(node, 76);
        // Throws away the menu itself, so the text searched for must come from the key.
        Take(node);
        HandleSysopMenuKey(node, c.key);
        EXPECT_EQ(node.state, c.state) << c.key;
        EXPECT_NE(Take(node).find(c.shown), std::string::npos) << c.key;
        HangUp(node);
    }
}

TEST_F(SysopTest, FidoNetLinksShowWhenItIsOn) {
    FidoSettings.on = true;
    FidoSettings.address = "2:201/329";
    // One link has a host and the other has none; the second is listed as "(calls us)".
    FidoLinks.assign(2, FidoLink{});
    FidoLinks[0].addressText = "2:201/0";
    FidoLinks[0].host = "hub.example.org";
    FidoLinks[1].addressText = "2:201/330";
    Node& node = Caller(0, "Boss", 100);
    GoToState(node, 76);
    const std::string out = Take(node);
    // Reset before the checks, as the output is already copied and the settings are global.
    ResetFidoSettings();
    FidoLinks.clear();
    EXPECT_NE(out.find("[F] FidoNet: call the links"), std::string::npos);
    // The address column is 16 wide. The host and port take 21 characters plus 9 spaces, matching
    // the 30 blanks of the link without a host; the port comes with FidoLink, as the test sets
    // only the host.
    EXPECT_NE(out.find("FidoNet 2:201/329, links:"), std::string::npos);
    EXPECT_NE(out.find("  2:201/0         hub.example.org:24554         0 waiting"),
              std::string::npos);
    EXPECT_NE(out.find("  2:201/330       " + std::string(30, ' ') + "(calls us) 0 waiting"),
              std::string::npos);
}

TEST_F(SysopTest, LevelChangesFollowTheActorsRights) {
    struct Case {
        // An actor can't touch an account above their own level: 90 leaves a 95 unchanged but may
        // lower another 90. Level 90 may hand out 99, but only a 100 may give 100. Typed values
        // outside 1 to 100, or not numbers, change nothing.
        int64_t actor, target;
        const char* typed;
        int64_t after;
    } const cases[] = {
        {90, 50, "99", 99},   {90, 50, "100", 50},  {100, 50, "100", 100}, {90, 100, "20", 100},
        {90, 95, "20", 95},   {90, 90, "50", 50},   {100, 100, "90", 90},  {100, 50, "0", 50},
        {100, 50, "101", 50}, {100, 50, "abc", 50},
    };
    int i = 0;
    for (const Case& c : cases) {
        const int64_t target =
            AddUser("T" + std::to_string(i++), "level = " + std::to_string(c.target));
        Node& node = Editor(c.actor, target);
        // The prompt handler serves several questions, and sysMode tells it that this answer is a
        // level.
        node.vars["sysMode"] = "level";
        HandleSysopPromptAnswer(node, c.typed);
        EXPECT_EQ(Level(target), c.after) << c.actor << " " << c.target << " " << c.typed;
        EXPECT_EQ(node.state, 78);  // the editor shows again, refused or not
        HangUp(node);
    }
    // T0 comes from the first case, where a level 90 raised a 50 to 99.
    EXPECT_TRUE(LoggedLine("sysop Boss set T0's level to 99"));
}

TEST_F(SysopTest, PasswordTimeAndGroupsOfAHigherAccountStayForACoSysop) {
    const int64_t sysop = AddUser("Root", "level = 100, timeused = 30");
    // Asserted, because without a known stored password the checks below would prove nothing.
    ASSERT_TRUE(SetUserField(sysop, "pass", HashPassword("rootpass")));
    // A level 90 editing a level 100: the new password, the time reset and the group list must
    // each be refused on their own.
    Node& co = Editor(90, sysop);
    co.vars["sysMode"] = "pass";
    HandleSysopPromptAnswer(co, "hijacked");
    HandleSysopUserEditKey(co, "T");
    HandleSysopGroups(co, "evil");
    EXPECT_TRUE(CheckPassword(sysop, "rootpass"));
    EXPECT_EQ(QueryInt("SELECT timeused FROM users WHERE id = :u", {{":u", sysop}}), 30);
    EXPECT_EQ(ListUserGroups(sysop), "");

    // The sysop changes the same account; a password under four characters is refused.
    Node& root = Editor(100, sysop);
    root.vars["sysMode"] = "pass";
    HandleSysopPromptAnswer(root, "abc");
    EXPECT_TRUE(CheckPassword(sysop, "rootpass"));
    // sysMode is not set again: the refused answer left the password prompt in force, so the next
    // one is taken as a password too.
    HandleSysopPromptAnswer(root, "newpass");
    EXPECT_TRUE(CheckPassword(sysop, "newpass"));
    // T sets the time used back to zero, here from 30.
    HandleSysopUserEditKey(root, "t");
    EXPECT_EQ(QueryInt("SELECT timeused FROM users WHERE id = :u", {{":u", sysop}}), 0);
    EXPECT_TRUE(LoggedLine("sysop Boss set a new password for Root"));
}

TEST_F(SysopTest, GroupListsStoreEachNameOnce) {
    const int64_t user = AddUser("Ann");
    Node& node = Editor(100, user);
    // Names are trimmed, blanks are skipped, and B counts as a repeat of b, so the first spelling
    // stays and "a, b" is stored.
    HandleSysopGroups(node, "a, b, B, , ");
    EXPECT_EQ(ListUserGroups(user), "a, b");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM groups WHERE name IN ('a', 'b')"), 2);
    // The log keeps the list as typed, less the spaces at its ends, not the cleaned-up one.
    EXPECT_TRUE(LoggedLine("sysop Boss set Ann's groups to a, b, B, ,"));
    EXPECT_EQ(node.state, 78);
    HandleSysopGroups(node, "\x1b");  // Esc changes nothing
    EXPECT_EQ(ListUserGroups(user), "a, b");
    HandleSysopGroups(node, " ");  // one space empties the list
    EXPECT_EQ(ListUserGroups(user), "");
    EXPECT_NE(Take(node).find("Groups (none)"), std::string::npos);
}

TEST_F(SysopTest, NewAreasSortLastAndNeedAName) {
    AddArea("First");
    // Gives every existing area sort 7, so the new one must get 8 to come last.
    ExecSql("UPDATE areas SET sort = 7");
    const int64_t areas = QueryInt("SELECT COUNT(*) FROM areas");
    Node& node = Caller(0, "Boss", 100);
    node.vars["sysMode"] = "area";
    // The text before the bar becomes the name, the text after it the description.
    HandleSysopPromptAnswer(node, "General Chat|Talk about anything");
    EXPECT_NE(Take(node).find("Area added."), std::string::npos);
    EXPECT_EQ(QueryText("SELECT name || '/' || description FROM areas ORDER BY sort DESC LIMIT 1"),
              "General Chat/Talk about anything");
    EXPECT_EQ(QueryInt("SELECT MAX(sort) FROM areas"), 8);
    node.vars["sysMode"] = "area";
    // A name of spaces alone is empty once trimmed, so the area is refused even with a
    // description, and the count stays one above the start.
    HandleSysopPromptAnswer(node, "  |no name");
    EXPECT_EQ(Take(node).find("Area added."), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM areas"), areas + 1);
}

TEST_F(SysopTest, BroadcastAndKickReachOtherCallersOnly) {
    Node& sysop = Caller(AddUser("Boss"), "Boss", 100);
    Node& other = Caller(AddUser("Ann"), "Ann");
    other.step = kStepLine;  // at a prompt: notices print at once
    // Only the ESC byte is removed; the rest of the sequence arrives as plain text.
    HandleSysopBroadcast(sysop, "Back in 5 \x1b[2J minutes");
    EXPECT_NE(Take(other).find("** Sysop: Back in 5 [2J minutes **"), std::string::npos);
    EXPECT_EQ(Take(sysop).find("** Sysop:"), std::string::npos);
    EXPECT_EQ(sysop.state, 76);

    // Zero, a word, the sysop's own node and numbers with no caller on them: none may end Ann's
    // call.
    for (const std::string& refused :
         std::vector<std::string>{"0", "x", std::to_string(sysop.number), "99", "30"}) {
        HandleSysopKick(sysop, refused);
        EXPECT_FALSE(other.hangingUp) << refused;
    }
    HandleSysopKick(sysop, std::to_string(other.number));
    EXPECT_TRUE(other.hangingUp);
    EXPECT_NE(Take(other).find("** The sysop has ended your call. **"), std::string::npos);
    EXPECT_TRUE(LoggedLine("sysop Boss kicked node " + std::to_string(other.number)));
}

TEST_F(SysopTest, TheLogTailOpensOnItsLastPage) {
    BoardSettings.data_dir = dir.string() + "/";
    {
        // The enclosing block closes the stream, so all 1000 lines are in the file before the menu
        // reads it.
        std::ofstream log(dir / "orvik.log");
        for (int i = 1; i <= 1000; ++i) log << "line " << i << "\n";
    }
    Node& node = Caller(0, "Boss", 100);
    node.state = 76;
    HandleSysopMenuKey(node, "l");
    ASSERT_EQ(node.pagerLines.size(), 300u);
    EXPECT_EQ(node.pagerLines.front(), "|07line 701");
    EXPECT_EQ(node.pagerLines.back(), "|07line 1000");
    // The pager starts rows - 4 lines before the end: on 24 rows that is position 280, leaving the
    // last 20 lines to show.
    EXPECT_EQ(node.pagerPos, 300 + 4 - node.rows);
    EXPECT_EQ(node.state, 11);
    // Leaving the pager leads back to the sysop menu.
    EXPECT_EQ(node.pagerReturn, 76);
}

TEST_F(SysopTest, ApprovingStoresThePostAndMailsItsWriter) {
    const int64_t area = AddArea("Talk", 1);
    const int64_t ann = AddUser("Ann");
    // Held the way a caller's post is held: posted into a moderated area.
    ASSERT_EQ(PostMessage(area, ann, "Ann", "All", "Hello", "text", 0), -1);
    const int64_t held = QueryInt("SELECT MAX(id) FROM heldposts");
    const int64_t remote = Hold(area, 0, "From afar");
    // The second argument names who approved it and becomes the start of the log line.
    const int64_t id = ApproveHeldPost(held, "web sysop Boss");
    EXPECT_GT(id, 0);
    EXPECT_EQ(QueryText("SELECT subject FROM messages WHERE id = :i", {{":i", id}}), "Hello");
    // The remote post is still waiting.
    EXPECT_EQ(CountHeldPosts(), 1);
    // The mail's fromuser is 0: it is sent under the name Sysop, not from an account.
    EXPECT_EQ(QueryText("SELECT fromname || '|' || fromuser || '|' || subject || '|' || body FROM "
                        "mail WHERE touser = :u",
                        {{":u", ann}}),
              "Sysop|0|Your message was approved|Your message \"Hello\" is now in Talk.\n");
    EXPECT_TRUE(LoggedLine("web sysop Boss approved Ann's message in Talk"));
    EXPECT_EQ(ApproveHeldPost(held, "x"), 0);  // gone: nothing more happens

    EXPECT_GT(ApproveHeldPost(remote, "sysop Boss"), 0);  // no local writer: no mail
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail"), 1);
}

TEST_F(SysopTest, RejectingMailsTheReasonOnItsOwnLine) {
    const int64_t area = AddArea("Talk", 1);
    const int64_t ann = AddUser("Ann");
    const int64_t a = Hold(area, ann, "One"), b = Hold(area, ann, "Two");
    // Counted beforehand to show that rejecting stores nothing in the area.
    const int64_t messages = QueryInt("SELECT COUNT(*) FROM messages");
    // Without a reason the mail has no "Why:" line at all.
    EXPECT_TRUE(RejectHeldPost(a, "sysop Boss", ""));
    EXPECT_TRUE(RejectHeldPost(b, "sysop Boss", "Off topic"));
    const auto bodies =
        QueryRows("SELECT body FROM mail WHERE touser = :u ORDER BY id", {{":u", ann}});
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].Text(size_t{0}), "Your message \"One\" wasn't approved by the sysop.\n");
    EXPECT_EQ(bodies[1].Text(size_t{0}),
              "Your message \"Two\" wasn't approved by the sysop.\nWhy: Off topic\n");
    EXPECT_TRUE(LoggedLine("sysop Boss turned down Ann's message \"Two\""));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages"), messages);

    // A second rejection of the same post must return false and leave both the log and the mail
    // count as they were.
    const size_t lines = Logged().size();
    EXPECT_FALSE(RejectHeldPost(a, "sysop Boss", "again"));  // already gone
    EXPECT_EQ(Logged().size(), lines);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail"), 2);
}

TEST_F(SysopTest, HeldScreenWalksThePostsAndWrapsAround) {
    const int64_t area = AddArea("Talk", 1);
    const int64_t ann = AddUser("Ann");
    const int64_t first = Hold(area, ann, "First");
    const int64_t second = Hold(area, ann, "Second");
    Node& node = Caller(AddUser("Boss"), "Boss", 100);
    node.state = 76;
    HandleSysopMenuKey(node, "H");
    // The screen opens on the oldest held post and keeps its id in heldId.
    EXPECT_EQ(VarInt(node, "heldId"), first);
    EXPECT_NE(Take(node).find("Held messages (2 waiting)"), std::string::npos);
    HandleHeldMessageKey(node, "n");
    EXPECT_EQ(VarInt(node, "heldId"), second);
    HandleHeldMessageKey(node, "N");  // from the newest back to the oldest
    EXPECT_EQ(VarInt(node, "heldId"), first);

    // R only asks for the reason; the post stays in the queue until an answer is given.
    HandleHeldMessageKey(node, "R");
    EXPECT_EQ(node.state, 94);
    HandleRejectReason(node, "\x1b");  // Esc: the same post again
    EXPECT_EQ(VarInt(node, "heldId"), first);
    HandleHeldMessageKey(node, "A");
    EXPECT_EQ(VarInt(node, "heldId"), second);  // the one after the approved post
    HandleHeldMessageKey(node, "R");
    // The reason is trimmed before it goes into the mail.
    HandleRejectReason(node, "  spam  ");
    EXPECT_NE(QueryText("SELECT body FROM mail ORDER BY id DESC LIMIT 1").find("Why: spam\n"),
              std::string::npos);
    Take(node);
    EXPECT_EQ(node.state, 0);  // "Nothing is waiting." and a key back to the menu
    // The key that ends the wait takes the sysop back to the menu, as the queue is now empty.
    EXPECT_EQ(Var(node, "next"), "76");
}

TEST_F(SysopTest, HeldBodiesShowWithoutTerminalCommandsAndCutToTheScreen) {
    const int64_t area = AddArea("Talk", 1);
    // Holds a title string, a cursor position query and a pipe code; the first two must vanish,
    // the last must stay readable as text.
    std::string body = "Hi\x1b]0;owned\x07 there\x1b[6n|12pipe\n";
    for (int i = 0; i < 40; ++i) body += "line " + std::to_string(i) + "\n";
    Hold(area, AddUser("Ann"), "Odd", body);
    Node& node = Caller(0, "Boss", 100);
    // Set by hand because the test enters state 93 directly instead of pressing H in the menu.
    node.vars["heldAt"] = "0";
    GoToState(node, 93);
    // Looks at the bytes before Plain touches them, and doesn't empty the buffer, so Take can read
    // the same screen below.
    const std::string raw = NodeHarness::Pending(node);
    EXPECT_EQ(raw.find("\x1b]"), std::string::npos);
    EXPECT_EQ(raw.find("\x1b[6n"), std::string::npos);
    EXPECT_NE(raw.find("Hi there|12pipe"), std::string::npos);  // pipe codes shown as typed
    const std::string out = Take(node);
    EXPECT_NE(out.find("line 12"), std::string::npos);
    EXPECT_EQ(out.find("line 13"), std::string::npos);  // rows - 10 lines on 24 rows
    EXPECT_NE(out.find("..."), std::string::npos);
}

TEST_F(SysopTest, APostThatCantBeStoredStaysHeld) {
    const int64_t area = AddArea("Talk", 1);
    const int64_t ann = AddUser("Ann");
    const int64_t held = Hold(area, ann, "Stuck");
    // The trigger makes every insert into messages fail, so approval breaks at the moment of
    // storing.
    ASSERT_TRUE(ExecSql(
        "CREATE TRIGGER refuse BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'no'); END"));
    Node& node = Caller(0, "Boss", 100);
    node.vars["heldAt"] = "0";
    GoToState(node, 93);
    HandleHeldMessageKey(node, "A");
    EXPECT_NE(Take(node).find("It couldn't be posted."), std::string::npos);
    EXPECT_EQ(CountHeldPosts(), 1);
    // The writer must not be told of an approval that didn't happen.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail"), 0);
    // Answers the key wait after the error text, which brings the held screen back.
    ResumeAfterKey(node, "ENTER");
    EXPECT_EQ(VarInt(node, "heldId"), held);  // the same post shows again
}
}  // namespace
