// The message base from outside: the real binary, telnet callers, and a database seeded
// between a first start (which makes the schema) and the start the callers use. Reading and
// paging, jumps, the thread tree, reactions, deleting, the new scan and its marks; the
// addressee notice and follower alerts; the word filter's three actions.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accounts/passwords.h"
#include "support/e2e.h"

namespace {

const char* const kPassword = "secret12";

// What a caller sees: escape sequences and CRs taken out.
std::string Plain(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == 0x1b) {
            if (i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '\r') continue;
        out += raw[i];
    }
    return out;
}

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

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// One caller: what arrived since the last send, read as plain text.
struct Caller {
    TcpClient tcp;
    std::string name;

    std::string Seen() const { return Plain(tcp.received); }

    // Reads until the plain text holds the needle.
    bool WaitFor(const std::string& needle, int timeoutMs = 5000) {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (Seen().find(needle) != std::string::npos) return true;
            tcp.ReadUntil("\x01\x02\x03", 20);  // no such text: just reads for 20 ms
        }
        if (Seen().find(needle) != std::string::npos) return true;
        ADD_FAILURE() << name << " waited for \"" << needle << "\", got:\n" << Seen();
        return false;
    }
    // Sends, then waits for the needle in what the answer brings.
    bool Answer(const std::string& send, const std::string& needle, int timeoutMs = 5000) {
        tcp.received.clear();
        if (!tcp.Send(send)) {
            ADD_FAILURE() << name << " could not send \"" << send << "\"";
            return false;
        }
        return WaitFor(needle, timeoutMs);
    }
    // Reads for a while; what came.
    std::string Settle(int ms) {
        tcp.ReadUntil("\x01\x02\x03", ms);
        return Seen();
    }

    // Connects and logs on as a seeded user. An ANSI caller answers the cursor probe (80 x 24);
    // a plain one takes plain text at the terminal question. Ends at the main menu.
    bool LogOn(int port, const std::string& handle, bool ansi) {
        name = handle;
        if (!tcp.Connect(port, 2000)) return false;
        if (ansi) {
            if (!Answer("\x1b[24;80R\r", "Your handle: ", 8000)) return false;
        } else {
            if (!Answer("\r", "WHICH? ", 8000)) return false;
            if (!Answer("2", "Your handle: ")) return false;
        }
        if (!Answer(handle + "\r", "Password: ")) return false;
        if (!Answer(std::string(kPassword) + "\r", "Press a key")) return false;
        return Answer(" ", "Main menu");
    }
};

// Rows put into the database before the callers come.
struct Seeder {
    sqlite3* db = nullptr;
    bool ok = true;

    explicit Seeder(const std::string& path) {
        ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
        Exec("DELETE FROM messages; DELETE FROM areas; DELETE FROM users;");
    }
    ~Seeder() { sqlite3_close(db); }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << (error ? error : "?") << " in " << sql;
            ok = false;
        }
        sqlite3_free(error);
    }
    void User(int64_t id, const std::string& handle, int64_t level) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO users(id, handle, pass, level, created) "
                           "VALUES(?, ?, ?, ?, 0)",
                           -1, &st, nullptr);
        const std::string hash = HashPassword(kPassword);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_text(st, 2, handle.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 4, level);
        if (sqlite3_step(st) != SQLITE_DONE) ok = false;
        sqlite3_finalize(st);
    }
    void Area(int64_t id, const std::string& name, int64_t sort) {
        Exec("INSERT INTO areas(id, name, description, sort) VALUES(" + std::to_string(id) + ", '" +
             name + "', 'About " + name + "', " + std::to_string(sort) + ")");
    }
    // A message posted an hour ago.
    void Message(int64_t id, int64_t area, int64_t fromuser, const std::string& from,
                 const std::string& subject, const std::string& body, int64_t replyto = 0) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO messages(id, area, fromuser, fromname, toname, subject, "
                           "body, posted, replyto) VALUES(?, ?, ?, ?, 'All', ?, ?, "
                           "CAST(strftime('%s','now') AS INTEGER) - 3600, ?)",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_int64(st, 2, area);
        sqlite3_bind_int64(st, 3, fromuser);
        sqlite3_bind_text(st, 4, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, subject.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, body.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 7, replyto);
        if (sqlite3_step(st) != SQLITE_DONE) ok = false;
        sqlite3_finalize(st);
    }
};

// Reads one number (or the first column of the first row as text) from the stopped server's
// database.
struct Reader {
    sqlite3* db = nullptr;
    explicit Reader(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Reader() { sqlite3_close(db); }
    std::string Text(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        std::string out = "<none>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
        return out;
    }
    int64_t Int(const std::string& sql) { return std::atoll(Text(sql).c_str()); }
};

// A board in a temporary folder: started once for its schema, seeded, started again.
struct Board {
    E2eFolder dir;
    int port = 0;
    ServerProcess server;

    std::string Db() const { return dir.path + "/data/orvik.db"; }

    bool Start(const std::function<void(Seeder&)>& seed, const std::string& extraIni = "") {
        if (dir.path.empty()) return false;
        port = FreeTcpPort();
        WriteMinimalIni(dir.path, {{"telnet_port", port}}, extraIni);
        server = StartServer(dir.path);
        if (!WaitForLogLine(dir.path, "is up:", 10000) || StopServer(server) != 0) {
            ADD_FAILURE() << "first start failed:\n" << CapturedStderr(dir.path);
            return false;
        }
        {
            Seeder seeder(Db());
            seed(seeder);
            if (!seeder.ok) return false;
        }
        std::filesystem::remove(dir.path + "/data/orvik.log");
        server = StartServer(dir.path);
        return WaitForLogLine(dir.path, "is up:", 10000);
    }
    int Stop() { return StopServer(server); }
    ~Board() { StopServer(server); }
};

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
    ASSERT_TRUE(board.Start([](Seeder& s) {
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
    ASSERT_TRUE(alice.LogOn(board.port, "Alice", true));

    // The area list: readable areas by sort, with totals and unread counts.
    ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
    EXPECT_NE(alice.Seen().find(AreaRow(1, "Notices", 1, 1)), std::string::npos) << alice.Seen();
    EXPECT_NE(alice.Seen().find(AreaRow(2, "Lounge", 29, 29)), std::string::npos);
    ASSERT_TRUE(alice.Answer("2\r", "29 messages, 29 you haven't read."));

    // The subject list spans two pages of the pager.
    ASSERT_TRUE(alice.Answer("L", "[Enter] more  [B]ack  [Q]uit"));
    EXPECT_NE(alice.Seen().find("Lounge: subjects"), std::string::npos);
    EXPECT_NE(alice.Seen().find(SubjectRow(1, "Bobby", "Long read")), std::string::npos);
    EXPECT_EQ(alice.Seen().find("Thread root"), std::string::npos);
    ASSERT_TRUE(alice.Answer("\r", "[Enter] done  [B]ack"));
    EXPECT_NE(alice.Seen().find(SubjectRow(29, "Alice", "Mine to delete")), std::string::npos);
    ASSERT_TRUE(alice.Answer("\r", "29 messages, 29 you haven't read."));  // listing marks nothing

    // The long read: 16 lines a page on 24 rows; 32, 64 and 96 per cent, then the last two.
    ASSERT_TRUE(alice.Answer("A", "-- 32% of it: Space for more, B back --"));
    EXPECT_NE(alice.Seen().find("Msg 1 of 29"), std::string::npos);
    EXPECT_NE(alice.Seen().find("line 16 of the long read"), std::string::npos);
    EXPECT_EQ(alice.Seen().find("line 17 of"), std::string::npos);
    ASSERT_TRUE(alice.Answer(" ", "-- 64% of it:"));
    EXPECT_NE(alice.Seen().find("line 17 of"), std::string::npos);
    ASSERT_TRUE(alice.Answer(" ", "-- 96% of it:"));
    ASSERT_TRUE(alice.Answer(" ", "line 50 of the long read"));
    EXPECT_NE(alice.Seen().find("line 49 of"), std::string::npos);
    EXPECT_EQ(alice.Seen().find("% of it"), std::string::npos);
    ASSERT_TRUE(alice.Answer("B", "-- 96% of it:"));  // back a page
    ASSERT_TRUE(alice.Answer("=", "-- 32% of it:"));  // back to the top

    // Jumps: out of range shows the same message again; a number moves there.
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("99\r", "-- 32% of it:"));
    EXPECT_NE(alice.Seen().find("Msg 1 of 29"), std::string::npos);
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("27\r", "Msg 27 of 29"));
    EXPECT_NE(alice.Seen().find("Subj: Re: Thread root  (a reply)"), std::string::npos);
    EXPECT_EQ(alice.Seen().find("[D]elete"), std::string::npos) << "not hers to delete";

    // The thread of a reply: root first, the reply indented and marked; 1 reads the root.
    ASSERT_TRUE(alice.Answer("T", "Read which (Enter to go back)? "));
    EXPECT_NE(alice.Seen().find(TreeRow(1, false, 0, "Bobby", "Thread root")), std::string::npos)
        << alice.Seen();
    EXPECT_NE(alice.Seen().find(TreeRow(2, true, 1, "Bobby", "Re: Thread root")),
              std::string::npos);
    ASSERT_TRUE(alice.Answer("1\r", "Msg 26 of 29"));
    EXPECT_NE(alice.Seen().find("Subj: Thread root  (1 reply)"), std::string::npos);

    // A message that answers itself: the tree shows it once and the reader goes on.
    ASSERT_TRUE(alice.Answer("J", "Message number (1-29): "));
    ASSERT_TRUE(alice.Answer("28\r", "Loops on itself"));
    ASSERT_TRUE(alice.Answer("T", "Read which (Enter to go back)? ", 3000));
    EXPECT_NE(alice.Seen().find(TreeRow(1, true, 0, "Bobby", "Loops on itself")),
              std::string::npos);
    EXPECT_EQ(Count(alice.Seen(), "Loops on itself"), 1u) << alice.Seen();
    ASSERT_TRUE(alice.Answer("\r", "Msg 28 of 29"));

    // A reaction shows in the header at once.
    ASSERT_TRUE(alice.Answer("K", "0 none"));
    ASSERT_TRUE(alice.Answer("3", "\U0001F604 1"));

    // Her own post offers the delete key; deleting it leaves 28 messages.
    ASSERT_TRUE(alice.Answer("N", "Msg 29 of 29"));
    EXPECT_NE(alice.Seen().find("[D]elete"), std::string::npos);
    ASSERT_TRUE(alice.Answer("D", "Deleted."));
    ASSERT_TRUE(alice.Answer(" ", "of 28"));
    ASSERT_TRUE(alice.Answer("Q", "28 messages, 0 you haven't read."));
    // Read new with everything read opens the last message.
    ASSERT_TRUE(alice.Answer("R", "Msg 28 of 28"));
    EXPECT_NE(alice.Seen().find("Loops on itself"), std::string::npos);
    ASSERT_TRUE(alice.Answer("Q", "28 messages, 0 you haven't read."));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, ": Alice deleted message 29", 3000));

    // Bobby's scan: the other area first (lower sort), then what is above his mark of 26.
    Caller bobby;
    ASSERT_TRUE(bobby.LogOn(board.port, "Bobby", true));
    ASSERT_TRUE(bobby.Answer("N", "Msg 1 of 3"));
    EXPECT_NE(bobby.Seen().find("Notice board"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "Msg 2 of 3"));
    EXPECT_NE(bobby.Seen().find("Re: Thread root"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "Msg 3 of 3"));
    EXPECT_NE(bobby.Seen().find("Loops on itself"), std::string::npos);
    ASSERT_TRUE(bobby.Answer("N", "That was the last one."));
    ASSERT_TRUE(bobby.Answer(" ", "Main menu"));
    ASSERT_TRUE(bobby.Answer("N", "You're up to date: there's nothing new."));

    alice.tcp.Close();
    bobby.tcp.Close();
    ASSERT_EQ(board.Stop(), 0);
    Reader db(board.Db());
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
    ASSERT_TRUE(board.Start([](Seeder& s) {
        s.User(11, "Alice", 50);
        s.User(12, "Bobby", 50);
        s.User(13, "Carol", 50);
        s.Area(1, "Lounge", 1);
        s.Exec(
            "INSERT INTO follows(user, kind, target, made) VALUES(13, 'area', 1, 0), "
            "(13, 'user', 11, 0), (11, 'area', 1, 0)");
    }));

    Caller alice, bobby, carol;
    ASSERT_TRUE(alice.LogOn(board.port, "Alice", false));
    ASSERT_TRUE(bobby.LogOn(board.port, "Bobby", false));
    ASSERT_TRUE(carol.LogOn(board.port, "Carol", false));
    ASSERT_TRUE(bobby.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(bobby.tcp.Send("1"));  // typed, not yet sent
    carol.tcp.received.clear();

    ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(alice.Answer("1\r", "[P] Post a message"));
    ASSERT_TRUE(alice.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(alice.Answer("bobby\r", "Subject: "));
    ASSERT_TRUE(alice.tcp.Send("Hi Bobby\r"));
    ASSERT_TRUE(alice.tcp.Send("Just saying hello.\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in Lounge."));

    bobby.tcp.received.clear();
    ASSERT_TRUE(bobby.WaitFor("Area number, N new scan, Q quit: 1"));
    EXPECT_NE(bobby.Seen().find("** Alice wrote to you in Lounge **\n"
                                "Area number, N new scan, Q quit: 1"),
              std::string::npos)
        << bobby.Seen();
    ASSERT_TRUE(carol.WaitFor("** Alice posted \"Hi Bobby\" (Alice, whom you follow) **"));
    const std::string carolSaw = carol.Settle(300);
    EXPECT_EQ(Count(carolSaw, " posted \""), 1u) << carolSaw;
    EXPECT_NE(carolSaw.find("Main "), std::string::npos) << "the menu prompt comes back";
    EXPECT_EQ(Count(bobby.Settle(100), " posted \""), 0u) << "Bobby follows nothing";
    EXPECT_EQ(Count(alice.Settle(100), " posted \""), 0u) << "no alert for the writer";
    // Bobby goes on with the digit he had typed.
    ASSERT_TRUE(bobby.Answer("\r", "1 messages, 1 you haven't read."));

    alice.tcp.Close();
    bobby.tcp.Close();
    carol.tcp.Close();
    ASSERT_EQ(board.Stop(), 0);
    Reader db(board.Db());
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
        ASSERT_TRUE(board.Start(
            [](Seeder& s) {
                s.User(11, "Alice", 50);
                s.User(12, "Sysop", 80);
                s.Area(1, "Lounge", 1);
            },
            std::string("[moderation]\r\nwords = smeg*, frak\r\naction = ") + c.action +
                "\r\ntrusted_level = 80\r\n"));
        Caller poster;
        ASSERT_TRUE(poster.LogOn(board.port, c.poster, false));
        ASSERT_TRUE(poster.Answer("M", "Area number, N new scan, Q quit: "));
        ASSERT_TRUE(poster.Answer("1\r", "[P] Post a message"));
        ASSERT_TRUE(poster.Answer("P", "To (Enter for All): "));
        ASSERT_TRUE(poster.Answer("\r", "Subject: "));
        ASSERT_TRUE(poster.tcp.Send("What the frak\r"));
        ASSERT_TRUE(poster.tcp.Send("Smegging frak, frakking\r"));
        ASSERT_TRUE(poster.Answer("/S\r", c.told));
        EXPECT_TRUE(WaitForLogLine(board.dir.path, c.logged, 3000))
            << ReadTextFile(board.dir.path + "/data/orvik.log");
        poster.tcp.Close();
        ASSERT_EQ(board.Stop(), 0);

        Reader db(board.Db());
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
    ASSERT_TRUE(board.Start([](Seeder& s) {
        s.User(11, "Alice", 50);
        s.Area(1, "Lounge", 1);
        s.Message(1, 1, 0, "Sysop", "Hello", "Welcome.");
    }));
    Caller rip;
    rip.name = "Alice (RIPscrip)";
    ASSERT_TRUE(rip.tcp.Connect(board.port, 2000));
    // The answer to the RIPscrip probe, typed before Enter ends the detection.
    ASSERT_TRUE(rip.Answer("\x1b[24;80RRIPSCRIP015400\r", "Your handle: ", 8000));
    ASSERT_TRUE(rip.Answer("Alice\r", "Password: "));
    ASSERT_TRUE(rip.Answer(std::string(kPassword) + "\r", "Press a key"));
    ASSERT_TRUE(rip.Answer(" ", "Main "));

    ASSERT_TRUE(rip.Answer("M", "Area number, N new scan, Q quit: "));
    const std::string list = rip.Seen();
    const size_t newScan = list.find("1000000N^M\n");
    EXPECT_NE(newScan, std::string::npos) << list;
    EXPECT_NE(list.find("1000000Q^M\n", newScan), std::string::npos);
    EXPECT_LT(list.find("Lounge"), newScan) << "the buttons come after the text";

    ASSERT_TRUE(rip.Answer("1\r", "Lounge "));
    ASSERT_TRUE(rip.WaitFor("1000000Q\n"));
    size_t at = 0;
    for (const char* key : {"R", "A", "L", "P", "Q"}) {
        at = rip.Seen().find(std::string("1000000") + key + "\n", at);
        EXPECT_NE(at, std::string::npos) << key << " in:\n" << rip.Seen();
    }
    rip.tcp.Close();
    EXPECT_EQ(board.Stop(), 0);
}
