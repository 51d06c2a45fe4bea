// The Minitel service through the real binary: a python3 socket caller on the Minitel port
// browses the pages with its keypad and function keys (tests/e2e/minitel_client.py) and says
// goodbye; the call is logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = ORVIK_SOURCE_DIR;

// Row 1 of the fixture page 250 as it goes out (cursor to row 1 onwards), in hex.
const char* const kGoldenRow1 =
    "1f4141200e1b41356a201b5a2035200f1b4741202020202020202020202020202020202020202020202020202020"
    "2020202020";

void WritePage(const std::string& folder, int number, const std::string& text) {
    std::ofstream(folder + "/pages/p" + std::to_string(number) + ".tti", std::ios::binary)
        << "PN," << number << "00\r\nOL,1," << text << "\r\n";
}

}  // namespace

TEST(MinitelE2e, ACallerBrowsesWithTheKeypadAndSaysGoodbye) {
    TempFolder dir;
    fs::create_directories(dir.path + "/pages");
    fs::copy_file(kSource + "/tests/teletext/fixtures/minitel.tti",
                  dir.path + "/pages/minitel.tti");
    WritePage(dir.path, 100, "index page");
    WritePage(dir.path, 102, "directory page");
    WritePage(dir.path, 220, "green link page");
    WritePage(dir.path, 161, "stored page 161");
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"minitel_port", port}});
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs)) << CapturedStderr(dir.path);

    std::string output;
    const int code =
        RunProcessAndWait({"/usr/bin/python3", kSource + "/tests/e2e/minitel_client.py",
                           std::to_string(port), kGoldenRow1},
                          &output);
    EXPECT_EQ(code, 0) << output;
    EXPECT_TRUE(WaitForLogLine(dir.path, ": Minitel caller from 127.0.0.1", 3000));
    EXPECT_EQ(StopServer(server), 0);
}
