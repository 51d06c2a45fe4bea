// A fixture for the menu, list and badge tests: a node harness, a database in a temp folder,
// the log caught in the console ring, and a pinned local now.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "accounts/badges.h"
#include "accounts/badges_check.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

class AccountsTest : public ::testing::Test {
  protected:
    NodeHarness harness;
    TempDb temp;
    const std::filesystem::path dir = temp.dir;
    const int64_t now = MakeLocalSeconds(2026, 3, 4, 12, 0, 0);

    void SetUp() override {
        SetTestNowSeconds(now);
        ResetBadgeCheck();
        ASSERT_TRUE(temp.Open());
    }

    int64_t AddUser(const std::string& handle, const std::string& extra = "") {
        EXPECT_TRUE(ExecSql("INSERT INTO users(handle, pass, created) VALUES(:h, 'x', :c)",
                            {{":h", handle}, {":c", now}}));
        const int64_t id = LastInsertId();
        if (!extra.empty()) {
            EXPECT_TRUE(ExecSql("UPDATE users SET " + extra + " WHERE id = :u", {{":u", id}}));
        }
        return id;
    }
    // A logged-in caller on a new node, with input off so notices queue.
    Node& Caller(int64_t userId, const std::string& handle, int64_t level = 50) {
        Node& node = harness.Open();
        node.userId = userId;
        node.handle = handle;
        node.level = level;
        node.state = 10;
        return node;
    }
    // Log lines so far without their time of day.
    static std::vector<std::string> Logged() { return CaughtLog::Lines(); }
    // What a caller reads: pipe codes, macros left unexpanded aside, and escape sequences gone.
    static std::string Plain(const std::string& text) {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
                i += 2;
                while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
                continue;
            }
            if (c == '|') {
                const std::string two = text.substr(i + 1, 2);
                if (two.size() == 2 &&
                    ((isdigit(two[0]) && isdigit(two[1])) || two == "CL" || two == "CR")) {
                    i += 2;
                    continue;
                }
            }
            out += c;
        }
        return out;
    }
};
