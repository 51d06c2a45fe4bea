// The main test binary's entry: GoogleTest's, with the board wired first (InstallWiring), as
// the server's start-up wires it, so that every test sees the node table's and the
// scheduler's call-backs set. The core and platform tests have a binary of their own without it.
#include <gtest/gtest.h>

#include "wiring/wiring.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    InstallWiring();
    return RUN_ALL_TESTS();
}
