// The test harness's free ports: a port handed to one test process is not handed to another.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/e2e.h"

namespace {

// Whether a separate process could take the claim on the port (exit code 0) or finds it held (1).
int ClaimFromAnotherProcess(int port) {
    const pid_t child = fork();
    if (child == 0) {
        const std::string path = "/tmp/orvik-test-ports/" + std::to_string(port);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FreePortE2e, APortHandedOutStaysClaimedAgainstOtherProcesses) {
    const int first = FreeTcpPort(), second = FreeTcpPort();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(ClaimFromAnotherProcess(first), 1);
    EXPECT_EQ(ClaimFromAnotherProcess(second), 1);
    // A port below the harness's range is never handed out, so its claim is free.
    EXPECT_EQ(ClaimFromAnotherProcess(19999), 0);
}
