// The fixture of the feed page tests: an empty page store and feed page list, the log caught,
// the clock pinned, and readers of a stored page's cells.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "authoring/feed_pages.h"
#include "authoring/feeds.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"

struct FeedPagesTest : ::testing::Test {
    CaughtLog log;
    void SetUp() override {
        ClearPageStore();
        FeedPageList.clear();
        FeedPageNumbers.clear();
        ResetFeeds();
        SetTestNowSeconds(MakeLocalSeconds(2024, 3, 5, 14, 7, 0));
    }
    void TearDown() override {
        ClearPageStore();
        FeedPageList.clear();
        FeedPageNumbers.clear();
        ResetFeeds();
        SetTestNowSeconds(-1);
    }
    // A page as if read from a .tti file.
    static void StoreFilePage(int64_t number) {
        PageStore.emplace_back();
        ClearPage(PageStore.back(), number, 0);
        PageStore.back().sourceFile = "file";
        SortPageStore();
    }
    static const TeletextPage* Page(int64_t number) { return FindSubpage(number, 0); }
    static std::string Row(const TeletextPage& p, int row, int from = 0, int length = 40) {
        std::string s;
        for (int c = from; c < from + length; ++c) s += static_cast<char>(GetCell(p, row, c));
        return s;
    }
    static bool LogHas(const std::string& text) {
        for (const std::string& line : CaughtLog::Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};
