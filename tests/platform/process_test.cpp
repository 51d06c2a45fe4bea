#include "platform/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

TEST(Process, RunAndWaitGivesStatusAndOutputWithoutAShell) {
    std::string out;
    EXPECT_EQ(RunProcessAndWait({"sh", "-c", "echo hi; exit 3"}, &out), 3);
    EXPECT_EQ(out, "hi\n");
    // An argument with shell syntax reaches the program as it is.
    EXPECT_EQ(RunProcessAndWait({"echo", "$(id);x"}, &out), 0);
    EXPECT_EQ(out, "$(id);x\n");
    EXPECT_NE(RunProcessAndWait({"/no/such/program"}), 0);
    EXPECT_EQ(RunProcessAndWait({}), -1);
}

TEST(Process, StartedChildrenAreReaped) {
    const int pid = StartProcess({"true"});
    ASSERT_GT(pid, 0);
    int reaped = 0;
    for (int i = 0; i < 200 && reaped == 0; ++i) {
        reaped = ReapChildProcesses();
        if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reaped, 1);
}

// With SIGCHLD watched, a pass asks the kernel only once a child's end was noted.
TEST(Process, WatchedChildrenAreReapedOnceTheirEndIsNoted) {
    WatchChildSignals(true);
    ReapChildProcesses();  // the flag a start leaves set
    const int pid = StartProcess({"true"});
    ASSERT_GT(pid, 0);
    auto ended = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        stat >> pidText >> name >> state;
        return state == "Z";
    };
    for (int i = 0; i < 300 && !ended(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ended());
    EXPECT_EQ(ReapChildProcesses(), 0);
    NoteChildEnded();
    EXPECT_EQ(ReapChildProcesses(), 1);
    EXPECT_FALSE(ended());
    WatchChildSignals(false);
}
