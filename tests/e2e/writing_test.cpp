// Callers write over telnet with the real binary: a reply in the full-screen editor, a post in
// the line editor, a text kept as a draft when the call drops, and a post the word filter
// holds or rejects. Each test runs its own server in its own folder on free ports.
#include <gtest/gtest.h>

#include <string>

#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

// Twelve words of six characters: 83 characters typed on one line of an 80-column editor.
std::string LongLine() {
    std::string line;
    for (int i = 1; i <= 12; ++i) {
        if (i > 1) line += ' ';
        line += "w0000" + std::string(1, static_cast<char>('a' + i - 1));
    }
    return line;
}

}  // namespace

TEST(WritingE2e, FullScreenReplyIsStoredWithReAndSignature) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller ansel;
    ASSERT_TRUE(ansel.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ansel.Join("Ansel"));  // the first user: the sysop, who may write in News
    BoardDb db(board.dir.path);
    ASSERT_TRUE(
        db.Exec("UPDATE users SET signature = 'Ansel of Testville' WHERE handle = 'Ansel'"));

    // The welcome message in News, then R: the full-screen editor on an ANSI terminal.
    ASSERT_TRUE(ansel.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(ansel.Answer("1\r", "you haven't read."));
    ASSERT_TRUE(ansel.Answer("R", "Msg 1 of "));
    ASSERT_TRUE(
        ansel.Answer("R", " Line 1/1  Col 1   ^Z save  Esc menu  ^Y delete line  ^Q quote"));
    EXPECT_NE(ansel.client.received.find(" Writing to Sysop"), std::string::npos)
        << ansel.client.received;
    EXPECT_NE(ansel.client.received.find("Re: Welcome to Orvik"), std::string::npos);

    // Two lines, a third deleted with ^Y, then a line that wraps past the right margin.
    ASSERT_TRUE(ansel.Answer("first line\r", " Line 2/2  Col 1"));
    ASSERT_TRUE(ansel.Answer("second line\r", " Line 3/3  Col 1"));
    ASSERT_TRUE(ansel.Answer("doomed line", " Line 3/3  Col 12"));
    ASSERT_TRUE(ansel.Answer("\x19", " Line 2/2  Col 1"));
    ASSERT_TRUE(ansel.Answer("\x05\r", " Line 3/3  Col 1"));
    ASSERT_TRUE(ansel.Answer(LongLine(), " Line 4/4  Col 7"));
    // Up three lines with the arrow key, to the start of the first, and a word in front.
    ASSERT_TRUE(ansel.Answer("\x1b[A", " Line 3/4  Col 7"));
    ASSERT_TRUE(ansel.Answer("\x1b[A\x1b[A", " Line 1/4  Col 7"));
    ASSERT_TRUE(ansel.Answer("\x1b[D\x1b[D\x1b[D", " Line 1/4  Col 4"));
    ASSERT_TRUE(ansel.Answer("\x01My ", " Line 1/4  Col 4"));
    // ^Q puts the message answered in front of the cursor's line, which keeps the cursor.
    ASSERT_TRUE(ansel.Answer("\x11", "Sysop wrote:"));
    ASSERT_TRUE(ansel.WaitFor("  Col 1   ^Z save", 3000)) << ansel.Screen();

    // Esc, then S saves.
    ASSERT_TRUE(ansel.Answer("\x1b", " S save   A abandon   Q quote   C carry on"));
    ASSERT_TRUE(ansel.Answer("S", "Posted in News."));

    const std::string wrapped =
        "w0000a w0000b w0000c w0000d w0000e w0000f w0000g w0000h w0000i "
        "w0000j w0000k";
    const std::string body = db.Text("SELECT body FROM messages WHERE replyto = 1");
    const std::string written =
        "My first line\nsecond line\n" + wrapped + "\nw0000l\n-- \nAnsel of Testville\n";
    EXPECT_EQ(body.rfind("Sysop wrote:\n> Orvik is a teletext, videotex and BBS hybrid", 0), 0u)
        << body;
    EXPECT_NE(body.find("\n> say hello in General.\n" + written), std::string::npos) << body;
    EXPECT_EQ(db.Text("SELECT subject FROM messages WHERE replyto = 1"), "Re: Welcome to Orvik");
    EXPECT_EQ(db.Text("SELECT toname FROM messages WHERE replyto = 1"), "Sysop");
    EXPECT_EQ(db.Int("SELECT area FROM messages WHERE replyto = 1"), 1);

    // A key after the save goes back to the reader.
    ASSERT_TRUE(ansel.Answer(" ", "Msg 1 of "));
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(WritingE2e, PlainCallerPostsWithTheLineEditor) {
    Board board;
    ASSERT_TRUE(board.Start());
    Caller lina;
    ASSERT_TRUE(lina.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(lina.Join("Lina"));

    ASSERT_TRUE(lina.StartPost(2, ""));
    ASSERT_TRUE(lina.Answer("Plain words\r", " 1: "));
    EXPECT_NE(lina.client.received.find("Writing to All: Plain words"), std::string::npos)
        << lina.client.received;
    EXPECT_EQ(lina.client.received.find('\x1b'), std::string::npos)
        << "plain text moved the cursor";
    // Nothing yet to save.
    ASSERT_TRUE(lina.Answer("/S\r", "There's nothing to save. (/A to abandon it.)"));
    ASSERT_TRUE(lina.Answer("line one\r", " 2: "));
    ASSERT_TRUE(lina.Answer("line too\r", " 3: "));
    ASSERT_TRUE(lina.Answer("/E 2 line two\r", " 2: line two"));
    ASSERT_TRUE(lina.Answer("/L\r", " 3: "));
    EXPECT_NE(lina.client.received.find(" 1: line one"), std::string::npos) << lina.client.received;
    ASSERT_TRUE(lina.Answer("  /save \r", "Posted in General."));
    ASSERT_TRUE(lina.Answer(" ", "[P] Post a message"));
    // Esc at the line prompt abandons the text like /A.
    ASSERT_TRUE(lina.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(lina.Answer("\r", "Subject: "));
    ASSERT_TRUE(lina.Answer("Never sent\r", " 1: "));
    ASSERT_TRUE(lina.Answer("a line\r", " 2: "));
    ASSERT_TRUE(lina.Answer("\x1b", "Abandoned."));
    ASSERT_TRUE(lina.Answer(" ", "[P] Post a message"));

    BoardDb db(board.dir.path);
    EXPECT_EQ(db.Text("SELECT body FROM messages WHERE subject = 'Plain words'"),
              "line one\nline two\n");
    EXPECT_EQ(db.Text("SELECT toname FROM messages WHERE subject = 'Plain words'"), "All");
    EXPECT_EQ(db.Int("SELECT area FROM messages WHERE subject = 'Plain words'"), 2);
    EXPECT_EQ(db.Int("SELECT replyto FROM messages WHERE subject = 'Plain words'"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = 'Never sent'"), 0);
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(WritingE2e, DroppedCallKeepsTheTextForTheNextEditor) {
    Board board;
    ASSERT_TRUE(board.Start());
    BoardDb db(board.dir.path);
    {
        Caller dora;
        ASSERT_TRUE(dora.Connect(board.port, Probes::kXterm));
        ASSERT_TRUE(dora.Join("Dora"));
        ASSERT_TRUE(dora.StartPost(2, "Bobby"));
        ASSERT_TRUE(dora.Answer("Draft subject\r", " Line 1/1  Col 1"));
        ASSERT_TRUE(dora.Answer("one\rtwo\rthree", " Line 3/3  Col 6"));
        ASSERT_TRUE(dora.Answer("\x1b", " S save   A abandon   Q quote   C carry on"));
        dora.client.Close();  // the call drops in the middle of the text, with the Esc menu up
    }
    ASSERT_TRUE(
        WaitForLogLine(board.dir.path, "Dora's unfinished message is kept for next time", 5000));
    const int64_t uid = db.Int("SELECT id FROM users WHERE handle = 'Dora'");
    const std::string draft = board.dir.path + "/data/drafts/" + std::to_string(uid) + ".txt";
    EXPECT_EQ(ReadTextFile(draft), "Bobby\r\nDraft subject\r\none\r\ntwo\r\nthree\r\n");

    // The next call, on a plain terminal: a mail to herself opens with the kept lines.
    Caller dora;
    ASSERT_TRUE(dora.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(dora.LogOn("Dora"));
    ASSERT_TRUE(dora.Answer("E", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(dora.Answer("S\r", "Send to (a handle): "));
    ASSERT_TRUE(dora.Answer("dora\r", "Subject: "));
    ASSERT_TRUE(dora.Answer("Later\r", " 4: "));
    EXPECT_NE(
        dora.client.received.find("Your call ended while you were writing a message (to Bobby, "
                                  "\"Draft subject\"): it's here, 3 lines, to carry on with. "
                                  "(/C clears it.)"),
        std::string::npos)
        << dora.client.received;
    EXPECT_NE(dora.client.received.find("Writing to Dora: Later"), std::string::npos);
    EXPECT_EQ(ReadTextFile(draft), "") << "the draft is read only once";
    ASSERT_TRUE(dora.Answer("four\r", " 5: "));
    ASSERT_TRUE(dora.Answer("/S\r", "Sent to Dora."));
    // Mail to oneself tells one's own node, after the save's own lines and key prompt.
    ASSERT_TRUE(dora.See("[Press a key]"));
    ASSERT_TRUE(dora.See("** New private mail from Dora **"));
    ASSERT_TRUE(dora.Answer(" ", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(dora.Answer("Q\r", "] Main "));
    EXPECT_EQ(db.Text("SELECT body FROM mail WHERE subject = 'Later'"), "one\ntwo\nthree\nfour\n");
    EXPECT_EQ(db.Int("SELECT touser FROM mail WHERE subject = 'Later'"), uid);

    // A drop in the line editor keeps the text too, and the full-screen editor of the next
    // call opens with it, the cursor on line 1.
    ASSERT_TRUE(dora.Answer("E", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(dora.Answer("S\r", "Send to (a handle): "));
    ASSERT_TRUE(dora.Answer("Dora\r", "Subject: "));
    ASSERT_TRUE(dora.Answer("Again\r", " 1: "));
    ASSERT_TRUE(dora.Answer("alpha\r", " 2: "));
    ASSERT_TRUE(dora.Answer("beta\r", " 3: "));
    dora.client.Close();
    ASSERT_TRUE(WaitForLogCount(board.dir.path, "Dora's unfinished message is kept", 2, 5000));
    EXPECT_EQ(ReadTextFile(draft), "Dora\r\nAgain\r\nalpha\r\nbeta\r\n");

    // PLAIN at log-on is kept with the account: this call is an ANSI one again.
    ASSERT_TRUE(db.Exec("UPDATE users SET plain = 0, fse = 1 WHERE handle = 'Dora'"));
    Caller third;
    ASSERT_TRUE(third.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(third.LogOn("Dora"));
    ASSERT_TRUE(third.Answer("E", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(third.Answer("S\r", "Send to (a handle): "));
    ASSERT_TRUE(third.Answer("Dora\r", "Subject: "));
    ASSERT_TRUE(third.Answer("Third\r", " Line 1/2  Col 1"));
    ASSERT_TRUE(third.Answer("\x1a", "Sent to Dora."));
    EXPECT_EQ(db.Text("SELECT body FROM mail WHERE subject = 'Third'"), "alpha\nbeta\n");
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM users WHERE handle = 'Dora'"), 1);
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(WritingE2e, BannedWordHoldsOrRejectsAPostBelowTheTrustedLevel) {
    struct Case {
        const char* action;
        const char* answer;
        int64_t heldRows;
    };
    const Case cases[] = {
        {"hold", "It's waiting for the sysop to approve it: you'll have mail when they have.", 1},
        {"reject", "It has words this BBS doesn't allow, so it wasn't posted.", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        Board board;
        ASSERT_TRUE(board.Start(std::string("[moderation]\r\nwords = smeg*, frak\r\naction = ") +
                                k.action + "\r\ntrusted_level = 80\r\n"));
        BoardDb db(board.dir.path);
        Caller mo;
        ASSERT_TRUE(mo.Connect(board.port, Probes::kXtermPlain));
        ASSERT_TRUE(mo.Join("Moe"));  // the sysop: trusted
        ASSERT_TRUE(mo.Answer("M", "Area number, N new scan, Q quit: "));
        ASSERT_TRUE(mo.Answer("2\r", "[P] Post a message"));
        auto post = [&](const std::string& subject, const std::string& answer) {
            ASSERT_TRUE(mo.Answer("P", "To (Enter for All): "));
            ASSERT_TRUE(mo.Answer("\r", "Subject: "));
            ASSERT_TRUE(mo.Answer(subject + "\r", " 1: "));
            ASSERT_TRUE(mo.Answer("What the frak, said the smeghead\r", " 2: "));
            ASSERT_TRUE(mo.Answer("/S\r", answer));
            ASSERT_TRUE(mo.Answer(" ", "[P] Post a message"));
        };
        // A trusted writer's post goes in as written.
        post("Trusted", "Posted in General.");
        EXPECT_EQ(db.Text("SELECT body FROM messages WHERE subject = 'Trusted'"),
                  "What the frak, said the smeghead\n");

        // The same writer below the trusted level.
        ASSERT_TRUE(db.Exec("UPDATE users SET level = 20 WHERE handle = 'Moe'"));
        post("Untrusted", k.answer);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = 'Untrusted'"), 0);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM heldposts"), k.heldRows);
        if (k.heldRows == 1) {
            EXPECT_EQ(db.Text("SELECT reason FROM heldposts"), "the word \"smeg\"");
            EXPECT_EQ(db.Text("SELECT fromname FROM heldposts"), "Moe");
            EXPECT_EQ(db.Text("SELECT subject FROM heldposts"), "Untrusted");
            EXPECT_EQ(db.Int("SELECT area FROM heldposts"), 2);
        }
        EXPECT_EQ(StopServer(board.server), 0);
    }
}
