// Private mail and netmail: DeliverMail, the recipient question (handles, SYSOP, netmail
// addresses, the nodelist look-up), and the mailbox list, read, answer and delete screens,
// driven on a test node over a temp database.
#include "messages/mail.h"

#include <gmock/gmock.h>

#include <fstream>

#include "editor_fixture.h"
#include "fidonet/fido_settings.h"
#include "fidonet/nodelist.h"
#include "messages/editor_start.h"
#include "messages/mailbox.h"
#include "messages/send_to.h"
#include "terminal/prompt.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// State number of the main menu. It indexes ScreenTable and is compared with the state and the
// "next" variable, so it has to be the number the mail screens really go back to.
constexpr int64_t kMainMenu = 10;

// Adds a second user, Bob, and FidoNet helpers to the editor fixture, whose own node belongs to
// writer, Ann. FidoNet settings are global, so they are reset before and after a test; a test that
// needs them calls FidoOn or sets them itself.
class MailTest : public EditorTest {
  protected:
    // User id of Bob, level 50, valid once SetUp has run.
    int64_t bob = 0;
    void SetUp() override {
        // The base comes first: AddUser below stores a row and needs the database to be there.
        EditorTest::SetUp();
        ResetFidoSettings();
        bob = AddUser("Bob", 50);
        ScreenTable[kMainMenu].show = nullptr;  // stay there, so the test can see it
    }
    void TearDown() override {
        ResetFidoSettings();
        EditorTest::TearDown();
    }
    // Switches FidoNet on the way the program does, by loading an ini file, with netmail open from
    // level 50. A failed ASSERT in here ends only this helper, not the test that called it.
    void FidoOn() {
        BoardSettings.iniPath = (dir / "orvik.ini").string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadFidoSettings reads it.
        std::ofstream(BoardSettings.iniPath) << "[fido]\naddress = 2:250/10\nnetmail_level = 50\n";
        LoadFidoSettings();
        ASSERT_TRUE(FidoSettings.on);
    }
    // Puts one system into the nodelist, making the table first. The zone, net and node columns
    // are taken from the parsed address, so "2:250/1" is stored as 2, 250 and 1 beside its text. A
    // host marks a system that answers BinkP; an empty one means it doesn't.
    void AddNode(const std::string& addr, const std::string& sysop, const std::string& name,
                 const std::string& place, const std::string& host) {
        // Tests call this helper several times, so creating the table again must succeed and keep
        // the rows already there.
        ASSERT_TRUE(CreateNodelistTable());
        FidoAddress a;
        ASSERT_TRUE(ParseFidoAddress(addr, a));
        ASSERT_TRUE(ExecSql(
            "INSERT INTO nodelist(addr, zone, net, node, kind, name, location, sysop, flags, "
            "host) VALUES(:a, :z, :n, :o, '', :nm, :l, :s, '', :h)",
            {{":a", addr},
             {":z", a.zone},
             {":n", a.net},
             {":o", a.node},
             {":nm", name},
             {":l", place},
             {":s", sysop},
             {":h", host}}));
    }
    std::string Queued(const Node& n) {
        std::string all;
        for (const auto& text : n.notices) all += text + "\n";
        return all;
    }
};

TEST_F(MailTest, DeliverMailStoresTellsTheAddresseeAndFailsWithZero) {
    Node& bobNode = h.Open();
    // The user id is what ties this node to the addressee; the notice goes to the node where that
    // user is on.
    bobNode.userId = bob;
    bobNode.handle = "Bob";
    // With Bob waiting at a prompt, the notice is written to his output at once, where it is
    // looked for right after the delivery.
    AskLine(bobNode, "> ", kMainMenu, 10, "");
    Node& guest = h.Open();
    AskLine(guest, "> ", kMainMenu, 10, "");
    // Drops the prompts just drawn, so that whatever is pending later comes from DeliverMail.
    bobNode.outLen = bobNode.outSent = guest.outLen = guest.outSent = 0;
    Take();

    // The sender's name carries a clear-screen sequence. The table keeps it byte for byte, but the
    // notice must leave the whole sequence out, so cleaning belongs to the output and not to the
    // store.
    const int64_t id = DeliverMail(0, "Web \x1b[2Jvisitor", bob, "Hi", "Body\n", "");
    ASSERT_GT(id, 0);
    auto row = QueryRow("SELECT * FROM mail WHERE id = :id", {{":id", id}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int("fromuser"), 0);
    EXPECT_EQ(row->Text("fromname"), "Web \x1b[2Jvisitor");  // stored as it came
    EXPECT_EQ(row->Int("touser"), bob);
    EXPECT_EQ(row->Text("subject"), "Hi");
    EXPECT_EQ(row->Text("body"), "Body\n");
    EXPECT_EQ(row->Int("sent"), kNow);
    EXPECT_EQ(row->Int("isread"), 0);
    EXPECT_EQ(row->Text("replyaddr"), "");
    const std::string told = NodeHarness::Pending(bobNode);
    EXPECT_THAT(Plain(told), HasSubstr("** New private mail from Web visitor **"));
    // Looks at the raw output, since Plain has already taken escape sequences away and could not
    // show one that slipped through.
    EXPECT_THAT(told, Not(HasSubstr("\x1b[2J")));
    EXPECT_EQ(Take(), "");  // the writer's own node is not told
    EXPECT_EQ(NodeHarness::Pending(guest), "");

    // A reply address is kept; mail to user 0 tells no guest.
    const int64_t net = DeliverMail(0, "Cy (2:250/3)", 0, "x", "y", "Cy@2:250/3");
    ASSERT_GT(net, 0);
    EXPECT_EQ(QueryText("SELECT replyaddr FROM mail WHERE id = :id", {{":id", net}}), "Cy@2:250/3");
    EXPECT_EQ(NodeHarness::Pending(guest), "");

    // Emptied so that the last check sees only what the failed delivery writes.
    bobNode.outLen = bobNode.outSent = 0;
    // Without the table the insert fails. DeliverMail then returns 0, and Bob must not be told of
    // mail that was never stored.
    ASSERT_TRUE(ExecSql("DROP TABLE mail"));
    EXPECT_EQ(DeliverMail(writer, "Ann", bob, "Hi", "Body\n", ""), 0);
    EXPECT_EQ(NodeHarness::Pending(bobNode), "");
}

TEST_F(MailTest, RecipientInputFindsUsersSysopAndNetmailAddresses) {
    // Zed is added first at level 100 and Amy later at 120. "sYsOp" has to find Zed, so a higher
    // level doesn't win.
    const int64_t zed = AddUser("Zed", 100);
    AddUser("Amy", 120);
    // One typed recipient with the settings it is typed under and what must follow. The domain and
    // a zero point are dropped from an address: "@fidonet" goes, and "2:250/1.0" becomes
    // "2:250/1". "Bob@home" holds no address, so it is looked up as a handle and not found.
    struct Case {
        const char* line;
        bool fido;
        int64_t level;
        int64_t state;
        // A local recipient sets mailTo to a user id and a netmail one sets netTo to name and
        // address, never both; postTo is the name in either case. A refused line leaves the three
        // empty.
        std::string mailTo, netTo, postTo, says;
    } cases[] = {
        {"Bob@2:250/1.5@fidonet", true, 50, kStateMailSubject, "", "Bob@2:250/1.5", "Bob", ""},
        {"  Bob Smith @ 2:250/1.0 ", true, 50, kStateMailSubject, "", "Bob Smith@2:250/1",
         "Bob Smith", ""},
        {"Bob@2:250/1", true, 20, kStateMailTo, "", "", "", "Netmail isn't available to you."},
        {"Bob@2:250/1", false, 100, kStateMailTo, "", "", "", "Netmail isn't available."},
        {"Bob@home", true, 50, kStateMailTo, "", "", "", "There's nobody called that."},
        {"?bob", false, 50, kStateMailTo, "", "", "", "There's nobody called that."},
        {"  bOB ", false, 50, kStateMailSubject, std::to_string(bob), "", "Bob", ""},
        {"sYsOp", false, 50, kStateMailSubject, std::to_string(zed), "", "Zed", ""},
        {"Nobody", true, 50, kStateMailTo, "", "", "", "There's nobody called that."},
    };
    for (const Case& c : cases) {
        // Set directly, with no ini file and no nodelist, so "?bob" is looked up as a handle
        // instead of starting a search.
        FidoSettings.on = c.fido;
        node->level = c.level;
        // Cleared so that a value left by the row before can't pass for this row's result.
        node->vars["mailTo"] = node->vars["netTo"] = node->vars["postTo"] = "";
        // Asked anew for each row, because an accepted recipient has moved the node on to the
        // subject.
        AskLine(*node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
        Take();
        h.Input(*node, c.line);
        const std::string out = Take();
        EXPECT_EQ(node->state, c.state) << c.line;
        EXPECT_EQ(Var(*node, "mailTo"), c.mailTo) << c.line;
        EXPECT_EQ(Var(*node, "netTo"), c.netTo) << c.line;
        EXPECT_EQ(Var(*node, "postTo"), c.postTo) << c.line;
        if (!c.says.empty()) {
            EXPECT_THAT(out, HasSubstr(c.says)) << c.line;
        }
        if (c.state == kStateMailSubject) {
            EXPECT_THAT(out, HasSubstr("Subject: ")) << c.line;
        }
        if (c.state == kStateMailTo) {
            EXPECT_THAT(out, HasSubstr("Send to (a handle")) << c.line;
        }
        // Compares both ways, so the wording for FidoNet being off shows up only where it is due.
        // The full stop matters: "Netmail isn't available to you." does not contain "available.".
        EXPECT_EQ(c.says.find("available.") != std::string::npos,
                  out.find("Netmail isn't available.") != std::string::npos)
            << c.line;
    }

    // Without a level-100 account SYSOP is nobody; empty and Esc go back to the mailbox.
    ASSERT_TRUE(ExecSql("UPDATE users SET level = 90 WHERE level >= 100"));
    AskLine(*node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
    h.Input(*node, "SYSOP");
    EXPECT_THAT(Take(), HasSubstr("There's nobody called that."));
    // Esc comes here as the raw character, not as the key name "ESC" that the single-key screens
    // get.
    for (const std::string& leave : {std::string("   "), std::string(1, '\x1b')}) {
        AskLine(*node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
        h.Input(*node, leave);
        EXPECT_EQ(node->state, kStateMail);
    }
}

// The question grows with the set-up: handles only, then netmail addresses once FidoNet is on,
// then the "?" look-up once the nodelist has entries.
TEST_F(MailTest, PromptAndNodelistLookUpFollowTheFidoNetSetUp) {
    EXPECT_EQ(SendToPrompt(), "|07Send to (a handle): |15");
    FidoOn();
    EXPECT_EQ(SendToPrompt(), "|07Send to (a handle, or Name@zone:net/node for netmail): |15");
    // The name hides a window-title sequence, which the listing has to drop to show "North Star".
    // "?york" finds this system by its sysop and its place; the next one matches by place alone.
    AddNode("2:250/1", "Ann Yorke", "North \x1b]0;x\x07Star", "York", "bbs.example");
    // The place is cut to 14 characters, "Yorkshire Dale". With no host there is no star, so the
    // line ends right after it.
    AddNode("2:250/2", "Ben", "South", "Yorkshire Dales And Far Beyond", "");
    AddNode("1:1/1", "Cy", "Elsewhere", "Leeds", "");
    EXPECT_EQ(SendToPrompt(),
              "|07Send to (a handle, Name@zone:net/node for netmail, |15?|07name to look one "
              "up): |15");

    AskLine(*node, SendToPrompt(), kStateMailTo, kRecipientMax, "");
    Take();
    h.Input(*node, "?york");
    // Read before Take, which empties the output. The raw copy serves the escape check, the plain
    // one the column checks.
    const std::string raw = NodeHarness::Pending(*node);
    const std::string out = Take();
    EXPECT_EQ(node->state, kStateMailTo);
    EXPECT_THAT(raw, Not(HasSubstr("\x1b]0;")));
    EXPECT_THAT(out, HasSubstr("Address       Sysop                 System                      "
                               "Place"));
    EXPECT_THAT(out, HasSubstr("2:250/1       Ann Yorke             North Star                  "
                               "York          *"));
    EXPECT_THAT(out, HasSubstr("2:250/2       Ben                   South                       "
                               "Yorkshire Dale\r\n"));
    EXPECT_THAT(out, Not(HasSubstr("1:1/1")));
    EXPECT_THAT(out, HasSubstr("(* answers BinkP: netmail goes straight there. Send to Sysop "
                               "Name@address.)"));
    // The question is asked again after the list, so the next look-up can be typed straight away.
    EXPECT_THAT(out, HasSubstr("Send to (a handle, Name@"));

    h.Input(*node, "?nowhere");
    EXPECT_THAT(Take(), HasSubstr("No system in the nodelist matches that."));
    EXPECT_EQ(node->state, kStateMailTo);
}

TEST_F(MailTest, MailboxListsNewestFirstAndOpensOnlyListedNumbers) {
    EXPECT_EQ(node->state, 0);
    GoToState(*node, kStateMail);
    EXPECT_THAT(Take(), HasSubstr("Your mailbox is empty."));
    EXPECT_EQ(Var(*node, "mails"), "0");
    // With nothing listed, number 1 has no mail to open and the mailbox stays.
    h.Input(*node, "1");
    EXPECT_EQ(node->state, kStateMail);

    std::vector<int64_t> ids;
    // Note i has its id in ids[i - 1]. Newest first, number n is Note 42 - n: number 1 is Note 41,
    // number 40 is Note 2, and Note 1 falls off the list of 40.
    for (int i = 1; i <= 41; ++i)
        ids.push_back(DeliverMail(bob, "Bob", writer, "Note " + std::to_string(i), "b", ""));
    DeliverMail(writer, "Ann", bob, "Not Ann's", "b", "");
    // Marks Note 40 as read, so number 2 must show without the star that unread mail has.
    ASSERT_TRUE(ExecSql("UPDATE mail SET isread = 1 WHERE id = :id", {{":id", ids[39]}}));
    ASSERT_TRUE(
        ExecSql("UPDATE mail SET fromname = 'A very long sender name indeed' WHERE id = "
                ":id",
                {{":id", ids[40]}}));
    Take();
    GoToState(*node, kStateMail);
    const std::string out = Take();
    EXPECT_THAT(out, HasSubstr("  #  From                  Subject"));
    // The sender is cut to 20 characters, which ends this name after "sender n".
    EXPECT_THAT(out,
                HasSubstr("* 1  A very long sender n  Note 41" + std::string(33, ' ') + "  now"));
    EXPECT_THAT(out, HasSubstr("  2  Bob                   Note 40"));
    EXPECT_THAT(out, HasSubstr("*40  Bob                   Note 2 "));
    // The space after the 1 keeps this from matching Note 10 to Note 19, which are listed.
    EXPECT_THAT(out, Not(HasSubstr("Note 1 ")));
    EXPECT_THAT(out, Not(HasSubstr("Not Ann's")));
    EXPECT_THAT(out, HasSubstr("Number to read, S send, Q quit: "));
    EXPECT_EQ(Var(*node, "mails"), "40");
    // The list leaves the id behind each number in mail1 to mail40, and a typed number is looked
    // up there.
    EXPECT_EQ(Var(*node, "mail1"), std::to_string(ids[40]));
    EXPECT_EQ(Var(*node, "mail40"), std::to_string(ids[1]));

    // 0 and 41 lie just outside the list. A bad answer draws the mailbox question again instead of
    // opening anything.
    for (const char* bad : {"0", "41", "-1", "x", "$"}) {
        h.Input(*node, bad);
        EXPECT_EQ(node->state, kStateMail) << bad;
        EXPECT_THAT(Take(), HasSubstr("Number to read")) << bad;
    }
    h.Input(*node, "2x");  // a number is read up to the first other character
    EXPECT_EQ(Var(*node, "mailId"), std::to_string(ids[39]));
    h.Input(*node, "Q");
    h.Input(*node, " 40 ");
    EXPECT_EQ(node->state, kStateMailRead);
    EXPECT_EQ(Var(*node, "mailId"), std::to_string(ids[1]));
    h.Input(*node, "Q");
    h.Input(*node, "s");
    EXPECT_EQ(node->state, kStateMailTo);
    EXPECT_THAT(Take(), HasSubstr("Send to (a handle): "));
    h.Input(*node, std::string(1, '\x1b'));
    h.Input(*node, " q");
    EXPECT_EQ(node->state, kMainMenu);
    GoToState(*node, kStateMail);
    // An empty line quits like Q.
    h.Input(*node, "");
    EXPECT_EQ(node->state, kMainMenu);

    node->userId = 0;  // a guest
    Take();
    GoToState(*node, kStateMail);
    EXPECT_THAT(Take(), HasSubstr("Guests have no mailbox. Type NEW at login to join."));
    // The guest isn't sent off at once: the notice stays on screen, and "next" holds where the
    // following key leads.
    EXPECT_EQ(Var(*node, "next"), std::to_string(kMainMenu));
}

TEST_F(MailTest, ReadingMarksReadAndAnswersByMailOrNetmail) {
    const int64_t fromBob =
        DeliverMail(bob, "Bob", writer, "Lunch", "Hi Ann\n> you said\x1b]0;evil\x07 so", "");
    // User 0 with no reply address marks mail from the system. The subject already has a "re:", in
    // lower case and without a space, and must not get a second one.
    const int64_t fromSystem = DeliverMail(0, "Kingdoms", writer, "re:your realm", "Fell.", "");
    const int64_t byNetmail =
        DeliverMail(0, "Cy (2:250/3)", writer, "RE: plans", "Later", "Cy@2:250/3");
    // The read screen takes the mail to show from this variable, which the mailbox sets when a
    // number is typed.
    node->vars["mailId"] = std::to_string(fromBob);
    Take();
    GoToState(*node, kStateMailRead);
    const std::string raw = NodeHarness::Pending(*node);
    const std::string out = Take();
    // Showing the mail is enough to mark it read; no key has been pressed yet.
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :id", {{":id", fromBob}}), 1);
    EXPECT_THAT(out, HasSubstr("From: Bob   28/05/2026 20:26"));
    EXPECT_THAT(out, HasSubstr("Subj: Lunch"));
    EXPECT_THAT(out, HasSubstr("Hi Ann\r\n"));
    EXPECT_THAT(out, HasSubstr("> you said so\r\n"));
    EXPECT_THAT(raw, Not(HasSubstr("\x1b]0;")));
    EXPECT_THAT(out, HasSubstr("[R]eply [D]elete [Q]uit "));
    // Showing the mail also prepares the answer: the sender's id, the subject with one "Re: " and
    // the name to quote are kept in variables for the R key.
    EXPECT_EQ(Var(*node, "mailFrom"), std::to_string(bob));
    EXPECT_EQ(Var(*node, "mailSubj"), "Re: Lunch");
    EXPECT_EQ(Var(*node, "quoteFrom"), "Bob");
    h.Input(*node, "X");  // any other key: the screen stays
    EXPECT_EQ(node->state, kStateMailRead);
    h.Input(*node, "r");
    EXPECT_EQ(node->state, kStateLineEditor);
    EXPECT_EQ(Var(*node, "editFor"), "mail");
    // Where the editor goes when it is done: the mailbox, not the mail just answered.
    EXPECT_EQ(Var(*node, "editRet"), std::to_string(kStateMail));
    EXPECT_EQ(Var(*node, "mailTo"), std::to_string(bob));
    EXPECT_EQ(Var(*node, "postTo"), "Bob");
    EXPECT_EQ(Var(*node, "postSubject"), "Re: Lunch");
    // The quote is the stored body, escape sequence included; only the text shown on screen was
    // cleaned.
    EXPECT_EQ(Var(*node, "quote"), "Hi Ann\n> you said\x1b]0;evil\x07 so");

    // Netmail that came in is answered by netmail, below netmail_level and with FidoNet off.
    node->level = 20;
    // This mail is from user 0 too. Its reply address is what makes an answer possible.
    node->vars["mailId"] = std::to_string(byNetmail);
    GoToState(*node, kStateMailRead);
    EXPECT_EQ(Var(*node, "mailSubj"), "RE: plans");
    h.Input(*node, "R");
    EXPECT_EQ(Var(*node, "editFor"), "netmail");
    EXPECT_EQ(Var(*node, "mailTo"), "");
    EXPECT_EQ(Var(*node, "netTo"), "Cy@2:250/3");
    // The name comes from the reply address, before the "@"; the stored sender name is "Cy
    // (2:250/3)".
    EXPECT_EQ(Var(*node, "postTo"), "Cy");
    EXPECT_EQ(Var(*node, "postSubject"), "RE: plans");

    node->vars["mailId"] = std::to_string(fromSystem);
    GoToState(*node, kStateMailRead);
    EXPECT_EQ(Var(*node, "mailSubj"), "re:your realm");
    Take();
    h.Input(*node, "R");
    EXPECT_THAT(Take(), HasSubstr("That came from the system: there's no one to reply to."));
    EXPECT_EQ(node->state, 0);
    EXPECT_EQ(Var(*node, "next"), std::to_string(kStateMail));

    for (const char* back : {"Q", "ESC", "ENTER"}) {
        // The screen is opened again each time, because the key before went back to the mailbox.
        GoToState(*node, kStateMailRead);
        h.Input(*node, back);
        EXPECT_EQ(node->state, kStateMail) << back;
    }
}

TEST_F(MailTest, DeleteRemovesOnlyTheCallersOwnMail) {
    const int64_t mine = DeliverMail(bob, "Bob", writer, "a", "b", "");
    const int64_t bobs = DeliverMail(writer, "Ann", bob, "a", "b", "");
    // Another caller's mail can be neither shown nor deleted.
    node->vars["mailId"] = std::to_string(bobs);
    // The mail is Bob's, so the read screen gives way to the mailbox at once.
    GoToState(*node, kStateMailRead);
    EXPECT_EQ(node->state, kStateMail);
    // With its drawing switched off, the read screen can no longer turn the caller away. The D key
    // then reaches the handler with Bob's mail chosen, which shows that deleting checks the owner
    // by itself.
    ScreenTable[kStateMailRead].show = nullptr;
    node->vars["mailId"] = std::to_string(bobs);
    ShowPrompt(*node, "", kStateMailRead);
    h.Input(*node, "D");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail WHERE id = " + std::to_string(bobs)), 1);
    node->vars["mailId"] = std::to_string(mine);
    ShowPrompt(*node, "", kStateMailRead);
    h.Input(*node, "d");
    EXPECT_EQ(node->state, kStateMail);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail WHERE id = " + std::to_string(mine)), 0);
}

TEST_F(MailTest, SendingMailToSysopAndNetmailRunsThroughTheEditor) {
    // Zed comes first but is lowered to 50 below, so Sysop must now mean Amy: the level counts as
    // it stands when the name is typed.
    AddUser("Zed", 100);
    const int64_t sysop = AddUser("Amy", 100);
    ASSERT_TRUE(ExecSql("UPDATE users SET level = 50 WHERE handle = 'Zed'"));
    GoToState(*node, kStateMail);
    h.Input(*node, "S");
    h.Input(*node, "Sysop");
    EXPECT_EQ(node->state, kStateMailSubject);
    // A blank subject gives the mail up and returns to the mailbox.
    h.Input(*node, "  ");
    EXPECT_EQ(node->state, kStateMail);
    h.Input(*node, "S");
    h.Input(*node, "Sysop");
    // A new mail answers nothing, so text left from reading must be cleared before the editor
    // opens, or it could be quoted here.
    node->vars["quote"] = "left from an earlier read";
    // The control character and the outer spaces are dropped, leaving "Help me".
    h.Input(*node, " Help\x01 me ");
    EXPECT_EQ(node->state, kStateLineEditor);
    EXPECT_EQ(Var(*node, "quote"), "");
    EXPECT_EQ(Var(*node, "postSubject"), "Help me");
    Take();
    Type({"Please", "/S"});
    EXPECT_THAT(Take(), HasSubstr("Sent to Amy."));
    // No WHERE is needed, as this is the only mail stored so far.
    auto row = QueryRow("SELECT touser, subject, body FROM mail");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int("touser"), sysop);
    EXPECT_EQ(row->Text("subject"), "Help me");
    h.Input(*node, "ENTER");
    EXPECT_EQ(node->state, kStateMail);

    FidoOn();
    h.Input(*node, "S");
    h.Input(*node, "Bob Smith@2:250/1.5@fidonet");
    h.Input(*node, "Hello");
    EXPECT_EQ(Var(*node, "editFor"), "netmail");
    Take();
    Type({"Hi Bob", "/S"});
    EXPECT_THAT(Take(), HasSubstr("Netmail to Bob Smith@2:250/1.5 is queued"));
    auto net = QueryRow(
        "SELECT fromuser, fromname, toname, toaddr, subject, body, sent FROM "
        "netmail_out");
    ASSERT_TRUE(net);
    EXPECT_EQ(net->Int("fromuser"), writer);
    EXPECT_EQ(net->Text("fromname"), "Ann");
    EXPECT_EQ(net->Text("toname"), "Bob Smith");
    EXPECT_EQ(net->Text("toaddr"), "2:250/1.5");
    EXPECT_EQ(net->Text("subject"), "Hello");
    EXPECT_EQ(net->Text("body"), "Hi Bob\n");
    // Zero means still waiting to go out.
    EXPECT_EQ(net->Int("sent"), 0);
    // Still only the mail to Amy: netmail goes to its own table and adds nothing here.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail"), 1);
}

TEST_F(MailTest, NetmailSaysWhetherItGoesStraightOrWaitsForTheLinks) {
    AddNode("2:250/1", "Hub", "Hub", "", "hub.example");
    // A host and a link at once. The link below is written "2:250/1@fidonet", yet mail to plain
    // "2:250/1" has to be known as going to it.
    AddNode("2:250/5", "Eve", "Eve's", "", "eve.example:24555");
    AddNode("2:250/6", "Cy", "Cy's", "", "");
    const std::string direct = " is on its way: Orvik calls that system straight.";
    const std::string queued = " is queued: it goes on the next call.";
    // A recipient, the crash setting and the ending of the message wanted. Mail goes straight only
    // if crash is on and the address is a listed node with a host, neither a point nor a link.
    // Each of the queued rows breaks one of these conditions.
    struct Case {
        int crash;
        const char* netTo;
        // Refers to direct or queued above, which outlive the table.
        const std::string& want;
    } cases[] = {
        {1, "Eve@2:250/5", direct},    // a node with a BinkP host, not a link
        {1, "Eve@2:250/5.2", queued},  // a point
        {1, "Hub@2:250/1", queued},    // a link, though it has a host
        {1, "Cy@2:250/6", queued},     // no BinkP host
        {1, "Dan@2:250/7", queued},    // not in the nodelist
        {0, "Eve@2:250/5", queued},    // crash mail off
    };
    for (const Case& c : cases) {
        BoardSettings.iniPath = (dir / "orvik.ini").string();
        // Opening the stream empties the file, so it holds only this row's crash setting. As in
        // FidoOn, it is closed before the settings are loaded.
        std::ofstream(BoardSettings.iniPath)
            << "[fido]\naddress = 2:250/10\ncrash = " << c.crash
            << "\n[fido.link.1]\naddress = 2:250/1@fidonet\nhost = hub.example\n";
        LoadFidoSettings();
        node->vars["mailTo"] = "";
        // Set by hand, as opening the editor directly skips the questions for recipient and
        // subject that would fill it in.
        node->vars["netTo"] = c.netTo;
        node->vars["postTo"] = "x";
        OpenEditor(*node, "netmail", kStateMail);
        Take();
        Type({"Hi", "/S"});
        EXPECT_THAT(Take(), HasSubstr("Netmail to " + std::string(c.netTo) + c.want))
            << c.netTo << " crash " << c.crash;
    }
}

}  // namespace
