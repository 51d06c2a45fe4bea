// The real binary's command line and start-up failures.
#include "wiring/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ini.h"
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

// The default ini is written before a tool runs, so a tool started in an empty folder shows the
// first-start files without opening the default ports.
TEST(StartupE2e, FirstStartInAnEmptyFolderWritesTheDefaultIni) {
    TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    EXPECT_EQ(RunServerToEnd(dir.path, {"-hatch", "TAG", "none.zip"}), 1);
    std::string expected;
    const std::string& text = DefaultConfigText();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') expected += '\r';
        expected += text[i];
    }
    EXPECT_EQ(ReadTextFile(dir.path + "/orvik.ini"), expected);
    EXPECT_NE(expected.find("[system]\r\n"), std::string::npos);
    EXPECT_NE(expected.back(), '\n');
    EXPECT_TRUE(IsDir(dir.path + "/data"));
    EXPECT_TRUE(IsDir(dir.path + "/pages"));
}

TEST(StartupE2e, AllPortsZeroFindsNothingToListenOnWhateverTheArgumentOrder) {
    const std::vector<std::vector<std::string>> orders = {
        {"@ini", "-noconsole"},
        {"-noconsole", "@ini"},
        {"elsewhere.ini", "@ini", "-noconsole"},  // the later ini path wins
        {"@ini", "-noconsole", "-install", "x"},  // a misplaced tool option is ignored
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
}
