// The empty board the public-site tests start from: the database opened with the seeded areas,
// messages, oneliners and events taken away, the file areas in the folder's "files", and the
// clock pinned to Wednesday 5 March 2025, 12:00 (unpinned when the object goes).
#pragma once
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "support/temp_db.h"

struct SiteBoard {
    TempDb temp;
    ~SiteBoard() { SetTestNowSeconds(-1); }
    // False (with the failure reported) when the database can't be made.
    bool Open() {
        if (!temp.Open()) return false;
        EXPECT_TRUE(ExecSql(
            "DELETE FROM messages; DELETE FROM areas; DELETE FROM oneliners; DELETE FROM events"));
        BoardSettings.files_dir = (temp.dir / "files").string() + "/";
        SetTestNowSeconds(MakeLocalSeconds(2025, 3, 5, 12, 0, 0));
        return true;
    }
};
