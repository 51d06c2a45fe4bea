// The worker pool: jobs run off the calling thread, answers only where they are taken, in the
// order they came back, and FinishAllWork waits for everything outstanding.
#include "platform/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(WorkPoolTest, JobsRunOnWorkersAndAnswersWhereTheyAreTaken) {
    ASSERT_TRUE(FinishAllWork(5000));
    const auto here = std::this_thread::get_id();
    std::atomic<int> jobsOffThread{0};
    std::vector<int> order;
    std::atomic<bool> release{false};
    StartWork([&]() -> WorkAnswer {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::this_thread::get_id() != here) ++jobsOffThread;
        return [&order, here] {
            EXPECT_EQ(std::this_thread::get_id(), here);
            order.push_back(2);
        };
    });
    StartWork([]() -> WorkAnswer { return nullptr; });  // nothing to give back
    PostWorkAnswer([&order] { order.push_back(1); });
    EXPECT_GE(WorkOutstanding(), 2);
    EXPECT_TRUE(order.empty());  // nothing runs until the answers are taken

    while (order.empty()) TakeWorkAnswers();
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_FALSE(FinishAllWork(50));  // the first job still holds
    release = true;
    ASSERT_TRUE(FinishAllWork(5000));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(jobsOffThread.load(), 1);
    EXPECT_EQ(WorkOutstanding(), 0);
    EXPECT_EQ(TakeWorkAnswers(), 0);
}

TEST(WorkPoolTest, ABacklogOfAnswersIsSpreadOverCalls) {
    ASSERT_TRUE(FinishAllWork(5000));
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        PostWorkAnswer([&ran] {
            ++ran;
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        });
    // A call stops once its time is spent, at least one answer in, and the rest wait.
    const int first = TakeWorkAnswers();
    EXPECT_GE(first, 1);
    EXPECT_LT(first, 5);
    EXPECT_EQ(ran, first);
    ASSERT_TRUE(FinishAllWork(5000));
    EXPECT_EQ(ran, 5);
}

}  // namespace
