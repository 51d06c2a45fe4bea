// A viewdata caller through the real binary: the first frame, a page by its number, goodbye.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/e2e.h"

// Writes one page file before the server starts, then drives a single connection through greeting,
// page request and sign-off, and last checks the log and the exit code.
TEST(ViewdataE2e, AViewdataCallerBrowsesAndSaysGoodbye) {
    TempFolder dir;
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"viewdata_port", port}});
    std::filesystem::create_directories(dir.path + "/pages");
    {
        std::ofstream page(dir.path + "/pages/P100.tti", std::ios::binary);
        // The literal is split after \x1b because A is a hex digit and would be read as part of
        // the escape.
        page << "DE,Index\r\nPN,10001\r\nOL,1,\x1b"
                "AWelcome to the index\r\n";
    }
    ServerProcess server = StartServer(dir.path);
    ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    TcpClient client;
    ASSERT_TRUE(client.Connect(port, 2000));
    ASSERT_TRUE(client.ReadUntil("\x1e", 3000));
    EXPECT_EQ(client.received.substr(0, 2), "\x0c\x14");
    // Six characters: escape, G, then 100a, right after the two control bytes.
    EXPECT_EQ(client.received.substr(2, 6), "\x1bG100a");
    EXPECT_NE(client.received.find("\x1b"
                                   "AWelcome to the index"),
              std::string::npos);
    // Emptied so the next wait can't match the first frame; an echo of *102# wouldn't match 102a
    // either.
    client.received.clear();
    ASSERT_TRUE(client.Send("*102#"));
    ASSERT_TRUE(client.ReadUntil("102a", 3000));
    ASSERT_TRUE(client.Send("*90#"));
    EXPECT_TRUE(client.ReadUntil("Goodbye from E2E Test BBS", 3000));
    EXPECT_TRUE(client.WaitForClose(8000));
    EXPECT_TRUE(WaitForLogLine(dir.path, "viewdata caller from 127.0.0.1", 100));
    EXPECT_EQ(StopServer(server), 0);
}
