// An emulated baud rate through the real loop: a member set to 9600 baud gets 960 bytes a
// second as a steady stream, which only holds when the loop wakes for each byte the pacing
// allows instead of sleeping until some other event.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(PacingE2e, NineThousandSixHundredBaudGivesNineHundredSixtyBytesASecond) {
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Modem", 50);
        db.Exec("UPDATE users SET baud = 9600 WHERE id = 11");
    }));
    Caller c;
    ASSERT_TRUE(c.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(c.LogOn("Modem"));
    c.Rest(2500);  // the rest of the menu, at 9600 baud

    // Two menu screens: after the second's worth saved up at the start, a steady stream.
    c.Drop();
    ASSERT_TRUE(c.Type("??"));
    std::vector<std::pair<double, size_t>> arrivals;  // ms since the first byte, bytes so far
    Clock::time_point first{};
    const auto deadline = Clock::now() + std::chrono::seconds(6);
    while (Clock::now() < deadline && c.client.ReadSome(1000)) {
        if (arrivals.empty()) first = Clock::now();
        arrivals.emplace_back(
            std::chrono::duration<double, std::milli>(Clock::now() - first).count(),
            c.client.received.size());
        if (arrivals.back().first > 3000) break;
    }
    ASSERT_FALSE(arrivals.empty());
    // Bytes between 1.2 s and 2.2 s after the first: one second of the steady stream.
    auto bytesAt = [&](double ms) {
        size_t n = 0;
        for (const auto& [t, total] : arrivals)
            if (t <= ms) n = total;
        return n;
    };
    ASSERT_GT(arrivals.back().first, 2200) << "the screens ended too soon to measure";
    const size_t perSecond = bytesAt(2200) - bytesAt(1200);
    EXPECT_GE(perSecond, 880u);
    EXPECT_LE(perSecond, 1040u);
    // And as a stream, not a second's worth at a time.
    double gap = 0;
    for (size_t i = 1; i < arrivals.size(); ++i)
        if (arrivals[i].first > 1200 && arrivals[i].first < 2200)
            gap = std::max(gap, arrivals[i].first - arrivals[i - 1].first);
    EXPECT_LT(gap, 100) << "the longest pause in the stream, ms";
}

}  // namespace
