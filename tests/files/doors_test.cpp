// Door start-up material and the stdio door's key table: drop-file lines, the argument words
// with their macros, and the bytes each key name sends.
#include "files/doors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/settings.h"
#include "core/text.h"
#include "files/drop_files.h"
#include "platform/clock.h"
#include "platform/door_process.h"
#include "platform/files.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

namespace {

// Splits on CR LF and drops the line ends. Text after the last CR LF is not returned, but the
// check on start then fails, so a drop file with an unfinished last line is reported. Empty text
// gives no lines and passes.
std::vector<std::string> FileLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
}

// Each test gets a fresh raw-connection node whose fields are filled in by hand, so the values
// expected below can be traced back to SetUp.
class DoorFilesTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    Node* node = nullptr;
    void SetUp() override {
        node = &h.Open(kConnRaw);
        // The number comes back in the drop files, in the @NODE@ macro and in the log line "node
        // 3: ...".
        node->number = 3;
        node->userId = 12;
        // Three words, so the split into first and last name shows that all after the first space
        // counts as the last name.
        node->handle = "Ann Lee Smith";
        node->level = 50;
        node->ansi = 1;
        node->rows = 25;
        // With a daily limit of 0 the tests expect 9999 minutes left, in DOOR.SYS and in
        // @TIMELEFT@ alike.
        node->dailyMinutes = 0;
    }
};

TEST_F(DoorFilesTest, DropFilesHoldTheirLines) {
    const auto door = FileLines(DoorSysText(*node));
    ASSERT_EQ(door.size(), 22u);
    EXPECT_EQ(door[3], "3");
    EXPECT_EQ(door[9], "Ann Lee Smith");
    EXPECT_EQ(door[14], "50");
    // The same time left in seconds: 9999 minutes * 60 = 599940. The next line holds it in
    // minutes.
    EXPECT_EQ(door[17], "599940");
    EXPECT_EQ(door[18], "9999");
    EXPECT_EQ(door[19], "GR");
    EXPECT_EQ(door[20], "25");

    const auto info = FileLines(DorInfoText(*node));
    ASSERT_EQ(info.size(), 13u);
    EXPECT_EQ(info[6], "Ann");
    EXPECT_EQ(info[7], "Lee Smith");
    node->handle = "Solo";
    // A one-word handle has no last name. The line gets a dash instead of being left empty.
    EXPECT_EQ(FileLines(DorInfoText(*node))[7], "-");

    const auto stdio = FileLines(Door32Text(*node, 0)), sock = FileLines(Door32Text(*node, 3));
    ASSERT_EQ(stdio.size(), 11u);
    // Two lines are joined to check both at once: descriptor 0 gives "0" and "0", while descriptor
    // 3 gives "2" and then the descriptor itself.
    EXPECT_EQ(stdio[0] + stdio[1], "00");
    EXPECT_EQ(sock[0] + sock[1], "23");
    EXPECT_EQ(stdio[3].rfind("Orvik ", 0), 0u);
    EXPECT_EQ(stdio[10], "3");

    // A handle can't add lines, and non-CP437 text stays one byte a character.
    node->handle = "Evil\r\n100\x01 caf\xC3\xA9";
    const auto evil = FileLines(DoorSysText(*node));
    ASSERT_EQ(evil.size(), 22u);
    // CR, LF and the 0x01 byte are dropped, so "Evil" and "100" run together on one line. The two
    // UTF-8 bytes of the e-acute become the single CP437 byte 0x82.
    EXPECT_EQ(evil[9], "Evil100 caf\x82");
}

TEST_F(DoorFilesTest, ArgumentsAreWordsWithMacrosInside) {
    // Spaces, quotes and a semicolon in the handle would break the word apart if macros were
    // replaced before the arguments are split. @USER@ has to stay one word.
    node->handle = "Bob \"The\"; Jones";
    // Handed to the door as an absolute path: a door with its own folder runs there.
    const std::string folder =
        std::filesystem::absolute(NodeDoorFolder(*node)).lexically_normal().string();
    // The cases append file names straight to this folder, so they rely on it being absolute and
    // ending in a slash.
    ASSERT_EQ(folder.front(), '/');
    ASSERT_EQ(folder.back(), '/');
    // Quotes group words and are removed, and runs of spaces count as one separator. Empty
    // arguments give no words at all, while a quoted empty string gives one empty word.
    struct Case {
        const char* args;
        std::vector<std::string> words;
    } cases[] = {
        {"@USER@ /N@NODE@", {"Bob \"The\"; Jones", "/N3"}},
        {"", {}},
        {"  -a   \"two words\" @TIMELEFT@", {"-a", "two words", "9999"}},
        {"@DROPFILE@ @DOOR32@ x@NODEDIR@",
         {folder + "DOOR.SYS", folder + "DOOR32.SYS", "x" + folder}},
        {"\"\"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(DoorArguments(*node, c.args), c.words) << c.args;
}

TEST_F(DoorFilesTest, KeyNamesReachTheDoorAsTheirBytes) {
    int fds[2];
    // Without O_NONBLOCK the read below would hang on keys that send nothing, such as PGDN and
    // HOME.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    DoorChild child;
    child.pid = getpid();  // not a child of ours: never signalled
    child.inFd = fds[1];
    AttachStdioDoor(*node, child);
    // ENTER sends a line feed, not a carriage return. A name with no byte sequence of its own is
    // either sent as its text (F1) or swallowed (PGDN, HOME), and a UTF-8 character goes through
    // whole.
    struct Case {
        const char* key;
        std::string bytes;
    } cases[] = {
        {"ENTER", "\n"}, {"^Z", "\x1a"},   {"^C", "\x03"}, {"F1", "F1"}, {"PGDN", ""},
        {"BS", "\b"},    {"UP", "\x1b[A"}, {"TAB", "\t"},  {"x", "x"},   {"\xC3\xA9", "\xC3\xA9"},
        {"HOME", ""},    {"ESC", "\x1b"}};
    for (const Case& c : cases) {
        ForwardKeyToDoor(*node, c.key);
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        // An empty pipe makes read return -1, which is taken as "no bytes" and compared with the
        // empty string.
        EXPECT_EQ(n > 0 ? std::string(buf, static_cast<size_t>(n)) : "", c.bytes) << c.key;
    }
    StopDoor(*node);
    EXPECT_EQ(node->stdioDoor, 0);
    close(fds[0]);
}

// Pumps the node's door until it ends or two seconds pass.
void PumpUntilEnd(Node& node) {
    // Running out of rounds is not reported here, so a caller has to check stdioDoor or the output
    // itself.
    for (int i = 0; i < 200 && node.stdioDoor; ++i) {
        PumpStdioDoor(node);
        SleepMs(10);
    }
}

// The 0.3 second pauses span about thirty pump rounds, so the two bytes of the e-acute reach the
// node in separate reads. The text matches only if the first byte is held until the second
// arrives.
TEST_F(DoorFilesTest, OutputKeepsSplitCharactersStopsAtZeroAndShowsBeforeTheEnd) {
    DoorChild child;
    // "caf" + the first byte of an e-acute, a pause, its second byte; then a line cut at a zero.
    ASSERT_TRUE(StartStdioChild({"/usr/bin/python3", "-c",
                                 "import sys,time\n"
                                 "o=sys.stdout.buffer\n"
                                 "o.write(b'caf\\xc3');o.flush();time.sleep(0.3)\n"
                                 "o.write(b'\\xa9 ok\\n');o.flush();time.sleep(0.3)\n"
                                 "o.write(b'LAST\\x00hidden\\n')"},
                                "", child));
    AttachStdioDoor(*node, child);
    // Set before pumping, because the log line written when the door closes carries this name.
    node->vars["doorName"] = "Py";
    PumpUntilEnd(*node);
    EXPECT_EQ(node->stdioDoor, 0);
    const std::string out = NodeHarness::Pending(*node);
    EXPECT_NE(out.find("caf\xC3\xA9 ok"), std::string::npos) << out;
    EXPECT_NE(out.find("LAST"), std::string::npos);
    EXPECT_EQ(out.find("hidden"), std::string::npos);
    const auto lines = CaughtLog::Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "node 3: Ann Lee Smith closed door Py"),
              lines.end());
}

TEST_F(DoorFilesTest, AProgramThatCantStartSaysWhy) {
    // The script exists but is written without execute permission, so its start has to fail with a
    // different reason than the missing program does.
    const std::string script = temp.dir.string() + "/not-executable.sh";
    ASSERT_TRUE(WriteWholeFile(script, "#!/bin/sh\necho hi\n"));
    // In the last case the program is fine and only the folder is missing, so the message has to
    // name the folder and not the program.
    struct Case {
        std::vector<std::string> argv;
        std::string dir, failure;
    } cases[] = {
        {{"/nonexistent/prog"}, "", "/nonexistent/prog: No such file or directory"},
        {{script}, "", script + ": Permission denied"},
        {{"/bin/true"},
         "/nonexistent/dir",
         "can't enter /nonexistent/dir: No such file or directory"},
    };
    for (const Case& c : cases) {
        DoorChild child;
        EXPECT_FALSE(StartStdioChild(c.argv, c.dir, child)) << c.argv[0];
        EXPECT_EQ(child.failure, c.failure);
        int pair[2];
        // The socket start needs a real descriptor to hand over. A new pair is made each round,
        // and the test closes both ends after the failed start.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        DoorChild socketChild;
        EXPECT_FALSE(StartSocketChild(c.argv, c.dir, pair[1], 3, socketChild)) << c.argv[0];
        EXPECT_EQ(socketChild.failure, c.failure);
        close(pair[0]);
        close(pair[1]);
    }
    // A program that starts reports nothing, and its descriptors are only its own.
    DoorChild child;
    // A descriptor leaking from the test process into the child would raise the count that wc
    // prints above 4.
    ASSERT_TRUE(StartStdioChild({"/bin/sh", "-c", "ls /proc/self/fd | wc -l"}, "", child));
    EXPECT_EQ(child.failure, "");
    AttachStdioDoor(*node, child);
    PumpUntilEnd(*node);
    // 0, 1, 2 and the one ls opens to list them.
    EXPECT_NE(NodeHarness::Pending(*node).find("4"), std::string::npos);
}

TEST_F(DoorFilesTest, TimeUpStopsTheDoorAndEndsItsProcess) {
    DoorChild child;
    ASSERT_TRUE(StartStdioChild({FindProgram("sleep"), "30"}, "", child));
    AttachStdioDoor(*node, child);
    // One minute allowed and one used leaves nothing, so the single pump below has to stop a door
    // that would otherwise run for 30 seconds.
    node->dailyMinutes = 1;
    node->usedToday = 1;
    PumpStdioDoor(*node);
    EXPECT_EQ(node->stdioDoor, 0);
    bool ended = false;
    // The process may take a moment to go after the door is stopped. The wait is at most 300 * 10
    // ms = 3 seconds, far below the 30 seconds of sleep, so the program can't have ended by
    // itself.
    for (int i = 0; i < 300 && !ended; ++i) {
        ended = !ProcessRunning(child.pid);
        if (!ended) SleepMs(10);
    }
    EXPECT_TRUE(ended);
}

}  // namespace
