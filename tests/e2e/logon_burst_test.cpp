// Many callers logging on at the same moment, through the real binary: the password checks run
// beside the loop, so a bystander typing meanwhile keeps a quick echo and everyone gets in.
#include "support/logon_burst.h"

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/passwords.h"
#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

TEST(LogonBurstE2e, SixtyThreeLogOnsAtOnceLeaveABystandersEchoQuick) {
    constexpr int kCallers = 63;  // and the bystander: the 64 nodes a board can have
    Board board;
    ASSERT_TRUE(board.StartSeeded([&board](BoardDb& db) {
        const std::string ini = board.dir.path + "/orvik.ini";
        std::string text = ReadTextFile(ini);
        text.insert(text.find("[system]\r\n") + 10, "max_nodes = 64\r\n");
        std::ofstream(ini, std::ios::binary) << text;
        // Real cost-10 hashes: one made here, the board checks each of them.
        EXPECT_TRUE(SeedLogonBurstUsers(db.db, kCallers, HashPassword(kBurstPassword)));
    }));
    const LogonBurstFigures f = RunLogonBurst(board.port, kCallers, true);
    ASSERT_EQ(f.error, "") << board.Log();
    ASSERT_EQ(f.logonMs.size(), static_cast<size_t>(kCallers));
    ASSERT_FALSE(f.echoMs.empty());
    // Checked on the loop, 63 hashes of ~70 ms would hold the first echo for seconds (and the
    // bystander would get one key in). p90 rather than the maximum: one stall of a busy machine
    // is not the fault looked for.
    EXPECT_LT(PercentileOf(f.echoMs, 90), 400.0)
        << f.echoMs.size() << " echoes during a burst of " << f.burstMs << " ms, p50 "
        << PercentileOf(f.echoMs, 50) << " ms, max " << PercentileOf(f.echoMs, 100) << " ms";
    const std::string log = board.Log();
    EXPECT_EQ(CountOf(log, " logged in (telnet, 127.0.0.1)"), kCallers);
    EXPECT_EQ(CountOf(log, "wrong password"), 0);
}

}  // namespace
