// Crash mail on a pinned tick: a destination nobody answers is called after the first 3 s,
// then every 15 minutes, and given up after a day, its netmail queued for the uplink; one
// whose folder is empty is done, its netmail delivered.
#include "fidonet/crash_mail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_log.h"
#include "fidonet/fido_setup.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/e2e.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

// Drives PumpCrashMail by hand on a temporary database and ini file, with the tick set by the test
// so that a day passes in moments. Destination() inserts the rows a crash call starts from and
// returns the entry in the shared CrashDestinations list. Call threads run in real time, so
// Settle() waits for them before the tick moves on. An entry leaves the list once it is delivered
// or given up, so the tests copy its folder name before pumping.
class CrashMailTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        ResetFidoService();
        BoardSettings.iniPath = dir + "orvik.ini";
        std::ofstream(BoardSettings.iniPath) << "[fido]\naddress = 21:1/100\ninbound = " << dir
                                             << "in\noutbound = " << dir << "out\n";
        LoadFidoConfig();
        ASSERT_TRUE(FidoSettings.on);
    }
    void TearDown() override {
        ResetFidoSettings();
        ResetCrashDestinations();
        SetTestTickMs(-1);
    }
    // addr must spell 21:3/node, since zone and net are fixed here and the lookup goes by number.
    // The host is a local port that was free a moment ago, so a call there finds nobody.
    FidoLink& Destination(const std::string& addr, int node) {
        ExecSql(
            "INSERT INTO nodelist(addr, zone, net, node, kind, host) VALUES(:a, 21, 3, :n, "
            "'', :h)",
            {{":a", addr}, {":n", node}, {":h", "127.0.0.1:" + std::to_string(FreeTcpPort())}});
        ExecSql(
            "INSERT INTO netmail_out(fromuser, fromname, toname, toaddr, subject, body, made, "
            "sent, via) VALUES(1, 'Ann', 'Tom', :a, 'S', 'B', 1, 1, :a)",
            {{":a", addr}});
        FidoLink* d = CrashDestinationFor(FidoAddress{21, 3, node, 0});
        EXPECT_NE(d, nullptr);
        MakeFolders(d->outboundFolder);
        return *d;
    }
    static void Settle() {
        for (FidoLink& d : CrashDestinations)
            while (d.callThread && !d.callThread->done.load()) SleepMs(2);
    }
    static bool Logged(const std::string& text) {
        for (const std::string& line : CaughtLog::Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(CrashMailTest, RetriesEveryQuarterHourThenGivesUpAfterADay) {
    FidoLink& d = Destination("21:3/4", 4);
    const std::string folder = d.outboundFolder;
    std::ofstream(folder + "0000abcd.mo0") << "bundle";
    int64_t now = 1000000;
    SetTestTickMs(now);
    PumpCrashMail();
    EXPECT_TRUE(FastScanOut);
    ASSERT_TRUE(d.callThread);
    EXPECT_EQ(d.firstCallTime, now);
    int calls = 1;
    int64_t lastCall = now;
    while (!CrashDestinations.empty() && now < 1000000 + 2 * 86400000) {
        Settle();
        now += 60000;
        SetTestTickMs(now);
        // Only going from no thread to a thread counts as a call; a pump that still finds the last
        // call's thread doesn't. The tick moves in whole minutes, so a call may show up to two
        // steps after the 900000 ms.
        const bool hadThread = !CrashDestinations.empty() && CrashDestinations.front().callThread;
        PumpCrashMail();
        if (!hadThread && !CrashDestinations.empty() && CrashDestinations.front().callThread) {
            ++calls;
            EXPECT_GE(now - lastCall, 900000);
            EXPECT_LE(now - lastCall, 900000 + 2 * 60000);
            lastCall = now;
        }
    }
    EXPECT_TRUE(CrashDestinations.empty());
    // 1440 steps of 60000 ms make exactly 86400000, which is still too early: step 1441 is the
    // first that may give up.
    EXPECT_GE(now - 1000000, 86400001);
    EXPECT_LE(now - 1000000, 86400001 + 17 * 60000);
    EXPECT_TRUE(Logged("fido: couldn't reach 21:3/4 in a day (" + std::to_string(calls) +
                       " calls): its netmail goes through the uplink"));
    EXPECT_TRUE(Logged("fido: can't reach 21:3/4 at 127.0.0.1:"));
    // Giving up makes the netmail unsent again with no via, and nocrash is set on it. The bundle
    // in the folder goes too.
    EXPECT_EQ(QueryText("SELECT sent || ' ' || nocrash || ' [' || via || '] ' || delivered FROM "
                        "netmail_out"),
              "0 1 [] 0");
    EXPECT_FALSE(fs::exists(folder + "0000abcd.mo0"));
    PumpCrashMail();
    EXPECT_FALSE(FastScanOut);
}

TEST_F(CrashMailTest, AnEmptyFolderIsDeliveredAndLeavesTheList) {
    FidoLink& d = Destination("21:3/5", 5);
    const std::string folder = d.outboundFolder;
    SetTestTickMs(2000000);
    SetTestNowSeconds(1800000000);
    PumpCrashMail();
    // TearDown unpins only the tick, so the pinned seconds are put back here.
    SetTestNowSeconds(-1);
    EXPECT_TRUE(CrashDestinations.empty());
    EXPECT_TRUE(Logged("fido: crash mail to 21:3/5 delivered"));
    EXPECT_EQ(QueryInt("SELECT delivered FROM netmail_out"), 1800000000);
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
