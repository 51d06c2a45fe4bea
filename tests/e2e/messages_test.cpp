// The message base from outside: the real binary, telnet callers, and a database seeded
// between a first start (which makes the schema) and the start the callers use. Reading and
// paging, jumps, the thread tree, reactions, deleting, the new scan and its marks; the
// addressee notice and follower alerts; the word filter's three actions.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

std::string Left(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}
std::string Right(int64_t n, size_t width) {
    const std::string text = std::to_string(n);
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}
// Rows of the area list, the subject list and the thread tree as they read on screen.
std::string AreaRow(int64_t n, const std::string& name, int64_t total, int64_t unread) {
    return Right(n, 3) + "  " + Left(name, 26) + "  " + Right(total, 4) + "  " + Right(unread, 3) +
           "  About " + name;
}
std::string SubjectRow(int64_t n, const std::string& from, const std::string& subject) {
    return Right(n, 4) + "  " + Left(from, 20) + "  " + subject;
}
std::string TreeRow(int64_t n, bool current, int64_t depth, const std::string& from,
                    const std::string& subject) {
    return Right(n, 3) + " " + (current ? "\xC2\xBB" : " ") + std::string(depth * 2, ' ') +
           Left(from, 14) + " " + subject;
}

// Connects and logs on as a seeded user, through the one key prompt to the main menu. An ANSI
// caller answers the cursor probe (80 x 24); a plain one takes plain text at the terminal
// question. Screens are compared without CRs.
bool LogOn(Caller& c, int port, const std::string& handle, bool ansi) {
    c.name = handle;
    c.withoutCr = true;
    return c.Connect(port, ansi ? Probes::kCursorEnter : Probes::kSilent) &&
           c.Answer(handle + "\r", "Password: ") &&
           c.Answer(std::string(kCallerPassword) + "\r", "Press a key") &&
           c.Answer(" ", "Main menu");
}

// Starts the board with only the users, areas and messages the test seeds.
bool StartWith(Board& board, const std::function<void(BoardDb&)>& seed,
               const std::string& extraIni = "") {
    return board.StartSeeded(
        [&](BoardDb& db) {
            db.Exec("DELETE FROM messages; DELETE FROM areas; DELETE FROM users;");
            seed(db);
        },
        extraIni);
}

std::string NumberedLines(int n) {
    std::string body;
    for (int i = 1; i <= n; ++i) body += "line " + std::to_string(i) + " of the long read\n";
    return body + "\n\n";  // trailing empty lines are neither shown nor counted
}

}  // namespace

// Alice reads a long message page by page, lists the subjects over two pages, jumps, opens
// thread trees (one of them a message that answers itself), reacts and deletes her own post.
// Bobby's new scan then lists only what lies above his marks, in area order, and raises them.
TEST(MessagesE2e, ReadingThreadsReactionsDeletingAndTheNewScan) {
    Board board;
    ASSERT_TRUE(StartWith(board, [](BoardDb& s) {
        s.User(11, "Alice", 50);
        s.User(12, "Bobby", 50);
        s.Area(1, "Lounge", 1);
        s.Area(2, "Notices", 0);  // lower sort: listed and scanned first
        s.Message(1, 1, 12, "Bobby", "Long read", NumberedLines(50));
        for (int i = 2; i <= 25; ++i)
            s.Message(i, 1, 12, "Bobby", "Filler " + std::to_string(i), "Short.");
        s.Message(26, 1, 12, "Bobby", "Thread root", "The root.");
        s.Message(27, 1, 12, "Bobby", "Re: Thread root", "> The root.\nA reply.", 26);
        s.Message(28, 1, 12, "Bobby", "Loops on itself", "It answers itself.", 28);
        s.Message(29, 1, 11, "Alice", "Mine to delete", "Soon gone.");
        s.Message(30, 2, 12, "Bobby", "Notice board", "Read me.");
        s.Exec("INSERT INTO lastread(user, area, msgid) VALUES(12, 1, 26)");
    }));

    Caller alice;
    ASSERT_TRUE(LogOn(alice, board.port, "Alice", true));

    // The area list: readable areas by sort, with totals and unread counts.
    ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
    EXPECT_NE(alice.Screen().find(AreaRow(1, "Notices", 1, 1)), std::string::npos)
        << alice.Screen();
    EXPECT_NE(alice.Screen().find(AreaRow(2, "Lounge", 29, 29)), std::string::npos);
    ASSERT_TRUE(alice.Answer("2\r", "29 messages, 29 you haven't read."));

    // The subject list spans two pages of the pager.
    ASSERT_TRUE(alice.Answer("L", "[Enter] more  [B]ack  [Q]uit"));
    EXPECT_NE(alice.Screen().find("Lounge: subjects"), std::string::npos);
    EXPECT_NE(alice.Screen().find(SubjectRow(1, "Bobby", "Long read")), std::string::npos);
    EXPECT_EQ(alice.Screen().find("Thread root"), std::string::npos);
    ASSERT_TRUE(alice.Answer("\r", "[Enter] done  [B]ack"));
    EXPECT_NE(alice.Screen().find(SubjectRow(29, "Alice", "Mine to delete")), std::string::npos);
    ASSERT_TRUE(alice.Answer("\r", "29 messages, 29 you haven't read."));  // listing marks nothing

    // The long read: 16 lines a page on 24 rows; 32, 64 and 96 per cent, then the last two.
    ASSERT_TRUE(alice.Answer("A", "-- 32% of it: Space for more, B back --"));
    EXPECT_NE(alice.Screen().find("Msg 1 of 29"), std::string::npos);
    EXPECT_NE(alice.Screen().find("line 16 of the long read"), std::string::npos);
    EXPECT_EQ(alice.Screen().find("line 17 of"), std::string::npos);
    ASSERT_TRUE(alice.Answer(" ", "-- 64% of it:"));
    EXPECT_NE(alice.Screen().find("line 17 of"), std::string::npos);
    ASSERT_TRUE(alice.Answer(" ", "-- 96% of it:"));
    ASSERT_TRUE(alice.Answer(" ", "line 50 of the long read"));
    EXPECT_NE(alice.Screen().find("line 49 of"), std::string::npos);
    EXPECT_EQ(alice.Screen().find("% of it"), std::string::npos);
    ASSERT_TRUE(alice.Answer("B", "-- 96% of it:"));  // back a page
    ASSERT_TRUE(alice.Answer("=", "-- 32% of it:"));  // back to the top

    // Jumps: out of range shows the same message again; a number moves there.
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("99\r", "-- 32% of it:"));
    EXPECT_NE(alice.Screen().find("Msg 1 of 29"), std::string::npos);
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("27\r", "Msg 27 of 29"));
    EXPECT_NE(alice.Screen().find("Subj: Re: Thread root  (a reply)"), std::string::npos);
    EXPECT_EQ(alice.Screen().find("[D]elete"), std::string::npos) << "not hers to delete";

    // The thread of a reply: root first, the reply indented and marked; 1 reads the root.
    ASSERT_TRUE(alice.Answer("T", "Read which (Enter to go back)? "));
    EXPECT_NE(alice.Screen().find(TreeRow(1, false, 0, "Bobby", "Thread root")), std::string::npos)
        << alice.Screen();
    EXPECT_NE(alice.Screen().find(TreeRow(2, true, 1, "Bobby", "Re: Thread root")),
              std::string::npos);
    ASSERT_TRUE(alice.Answer("1\r", "Msg 26 of 29"));
    EXPECT_NE(alice.Screen().find("Subj: Thread root  (1 reply)"), std::string::npos);

    // A message that answers itself: the tree shows it once and the reader goes on.
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("28\r", "Loops on itself"));
    ASSERT_TRUE(alice.Answer("T", "Read which (Enter to go back)? ", 3000));
    EXPECT_NE(alice.Screen().find(TreeRow(1, true, 0, "Bobby", "Loops on itself")),
              std::string::npos);
    EXPECT_EQ(CountOf(alice.Screen(), "Loops on itself"), 1) << alice.Screen();
    ASSERT_TRUE(alice.Answer("\r", "Msg 28 of 29"));

    // A reaction shows in the header at once.
    ASSERT_TRUE(alice.Answer("K", "0 none"));
    ASSERT_TRUE(alice.Answer("3", "\U0001F604 1"));

    // Her own post offers the delete key; deleting it leaves 28 messages.
    ASSERT_TRUE(alice.Answer("N", "Msg 29 of 29"));
    EXPECT_NE(alice.Screen().find("[D]elete"), std::string::npos);
    ASSERT_TRUE(alice.Answer("D", "Deleted."));
    ASSERT_TRUE(alice.Answer(" ", "of 28"));
    ASSERT_TRUE(alice.Answer("Q", "28 messages, 0 you haven't read."));
    // Read new with everything read opens the last message.
    ASSERT_TRUE(alice.Answer("R", "Msg 28 of 28"));
    EXPECT_NE(alice.Screen().find("Loops on itself"), std::string::npos);
    ASSERT_TRUE(alice.Answer("Q", "28 messages, 0 you haven't read."));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, ": Alice deleted message 29", 3000));

    // Bobby's scan: the other area first (lower sort), then what is above his mark of 26.
    Caller bobby;
    ASSERT_TRUE(LogOn(bobby, board.port, "Bobby", true));
    ASSERT_TRUE(bobby.Answer("N", "Msg 1 of 3"));
    EXPECT_NE(bobby.Screen().find("Notice board"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "Msg 2 of 3"));
    EXPECT_NE(bobby.Screen().find("Re: Thread root"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "Msg 3 of 3"));
    EXPECT_NE(bobby.Screen().find("Loops on itself"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "That was the last one."));
    ASSERT_TRUE(bobby.Answer(" ", "Main menu"));
    ASSERT_TRUE(bobby.Answer("N", "You're up to date: there's nothing new."));

    alice.client.Close();
    bobby.client.Close();
    ASSERT_EQ(board.Stop(), 0);
    BoardDb db(board.dir.path, /*readOnly=*/true);
    EXPECT_EQ(db.Int("SELECT msgid FROM lastread WHERE user = 12 AND area = 1"), 28);
    EXPECT_EQ(db.Int("SELECT msgid FROM lastread WHERE user = 12 AND area = 2"), 30);
    EXPECT_EQ(db.Int("SELECT msgid FROM lastread WHERE user = 11 AND area = 1"), 29);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM lastread WHERE user = 11 AND area = 2"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE id = 29"), 0);
    EXPECT_EQ(db.Text("SELECT user || ':' || kind FROM reactions WHERE msg = 28"), "11:3");
}

// Alice posts to bobby (typed in lower case): Bobby, at a line prompt with a digit typed, gets
// the notice over his prompt, which comes back with what he typed. Carol follows both the area
// and Alice: one alert row and one notice, for the first reason; Alice's own follow of the
// area alerts nobody.
TEST(MessagesE2e, AddresseeNoticeAndOneFollowerAlert) {
    Board board;
    ASSERT_TRUE(StartWith(board, [](BoardDb& s) {
        s.User(11, "Alice", 50);
        s.User(12, "Bobby", 50);
        s.User(13, "Carol", 50);
        s.Area(1, "Lounge", 1);
        s.Exec(
            "INSERT INTO follows(user, kind, target, made) VALUES(13, 'area', 1, 0), "
            "(13, 'user', 11, 0), (11, 'area', 1, 0)");
    }));

    Caller alice, bobby, carol;
    ASSERT_TRUE(LogOn(alice, board.port, "Alice", false));
    ASSERT_TRUE(LogOn(bobby, board.port, "Bobby", false));
    ASSERT_TRUE(LogOn(carol, board.port, "Carol", false));
    ASSERT_TRUE(bobby.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(bobby.Type("1"));  // typed, not yet sent
    carol.Drop();

    ASSERT_TRUE(alice.StartPost(1, "bobby"));
    ASSERT_TRUE(alice.Type("Hi Bobby\r"));
    ASSERT_TRUE(alice.Type("Just saying hello.\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in Lounge."));

    bobby.Drop();
    ASSERT_TRUE(bobby.WaitFor("Area number, N new scan, Q quit: 1"));
    EXPECT_NE(bobby.Screen().find("** Alice wrote to you in Lounge **\n"
                                  "Area number, N new scan, Q quit: 1"),
              std::string::npos)
        << bobby.Screen();
    ASSERT_TRUE(carol.WaitFor("** Alice posted \"Hi Bobby\" (Alice, whom you follow) **"));
    const std::string carolSaw = carol.Rest(300);
    EXPECT_EQ(CountOf(carolSaw, " posted \""), 1) << carolSaw;
    EXPECT_NE(carolSaw.find("Main "), std::string::npos) << "the menu prompt comes back";
    EXPECT_EQ(CountOf(bobby.Rest(100), " posted \""), 0) << "Bobby follows nothing";
    EXPECT_EQ(CountOf(alice.Rest(100), " posted \""), 0) << "no alert for the writer";
    // Bobby goes on with the digit he had typed.
    ASSERT_TRUE(bobby.Answer("\r", "1 messages, 1 you haven't read."));

    alice.client.Close();
    bobby.client.Close();
    carol.client.Close();
    ASSERT_EQ(board.Stop(), 0);
    BoardDb db(board.dir.path, /*readOnly=*/true);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM alerts"), 1);
    EXPECT_EQ(db.Text("SELECT user || '|' || msg || '|' || why || '|' || seen FROM alerts"),
              "13|" + db.Text("SELECT id FROM messages WHERE subject = 'Hi Bobby'") +
                  "|Alice, whom you follow|0");
    EXPECT_EQ(db.Text("SELECT toname FROM messages WHERE subject = 'Hi Bobby'"), "bobby");
}

// The word filter set in the ini, for each action: what the writer is told, and what is kept.
TEST(MessagesE2e, WordFilterHoldsRejectsOrMasks) {
    struct Case {
        const char* action;
        const char* poster;
        const char* told;
        const char* logged;
        int64_t held;
        const char* stored;  // subject "/" body of the message kept, "" when none
    };
    const Case cases[] = {
        {"hold", "Alice",
         "It's waiting for the sysop to approve it: you'll have mail when they have.",
         "held for approval: Alice in Lounge (the word \"smeg\")", 1, ""},
        {"reject", "Alice", "It has words this BBS doesn't allow, so it wasn't posted.",
         "turned away a message from Alice: the word smeg", 0, ""},
        {"mask", "Alice", "Posted in Lounge.", "Alice posted in Lounge", 0,
         "What the f***/S******* f***, frakking\n"},
        // At the trusted level nothing is filtered, whatever the action.
        {"reject", "Sysop", "Posted in Lounge.", "Sysop posted in Lounge", 0,
         "What the frak/Smegging frak, frakking\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.poster);
        Board board;
        ASSERT_TRUE(StartWith(
            board,
            [](BoardDb& s) {
                s.User(11, "Alice", 50);
                s.User(12, "Sysop", 80);
                s.Area(1, "Lounge", 1);
            },
            std::string("[moderation]\r\nwords = smeg*, frak\r\naction = ") + c.action +
                "\r\ntrusted_level = 80\r\n"));
        Caller poster;
        ASSERT_TRUE(LogOn(poster, board.port, c.poster, false));
        ASSERT_TRUE(poster.StartPost(1, ""));
        ASSERT_TRUE(poster.Type("What the frak\r"));
        ASSERT_TRUE(poster.Type("Smegging frak, frakking\r"));
        ASSERT_TRUE(poster.Answer("/S\r", c.told));
        EXPECT_TRUE(WaitForLogLine(board.dir.path, c.logged, 3000))
            << ReadTextFile(board.dir.path + "/data/orvik.log");
        poster.client.Close();
        ASSERT_EQ(board.Stop(), 0);

        BoardDb db(board.dir.path, /*readOnly=*/true);
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages"), *c.stored ? 1 : 0);
        if (*c.stored) {
            EXPECT_EQ(db.Text("SELECT subject || '/' || body FROM messages"), c.stored);
        }
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM heldposts"), c.held);
        if (c.held) {
            // The first word of the list that occurs, not the first in the text; held as
            // written.
            EXPECT_EQ(db.Text("SELECT reason FROM heldposts"), "the word \"smeg\"");
            EXPECT_EQ(db.Text("SELECT subject || '/' || body || '/' || fromuser FROM heldposts"),
                      "What the frak/Smegging frak, frakking\n/11");
        }
    }
}

// A RIPscrip terminal gets each screen's mouse buttons after its text: the area list's line
// keys end in ^M, the area menu's are single keys.
TEST(MessagesE2e, RipTerminalGetsTheHotKeyButtons) {
    Board board;
    ASSERT_TRUE(StartWith(board, [](BoardDb& s) {
        s.User(11, "Alice", 50);
        s.Area(1, "Lounge", 1);
        s.Message(1, 1, 0, "Sysop", "Hello", "Welcome.");
    }));
    Caller rip;
    rip.name = "Alice (RIPscrip)";
    rip.withoutCr = true;
    ASSERT_TRUE(rip.Connect(board.port, Probes::kRipCursorEnter));
    ASSERT_TRUE(rip.Answer("Alice\r", "Password: "));
    ASSERT_TRUE(rip.Answer(std::string(kCallerPassword) + "\r", "Press a key"));
    ASSERT_TRUE(rip.Answer(" ", "Main "));

    ASSERT_TRUE(rip.Answer("M", "Area number, N new scan, Q quit: "));
    const std::string list = rip.Screen();
    const size_t newScan = list.find("1000000N^M\n");
    EXPECT_NE(newScan, std::string::npos) << list;
    EXPECT_NE(list.find("1000000Q^M\n", newScan), std::string::npos);
    EXPECT_LT(list.find("Lounge"), newScan) << "the buttons come after the text";

    ASSERT_TRUE(rip.Answer("1\r", "Lounge "));
    ASSERT_TRUE(rip.WaitFor("1000000Q\n"));
    size_t at = 0;
    for (const char* key : {"R", "A", "L", "P", "Q"}) {
        at = rip.Screen().find(std::string("1000000") + key + "\n", at);
        EXPECT_NE(at, std::string::npos) << key << " in:\n" << rip.Screen();
    }
    rip.client.Close();
    EXPECT_EQ(board.Stop(), 0);
}
