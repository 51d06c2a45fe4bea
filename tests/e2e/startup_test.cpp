// The real binary's command line and start-up failures.
#include "wiring/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/ini.h"
#include "support/board_db.h"
#include "support/e2e.h"

namespace {

bool IsDir(const std::string& p) {
    return std::filesystem::is_directory(p);
}
bool IsFile(const std::string& p) {
    return std::filesystem::is_regular_file(p);
}

std::string ConsoleOutput(const std::string& folder) {
    return CapturedStdout(folder) + CapturedStderr(folder);
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

const std::string kBanner = "Orvik 1.1.0 - teletext, videotex and BBS - written in C++\n";

}  // namespace

TEST(StartupE2e, HelpPrintsTheUsageLinesAndEndsWithZero) {
    std::string expected;
    for (const auto& line : UsageLines()) expected += line + "\n";
    for (const char* option : {"-h", "--help", "/?"}) {
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        // An option before the help still gives the help; nothing is written.
        EXPECT_EQ(RunServerToEnd(dir.path, {"-noconsole", option, "elsewhere.ini"}), 0) << option;
        EXPECT_EQ(CapturedStdout(dir.path), expected) << option;
        EXPECT_FALSE(IsDir(dir.path + "/data")) << option;
    }
    TempFolder dir;
    ASSERT_EQ(RunServerToEnd(dir.path, {"-h"}), 0);
    std::string out = CapturedStdout(dir.path);
    EXPECT_EQ(
        out.rfind("Orvik 1.1.0 - a teletext, videotex and BBS hybrid server, written in C++\n", 0),
        0u);
    EXPECT_NE(out.find("\nusage: orvik [config.ini]               run the server\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n       orvik -import-users <users.csv>  users from a CSV file: "
                       "handle,password,location,level,real name,email\n"),
              std::string::npos);
}

// A first start of the server in an empty folder writes the default ini, the owner's only. A
// "data" that is a file stops it at the database, before the default ports would open.
TEST(StartupE2e, FirstStartInAnEmptyFolderWritesTheDefaultIni) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::ofstream(dir.path + "/data") << "not a folder\n";
    EXPECT_EQ(RunServerToEnd(dir.path, {"-noconsole"}), 1);
    std::string expected;
    const std::string& text = DefaultConfigText();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') expected += '\r';
        expected += text[i];
    }
    EXPECT_EQ(ReadTextFile(dir.path + "/orvik.ini"), expected);
    EXPECT_EQ(Mode(dir.path + "/orvik.ini"), 0600u);
    EXPECT_NE(expected.find("[system]\r\n"), std::string::npos);
    EXPECT_NE(expected.back(), '\n');
    EXPECT_TRUE(IsDir(dir.path + "/pages"));
    const std::string console = ConsoleOutput(dir.path);
    EXPECT_NE(console.find("Orvik: can't open data/orvik.db: "), std::string::npos) << console;
    EXPECT_EQ(console.find(" is up: "), std::string::npos) << console;
}

// A mistyped option would otherwise be taken for an ini's name and start a new, open board.
TEST(StartupE2e, AMistypedOptionPrintsTheUsageAndEndsWithTwoWritingNothing) {
    std::string usage;
    for (const auto& line : UsageLines()) usage += line + "\n";
    const std::vector<std::vector<std::string>> cases = {
        {"-bogus"},
        {"-noconsole", "-Console"},
        {"orvik.ini", "--noconsole"},
        {"-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        EXPECT_EQ(RunServerToEnd(dir.path, args), 2);
        EXPECT_EQ(CapturedStdout(dir.path),
                  "Orvik: " + args.back() + " isn't an option.\n" + usage);
        EXPECT_FALSE(IsFile(dir.path + "/orvik.ini"));
        EXPECT_FALSE(IsDir(dir.path + "/data"));
        EXPECT_FALSE(IsDir(dir.path + "/pages"));
    }
}

// A database that can't be read or migrated ends the start: one console line, nothing logged,
// no listener, and the file as it was found (no migration, no backup written into it).
TEST(StartupE2e, ADatabaseThatCannotBeReadEndsTheStartAndIsLeftAsItWas) {
    struct Case {
        std::string name;
        std::function<void(const std::string& folder)> spoil;
        std::string error;
    };
    const Case cases[] = {
        {"not a database",
         [](const std::string& folder) {
             std::ofstream out(folder + "/data/orvik.db", std::ios::binary);
             for (int i = 0; i < 200; ++i) out << "This was never a database.\n";
         },
         "file is not a database"},
        // The board's own database with the pages of its areas overwritten: its schema still
        // reads, and the fault shows while the tables are brought up to date.
        {"damaged areas",
         [](const std::string& folder) {
             const int64_t pageSize = std::stoll(QueryBoardValue(folder, "PRAGMA page_size"));
             const auto roots =
                 QueryBoardDb(folder,
                              "SELECT rootpage FROM sqlite_master WHERE tbl_name = 'areas' AND "
                              "rootpage > 0");
             ASSERT_FALSE(roots.empty());
             std::fstream file(folder + "/data/orvik.db",
                               std::ios::binary | std::ios::in | std::ios::out);
             for (const auto& row : roots) {
                 file.seekp((std::stoll(row[0]) - 1) * pageSize);
                 file << std::string(static_cast<size_t>(pageSize), '\xAA');
             }
         },
         "database disk image is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string ini = WriteMinimalIni(dir.path, {});
        chmod(ini.c_str(), 0600);  // no word about the ini's mode among the lines
        // A first start makes the database (and ends: nothing to listen on).
        ASSERT_EQ(RunServerToEnd(dir.path, {ini, "-noconsole"}), 1);
        c.spoil(dir.path);
        const std::string before = ReadTextFile(dir.path + "/data/orvik.db");
        const int port = FreeTcpPort();
        WriteMinimalIni(dir.path, {{"telnet_port", port}});
        chmod(ini.c_str(), 0600);
        std::remove((dir.path + "/data/orvik.log").c_str());
        EXPECT_EQ(RunServerToEnd(dir.path, {ini, "-noconsole"}), 1);
        EXPECT_EQ(ConsoleOutput(dir.path),
                  kBanner + "Orvik: can't open data/orvik.db: " + c.error + "\n");
        EXPECT_EQ(ReadTextFile(dir.path + "/data/orvik.log"), "");
        EXPECT_TRUE(ReadTextFile(dir.path + "/data/orvik.db") == before);
        EXPECT_TRUE(ReadTextFile(dir.path + "/data/orvik.db-wal").empty());
        EXPECT_FALSE(IsDir(dir.path + "/data/backups"));
    }
}

// orvik.ini holds link passwords and the network's secret: a start names a file others can
// read, and leaves its mode to the sysop.
TEST(StartupE2e, AnIniOthersCanReadIsNamedInTheLog) {
    const std::string warning =
        "security: orvik.ini can be read by other users of this machine (mode %), and it holds "
        "passwords and secrets: chmod 600 orvik.ini";
    for (unsigned mode : {0644u, 0640u, 0604u, 0600u, 0700u}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", mode);
        SCOPED_TRACE(octal);
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        const std::string ini = WriteMinimalIni(dir.path, {});
        ASSERT_EQ(chmod(ini.c_str(), mode), 0);
        EXPECT_EQ(RunServerToEnd(dir.path, {ini, "-noconsole"}), 1);  // nothing to listen on
        std::string line = warning;
        line.replace(line.find('%'), 1, octal);
        const bool open = (mode & 044) != 0;
        EXPECT_EQ(ReadTextFile(dir.path + "/data/orvik.log").find(line) != std::string::npos, open);
        EXPECT_EQ(Mode(ini), mode);
    }
}

TEST(StartupE2e, AllPortsZeroFindsNothingToListenOnWhateverTheArgumentOrder) {
    const std::vector<std::vector<std::string>> orders = {
        {"@ini", "-noconsole"},
        {"-noconsole", "@ini"},
        {"elsewhere.ini", "@ini", "-noconsole"},  // the later ini path wins
        {"@ini", "-noconsole", "-install", "x"},  // a misplaced tool option is ignored
        {"@ini", "-font", "-bogus"},              // and so is everything after it
    };
    for (const auto& order : orders) {
        TempFolder dir;
        ASSERT_FALSE(dir.path.empty());
        std::string ini = WriteMinimalIni(dir.path, {});
        std::vector<std::string> args;
        for (const auto& a : order) args.push_back(a == "@ini" ? ini : a);
        EXPECT_EQ(RunServerToEnd(dir.path, args), 1);
        std::string console = ConsoleOutput(dir.path);
        // The ini path is only the file name once the working folder is the ini's folder.
        EXPECT_NE(console.find("nothing to listen on: check the ports in orvik.ini"),
                  std::string::npos)
            << console;
        EXPECT_EQ(console.find("This tool isn't available yet."), std::string::npos);
        EXPECT_TRUE(IsDir(dir.path + "/data"));
        EXPECT_TRUE(IsDir(dir.path + "/pages"));
        EXPECT_TRUE(IsFile(dir.path + "/data/orvik.db"));
        EXPECT_NE(ReadTextFile(dir.path + "/data/orvik.log")
                      .find("nothing to listen on: check the ports in orvik.ini"),
                  std::string::npos);
    }
}

TEST(StartupE2e, AnIniInAMissingFolderEndsWithOne) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    std::string folder = dir.path + "/no/such/";
    EXPECT_EQ(RunServerToEnd(dir.path, {folder + "orvik.ini", "-noconsole"}), 1);
    std::string out = CapturedStdout(dir.path);
    EXPECT_NE(out.find("There's no folder " + folder + "\n"), std::string::npos) << out;
    EXPECT_FALSE(IsDir(dir.path + "/no"));
    EXPECT_FALSE(IsDir(dir.path + "/data"));
}

TEST(StartupE2e, AToolAsFirstArgumentRunsWithoutTheBanner) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    WriteMinimalIni(dir.path, {});
    EXPECT_EQ(RunServerToEnd(dir.path, {"-font", "mosaic.ttf"}), 0);
    std::string out = CapturedStdout(dir.path);
    EXPECT_EQ(out.find("written in"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("Wrote mosaic.ttf (", 0), 0u) << out;
    // The tool runs after the folders are made, and never opens the log.
    EXPECT_TRUE(IsDir(dir.path + "/data"));
    EXPECT_FALSE(IsFile(dir.path + "/data/orvik.log"));
}

TEST(StartupE2e, ARunningServerStopsCleanlyOnSigterm) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    int port = FreeTcpPort();
    ASSERT_GT(port, 0);
    WriteMinimalIni(dir.path, {{"telnet_port", port}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_GT(server.pid, 0);
    bool up = false;
    for (int waited = 0; waited < 10000 && !up; waited += 50) {
        if (WaitForExit(server, 50) >= 0) break;
        // With the console screen off every log line is on the console too.
        up = ConsoleOutput(dir.path).find(" is up: ") != std::string::npos;
    }
    ASSERT_TRUE(up) << ConsoleOutput(dir.path);
    EXPECT_NE(ConsoleOutput(dir.path).find("E2E Test BBS is up: 32 nodes"), std::string::npos);
    TcpClient client;
    EXPECT_TRUE(client.Connect(port, 2000));
    EXPECT_EQ(StopServer(server), 0);
    EXPECT_TRUE(client.WaitForClose(2000));
    const std::string log = ReadTextFile(dir.path + "/data/orvik.log");
    EXPECT_NE(log.find(" the BBS stopped on SIGTERM\r\n"), std::string::npos) << log;
}
