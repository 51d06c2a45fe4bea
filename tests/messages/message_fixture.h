// A fresh message base for each test: a database in its own temp folder with no areas, the
// default board and moderation settings, a pinned clock and the log caught in the ring.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/log.h"
#include "core/node.h"
#include "core/settings.h"
#include "messages/moderation.h"
#include "messages/reading_list.h"
#include "platform/clock.h"
#include "support/temp_db.h"

class MessageBaseTest : public ::testing::Test {
  protected:
    TempDb temp;
    const std::filesystem::path dir = temp.dir;
    static constexpr int64_t kNow = 1780000000;

    void SetUp() override {
        ResetModerationSettings();
        SetTestNowSeconds(kNow);
        ASSERT_TRUE(temp.Open());
        ASSERT_TRUE(ExecSql("DELETE FROM areas; DELETE FROM messages; DELETE FROM stats"));
        ConsoleLogRing.clear();
    }
    void TearDown() override { ResetModerationSettings(); }
    int64_t AddUser(const std::string& handle, int64_t level) {
        EXPECT_TRUE(
            ExecSql("INSERT INTO users(handle, pass, created, level) VALUES(:h, 'x', 0, :l)",
                    {{":h", handle}, {":l", level}}));
        return LastInsertId();
    }
    int64_t AddArea(const std::string& name, int64_t readlevel = 10, int64_t writelevel = 20,
                    int64_t moderated = 0, const std::string& rgroup = "",
                    const std::string& wgroup = "", int64_t sort = 0) {
        EXPECT_TRUE(ExecSql(
            "INSERT INTO areas(name, readlevel, writelevel, moderated, rgroup, wgroup, sort) "
            "VALUES(:n, :r, :w, :m, :rg, :wg, :s)",
            {{":n", name},
             {":r", readlevel},
             {":w", writelevel},
             {":m", moderated},
             {":rg", rgroup},
             {":wg", wgroup},
             {":s", sort}}));
        return LastInsertId();
    }
    void Join(int64_t user, const std::string& group) {
        EXPECT_TRUE(ExecSql("INSERT INTO usergroups(user, grp) VALUES(:u, :g)",
                            {{":u", user}, {":g", group}}));
    }
    // A message put straight into the table (no side effects).
    int64_t RawMessage(int64_t area, int64_t replyto = 0, int64_t fromuser = 0) {
        EXPECT_TRUE(ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted, replyto) "
            "VALUES(:a, :u, 'x', 's', 'b', 0, :r)",
            {{":a", area}, {":u", fromuser}, {":r", replyto}}));
        return LastInsertId();
    }
    int64_t Count(const std::string& sql) { return QueryInt(sql); }
    // The ids of the node's reading list in order, as the reader finds them place by place.
    static std::string ListedIds(Node& node) {
        std::string out;
        for (int64_t i = 0; i < VarInt(node, "count"); ++i)
            out += (i ? "," : "") + std::to_string(ReadingListIdAt(node, i));
        return out;
    }
    static std::vector<std::string> Logged() { return CaughtLog::Lines(); }
};
