// The board's files for one unit test, put back when the object goes (as a fixture member it
// goes after TearDown):
// - CaughtLog: the log reset and kept off the console, its lines caught in the console ring
//   (unless ring is false); the log reset and the echo put back at the end.
// - TempDb: a TempFolder as the board's data folder (board settings reset first and again at
//   the end), the log caught, and the database <folder>/orvik.db once Open is called. At the
//   end the database is closed, both clocks unpinned and the folder removed.
//
//   class MyTest : public ::testing::Test {
//     protected:
//       TempDb temp;
//       void SetUp() override { ASSERT_TRUE(temp.Open()); }
//   };
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

struct CaughtLog {
    bool savedEcho = true;
    explicit CaughtLog(bool ring = true);
    ~CaughtLog();
    CaughtLog(const CaughtLog&) = delete;
    CaughtLog& operator=(const CaughtLog&) = delete;
    // The lines caught so far, without their time of day.
    static std::vector<std::string> Lines();
};

struct TempDb {
    TempFolder folder;
    std::filesystem::path dir;  // the folder; empty when it could not be made
    std::string dbPath;         // <dir>/orvik.db
    CaughtLog log;
    explicit TempDb(bool ringLog = true);
    ~TempDb();
    TempDb(const TempDb&) = delete;
    TempDb& operator=(const TempDb&) = delete;
    // Opens (and so makes) the database in the folder.
    bool Open();
};
