// A board with file areas for one test: a database (users and groups), files_dir pointing at a
// fresh folder of its own, and helpers that make areas and files in it. The settings are put
// back when the fixture goes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_db.h"
#include "support/temp_folder.h"

class FileAreaTest : public ::testing::Test {
  protected:
    TempDb temp;
    TempFolder files;
    static constexpr int64_t kNow = 1780000000;

    void SetUp() override {
        SetTestNowSeconds(kNow);
        ASSERT_TRUE(temp.Open());
        ASSERT_FALSE(files.path.empty());
        BoardSettings.files_dir = files.path + "/";
    }
    void TearDown() override { BoardSettings = BoardSettingsData(); }

    std::string Area(const std::string& name, const std::string& areaTxt = "") {
        std::string folder = files.path + "/" + name;
        EXPECT_TRUE(MakeFolders(folder));
        if (!areaTxt.empty()) {
            EXPECT_TRUE(WriteWholeFile(folder + "/area.txt", areaTxt));
        }
        return folder;
    }
    void File(const std::string& area, const std::string& name, const std::string& bytes = "x") {
        EXPECT_TRUE(WriteWholeFile(files.path + "/" + area + "/" + name, bytes));
    }
    int64_t AddUser(const std::string& handle, int64_t level) {
        EXPECT_TRUE(
            ExecSql("INSERT INTO users(handle, pass, created, level) VALUES(:h, 'x', 0, :l)",
                    {{":h", handle}, {":l", level}}));
        return LastInsertId();
    }
    void Join(int64_t user, const std::string& group) {
        EXPECT_TRUE(ExecSql("INSERT INTO usergroups(user, grp) VALUES(:u, :g)",
                            {{":u", user}, {":g", group}}));
    }
};
