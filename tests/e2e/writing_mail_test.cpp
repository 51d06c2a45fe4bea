// Private mail and netmail over telnet with the real binary: a mail read, answered and deleted
// by its addressee, mail to SYSOP, and netmail queued for FidoNet addresses.
#include <gtest/gtest.h>

#include <string>

#include "support/board_db.h"
#include "support/e2e_caller.h"

// Runs the server and plays its telnet callers, checking each exchange twice: by the text a caller
// is shown and by the rows it leaves in the database, which the test reads and edits through a
// connection of its own. The steps form one long session per caller, so each send relies on the
// prompt the step before ended at. The first test follows mail between two callers who are on line
// together, without FidoNet; the second gives the board an address and follows netmail into its
// queue. Rows put in by SQL set up levels, nodelist entries and incoming mail that the callers
// then meet.
TEST(WritingMailE2e, MailIsReadAnsweredAndDeleted) {
    Board board;
    ASSERT_TRUE(board.Start());
    BoardDb db(board.dir.path);
    Caller alice, bobby;
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(bobby.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(bobby.Join("Bobby"));

    // Without FidoNet an address is refused, and a name with "@" that is no address is a
    // handle nobody has.
    ASSERT_TRUE(alice.Answer("E", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(alice.Answer("S\r", "Send to (a handle): "));
    // The refusal brings the same prompt back, so the caller can try another name without starting
    // the mail again.
    ASSERT_TRUE(alice.Answer("Bob@2:250/2\r", "Send to (a handle): "));
    EXPECT_NE(alice.client.received.find("Netmail isn't available."), std::string::npos)
        << alice.client.received;
    ASSERT_TRUE(alice.Answer("Bob@home\r", "Send to (a handle): "));
    EXPECT_NE(alice.client.received.find("There's nobody called that."), std::string::npos);
    // Typed in small letters, the name still finds the account, and the heading below shows the
    // handle as it is stored, "Bobby".
    ASSERT_TRUE(alice.Answer("bobby\r", "Subject: "));
    ASSERT_TRUE(alice.Answer("Hi Bob\r", " 1: "));
    EXPECT_NE(alice.client.received.find("Writing to Bobby: Hi Bob"), std::string::npos);
    ASSERT_TRUE(alice.Answer("Hello Bob\r", " 2: "));
    ASSERT_TRUE(alice.Answer("/S\r", "Sent to Bobby."));
    ASSERT_TRUE(alice.Answer(" ", "Number to read, S send, Q quit: "));
    // Bobby has typed nothing since he joined, so this notice can only come from Alice's save on
    // the other connection.
    ASSERT_TRUE(bobby.Expect("** New private mail from Alice **"));

    // Bobby reads it from the main menu, answers with a quote, and deletes it.
    ASSERT_TRUE(bobby.Answer("E", "Number to read, S send, Q quit: "));
    EXPECT_NE(bobby.client.received.find("* 1  Alice                 Hi Bob"), std::string::npos)
        << bobby.client.received;
    // The id is kept now because the row is gone by the time the deletion is checked.
    const int64_t mailId = db.Int("SELECT id FROM mail WHERE subject = 'Hi Bob'");
    // Seeing the mail in the list doesn't mark it as read; opening it does, as the same query
    // shows with 1 further down.
    EXPECT_EQ(db.Int("SELECT isread FROM mail WHERE subject = 'Hi Bob'"), 0);
    ASSERT_TRUE(bobby.Answer("1\r", "[R]eply [D]elete [Q]uit"));
    EXPECT_NE(bobby.client.received.find("From: Alice"), std::string::npos)
        << bobby.client.received;
    EXPECT_NE(bobby.client.received.find("Subj: Hi Bob"), std::string::npos);
    EXPECT_NE(bobby.client.received.find("Hello Bob"), std::string::npos);
    EXPECT_EQ(db.Int("SELECT isread FROM mail WHERE subject = 'Hi Bob'"), 1);
    ASSERT_TRUE(bobby.Answer("R", " 1: "));
    EXPECT_NE(bobby.client.received.find("Writing to Alice: Re: Hi Bob"), std::string::npos)
        << bobby.client.received;
    ASSERT_TRUE(bobby.Answer("/Q\r", " 3: "));
    EXPECT_NE(bobby.client.received.find("> Hello Bob"), std::string::npos)
        << bobby.client.received;
    ASSERT_TRUE(bobby.Answer("Thanks, Alice\r", " 4: "));
    ASSERT_TRUE(bobby.Answer("/S\r", "Sent to Alice."));
    ASSERT_TRUE(bobby.Answer(" ", "Number to read, S send, Q quit: "));
    // Answering leaves the original in the mailbox, so it is still number 1 and has to be deleted
    // by hand.
    ASSERT_TRUE(bobby.Answer("1\r", "[R]eply [D]elete [Q]uit"));
    ASSERT_TRUE(bobby.Answer("D", "Your mailbox is empty."));

    // Deleting removes the row itself. COUNT(*) gives a row even when nothing matches, so a
    // missing mail reads as 0.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM mail WHERE id = " + std::to_string(mailId)), 0);
    EXPECT_EQ(db.Text("SELECT body FROM mail WHERE subject = 'Re: Hi Bob'"),
              "Alice wrote:\n> Hello Bob\nThanks, Alice\n");
    EXPECT_EQ(db.Text("SELECT fromname FROM mail WHERE subject = 'Re: Hi Bob'"), "Bobby");
    // The reply is addressed by user id, so it is compared with the id behind Alice's handle and
    // not with a name.
    EXPECT_EQ(db.Int("SELECT touser FROM mail WHERE subject = 'Re: Hi Bob'"),
              db.Int("SELECT id FROM users WHERE handle = 'Alice'"));
    ASSERT_TRUE(alice.Expect("** New private mail from Bobby **"));

    // SYSOP, in any case, is the account of the lowest id among those of level 100 or more.
    ASSERT_TRUE(db.Exec("UPDATE users SET level = 20 WHERE handle = 'Alice'"));
    ASSERT_TRUE(
        db.Exec("INSERT INTO users(id, handle, level) VALUES(5, 'Deputy', 99), "
                "(7, 'Chief', 100), (9, 'Elder', 250)"));
    ASSERT_TRUE(bobby.Answer("S\r", "Send to (a handle): "));
    ASSERT_TRUE(bobby.Answer("sYsOp\r", "Subject: "));
    ASSERT_TRUE(bobby.Answer("For the sysop\r", " 1: "));
    EXPECT_NE(bobby.client.received.find("Writing to Chief: For the sysop"), std::string::npos)
        << bobby.client.received;
    ASSERT_TRUE(bobby.Answer("Hello\r", " 2: "));
    ASSERT_TRUE(bobby.Answer("/S\r", "Sent to Chief."));
    // 7 is the id given to Chief above.
    EXPECT_EQ(db.Int("SELECT touser FROM mail WHERE subject = 'For the sysop'"), 7);

    // A post to a handle that is on line tells that caller.
    ASSERT_TRUE(bobby.Answer(" ", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(bobby.Answer("Q\r", "Main "));
    ASSERT_TRUE(bobby.StartPost(2, "alice"));
    ASSERT_TRUE(bobby.Answer("Public hello\r", " 1: "));
    ASSERT_TRUE(bobby.Answer("Hi there\r", " 2: "));
    ASSERT_TRUE(bobby.Answer("/S\r", "Posted in General."));
    ASSERT_TRUE(alice.Expect("** Bobby wrote to you in General **"));
    // The name stays in the message as it was typed, in small letters, although the notice still
    // found Alice.
    EXPECT_EQ(db.Text("SELECT toname FROM messages WHERE subject = 'Public hello'"), "alice");
    EXPECT_EQ(StopServer(board.server), 0);
}

TEST(WritingMailE2e, NetmailIsQueuedForFidoNetAddresses) {
    Board board;
    // An address of its own is what turns netmail on: the first test starts without this section
    // and has the same kind of address refused.
    ASSERT_TRUE(board.Start("[fido]\r\naddress = 2:250/1\r\n"));
    BoardDb db(board.dir.path);
    Caller nina;
    ASSERT_TRUE(nina.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(nina.Join("Nina"));  // the sysop, above the netmail level

    // What the caller types, the address as the confirmation repeats it, and the two columns it
    // must be split into in the queue.
    struct Case {
        const char* typed;
        const char* netTo;
        const char* toname;
        const char* toaddr;
    };
    // The second case keeps point 5 but loses the "@fidonet" domain. The third loses the spaces
    // around the address and its point 0, so "2:250/3.0" is queued as "2:250/3".
    const Case cases[] = {
        {"Bob Smith@2:250/2", "Bob Smith@2:250/2", "Bob Smith", "2:250/2"},
        {"Bob@2:250/1.5@fidonet", "Bob@2:250/1.5", "Bob", "2:250/1.5"},
        {"Bob@ 2:250/3.0 ", "Bob@2:250/3", "Bob", "2:250/3"},
    };
    ASSERT_TRUE(nina.Answer("E", "Number to read, S send, Q quit: "));
    // With a nodelist the prompt offers the look-up: a whole net by node, or a name.
    ASSERT_TRUE(
        db.Exec("CREATE TABLE IF NOT EXISTS nodelist (addr TEXT PRIMARY KEY, zone "
                "INTEGER, net INTEGER, node INTEGER, kind TEXT, name TEXT, location "
                "TEXT, sysop TEXT, flags TEXT, host TEXT)"));
    // Node 7 goes in before node 3, so a list in order of insertion would fail the order check
    // below. The third row is in net 251 and must stay out of the list for 2:250, yet its
    // location, New York, lets the search for "york" find it.
    ASSERT_TRUE(
        db.Exec("INSERT INTO nodelist VALUES"
                "('2:250/7', 2, 250, 7, '', 'Seven Seas', 'York', 'Sam Seven', '', ''),"
                "('2:250/3', 2, 250, 3, '', 'Three Peaks', 'Leeds', 'Tia Three', '', ''),"
                "('2:251/1', 2, 251, 1, '', 'Elsewhere', 'New York', 'Ed Else', '', '')"));
    ASSERT_TRUE(nina.Answer("S\r", "?name to look one up): "));
    ASSERT_TRUE(nina.Answer("?2:250/\r", "?name to look one up): "));
    const size_t three =
        nina.client.received.find("2:250/3       Tia Three             Three Peaks");
    const size_t seven =
        nina.client.received.find("2:250/7       Sam Seven             Seven Seas");
    EXPECT_NE(three, std::string::npos) << nina.client.received;
    EXPECT_NE(seven, std::string::npos);
    EXPECT_LT(three, seven) << "by node number";
    EXPECT_EQ(nina.client.received.find("Ed Else"), std::string::npos) << "another net";
    // The search looks at the location and ignores case: "york" matches both York and New York,
    // across the two nets.
    ASSERT_TRUE(nina.Answer("?york\r", "?name to look one up): "));
    // If Sam Seven were missing, find would give npos, the largest value, and this would fail. If
    // Ed Else were missing it would still pass, hence the separate check that follows.
    EXPECT_LT(nina.client.received.find("Sam Seven"), nina.client.received.find("Ed Else"))
        << nina.client.received;
    EXPECT_NE(nina.client.received.find("Ed Else"), std::string::npos);
    ASSERT_TRUE(nina.Answer("?nowhere\r", "No system in the nodelist matches that."));
    ASSERT_TRUE(nina.Answer("\r", "Number to read, S send, Q quit: "));
    // With the nodelist empty the prompt loses its look-up part. The loop below waits for the
    // short form, ending in "for netmail): ", which the longer prompt doesn't contain.
    ASSERT_TRUE(db.Exec("DELETE FROM nodelist"));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        // The address makes each subject unique, as in "To 2:250/1.5", so the queries below pick
        // out the row of this case alone.
        const std::string subject = std::string("To ") + k.toaddr;
        ASSERT_TRUE(nina.Answer("S\r", "Send to (a handle, or Name@zone:net/node for netmail): "));
        ASSERT_TRUE(nina.Answer(std::string(k.typed) + "\r", "Subject: "));
        ASSERT_TRUE(nina.Answer(subject + "\r", " 1: "));
        EXPECT_NE(nina.client.received.find(std::string("Writing to ") + k.toname + ": " + subject),
                  std::string::npos)
            << nina.client.received;
        ASSERT_TRUE(nina.Answer("Netmail text\r", " 2: "));
        ASSERT_TRUE(nina.Answer("/S\r", std::string("Netmail to ") + k.netTo +
                                            " is queued: it goes on the next call."));
        ASSERT_TRUE(nina.Answer(" ", "Number to read, S send, Q quit: "));
        const std::string where = " FROM netmail_out WHERE subject = '" + subject + "'";
        EXPECT_EQ(db.Text("SELECT toname" + where), k.toname);
        EXPECT_EQ(db.Text("SELECT toaddr" + where), k.toaddr);
        EXPECT_EQ(db.Text("SELECT fromname" + where), "Nina");
        EXPECT_EQ(db.Text("SELECT body" + where), "Netmail text\n");
        // The netmail only waits in the queue here, so it must not be marked as sent.
        EXPECT_EQ(db.Int("SELECT sent" + where), 0);
    }
    EXPECT_TRUE(WaitForLogLine(board.dir.path, ": Nina sent netmail to Bob Smith@2:250/2", 2000));

    // A caller below the netmail level is told so and asked again.
    Caller otto;
    ASSERT_TRUE(otto.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(otto.Join("Otto"));
    ASSERT_TRUE(otto.Answer("E", "Number to read, S send, Q quit: "));
    // Otto is offered netmail in the prompt like anyone else; the refusal comes only once he types
    // an address.
    ASSERT_TRUE(otto.Answer("S\r", "for netmail): "));
    ASSERT_TRUE(otto.Answer("Bob@2:250/2\r", "for netmail): "));
    EXPECT_NE(otto.client.received.find("Netmail isn't available to you."), std::string::npos)
        << otto.client.received;

    // A mail that came in by netmail is answered by netmail, below the netmail level too; a
    // mail from the system has no one to answer.
    const std::string ottoId = std::to_string(db.Int("SELECT id FROM users WHERE handle = 'Otto'"));
    // Both mails come from user 0, so the sender's id can't tell them apart. Only this one has a
    // replyaddr, and that decides whether R opens the editor or is refused.
    ASSERT_TRUE(
        db.Exec("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent, "
                "replyaddr) VALUES(0, 'Bob (2:250/2)', " +
                ottoId + ", 're: ping', 'Ping from afar', 0, 'Bob@2:250/2')"));
    ASSERT_TRUE(
        db.Exec("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) "
                "VALUES(0, 'Sysop', " +
                ottoId + ", 'Approved', 'It is in.', 0)"));
    ASSERT_TRUE(otto.Answer("\r", "Number to read, S send, Q quit: "));  // back to the list
    // The list puts the newest first: "Approved" was inserted last and is number 1, the ping
    // number 2.
    ASSERT_TRUE(otto.Answer("1\r", "[R]eply [D]elete [Q]uit"));
    EXPECT_NE(otto.client.received.find("Subj: Approved"), std::string::npos)
        << otto.client.received;
    ASSERT_TRUE(otto.Answer("R", "That came from the system: there's no one to reply to."));
    ASSERT_TRUE(otto.Answer(" ", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(otto.Answer("2\r", "[R]eply [D]elete [Q]uit"));
    EXPECT_NE(otto.client.received.find("Ping from afar"), std::string::npos)
        << otto.client.received;
    ASSERT_TRUE(otto.Answer("R", " 1: "));
    // The name comes from replyaddr, "Bob", and not from the sender shown as "Bob (2:250/2)". The
    // subject already starts with "re:", in small letters, so no second "Re:" is put in front.
    EXPECT_NE(otto.client.received.find("Writing to Bob: re: ping"), std::string::npos)
        << otto.client.received;
    ASSERT_TRUE(otto.Answer("Pong\r", " 2: "));
    ASSERT_TRUE(otto.Answer("/S\r", "Netmail to Bob@2:250/2 is queued: it goes on the next call."));
    EXPECT_EQ(db.Text("SELECT toaddr FROM netmail_out WHERE subject = 're: ping'"), "2:250/2");
    EXPECT_EQ(db.Text("SELECT fromname FROM netmail_out WHERE subject = 're: ping'"), "Otto");
    // Three from Nina's cases and Otto's reply; his refused attempt left nothing in the queue.
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM netmail_out"), 4);
    EXPECT_EQ(StopServer(board.server), 0);
}
