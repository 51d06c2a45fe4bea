// The area list, the area menu, the new scan and the reader driven on a test node.
#include "messages/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/columns.h"
#include "core/log.h"
#include "messages/area_list.h"
#include "messages/message_base.h"
#include "messages/new_scan.h"
#include "platform/clock.h"
#include "reader_fixture.h"

namespace {

// One row of the area list as it reads on screen.
std::string AreaLine(int n, const std::string& name, int64_t total, int64_t unread) {
    auto right = [](const std::string& t, size_t w) { return std::string(w - t.size(), ' ') + t; };
    return right(std::to_string(n), 3) + "  " + name + std::string(26 - name.size(), ' ') + "  " +
           right(std::to_string(total), 4) + "  " +
           (unread > 0 ? right(std::to_string(unread), 3) : std::string("  -")) + "  ";
}

bool HasLogLine(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string NumberedBody(int lines, const std::string& tail = "") {
    std::string body;
    for (int i = 1; i <= lines; ++i) body += "line " + std::to_string(i) + "\n";
    return body + tail;
}

}  // namespace

TEST_F(ReaderTest, AreaListShowsOnlyReadableAreasWithCounts) {
    int64_t general = AddArea("General");
    int64_t members = AddArea("Members", 50);
    int64_t staff = AddArea("Staff room", 10, 20, 0, "Staff");
    int64_t user = AddUser("ann", 50);
    Post(general, "bob", 0, "one", "a");
    int64_t second = Post(general, "bob", 0, "two", "b");
    Post(general, "bob", 0, "three", "c");
    Post(members, "bob", 0, "m", "m");
    ASSERT_TRUE(ExecSql("INSERT INTO lastread(user, area, msgid) VALUES(:u, :a, :m)",
                        {{":u", user}, {":a", general}, {":m", second}}));

    Node& guest = Caller(0, 10);
    GoToState(guest, 15);
    std::string out = Screen(guest);
    EXPECT_NE(out.find(AreaLine(1, "General", 3, 3)), std::string::npos) << out;
    EXPECT_EQ(out.find("Members"), std::string::npos);
    EXPECT_EQ(out.find("Staff room"), std::string::npos);
    EXPECT_EQ(Var(guest, "areas"), "1");

    Node& ann = Caller(user, 50, "ann");
    GoToState(ann, 15);
    out = Screen(ann);
    EXPECT_NE(out.find(AreaLine(1, "General", 3, 1)), std::string::npos) << out;
    EXPECT_NE(out.find(AreaLine(2, "Members", 1, 1)), std::string::npos);
    EXPECT_EQ(out.find("Staff room"), std::string::npos);
    EXPECT_EQ(ann.state, 15);
    EXPECT_EQ(ann.step, kStepLine);

    Join(user, "Staff");
    GoToState(ann, 15);
    out = Screen(ann);
    EXPECT_NE(out.find(AreaLine(3, "Staff room", 0, 0)), std::string::npos) << out;
    EXPECT_EQ(Var(ann, "area3"), std::to_string(staff));

    // Numbers out of range show the list again; a number picks the area's menu.
    Key(ann, "9");
    EXPECT_EQ(ann.state, 15);
    Key(ann, " 2");
    EXPECT_EQ(ann.state, 16);
    EXPECT_EQ(Var(ann, "area"), std::to_string(members));
    out = Screen(ann);
    EXPECT_NE(out.find("1 messages, 1 you haven't read."), std::string::npos) << out;
    EXPECT_NE(out.find("[R] Read new messages"), std::string::npos);
    EXPECT_NE(out.find("[Q] Back to the areas"), std::string::npos);
    Key(ann, "q");
    EXPECT_EQ(ann.state, 15);
    Key(ann, "n");
    EXPECT_EQ(ann.state, 17);  // the new scan found the unread messages
    GoToState(ann, 15);
    Key(ann, "\x1b");
    EXPECT_EQ(ann.state, 10);
}

TEST_F(ReaderTest, AreaMenuOpensTheReaderAtTheRightPlace) {
    int64_t area = AddArea("General");
    int64_t empty = AddArea("Quiet");
    int64_t user = AddUser("ann", 50);
    int64_t a = Post(area, "bob", 0, "one", "a");
    int64_t b = Post(area, "bob", 0, "two", "b");
    int64_t c = Post(area, "bob", 0, "three", "c");

    Node& ann = Caller(user, 50, "ann");
    ann.vars["area"] = std::to_string(area);
    GoToState(ann, 16);
    Key(ann, "R");
    EXPECT_EQ(ann.state, 17);
    EXPECT_EQ(Var(ann, "pos"), "0");
    EXPECT_EQ(Var(ann, "readRet"), "16");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(a));
    EXPECT_EQ(Mark(user, area), a);

    // Read new goes on after the mark; with everything read it opens the last message.
    GoToState(ann, 16);
    Key(ann, "ENTER");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(b));
    Key(ann, "Q");
    RaiseLastRead(user, area, c);
    Key(ann, "r");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(c));
    GoToState(ann, 16);
    Key(ann, "A");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(a));
    EXPECT_EQ(Mark(user, area), c);  // showing an older message never lowers the mark

    ann.vars["area"] = std::to_string(empty);
    GoToState(ann, 16);
    Screen(ann);
    Key(ann, "R");
    EXPECT_NE(Screen(ann).find("No messages here yet."), std::string::npos);
    EXPECT_EQ(ann.state, 0);
    EXPECT_EQ(Var(ann, "next"), "16");

    // A guest starts at the first message and never gets a mark.
    Node& guest = Caller(0, 10);
    guest.vars["area"] = std::to_string(area);
    GoToState(guest, 16);
    Key(guest, "R");
    EXPECT_EQ(Var(guest, "msg"), std::to_string(a));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM lastread WHERE user = 0"), 0);
}

TEST_F(ReaderTest, AreaMenuPostAndSubjectList) {
    int64_t area = AddArea("General", 10, 50);
    int64_t user = AddUser("ann", 50);
    Post(area, "bob", 0, "Hello there", "a");

    Node& guest = Caller(0, 10);
    guest.vars["area"] = std::to_string(area);
    GoToState(guest, 16);
    Screen(guest);
    Key(guest, "P");
    EXPECT_NE(Screen(guest).find("You can't post in this area."), std::string::npos);
    EXPECT_EQ(Var(guest, "next"), "16");

    Node& newbie = Caller(AddUser("new", 20), 20, "new");
    newbie.vars["area"] = std::to_string(area);
    GoToState(newbie, 16);
    Key(newbie, "P");
    EXPECT_EQ(newbie.state, 0);

    Node& ann = Caller(user, 50, "ann");
    ann.vars["area"] = std::to_string(area);
    GoToState(ann, 16);
    Screen(ann);
    Key(ann, "P");
    EXPECT_EQ(ann.state, 19);
    EXPECT_EQ(ann.step, kStepLine);
    EXPECT_EQ(ann.lineMax, 30);
    EXPECT_EQ(Var(ann, "replyto"), "0");
    EXPECT_NE(Screen(ann).find("To (Enter for All): "), std::string::npos);

    GoToState(ann, 16);
    Key(ann, "L");
    ASSERT_EQ(ann.pagerLines.size(), 2u);
    EXPECT_EQ(ann.pagerLines[1], "|15   1  |14bob" + std::string(17, ' ') + "  |07Hello there" +
                                     std::string(27, ' ') + "  |08now");
    EXPECT_EQ(Mark(user, area), 0);
}

TEST_F(ReaderTest, SubjectListReadsAPageAtATimeForwardBackAndAsItWasOpened) {
    // 45 messages spread over many blocks of ids, another area's in between.
    int64_t area = AddArea("General");
    int64_t other = AddArea("Other");
    for (int64_t i = 1; i <= 45; ++i) {
        ASSERT_TRUE(ExecSql(
            "INSERT INTO messages(id, area, fromname, subject, body, posted) "
            "VALUES(:i, :a, 'bob', :s, 'b', :p)",
            {{":i", i * 1500}, {":a", area}, {":s", "s" + std::to_string(i)}, {":p", kNow}}));
        Post(other, "eve", 0, "elsewhere", "x");
    }
    Node& ann = Caller(AddUser("ann", 50), 50, "ann");
    ann.rows = 24;  // 20 lines a page: the heading and 1-19, 20-39, 40-45
    ann.vars["area"] = std::to_string(area);
    GoToState(ann, 16);
    // Each page's lines are the messages of its numbers, in order, whatever way it was reached.
    auto expectPage = [&](int64_t from, int64_t count, const char* prompt) {
        const std::string screen = Screen(ann);
        ASSERT_EQ(static_cast<int64_t>(ann.pagerLines.size()), count) << from;
        for (int64_t j = 0; j < count; ++j) {
            const int64_t number = from + j;
            if (number == 0) continue;  // the heading
            const std::string& line = ann.pagerLines[static_cast<size_t>(j)];
            EXPECT_EQ(line.rfind("|15" + RightAligned(std::to_string(number), 4), 0), 0u) << line;
            EXPECT_NE(line.find("|07s" + std::to_string(number) + " "), std::string::npos) << line;
        }
        EXPECT_NE(screen.find(prompt), std::string::npos) << screen;
    };
    Key(ann, "L");
    expectPage(0, 20, "[Enter] more");
    EXPECT_NE(ann.pagerLines[0].find("From"), std::string::npos);
    Key(ann, "ENTER");
    expectPage(20, 20, "[Enter] more");
    Post(area, "late", 0, "after the list opened", "x");  // not in the list
    Key(ann, "ENTER");
    expectPage(40, 6, "[Enter] done");
    Key(ann, "B");
    expectPage(20, 20, "[Enter] more");
    Key(ann, "B");
    expectPage(0, 20, "[Enter] more");
    Key(ann, "ENTER");
    Key(ann, "ENTER");
    expectPage(40, 6, "[Enter] done");
    EXPECT_EQ(Screen(ann).find("after the list opened"), std::string::npos);
    Key(ann, "ENTER");
    EXPECT_EQ(ann.state, 16);
}

TEST_F(ReaderTest, MessageLayout) {
    int64_t area = AddArea("General");
    int64_t user = AddUser("ann", 50);
    int64_t parent =
        Post(area, "bob", 0, "Hi", "hello", 0, MakeLocalSeconds(2026, 12, 17, 14, 5, 0));
    Post(area, "cy", 0, "Re: Hi", "r1", parent);
    int64_t reply = Post(area, "cy", 0, "Re: Hi", "r2", parent);

    Node& ann = Caller(user, 50, "ann");
    ann.vars["ids"] = std::to_string(parent) + "," + std::to_string(reply);
    ann.vars["count"] = "2";
    ann.vars["pos"] = "0";
    ann.vars["readRet"] = "10";
    GoToState(ann, 17);
    std::string out = Screen(ann);
    EXPECT_NE(out.find(" General" + std::string(79 - 16 - 8, ' ') + "     Msg 1 of 2 \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("From: bob" + std::string(27, ' ') + "Date: 17/12/2026 14:05\n"),
              std::string::npos);
    EXPECT_NE(out.find("To:   All\n"), std::string::npos);
    EXPECT_NE(out.find("Subj: Hi  (2 replies)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[K] react [W]atch [Q]uit"), std::string::npos);
    EXPECT_EQ(out.find("[D]elete"), std::string::npos);
    EXPECT_EQ(ann.state, 17);
    EXPECT_EQ(ann.step, kStepKey);

    Key(ann, "n");
    out = Screen(ann);
    EXPECT_NE(out.find("Subj: Re: Hi  (a reply)\n"), std::string::npos) << out;
    Key(ann, "N");
    EXPECT_NE(Screen(ann).find("That was the last one."), std::string::npos);
    EXPECT_EQ(Var(ann, "next"), "10");

    // Text from outside can't send its own escape sequences to the terminal.
    int64_t nasty = Post(area, "evil\x1b]0;x\x07", 0, "s\x1b[2Jt", "body\x1b[6n here");
    ann.vars["ids"] = std::to_string(nasty);
    ann.vars["count"] = "1";
    ann.vars["pos"] = "0";
    ShowMessage(ann);
    std::string raw = NodeHarness::Pending(ann);
    EXPECT_EQ(raw.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(raw.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(raw.find("\x1b[2J"
                       "t"),
              std::string::npos);

    // A writer's pipe codes colour their text; a clear screen or a macro is shown as typed.
    int64_t coded = Post(area, "mal@USER@", 0, "|CL|04red", "b");
    ann.vars["ids"] = std::to_string(coded);
    Screen(ann);
    ShowMessage(ann);
    raw = NodeHarness::Pending(ann);
    EXPECT_NE(raw.find("|CL\x1b[0;31;40mred"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("\x1b[2J", 8), std::string::npos) << raw;  // only the screen's own clear
    EXPECT_NE(Screen(ann).find("From: mal@USER@"), std::string::npos);
}

TEST_F(ReaderTest, PagingInPercentSteps) {
    int64_t area = AddArea("General");
    int64_t user = AddUser("ann", 50);
    int64_t longer = Post(area, "bob", 0, "long", NumberedBody(50, "\n\n   \n"));
    int64_t next = Post(area, "bob", 0, "short", "short one");
    Node& ann = Caller(user, 50, "ann");
    ann.vars["ids"] = std::to_string(longer) + "," + std::to_string(next);
    ann.vars["count"] = "2";
    ann.vars["pos"] = "0";
    ann.vars["readRet"] = "10";
    GoToState(ann, 17);
    std::string out = Screen(ann);
    EXPECT_NE(out.find("line 16\n-- 32% of it: Space for more, B back --"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("line 17"), std::string::npos);
    EXPECT_EQ(Var(ann, "bodyRoom"), "16");

    Key(ann, "B");  // already on the first page
    EXPECT_NE(Screen(ann).find("line 1\n"), std::string::npos);
    Key(ann, " ");
    out = Screen(ann);
    EXPECT_NE(out.find("line 17\n"), std::string::npos);
    EXPECT_NE(out.find("-- 64% of it"), std::string::npos);
    Key(ann, "PGDN");
    EXPECT_NE(Screen(ann).find("-- 96% of it"), std::string::npos);
    Key(ann, "ENTER");
    out = Screen(ann);
    EXPECT_NE(out.find("line 49\nline 50\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("% of it"), std::string::npos);
    EXPECT_EQ(Var(ann, "bodyMore"), "0");
    Key(ann, "UP");
    EXPECT_NE(Screen(ann).find("line 33\n"), std::string::npos);
    Key(ann, "=");
    EXPECT_NE(Screen(ann).find("line 1\n"), std::string::npos);
    Key(ann, "END");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(next));
    Key(ann, "P");
    EXPECT_EQ(Var(ann, "msg"), std::to_string(longer));
    EXPECT_EQ(Var(ann, "bodyTop"), "0");
    Key(ann, "-");  // the first message again, from its top
    EXPECT_EQ(Var(ann, "pos"), "0");

    // Without ANSI, or with fewer than five lines of room, the whole body comes at once and
    // ENTER goes straight on.
    Screen(ann);
    for (int variant = 0; variant < 2; ++variant) {
        ann.ansi = variant == 0 ? 0 : 1;
        ann.rows = variant == 0 ? 24 : 12;
        ann.vars["pos"] = "0";
        ShowMessage(ann);
        out = Screen(ann);
        EXPECT_NE(out.find("line 50\n"), std::string::npos) << variant;
        EXPECT_EQ(out.find("% of it"), std::string::npos) << out;
        Key(ann, "ENTER");
        EXPECT_EQ(Var(ann, "msg"), std::to_string(next)) << variant;
    }
}

TEST_F(ReaderTest, JumpAndMarksRise) {
    int64_t area = AddArea("General");
    int64_t user = AddUser("ann", 50);
    std::string ids;
    for (int i = 0; i < 4; ++i) {
        int64_t id = Post(area, "bob", 0, "m" + std::to_string(i), "text");
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    Node& ann = Caller(user, 50, "ann");
    LoadReadingList(ann, area, 0);
    ann.vars["readRet"] = "16";
    GoToState(ann, 17);
    Key(ann, "J");
    EXPECT_EQ(ann.state, 18);
    EXPECT_NE(Screen(ann).find("Message number (1-4): "), std::string::npos);
    Key(ann, "3");
    EXPECT_EQ(ann.state, 17);
    EXPECT_EQ(Var(ann, "pos"), "2");
    int64_t third = Mark(user, area);
    for (const char* bad : {"0", "5", "x", ""}) {
        Key(ann, "J");
        Key(ann, bad);
        EXPECT_EQ(Var(ann, "pos"), "2") << bad;
    }
    Key(ann, "HOME");
    EXPECT_EQ(Var(ann, "pos"), "0");
    EXPECT_EQ(Mark(user, area), third);
    Key(ann, ">");
    EXPECT_EQ(Var(ann, "pos"), "3");
    EXPECT_GT(Mark(user, area), third);
    Key(ann, "q");
    EXPECT_EQ(ann.state, 16);
}

TEST_F(ReaderTest, DeleteNeedsTheWriterOrACoSysop) {
    int64_t area = AddArea("General");
    int64_t ann = AddUser("ann", 50);
    int64_t bob = AddUser("bob", 50);
    int64_t sysop = AddUser("cosysop", 90);
    struct Case {
        int64_t user, level;
        const char* handle;
        bool annsPost;  // else bob's
        bool allowed;
    } cases[] = {{bob, 50, "bob", true, false},
                 {0, 10, "", true, false},
                 {0, 10, "", false, false},
                 {ann, 50, "ann", true, true},
                 {sysop, 90, "cosysop", false, true}};
    for (const Case& c : cases) {
        ExecSql("DELETE FROM messages");
        int64_t first = Post(area, "ann", ann, "mine", "x");
        int64_t second = Post(area, "bob", bob, "his", "y");
        Post(area, "bob", bob, "more", "z");
        const int64_t target = c.annsPost ? first : second;
        Node& n = Caller(c.user, c.level, c.handle);
        LoadReadingList(n, area, target - 1);
        n.vars["readRet"] = "16";
        GoToState(n, 17);
        EXPECT_EQ(Screen(n).find("[D]elete") != std::string::npos, c.allowed) << c.handle;
        Key(n, "D");
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages WHERE id = :id", {{":id", target}}),
                  c.allowed ? 0 : 1)
            << c.handle;
        if (!c.allowed) {
            EXPECT_EQ(n.state, 17);
            continue;
        }
        EXPECT_NE(Screen(n).find("Deleted."), std::string::npos);
        EXPECT_TRUE(HasLogLine(Logged(), "node " + std::to_string(n.number) + ": " + c.handle +
                                             " deleted message " + std::to_string(target)));
        EXPECT_EQ(Var(n, "next"), "17");
        Key(n, "x");
        EXPECT_EQ(Var(n, "msg"), std::to_string(target + 1));
        EXPECT_EQ(Var(n, "count"), "2");
    }
}

TEST_F(ReaderTest, DeletingTheLastMessageGoesBack) {
    int64_t area = AddArea("General");
    int64_t ann = AddUser("ann", 50);
    int64_t only = Post(area, "ann", ann, "mine", "x");
    Node& n = Caller(ann, 50, "ann");
    LoadReadingList(n, area, 0);
    n.vars["readRet"] = "16";
    GoToState(n, 17);
    Key(n, "D");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages WHERE id = :id", {{":id", only}}), 0);
    EXPECT_EQ(Var(n, "next"), "16");
    EXPECT_TRUE(HasLogLine(Logged(), ": ann deleted message " + std::to_string(only)));
    // The list still names it: the reader says it has gone.
    n.vars["ids"] = std::to_string(only);
    n.vars["count"] = "1";
    n.vars["pos"] = "0";
    Screen(n);
    ShowMessage(n);
    EXPECT_NE(Screen(n).find("That message has gone."), std::string::npos);
}

TEST_F(ReaderTest, ReplyPreparesTheText) {
    int64_t area = AddArea("General");
    int64_t locked = AddArea("Announcements", 10, 90);
    int64_t user = AddUser("ann", 50);
    struct Case {
        const char* subject;
        const char* expected;
    } cases[] = {{"Hello", "Re: Hello"},
                 {"RE: Hello", "RE: Hello"},
                 {"re:Hello", "re:Hello"},
                 {"Rex", "Re: Rex"}};
    for (const Case& c : cases) {
        int64_t id = Post(area, "bob", 0, c.subject, "quoted text");
        Node& n = Caller(user, 50, "ann");
        n.vars["ids"] = std::to_string(id);
        n.vars["count"] = "1";
        n.vars["pos"] = "0";
        GoToState(n, 17);
        Key(n, "R");
        EXPECT_EQ(Var(n, "postSubject"), c.expected);
        EXPECT_EQ(Var(n, "replyto"), std::to_string(id));
        EXPECT_EQ(Var(n, "area"), std::to_string(area));
        EXPECT_EQ(Var(n, "postTo"), "bob");
        EXPECT_EQ(Var(n, "quote"), "quoted text");
        EXPECT_EQ(Var(n, "quoteFrom"), "bob");
        EXPECT_EQ(Var(n, "editFor"), "post");
        EXPECT_EQ(Var(n, "editRet"), "17");
        EXPECT_TRUE(n.state == 21 || n.state == 22) << n.state;
    }
    int64_t announcement = Post(locked, "sysop", 0, "News", "x");
    for (int64_t who : {int64_t{0}, user}) {
        Node& n = Caller(who, who == 0 ? 10 : 50);
        n.vars["ids"] = std::to_string(announcement);
        n.vars["count"] = "1";
        n.vars["pos"] = "0";
        n.vars["readRet"] = "10";
        GoToState(n, 17);
        Screen(n);
        Key(n, "R");
        EXPECT_NE(Screen(n).find("You can't post in this area."), std::string::npos);
        EXPECT_EQ(Var(n, "next"), "17");
        EXPECT_EQ(Var(n, "replyto"), "");
    }
}

TEST_F(ReaderTest, WatchTogglesTheThreadFollow) {
    int64_t area = AddArea("General");
    int64_t user = AddUser("ann", 50);
    int64_t root = Post(area, "bob", 0, "t", "x");
    int64_t reply = Post(area, "cy", 0, "Re: t", "y", root);
    Node& n = Caller(user, 50, "ann");
    n.vars["ids"] = std::to_string(reply);
    n.vars["count"] = "1";
    n.vars["pos"] = "0";
    GoToState(n, 17);
    Screen(n);
    Key(n, "W");
    EXPECT_NE(Screen(n).find("Following this thread"), std::string::npos);
    EXPECT_EQ(
        QueryInt("SELECT target FROM follows WHERE user = :u AND kind = 'thread'", {{":u", user}}),
        root);
    Key(n, "x");
    Key(n, "w");
    EXPECT_NE(Screen(n).find("Not following this thread any more."), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM follows"), 0);

    Node& guest = Caller(0, 10);
    guest.vars = n.vars;
    GoToState(guest, 17);
    std::string out = Screen(guest);
    EXPECT_EQ(out.find("[K] react"), std::string::npos);
    EXPECT_NE(out.find("[R]eply"), std::string::npos);
    Key(guest, "W");
    Key(guest, "K");
    EXPECT_EQ(guest.state, 17);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM follows"), 0);
}

TEST_F(ReaderTest, NewScanListsOnlyAboveTheMarks) {
    int64_t late = AddArea("Late", 10, 20, 0, "", "", 5);
    int64_t early = AddArea("Early", 10, 20, 0, "", "", 1);
    int64_t hidden = AddArea("Hidden", 50, 20, 0, "", "", 9);
    int64_t user = AddUser("ann", 50);
    int64_t l1 = Post(late, "bob", 0, "l1", "x");
    int64_t e1 = Post(early, "bob", 0, "e1", "x");
    int64_t l2 = Post(late, "bob", 0, "l2", "x");
    int64_t h1 = Post(hidden, "bob", 0, "h1", "x");
    int64_t e2 = Post(early, "bob", 0, "e2", "x", 0, kNow - 604800);  // a week old
    RaiseLastRead(user, late, l1);

    Node& ann = Caller(user, 50, "ann");
    GoToState(ann, 23);
    EXPECT_EQ(ListedIds(ann), std::to_string(e1) + "," + std::to_string(e2) + "," +
                                  std::to_string(l2) + "," + std::to_string(h1));
    EXPECT_EQ(Var(ann, "count"), "4");
    EXPECT_EQ(Var(ann, "readRet"), "10");
    EXPECT_EQ(ann.state, 17);
    // Reading half the scan leaves the rest for the next one.
    Key(ann, "N");
    Key(ann, "Q");
    EXPECT_EQ(ann.state, 10);
    GoToState(ann, 23);
    EXPECT_EQ(ListedIds(ann), std::to_string(l2) + "," + std::to_string(h1));
    for (int i = 0; i < 2; ++i) Key(ann, "N");
    Key(ann, "x");
    EXPECT_EQ(ann.state, 10);
    GoToState(ann, 23);
    EXPECT_NE(Screen(ann).find("You're up to date: there's nothing new."), std::string::npos);
    EXPECT_EQ(Var(ann, "next"), "10");

    // A guest gets the last seven days of the open areas, by area id.
    ExecSql("UPDATE areas SET rgroup = 'Staff' WHERE id = :a", {{":a", early}});
    int64_t e3 = Post(early, "bob", 0, "e3", "x");
    Node& guest = Caller(0, 10);
    GoToState(guest, 23);
    EXPECT_EQ(ListedIds(guest), std::to_string(l1) + "," + std::to_string(l2));
    ExecSql("UPDATE areas SET rgroup = '' WHERE id = :a", {{":a", early}});
    GoToState(guest, 23);
    EXPECT_EQ(ListedIds(guest), std::to_string(l1) + "," + std::to_string(l2) + "," +
                                    std::to_string(e1) + "," + std::to_string(e3));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM lastread WHERE user = 0"), 0);
}

// The after-log-on count and the new scan apply one read rule: what the scan would list is
// what the count says, and areas the caller can't read count for nothing.
TEST_F(ReaderTest, UnreadCountAgreesWithTheNewScanOverHiddenAreas) {
    const int64_t open = AddArea("Open", 10, 20, 0, "", "", 1);
    const int64_t high = AddArea("High", 60, 20, 0, "", "", 2);
    const int64_t staff = AddArea("Staff", 10, 20, 0, "Staff", "", 3);
    const int64_t inner = AddArea("Inner", 60, 20, 0, "Staff", "", 4);
    const int64_t o1 = Post(open, "bob", 0, "o1", "x");
    Post(open, "bob", 0, "o2", "x");
    for (int i = 0; i < 3; ++i) Post(high, "bob", 0, "h", "x");
    for (int i = 0; i < 4; ++i) Post(staff, "bob", 0, "s", "x");
    Post(inner, "bob", 0, "i", "x");
    // Held posts are not messages yet.
    ASSERT_TRUE(
        ExecSql("INSERT INTO heldposts(area, fromuser, fromname, subject, body, posted, "
                "replyto, reason) VALUES(:a, 0, 'x', 's', 'b', 0, 0, 'r')",
                {{":a", open}}));

    struct Case {
        const char* who;
        int64_t level;
        const char* group;  // joined before counting; "" none
        bool readOpen;      // the mark in Open is on its first message
        int64_t want;
    } const cases[] = {
        {"level 50, no group", 50, "", false, 2},
        {"level 50, no group, one read", 50, "", true, 1},
        {"level 60 sees High", 60, "", false, 5},
        {"in Staff, level 50", 50, "Staff", false, 6},
        {"in Staff, level 60", 60, "Staff", false, 10},
        {"group spelt otherwise", 60, "staff", false, 5},
        {"level 100 reads all", 100, "", true, 9},
    };
    int64_t n = 0;
    for (const Case& c : cases) {
        const int64_t user = AddUser("u" + std::to_string(++n), c.level);
        if (*c.group) Join(user, c.group);
        if (c.readOpen) RaiseLastRead(user, open, o1);
        EXPECT_EQ(CountUnreadMessages(user, c.level), c.want) << c.who;
        Node& node = Caller(user, c.level, "u" + std::to_string(n));
        GoToState(node, 23);
        EXPECT_EQ(VarInt(node, "count"), c.want) << c.who;
        GoToState(node, 10);
    }
    // Read everything the scan offers and the count reaches 0, as the scan says.
    const int64_t ann = AddUser("ann", 50);
    Node& node = Caller(ann, 50, "ann");
    GoToState(node, 23);
    Key(node, "N");
    Key(node, "N");
    Key(node, "x");
    EXPECT_EQ(CountUnreadMessages(ann, 50), 0);
    GoToState(node, 23);
    EXPECT_NE(Screen(node).find("You're up to date: there's nothing new."), std::string::npos);
}
