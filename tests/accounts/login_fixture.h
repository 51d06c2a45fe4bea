// A fixture for the account tests: a database in a temp folder, log lines caught in the console
// ring, pinned clocks, a node harness with the log-on and joining screens in states 2 to 9 and a
// stand-in main menu in state 10 that counts its arrivals.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/join.h"
#include "accounts/login.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/work_pool.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "terminal/bans.h"

inline int mainMenuShown = 0;
inline void ShowTestMainMenu(Node&) {
    ++mainMenuShown;
}

class LoginFixture : public ::testing::Test {
  protected:
    TempDb temp;
    const std::filesystem::path dir = temp.dir;
    std::unique_ptr<NodeHarness> harness;

    void SetUp() override {
        harness = std::make_unique<NodeHarness>();
        BoardSettings.screens_dir = dir.string() + "/screens/";
        DailyTimeTable = {{"10", 30}, {"20", 60}, {"50", 120}, {"90", 0}};
        ResetAccountFailures();
        ResetIntake();
        SetTestNowSeconds(MakeLocalSeconds(2026, 5, 6, 7, 8, 9));
        ASSERT_TRUE(temp.Open());
        ScreenTable[2] = {ShowLoginPrompt, HandleLoginHandle, ""};
        ScreenTable[3] = {nullptr, HandleLoginPassword, ""};
        ScreenTable[4] = {ShowJoinScreen, HandleJoinHandle, ""};
        ScreenTable[5] = {nullptr, HandleJoinPassword, ""};
        ScreenTable[6] = {nullptr, HandleJoinPasswordAgain, ""};
        ScreenTable[7] = {nullptr, HandleJoinLocation, ""};
        ScreenTable[8] = {nullptr, HandleJoinCharset, ""};
        ScreenTable[9] = {ShowAfterLogin, nullptr, ""};
        ScreenTable[10] = {ShowTestMainMenu, nullptr, ""};
        mainMenuShown = 0;
    }
    void TearDown() override {
        // An answer still out must not land in the next test's tables.
        EXPECT_TRUE(FinishAllWork(10000));
        CloseDatabase();  // before the harness goes
        harness.reset();
        ResetAccountFailures();
        ResetIntake();
    }

    // Log lines so far, without their time of day.
    static std::vector<std::string> Logged() { return CaughtLog::Lines(); }
    bool WasLogged(const std::string& line) const {
        auto lines = Logged();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    size_t CountLogged(const std::string& line) const {
        auto lines = Logged();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // A node at the handle prompt.
    Node& OpenAtLogin(int64_t kind = kConnTelnet, const std::string& address = "127.0.0.1") {
        Node& node = harness->Open(kind, address, kind == kConnWebTerminal ? "web" : "telnet");
        GoToState(node, 2);
        return node;
    }
    // Types, then lets the worker pool's answers (a password checked, a hash made) come back,
    // as the main loop's next passes would.
    void Type(Node& node, const std::string& text) {
        harness->Input(node, text);
        ASSERT_TRUE(FinishAllWork(10000));
    }

    // The node's waiting output with escape sequences removed and the buffer emptied.
    static std::string TakeText(Node& node) {
        std::string raw = NodeHarness::Pending(node);
        node.outLen = node.outSent = 0;
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
                i += 2;
                while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
                continue;
            }
            out += raw[i];
        }
        return out;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};
