// Zuravirad through the real binary: callers on Debian's telnet, driven by pexpect
// (tests/e2e/zuravirad_callers.py), play in one galaxy; the script checks the galaxy with
// python3's sqlite3 module and what each caller sees.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

const std::string kSource = ORVIK_SOURCE_DIR;

std::string Play(Board& board, const std::string& scenario) {
    std::string output;
    const int code =
        RunProcessAndWait({"/usr/bin/python3", kSource + "/tests/e2e/zuravirad_callers.py",
                           std::to_string(board.port), board.dir.path + "/data/orvik.db", scenario},
                          &output);
    EXPECT_EQ(code, 0) << scenario << ":\n" << output << "\nlog:\n" << board.Log();
    return output;
}

TEST(ZuraviradE2e, MembersTradeWarpFoundCorporationsAndSeeEachOther) {
    Board board;
    ASSERT_TRUE(board.Start()) << CapturedStderr(board.dir.path);
    const std::string out = Play(board, "play");
    std::cout << out;
    EXPECT_NE(board.Log().find("zuravirad: a new galaxy of 120 sectors"), std::string::npos);
}

TEST(ZuraviradE2e, ASeasonEndsIntoTheHallOfFameAndANewGalaxy) {
    Board board;
    ASSERT_TRUE(board.Start("[zuravirad]\nseason_days = 1\n")) << CapturedStderr(board.dir.path);
    Play(board, "season");
    EXPECT_NE(board.Log().find("zuravirad: season 1 ended"), std::string::npos);
}

}  // namespace
