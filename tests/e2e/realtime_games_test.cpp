// Zazi Rarirav and Daruvived through the real binary: python3 callers that keep a screen
// (tests/e2e/realtime_callers.py over Debian's python3-pyte) play together, and what each one
// sees is checked there; the rows the games store are read back with the sqlite3 shell.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

const std::string kSource = ORVIK_SOURCE_DIR;

class RealtimeE2e : public ::testing::Test {
  protected:
    Board board;
    void SetUp() override { ASSERT_TRUE(board.Start()) << CapturedStderr(board.dir.path); }

    // Runs a scenario of the caller script; its output ("ok" and key=value lines).
    std::string Play(const std::string& scenario) {
        std::string output;
        const int code =
            RunProcessAndWait({"/usr/bin/python3", kSource + "/tests/e2e/realtime_callers.py",
                               std::to_string(board.port), scenario},
                              &output);
        EXPECT_EQ(code, 0) << scenario << ":\n" << output << "\nlog:\n" << board.Log();
        return output;
    }
    std::string Sql(const std::string& query) {
        std::string out =
            ShellOutput("sqlite3 '" + board.dir.path + "/data/orvik.db' \"" + query + "\"");
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }
};

TEST_F(RealtimeE2e, TwoRidersCountDownAndTheOneLeftWinsTheRound) {
    Play("grid_two");
    EXPECT_EQ(Sql("SELECT name, score FROM scores WHERE game = 'cycles'"), "Ann|1");
}

TEST_F(RealtimeE2e, ARiderIntoTheTopWallLosesToTheComputerAndNothingIsStored) {
    const std::string out = Play("grid_computer");
    EXPECT_NE(out.find("winner=Sparky"), std::string::npos) << out;
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM scores WHERE game = 'cycles'"), "0");
}

TEST_F(RealtimeE2e, SmallOrPlainScreensAndTheNinthRiderAreRefused) {
    Play("grid_refusals");
}

TEST_F(RealtimeE2e, ARiderWhoseWindowShrankIsUnseatedAfterTheRound) {
    Play("grid_naws");
}

TEST_F(RealtimeE2e, ASoloWellPlayedOutStoresItsScore) {
    const std::string out = Play("brick_solo");
    const size_t at = out.find("score=");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string score = out.substr(at + 6, out.find('\n', at) - at - 6);
    EXPECT_EQ(Sql("SELECT name, score FROM scores WHERE game = 'daruvived'"), "Gus|" + score);
}

TEST_F(RealtimeE2e, TwoWellsSideBySideTheLastOneStandingAFifthRefusedANoticeHeld) {
    Play("brick_two");
    EXPECT_EQ(Sql("SELECT name, score FROM scores WHERE game = 'daruvived-wins'"), "Ivy|1");
}

}  // namespace
