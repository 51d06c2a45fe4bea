// The sysop's tools through the real binary: the sysop menu over telnet with a co-sysop's
// limits, broadcasts, groups, a new area, the log, held posts and kicks; the scheduler's timed
// message and program start; and the daily backup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process.h"
#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {
// Local time, because the minute and hour the tests write into the ini come from here and must
// match the clock the board's schedule goes by.
struct tm LocalNow() {
    const time_t t = time(nullptr);
    struct tm lt {};
    localtime_r(&t, &lt);
    return lt;
}

// Waits, when the minute is about to turn, until it has, so a test that names the current
// minute gets a whole one.
void AvoidMinuteTurn(int lastSafeSecond) {
    // With 50, a call at second 51 or later sleeps on until the next minute starts; at 50 or
    // earlier it goes straight through, with over nine seconds of the minute left.
    while (LocalNow().tm_sec > lastSafeSecond)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

std::string AllLogs(const std::string& folder) {
    return AllLogText(folder);
}

std::string Today() {
    const struct tm lt = LocalNow();
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &lt);
    return buf;
}

void SeedSysopBoard(BoardDb& db) {
    db.User(11, "Root", 100);
    db.User(12, "Co", 90);
    db.User(13, "Ann", 50);
    db.Area(21, "Talk", 1);
    db.Exec("UPDATE areas SET moderated = 1 WHERE id = 21");
    // The second body hides two terminal sequences inside "Hi there": a window title (ESC ]0; up
    // to BEL) and a request for the cursor position (ESC [6n). The sysop menu test checks that
    // neither reaches the reader's screen.
    db.Exec(
        "INSERT INTO heldposts(id, area, fromuser, fromname, toname, subject, body, posted, "
        "replyto, reason) VALUES"
        "(1, 21, 13, 'Ann', 'All', 'First', 'first body', 0, 0, 'moderated'),"
        "(2, 21, 13, 'Ann', 'All', 'Second', 'Hi' || char(27) || ']0;owned' || char(7) || "
        "' there' || char(27) || '[6n', 0, 0, 'moderated'),"
        "(3, 21, 13, 'Ann', 'All', 'Third', 'third body', 0, 0, 'word filter')");
}
}  // namespace

TEST(SysopE2e, SysopMenuOverTelnet) {
    Board board;
    ASSERT_TRUE(board.StartSeeded(SeedSysopBoard));
    BoardDb db(board.dir.path);
    const std::string rootPass = db.Text("SELECT pass FROM users WHERE id = 11");

    // The order of the calls matters: Ann comes on third, which makes her the node 3 that is
    // kicked further down. The steps also build on one another, as with the level Co gives her.
    Caller root, co, ann;
    ASSERT_TRUE(root.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(root.LogOn("Root"));
    ASSERT_TRUE(co.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(co.LogOn("Co"));
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Ann"));

    // A co-sysop can't touch the sysop's level or password, and gives 99 to a user below.
    ASSERT_TRUE(co.Answer("!", "Held messages (3)"));
    ASSERT_TRUE(co.Answer("U", "Which user (handle): "));
    ASSERT_TRUE(co.Answer("Root\r", "User: Root"));
    ASSERT_TRUE(co.Answer("L", "New level (1-100): "));
    ASSERT_TRUE(co.Answer("20\r", "User: Root"));
    ASSERT_TRUE(co.Answer("P", "New password: "));
    ASSERT_TRUE(co.Answer("hijack\r", "User: Root"));
    // The prompts were the usual ones and the user's screen simply came back, so only the stored
    // row proves that both changes were refused.
    EXPECT_EQ(db.Int("SELECT level FROM users WHERE id = 11"), 100);
    EXPECT_EQ(db.Text("SELECT pass FROM users WHERE id = 11"), rootPass);
    ASSERT_TRUE(co.Answer("Q", "Held messages"));
    ASSERT_TRUE(co.Answer("U", "Which user (handle): "));
    ASSERT_TRUE(co.Answer("Ann\r", "User: Ann"));
    ASSERT_TRUE(co.Answer("L", "New level (1-100): "));
    // 99 is more than Co's own 90 but still under the sysop's 100.
    ASSERT_TRUE(co.Answer("99\r", "Level 99"));
    EXPECT_EQ(db.Int("SELECT level FROM users WHERE id = 13"), 99);

    // A broadcast over the other caller's prompt.
    ASSERT_TRUE(root.Answer("!", "Sysop menu"));
    ASSERT_TRUE(root.Answer("B", "Message for everyone: "));
    // Done before Root presses Enter: the broadcast can arrive at once, so nothing may touch Ann's
    // side between the sending and the wait.
    ann.Drop();
    ASSERT_TRUE(root.Type("Hello all\r"));
    EXPECT_TRUE(ann.WaitFor("** Sysop: Hello all **"));

    // Groups, a new area and the log.
    ASSERT_TRUE(root.Answer("U", "Which user (handle): "));
    ASSERT_TRUE(root.Answer("Ann\r", "User: Ann"));
    ASSERT_TRUE(root.Answer("G", "Groups, separated by commas"));
    // Blanks are trimmed, empty entries dropped and B taken as a repeat of b, so five entries
    // leave two groups.
    ASSERT_TRUE(root.Answer("a, b, B, , \r", "Groups a, b"));
    EXPECT_EQ(db.Rows("SELECT grp FROM usergroups WHERE user = 13 ORDER BY grp"),
              (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
    ASSERT_TRUE(root.Answer("Q", "Sysop menu"));
    ASSERT_TRUE(root.Answer("A", "New area: "));
    // The bar parts the name from the description.
    ASSERT_TRUE(root.Answer("General Chat|Talk about anything\r", "Area added."));
    EXPECT_EQ(db.Text("SELECT name || '/' || description FROM areas ORDER BY sort DESC, id DESC "
                      "LIMIT 1"),
              "General Chat/Talk about anything");
    ASSERT_TRUE(root.Answer(" ", "Sysop menu"));
    ASSERT_TRUE(root.Answer("L", "The log"));
    // The log keeps the list as Root typed it, not the tidied "a, b".
    EXPECT_TRUE(root.WaitFor("sysop Root set Ann's groups to a, b, B, ,"));
    ASSERT_TRUE(root.Answer("Q", "Sysop menu"));

    // Held posts: approve the first, wrap round with N, turn one down with a reason.
    ASSERT_TRUE(root.Answer("H", "Held messages (3 waiting)"));
    EXPECT_TRUE(root.WaitFor("First"));
    // Emptied here so that the two searches for escape sequences below cover what is drawn from
    // the second post on.
    root.client.received.clear();
    ASSERT_TRUE(root.Answer("A", "Re   Second"));
    // "Hi" and " there" meet only if the whole title sequence goes, its text "0;owned" included;
    // taking out just the ESC would leave that text between them.
    EXPECT_TRUE(root.WaitFor("Hi there"));
    EXPECT_EQ(root.client.received.find("\x1b]"), std::string::npos);
    // A terminal answers this request by itself, and the answer would come back to the board as if
    // Root had typed it.
    EXPECT_EQ(root.client.received.find("\x1b[6n"), std::string::npos);
    ASSERT_TRUE(root.Answer("N", "Re   Third"));
    ASSERT_TRUE(root.Answer("N", "Re   Second"));  // from the newest back to the oldest
    ASSERT_TRUE(root.Answer("N", "Re   Third"));
    ASSERT_TRUE(root.Answer("R", "Why (for its writer; Enter: no reason): "));
    // With Third gone, Second is the one post left. Q then leaves it undecided, which is why the
    // mail check below finds two letters and not three.
    ASSERT_TRUE(root.Answer("Off topic\r", "Re   Second"));
    ASSERT_TRUE(root.Answer("Q", "Sysop menu"));
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = 'First' AND area = 21"), 1);
    EXPECT_EQ(db.Rows("SELECT subject, body FROM mail WHERE touser = 13 AND fromuser = 0 "
                      "ORDER BY id"),
              (std::vector<std::vector<std::string>>{
                  {"Your message was approved", "Your message \"First\" is now in Talk.\n"},
                  {"Your message wasn't approved",
                   "Your message \"Third\" wasn't approved by the sysop.\nWhy: Off topic\n"}}));

    // K throws Ann (node 3) off.
    ASSERT_TRUE(root.Answer("K", "Node to kick off: "));
    ann.Drop();
    ASSERT_TRUE(root.Type("3\r"));
    EXPECT_TRUE(ann.WaitFor("** The sysop has ended your call. **"));
    EXPECT_TRUE(ann.client.WaitForClose(7000));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "sysop Root kicked node 3", 3000));

    // Ann's new level holds at her next call.
    Caller again;
    again.name = "Ann again";
    ASSERT_TRUE(again.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(again.LogOn("Ann"));
    EXPECT_TRUE(again.Answer("!", "Sysop menu"));
}

TEST(SysopE2e, ScheduledMessageReachesAMemberAndRunsOncePerHour) {
    AvoidMinuteTurn(50);
    char ini[128];
    // The next minute, so that Ann has time to log on before the event is due. The remainder
    // handles the end of the hour: minute 59 gives (59 + 1) % 60 = 0, written ":00".
    std::snprintf(ini, sizeof ini, "[schedule]\nevent1 = :%02d, hourly, message, Hello\n",
                  (LocalNow().tm_min + 1) % 60);
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) { db.User(11, "Ann", 50); }, ini));
    EXPECT_TRUE(WaitForLogLine(board.dir.path, "schedule: 1 event", 1000));

    Caller ann;
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Ann"));
    ann.Drop();
    // The event is less than two minutes' turn away, at most about 60 seconds, so 70 leaves some
    // slack.
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "schedule: event1 (message): said: Hello", 70000));
    EXPECT_TRUE(ann.WaitFor("** Hello **"));
    ASSERT_EQ(board.Stop(), 0);

    // A restart within the hour doesn't run it again.
    board.server = StartServer(board.dir.path);
    // The log still has the first start's line, so the second start is up only when the count
    // reaches 2.
    for (int i = 0; i < kBoardUpMs / 100 && CountOf(AllLogs(board.dir.path), "is up:") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(CountOf(AllLogs(board.dir.path), "is up:"), 2);
    // Time for the scheduler to look at the event again; a count taken at once would pass even if
    // a second run were about to come.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    EXPECT_EQ(CountOf(AllLogs(board.dir.path), "schedule: event1 (message)"), 1);
    ASSERT_EQ(board.Stop(), 0);
}

TEST(SysopE2e, RunStartsAProgramWithItsArgumentsAndLeavesNoZombie) {
    AvoidMinuteTurn(50);
    char ini[128];
    // The current minute, so the event is due as soon as the board is up.
    std::snprintf(ini, sizeof ini, "[schedule]\nwrite = :%02d, hourly, run, ./writer.sh one two\n",
                  LocalNow().tm_min);
    Board board;
    const std::string folder = board.dir.path;
    ASSERT_FALSE(folder.empty());
    {
        // The inner block closes the stream before the board starts: the text is then on file, and
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream script(folder + "/writer.sh");
        script << "#!/bin/sh\necho \"$1 $2\" > args.txt\n";
    }
    chmod((folder + "/writer.sh").c_str(), 0755);
    ASSERT_TRUE(board.Start(ini));
    ASSERT_TRUE(WaitForLogLine(folder, "schedule: write (run): started ./writer.sh one two", 3000));
    // The log line tells of the start, not the end, so the script's output may come a little
    // later.
    for (int i = 0; i < 50 && ReadTextFile(folder + "/args.txt").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // This also proves that the arguments arrive separately: as a single argument "one two", $2
    // would be empty and echo would leave a blank before the line end.
    EXPECT_EQ(ReadTextFile(folder + "/args.txt"), "one two\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string children;
    // The exit code is left unchecked because ps reports failure when it finds no children, which
    // is a good result here.
    RunProcessAndWait({"ps", "-o", "stat=", "--ppid", std::to_string(board.server.pid)}, &children);
    EXPECT_EQ(children.find('Z'), std::string::npos) << children;
}

TEST(SysopE2e, DailyBackupAtItsHour) {
    // Together with the wait for minute 59 to pass, this keeps the hour, and so the date in the
    // file name, from turning during the test.
    AvoidMinuteTurn(50);
    while (LocalNow().tm_min == 59) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Board board;
    const std::string backups = board.dir.path + "/data/backups/";
    std::filesystem::create_directories(backups);
    // With keep = 2, today's backup makes three files, so the oldest, 2000-01-01, has to go.
    for (const char* old : {"orvik-2000-01-01.db", "orvik-2000-01-02.db"})
        std::ofstream(backups + old) << "old";
    char ini[128];
    std::snprintf(ini, sizeof ini, "[backup]\nhour = %d\nkeep = 2\n", LocalNow().tm_hour);
    ASSERT_TRUE(board.Start(ini));
    const std::string path = backups + "orvik-" + Today() + ".db";
    // The log gives the path relative to the board's folder; the + 1 skips the slash as well.
    ASSERT_TRUE(
        WaitForLogLine(board.dir.path, "backup: " + path.substr(board.dir.path.size() + 1), 5000))
        << board.Log();
    std::string out;
    EXPECT_EQ(RunProcessAndWait({"sqlite3", path,
                                 "pragma integrity_check; SELECT COUNT(*) FROM "
                                 "areas; SELECT COUNT(*) FROM messages;"},
                                &out),
              0);
    BoardDb db(board.dir.path);
    // The copy must pass SQLite's own check and hold as many areas and messages as the live
    // database.
    EXPECT_EQ(out, "ok\n" + std::to_string(db.Int("SELECT COUNT(*) FROM areas")) + "\n" +
                       std::to_string(db.Int("SELECT COUNT(*) FROM messages")) + "\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(backups))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, while names with year, month and day sort by date.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"orvik-2000-01-02.db", "orvik-" + Today() + ".db"}));
    // The folder was made above with default rights, so the board itself must have narrowed it to
    // its owner.
    EXPECT_EQ(std::filesystem::status(backups).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    // A backup folder whose name a plain file has.
    Board blocked;
    std::filesystem::create_directories(blocked.dir.path + "/data");
    std::ofstream(blocked.dir.path + "/data/backups") << "in the way";
    ASSERT_TRUE(blocked.Start(ini));
    // The board has to start all the same and only log the failure. The match stops at the
    // bracket, leaving the reason's wording open.
    EXPECT_TRUE(WaitForLogLine(blocked.dir.path, "backup: it failed (", 5000));
}
