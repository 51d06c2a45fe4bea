// Starting a text and the line editor: the post questions, the editor choice, every line
// command, and /S saving posts, mail and netmail with each outcome's text.
#include <gmock/gmock.h>

#include "editor_fixture.h"
#include "messages/editor_start.h"
#include "messages/line_editor.h"
#include "messages/message_base.h"
#include "messages/posting.h"
#include "messages/save_text.h"
#include "terminal/prompt.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Runs the line editor as a caller would: text goes in through h.Input, the text so far is read
// from node->editorLines, and the screen is read with Take. Take empties the node's output, so
// each check sees just what was sent since the one before it, and a Take with no check on it
// throws earlier output away.
class LineEditorTest : public EditorTest {
  protected:
    // Relies on the fixture's node having ansi 0, which is what makes OpenEditor choose the line
    // editor. The ret value is kept in the node's editRet and comes back in next when the text is
    // saved or abandoned, so tests pass 17 or 24 to see their own value return. A failed ASSERT
    // here leaves just this helper, and the calling test carries on.
    void Open(const std::string& editFor = "post", int64_t ret = 16) {
        OpenEditor(*node, editFor, ret);
        ASSERT_EQ(node->state, kStateLineEditor);
    }
};

TEST_F(LineEditorTest, PostQuestionsLeadToTheEditorOrBackToTheAreas) {
    ScreenTable[kStateAreasMenu].show = nullptr;  // stay there, so the test can see it
    AskLine(*node, "To: ", kStatePostTo, 30, "");
    // A blank addressee is an answer, not a cancel: it becomes All and the subject is asked next.
    h.Input(*node, "   ");
    EXPECT_EQ(Var(*node, "postTo"), "All");
    EXPECT_EQ(node->state, kStatePostSubject);
    // Spaces at both ends and the control byte are dropped, which leaves "Meeting" as the subject.
    h.Input(*node, "  Meeting \x01 ");
    EXPECT_EQ(Var(*node, "postSubject"), "Meeting");
    EXPECT_EQ(Var(*node, "editFor"), "post");
    EXPECT_EQ(Var(*node, "editRet"), "16");
    EXPECT_EQ(node->state, kStateLineEditor);
    std::string out = Take();
    EXPECT_THAT(out, HasSubstr("Writing to All: Meeting"));
    // No quote is set on the node, so the opening help leaves out the /Q line.
    EXPECT_THAT(out, Not(HasSubstr("quote the message")));
    EXPECT_THAT(out, HasSubstr(" 1: "));

    // At the subject, both Esc and a blank answer go back to the areas. At the addressee question
    // below, Esc is the one that cancels, since a blank there means All.
    for (const std::string& cancel : {std::string(1, '\x1b'), std::string("  ")}) {
        AskLine(*node, "Subject: ", kStatePostSubject, 60, "");
        h.Input(*node, cancel);
        EXPECT_EQ(node->state, kStateAreasMenu);
    }
    AskLine(*node, "To: ", kStatePostTo, 30, "");
    h.Input(*node, std::string(1, '\x1b'));
    EXPECT_EQ(node->state, kStateAreasMenu);
}

TEST_F(LineEditorTest, EditorChoiceFollowsTerminalPreferenceAndRows) {
    // The full-screen editor needs ansi 1, at least 12 rows, and either fse 1 or a guest. Rows 11
    // and 12 with the rest equal mark the boundary, and the last case shows that a preference of 1
    // doesn't help a plain terminal.
    struct Case {
        int64_t ansi, fse, user, rows, state;
    } cases[] = {
        {1, 1, 1, 24, kStateFullScreenEditor}, {1, 0, 1, 24, kStateLineEditor},
        {1, 0, 0, 24, kStateFullScreenEditor},  // a guest gets it with no preference stored
        {1, 1, 1, 11, kStateLineEditor},       {1, 1, 1, 12, kStateFullScreenEditor},
        {0, 1, 1, 24, kStateLineEditor},
    };
    for (const auto& c : cases) {
        node->ansi = c.ansi;
        node->fse = c.fse;
        node->userId = c.user ? writer : 0;
        node->rows = c.rows;
        OpenEditor(*node, "post", 16);
        EXPECT_EQ(node->state, c.state) << c.ansi << c.fse << c.user << c.rows;
        // The same node serves every case, so this variable is dropped to keep one round from
        // affecting the next.
        node->vars.erase("quiet");
    }
}

TEST_F(LineEditorTest, CommandsChangeTheText) {
    // Six lines, of which /Q below takes two: the empty line, the line of spaces, and everything
    // from the "-- " separator on are left out.
    node->vars["quote"] = "First line of theirs\n\n   \nSecond one\n-- \nBob's sig";
    node->vars["quoteFrom"] = "Bob";
    Open();
    EXPECT_THAT(Take(), HasSubstr("/Q quote the message"));
    // Spaces around ordinary text are part of the line and stay, unlike those around a command
    // such as "  /save  " further down.
    Type({"one", "  two  "});
    EXPECT_THAT(node->editorLines, ElementsAre("one", "  two  "));

    h.Input(*node, "/e 3 nope");
    EXPECT_THAT(Take(), HasSubstr("There are 2 lines."));
    // /E with a number and no text empties the line but doesn't remove it, so the lines after it
    // would keep their numbers.
    h.Input(*node, "/E 2");
    EXPECT_THAT(node->editorLines, ElementsAre("one", ""));
    h.Input(*node, "/E 2 TWO");
    EXPECT_THAT(Take(), HasSubstr(" 2: TWO"));
    // The new line takes number 1 and the old ones move down: one, TWO becomes zero, one, TWO.
    h.Input(*node, "/i 1 zero");
    EXPECT_THAT(Take(), HasSubstr("A new line 1."));
    EXPECT_THAT(node->editorLines, ElementsAre("zero", "one", "TWO"));

    // A number past the end deletes nothing. The list checked after /d2 has lost just "one".
    h.Input(*node, "/D 9");
    EXPECT_THAT(Take(), Not(HasSubstr("deleted")));
    // The number may follow the letter without a space.
    h.Input(*node, "/d2");
    EXPECT_THAT(Take(), HasSubstr("Line 2 deleted."));
    EXPECT_THAT(node->editorLines, ElementsAre("zero", "TWO"));

    h.Input(*node, "/L");
    std::string listing = Take();
    EXPECT_THAT(listing, HasSubstr(" 1: zero"));
    EXPECT_THAT(listing, HasSubstr(" 2: TWO"));
    EXPECT_THAT(listing, HasSubstr(" 3: "));  // the prompt for the next line

    h.Input(*node, "/Q");
    EXPECT_THAT(node->editorLines,
                ElementsAre("zero", "TWO", "Bob wrote:", "> First line of theirs", "> Second one"));
    std::string echoed = Take();
    EXPECT_THAT(echoed, HasSubstr("> Second one"));
    // The "Bob wrote:" line goes into the text but isn't echoed; the quoted lines are.
    EXPECT_THAT(echoed, Not(HasSubstr("Bob wrote:")));
    EXPECT_THAT(echoed, Not(HasSubstr("sig")));

    h.Input(*node, "/?");
    EXPECT_THAT(Take(), HasSubstr("/E n text: line n becomes text"));
    h.Input(*node, "/what");            // short and unknown: text, as typed
    h.Input(*node, "/whatever it is");  // longer than 6: text
    EXPECT_EQ(node->editorLines.back(), "/whatever it is");
    EXPECT_EQ(node->editorLines[node->editorLines.size() - 2], "/what");

    h.Input(*node, "/c");
    EXPECT_THAT(Take(), HasSubstr("Cleared."));
    EXPECT_TRUE(node->editorLines.empty());
    // With no lines to save, the editor stays open instead of storing an empty message.
    h.Input(*node, "  /save  ");
    EXPECT_THAT(Take(), HasSubstr("There's nothing to save. (/A to abandon it.)"));
    EXPECT_EQ(node->state, kStateLineEditor);
}

TEST_F(LineEditorTest, LimitsAndLineNumbers) {
    // Numbers are padded to two places, and a three-digit one simply takes more room.
    EXPECT_EQ(EditorLineNumber(7), " 7");
    EXPECT_EQ(EditorLineNumber(100), "100");
    node->vars["quote"] = "a\nb";
    node->vars["quoteFrom"] = "Bob";
    Open();
    // Filled directly rather than typed, which brings the text to the limit of 200 lines at once.
    for (int i = 0; i < 200; ++i) node->editorLines.push_back("x");
    PromptEditorLine(*node);
    EXPECT_THAT(Take(), HasSubstr("201: "));
    h.Input(*node, "one more");
    EXPECT_THAT(Take(), HasSubstr("That's as long as a message can be: /S to save it."));
    // An insert would also lengthen the text, so it is refused at the limit just as typed text is.
    h.Input(*node, "/I 1 new");
    EXPECT_THAT(Take(), Not(HasSubstr("A new line")));
    EXPECT_EQ(node->editorLines.size(), 200u);
    h.Input(*node, "/Q");   // quoting ignores the limit
    h.Input(*node, "/zz");  // so does an unknown short command
    // 200 lines, plus "Bob wrote:", "> a" and "> b" from the quote, plus "/zz", make 204.
    EXPECT_EQ(node->editorLines.size(), 204u);
}

TEST_F(LineEditorTest, EscAbandonsLikeSlashA) {
    for (const std::string& abandon : {std::string(1, '\x1b'), std::string("/A")}) {
        Open("post", 17);
        Type({"text"});
        h.Input(*node, abandon);
        EXPECT_THAT(Take(), HasSubstr("Abandoned."));
        EXPECT_TRUE(node->editorLines.empty());
        // State 0 with next set is how the editor hands the node back: 17 is the value given to
        // Open.
        EXPECT_EQ(node->state, 0);
        EXPECT_EQ(Var(*node, "next"), "17");
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 0);
}

TEST_F(LineEditorTest, SlashSPostsWithSignatureAndTellsTheAddressee) {
    ASSERT_TRUE(SetUserField(writer, "signature", "Ann of the North"));
    // Gives the reply something to point at, and its id later picks out the new post as the one
    // row above it.
    const int64_t parent = RawMessage(area);
    node->vars["replyto"] = std::to_string(parent);
    // Lower case on purpose: Bob's node is still found and told, while the stored row keeps the
    // name as typed.
    node->vars["postTo"] = "bob";
    node->vars["postSubject"] = "Re: Hello";
    Node& bob = h.Open();
    bob.handle = "Bob";
    bob.userId = AddUser("Bob", 50);
    AskLine(bob, "> ", 10, 10, "");
    Node& ann2 = h.Open();  // the writer on another node: not told
    ann2.handle = "Ann";
    ann2.userId = writer;
    AskLine(ann2, "> ", 10, 10, "");

    Open("post", 17);
    Type({"Line one", "", "Line three", "/s"});
    EXPECT_THAT(Take(), HasSubstr("Posted in General."));
    EXPECT_EQ(node->state, 0);
    EXPECT_EQ(Var(*node, "next"), "17");
    auto row = QueryRow(
        "SELECT id, subject, body, toname, replyto, fromname FROM messages "
        "WHERE id > :p",
        {{":p", parent}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text("subject"), "Re: Hello");
    // Each line ends in a newline and the blank one is kept; the "-- " separator and the signature
    // come last.
    EXPECT_EQ(row->Text("body"), "Line one\n\nLine three\n-- \nAnn of the North\n");
    EXPECT_EQ(row->Text("toname"), "bob");
    EXPECT_EQ(row->Int("replyto"), parent);
    EXPECT_EQ(row->Text("fromname"), "Ann");
    // The writer's own post counts as read, so their last-read mark moves up to it.
    EXPECT_EQ(LastReadId(writer, area), row->Int("id"));
    EXPECT_TRUE(h.Logged("node 1: Ann posted in General"));
    EXPECT_THAT(Plain(NodeHarness::Pending(bob)), HasSubstr("** Ann wrote to you in General **"));
    EXPECT_THAT(Plain(NodeHarness::Pending(ann2)), Not(HasSubstr("wrote to you")));
    EXPECT_FALSE(node->editorLines.empty());  // kept until the next OpenEditor
}

TEST_F(LineEditorTest, EmptySignatureAddsNoSeparatorAndGuestsHaveNone) {
    node->editorLines = {"a", "b"};
    EXPECT_EQ(BuildEditorBody(*node), "a\nb\n");
    ASSERT_TRUE(SetUserField(writer, "signature", "sig"));
    // User 0 is a guest. The signature just stored belongs to Ann's account, so it must not be
    // added here.
    node->userId = 0;
    EXPECT_EQ(BuildEditorBody(*node), "a\nb\n");
}

TEST_F(LineEditorTest, HeldRejectedAndFailedPostsSaySo) {
    ModerationSettings.words = {"frak"};
    // The last two numbers are the rows expected in heldposts and messages: a held post is 1 and
    // 0, a rejected one 0 and 0, and a masked one 0 and 1, because it is still posted.
    struct Case {
        std::string action, text, said;
        int64_t held, stored;
    } cases[] = {
        {"hold", "what the frak",
         "It's waiting for the sysop to approve it: you'll have mail when they have.", 1, 0},
        {"reject", "what the frak", "It has words this BBS doesn't allow, so it wasn't posted.", 0,
         0},
        {"mask", "what the frak", "Posted in General.", 0, 1},
    };
    for (const auto& c : cases) {
        // Both tables are emptied so that the counts belong to the current case alone.
        ExecSql("DELETE FROM heldposts; DELETE FROM messages");
        ModerationSettings.action = c.action;
        Open();
        Type({c.text, "/S"});
        EXPECT_THAT(Take(), HasSubstr(c.said)) << c.action;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM heldposts"), c.held) << c.action;
        EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), c.stored) << c.action;
        EXPECT_EQ(node->state, 0);
    }
    // Without its table the post can't be stored, which forces the failure answer.
    ASSERT_TRUE(ExecSql("DROP TABLE messages"));
    Open();
    Type({"lost?", "/S"});
    EXPECT_THAT(Take(), HasSubstr("It couldn't be saved."));
    EXPECT_EQ(node->state, 0);
    OpenEditor(*node, "post", 16);  // the text comes back as a draft
    EXPECT_THAT(node->editorLines, ElementsAre("lost?"));
}

TEST_F(LineEditorTest, MailIsStoredAndTheAddresseeTold) {
    const int64_t bobId = AddUser("Bob", 50);
    Node& bob = h.Open();
    bob.handle = "Bob";
    bob.userId = bobId;
    AskLine(bob, "> ", 10, 10, "");
    // The addressee goes by account id here; postTo holds the name.
    node->vars["mailTo"] = std::to_string(bobId);
    node->vars["postTo"] = "Bob";
    node->vars["postSubject"] = "Re: Lunch";
    Open("mail", 24);
    Type({"See you", "/S"});
    EXPECT_THAT(Take(), HasSubstr("Sent to Bob."));
    EXPECT_EQ(Var(*node, "next"), "24");
    auto row = QueryRow("SELECT fromuser, fromname, touser, subject, body, sent, isread FROM mail");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Int("fromuser"), writer);
    EXPECT_EQ(row->Text("fromname"), "Ann");
    EXPECT_EQ(row->Int("touser"), bobId);
    EXPECT_EQ(row->Text("subject"), "Re: Lunch");
    EXPECT_EQ(row->Text("body"), "See you\n");
    EXPECT_EQ(row->Int("sent"), kNow);
    EXPECT_EQ(row->Int("isread"), 0);
    EXPECT_THAT(Plain(NodeHarness::Pending(bob)), HasSubstr("** New private mail from Ann **"));

    // Mail to oneself tells one's own node.
    node->vars["mailTo"] = std::to_string(writer);
    Open("mail", 24);
    Take();
    Type({"note to self", "/S"});
    // One's own notice may be in the output already or still queued on the node. Joining the
    // output and then the queue finds it either way and keeps the order for the last check.
    std::string own = Take() + [&] {
        std::string queued;
        for (const auto& n : node->notices) queued += n;
        return queued;
    }();
    // postTo still says Bob from the first mail, so the name shown comes from the account in
    // mailTo.
    EXPECT_THAT(own, HasSubstr("Sent to Ann."));
    EXPECT_THAT(own, HasSubstr("** New private mail from Ann **"));
    // The writer must see the confirmation before the notice of their own mail.
    EXPECT_LT(own.find("Sent to Ann."), own.find("** New private mail from Ann **"));
}

TEST_F(LineEditorTest, NetmailIsQueued) {
    // One string holds name, address and domain. The queued row splits it into "Bob Smith" and
    // "2:250/1.5", without the domain, while the screen and the log show it whole.
    node->vars["netTo"] = "Bob Smith@2:250/1.5@fidonet";
    node->vars["postTo"] = "Bob Smith";
    Open("netmail", 24);
    Type({"Hi Bob", "/S"});
    EXPECT_THAT(Take(), HasSubstr("Netmail to Bob Smith@2:250/1.5@fidonet is queued: it goes on "
                                  "the next call."));
    auto row =
        QueryRow("SELECT fromuser, fromname, toname, toaddr, body, made, sent FROM netmail_out");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text("toname"), "Bob Smith");
    EXPECT_EQ(row->Text("toaddr"), "2:250/1.5");
    EXPECT_EQ(row->Text("body"), "Hi Bob\n");
    EXPECT_EQ(row->Int("made"), kNow);
    // Zero marks the row as still waiting to go out.
    EXPECT_EQ(row->Int("sent"), 0);
    EXPECT_TRUE(h.Logged("node 1: Ann sent netmail to Bob Smith@2:250/1.5@fidonet"));
}

TEST_F(LineEditorTest, FailedMailOrNetmailSaysSoAndKeepsADraft) {
    for (const std::string& kind : {std::string("mail"), std::string("netmail")}) {
        // Dropping the table that this kind is stored in makes its save fail.
        ASSERT_TRUE(ExecSql(kind == "mail" ? "DROP TABLE mail" : "DROP TABLE netmail_out"));
        node->vars["mailTo"] = std::to_string(writer);
        node->vars["netTo"] = "Bob@2:250/1";
        Open(kind, 24);
        Type({"keep me " + kind, "/S"});
        std::string out = Take();
        EXPECT_THAT(out, HasSubstr("It couldn't be saved.")) << kind;
        EXPECT_THAT(out, Not(HasSubstr("Sent to"))) << kind;
        EXPECT_THAT(out, Not(HasSubstr("is queued"))) << kind;
        EXPECT_EQ(node->state, 0);
        // The draft comes back in a post editor although it was written as mail or netmail. Taking
        // it here also uses it up, so the second round starts with an empty text and ends with its
        // own line alone.
        OpenEditor(*node, "post", 16);
        EXPECT_THAT(node->editorLines, ElementsAre("keep me " + kind)) << kind;
    }
}

}  // namespace
