// What the board says it saved is saved, with the real binary over telnet: callers post and
// mail while data/ (a small tmpfs) fills up and is freed again, across a clean stop and a
// kill -9; writes behind another process's lock on the database (the sqlite3 shell); the file
// alone after SIGTERM; owner-only files; and a start on a read-only data folder. Tests that
// need to mount are skipped where this process may not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace fs = std::filesystem;

namespace {

// A mount on a folder of a test board, taken away again when the object goes.
struct Mount {
    std::string path;
    bool mounted = false;
    bool Tmpfs(const std::string& where, const std::string& size) {
        path = where;
        mounted =
            mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) == 0;
        return mounted;
    }
    bool ReadOnly(const std::string& where) {
        path = where;
        mounted = mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0;
        return mounted && mount(nullptr, where.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                                nullptr) == 0;
    }
    void Undo() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
        mounted = false;
    }
    ~Mount() { Undo(); }
};

unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Fills the file system under path with one file, down to the last byte it takes.
void FillDisk(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string chunk(65536, 'x');
    for (size_t size = chunk.size(); size >= 1; size /= 2)
        while (write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    close(fd);
}

// How a save ended, as the caller read it.
struct Outcome {
    bool saved = false;     // "Posted in General." or "Sent to ..."
    bool failed = false;    // "It couldn't be saved."
    bool restored = false;  // the editor opened with a kept text
};

// From the area menu (a post) or the mailbox prompt (a mail to Alice): writes one line in the
// line editor and saves it; back at the same prompt afterwards.
Outcome Write(Caller& c, bool post, const std::string& subject) {
    Outcome out;
    if (post) {
        if (!c.Answer("P", "To (Enter for All): ") || !c.Answer("\r", "Subject: ")) return out;
    } else {
        if (!c.Answer("S\r", "Send to (a handle): ") || !c.Answer("alice\r", "Subject: "))
            return out;
    }
    if (!c.Answer(subject + "\r", "Writing to ")) return out;
    out.restored = c.Screen().find("Your call ended while you were writing") != std::string::npos;
    if (!c.Answer("text of " + subject + "\r/S\r", "Press a key")) return out;
    const std::string said = c.Screen();
    out.saved = said.find(post ? "Posted in General." : "Sent to Alice.") != std::string::npos;
    out.failed = said.find("It couldn't be saved.") != std::string::npos;
    EXPECT_NE(out.saved, out.failed) << said;
    c.Answer(" ", post ? "[P] Post a message" : "Number to read, S send, Q quit: ");
    return out;
}

struct Written {
    std::vector<std::string> posts, mails;  // acknowledged
    std::vector<std::string> lost;          // said they couldn't be saved
};

// One post by the poster and one mail by the mailer, noted by outcome.
void WriteBoth(Caller& poster, Caller& mailer, const std::string& tag, Written& w,
               bool expectRestored = false) {
    for (bool post : {true, false}) {
        const std::string subject = (post ? "Post " : "Mail ") + tag;
        const Outcome o = Write(post ? poster : mailer, post, subject);
        if (expectRestored) {
            EXPECT_TRUE(o.restored) << subject << ": the lost text came back";
        }
        if (o.saved) (post ? w.posts : w.mails).push_back(subject);
        if (o.failed) w.lost.push_back(subject);
    }
}

void ExpectStored(const std::string& folder, const Written& w) {
    BoardDb db(folder);
    EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok");
    for (const auto& s : w.posts)
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = '" + s + "'"), 1) << s;
    for (const auto& s : w.mails)
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM mail WHERE subject = '" + s + "'"), 1) << s;
    for (const auto& s : w.lost) {
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = '" + s + "'"), 0) << s;
        EXPECT_EQ(db.Int("SELECT COUNT(*) FROM mail WHERE subject = '" + s + "'"), 0) << s;
    }
}

// Alice in General's menu, Bobby at his mailbox prompt.
bool Seat(Caller& alice, Caller& bobby, int port, bool join) {
    return alice.Connect(port, Probes::kXtermPlain) &&
           (join ? alice.Join("Alice") : alice.LogOn("Alice")) &&
           bobby.Connect(port, Probes::kXtermPlain) &&
           (join ? bobby.Join("Bobby") : bobby.LogOn("Bobby")) &&
           alice.Answer("M", "Area number, N new scan, Q quit: ") &&
           alice.Answer("2\r", "[P] Post a message") &&
           bobby.Answer("E", "Number to read, S send, Q quit: ");
}

}  // namespace

TEST(DatabaseE2e, AFullDiskLosesNothingAcknowledgedAndSavingWorksAgainOnceFreed) {
    Board board;
    const std::string data = board.dir.path + "/data";
    ASSERT_TRUE(fs::create_directory(data));
    Mount disk;
    if (!disk.Tmpfs(data, "8m")) GTEST_SKIP() << "this process may not mount a tmpfs";
    ASSERT_TRUE(board.Start());
    Written w;
    {
        Caller alice, bobby;
        ASSERT_TRUE(Seat(alice, bobby, board.port, true));
        WriteBoth(alice, bobby, "before", w);
        ASSERT_EQ(w.lost.size(), 0u);

        FillDisk(data + "/filler");
        for (int i = 1; i <= 3; ++i) WriteBoth(alice, bobby, "full " + std::to_string(i), w);
        EXPECT_FALSE(w.lost.empty()) << "nothing failed on a full disk";
        const size_t lost = w.lost.size();

        // Space again: no restart, the kept texts come back, and everything is stored.
        fs::remove(data + "/filler");
        WriteBoth(alice, bobby, "freed", w, /*expectRestored=*/true);
        WriteBoth(alice, bobby, "after", w);
        EXPECT_EQ(w.lost.size(), lost);
    }
    EXPECT_EQ(board.Stop(), 0);
    EXPECT_FALSE(fs::exists(data + "/orvik.db-wal") && fs::file_size(data + "/orvik.db-wal") > 0);
    ExpectStored(board.dir.path, w);

    // Once more after a restart, ended by kill -9: the database is whole and holds every row.
    board.server = StartServer(board.dir.path);
    ASSERT_TRUE(WaitForLogCount(board.dir.path, "is up:", 2, kBoardUpMs));
    {
        Caller alice, bobby;
        ASSERT_TRUE(Seat(alice, bobby, board.port, false));
        WriteBoth(alice, bobby, "before the kill", w);
    }
    ASSERT_EQ(kill(board.server.pid, SIGKILL), 0);
    EXPECT_EQ(WaitForExit(board.server, 5000), 128 + SIGKILL);
    ExpectStored(board.dir.path, w);
}

TEST(DatabaseE2e, ALockedDatabaseWaitsBrieflyThenSaysItCouldNotSaveWithoutHoldingOthers) {
    Board board;
    ASSERT_TRUE(board.Start());
    const std::string dbPath = board.dir.path + "/data/orvik.db";
    {
        Caller alice;
        ASSERT_TRUE(alice.Connect(board.port, Probes::kXtermPlain));
        ASSERT_TRUE(alice.Join("Alice"));
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath.c_str(), &other), SQLITE_OK);
    auto holdFor = [&](int ms) {
        EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        return std::thread([&, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
    };

    // Held for 200 ms while Alice logs on and while she saves: both rows are stored.
    Caller alice;
    ASSERT_TRUE(alice.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(alice.Answer("Alice\r", "Password: "));
    std::thread release = holdFor(200);
    ASSERT_TRUE(alice.Type(std::string(kCallerPassword) + "\r"));
    release.join();
    for (int i = 0; i < 5 && !alice.See("Main ", 1500); ++i) {
        if (alice.client.received.find("Press a key") == std::string::npos) continue;
        alice.Drop();
        alice.Type(" ");
    }
    ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(alice.Answer("2\r", "[P] Post a message"));
    ASSERT_TRUE(alice.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(alice.Answer("\r", "Subject: "));
    ASSERT_TRUE(alice.Answer("Brief lock\r", "Writing to "));
    release = holdFor(200);
    ASSERT_TRUE(alice.Answer("words\r/S\r", "Posted in General."));
    release.join();
    sqlite3_close(other);
    ASSERT_TRUE(alice.Answer(" ", "[P] Post a message"));
    BoardDb db(board.dir.path);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM callers WHERE name = 'Alice'"), 2);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = 'Brief lock'"), 1);

    // The sqlite3 shell holds it for 10 s: the post fails as a failure and keeps its text, and
    // a second caller's echo goes on meanwhile.
    Caller bobby;
    ASSERT_TRUE(bobby.Connect(board.port, Probes::kXtermPlain));
    ASSERT_TRUE(bobby.Join("Bobby"));
    ASSERT_TRUE(bobby.Answer("E", "Number to read, S send, Q quit: "));
    ASSERT_TRUE(bobby.Answer("S\r", "Send to (a handle): "));
    const pid_t shell = fork();
    if (shell == 0) {
        // A busy time-out, so a moment's lock of the board's or the probe's doesn't stop it.
        execlp("sqlite3", "sqlite3", "-cmd", ".timeout 5000", dbPath.c_str(), "BEGIN EXCLUSIVE;",
               "INSERT INTO stats(key, value) VALUES('held', '1');", ".shell sleep 10", "COMMIT;",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(shell, 0);
    bool held = false;
    for (int i = 0; i < 250 && !held; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sqlite3* probe = nullptr;
        sqlite3_open(dbPath.c_str(), &probe);
        held = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
        sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(probe);
    }
    ASSERT_TRUE(held) << "the sqlite3 shell never took the lock";

    ASSERT_TRUE(alice.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(alice.Answer("\r", "Subject: "));
    ASSERT_TRUE(alice.Answer("Long lock\r", "Writing to "));
    ASSERT_TRUE(alice.Type("kept words\r/S\r"));
    int64_t slowest = 0;
    for (int i = 0; i < 8; ++i) {
        bobby.Drop();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(bobby.Type("x"));
        ASSERT_TRUE(bobby.client.ReadUntil("x", 3000));
        slowest = std::max<int64_t>(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_LT(slowest, 1500) << "an echo waited for the lock";
    ASSERT_TRUE(alice.WaitFor("It couldn't be saved.", 3000));
    EXPECT_EQ(alice.Screen().find("Posted in"), std::string::npos);
    kill(shell, SIGKILL);
    waitpid(shell, nullptr, 0);

    // The lock gone: the next editor opens with the kept text and saves it.
    ASSERT_TRUE(alice.Answer(" ", "[P] Post a message"));
    ASSERT_TRUE(alice.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(alice.Answer("\r", "Subject: "));
    ASSERT_TRUE(alice.Answer("Long lock again\r", "Writing to "));
    EXPECT_NE(alice.Screen().find("Your call ended while you were writing a message (to All, "
                                  "\"Long lock\")"),
              std::string::npos)
        << alice.Screen();
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in General."));
    EXPECT_EQ(db.Text("SELECT body FROM messages WHERE subject = 'Long lock again'"),
              "kept words\n");
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM messages WHERE subject = 'Long lock'"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM stats WHERE key = 'held'"), 0);
    EXPECT_EQ(board.Stop(), 0);
}

TEST(DatabaseE2e, AfterSigtermTheFileAloneIsWholeAndTheBoardsFilesAreOwnerOnly) {
    Board board;
    ASSERT_TRUE(board.Start());
    const std::string data = board.dir.path + "/data";
    {
        Caller alice;
        ASSERT_TRUE(alice.Connect(board.port, Probes::kXtermPlain));
        ASSERT_TRUE(alice.Join("Alice"));
        ASSERT_TRUE(alice.StartPost(2));
        ASSERT_TRUE(alice.Answer("Kept\r", " 1: "));
        ASSERT_TRUE(alice.Answer("a line\r", " 2: "));
        alice.client.Close();  // in the editor: a draft
    }
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "Alice's unfinished message is kept", 5000));
    const std::string draft = data + "/drafts/1.txt";
    ASSERT_TRUE(fs::exists(draft));
    for (const std::string& file : {data + "/orvik.db", data + "/orvik.db-wal",
                                    data + "/orvik.db-shm", data + "/orvik.log", draft})
        EXPECT_EQ(Mode(file), 0600u) << file;
    for (const std::string& folder : {data, data + "/drafts"})
        EXPECT_EQ(Mode(folder), 0700u) << folder;

    std::vector<std::vector<std::string>> tables, users;
    {
        BoardDb live(board.dir.path, /*readOnly=*/true);
        tables = live.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        users = live.Rows("SELECT id, handle, level FROM users");
    }
    EXPECT_EQ(board.Stop(), 0);
    TempFolder elsewhere;
    ASSERT_TRUE(fs::create_directory(elsewhere.path + "/data"));
    fs::copy_file(data + "/orvik.db", elsewhere.path + "/data/orvik.db");
    EXPECT_GT(tables.size(), 20u);
    EXPECT_EQ(QueryBoardDb(elsewhere.path,
                           "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              tables);
    EXPECT_EQ(QueryBoardDb(elsewhere.path, "SELECT id, handle, level FROM users"), users);
    EXPECT_EQ(QueryBoardValue(elsewhere.path, "SELECT COUNT(*) FROM areas"), "5");
    EXPECT_EQ(QueryBoardValue(elsewhere.path, "SELECT COUNT(*) FROM callers"), "1");
}

TEST(DatabaseE2e, AStartOnAReadOnlyDataFolderSaysNothingWillBeSaved) {
    Board board;
    ASSERT_TRUE(board.Start());
    ASSERT_EQ(board.Stop(), 0);
    const std::string data = board.dir.path + "/data";
    Mount readOnly;
    if (geteuid() == 0) {
        if (!readOnly.ReadOnly(data)) GTEST_SKIP() << "this process may not mount";
    } else {
        ASSERT_EQ(chmod((data + "/orvik.db").c_str(), 0400), 0);
        ASSERT_EQ(chmod(data.c_str(), 0500), 0);
    }
    board.server = StartServer(board.dir.path);
    bool up = false;
    for (int i = 0; i < kBoardUpMs / 100 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        up = CapturedStdout(board.dir.path).find("is up:") != std::string::npos;
    }
    const std::string out = CapturedStdout(board.dir.path);
    EXPECT_TRUE(up) << out;
    EXPECT_NE(out.find("database: data/orvik.db is read-only: nothing will be saved"),
              std::string::npos)
        << out;
    EXPECT_EQ(board.Stop(), 0);
    readOnly.Undo();
    chmod(data.c_str(), 0700);
}
