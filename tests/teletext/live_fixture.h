// The fixture of the live-page tests: a fresh board database, an empty page store, and cell
// readers that compare a built page against the rows, columns and colours it should have.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/database.h"
#include "platform/clock.h"
#include "support/temp_db.h"
#include "teletext/page.h"
#include "teletext/page_store.h"

// Opens a new database and empties the global page store before a test, then clears the store and
// unpins the clock after it, so nothing carries over. Tests build a page into p, and the readers
// look only at p, so they speak of the last page built.
struct LivePagesTest : ::testing::Test {
    TempDb temp;
    TeletextPage p;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ClearPageStore();
    }
    void TearDown() override {
        ClearPageStore();
        SetTestNowSeconds(-1);
    }
    void Store(int64_t number, const std::string& description, int64_t level = 0,
               int64_t function = 0) {
        PageStore.emplace_back();
        TeletextPage& s = PageStore.back();
        // Counted before ClearPage gives the new record its number, so a second page 0x101 becomes
        // subpage 1.
        ClearPage(s, number, CountSubpages(number));
        s.description = description;
        s.accessLevel = level;
        s.pageFunction = function;
        // Must come last: sorting moves the records, and s may then refer to another page.
        SortPageStore();
    }
    // Control codes come back as raw bytes, so they never pass for spaces.
    std::string Text(int row, int from, int length) const {
        std::string s;
        for (int c = from; c < from + length; ++c) s += static_cast<char>(GetCell(p, row, c));
        return s;
    }
    bool RowBlank(int row) const { return Text(row, 0, 40) == std::string(40, ' '); }
    // The colour code at the column and the text after it.
    void ExpectColoured(int row, int column, int code, const std::string& text) const {
        EXPECT_EQ(GetCell(p, row, column), code) << "row " << row << " column " << column;
        // Compares just the length of text, so a space at its end is how a test checks where a cut
        // falls.
        EXPECT_EQ(Text(row, column + 1, static_cast<int>(text.size())), text) << "row " << row;
    }
    void ExpectBand(int background, int foreground, const std::string& title) const {
        EXPECT_EQ(GetCell(p, 1, 0), background);
        // New background, then the text colour and double height, which puts the title in column
        // 4. Row 2 repeats the background for the lower half.
        EXPECT_EQ(GetCell(p, 1, 1), 0x1D);
        EXPECT_EQ(GetCell(p, 1, 2), foreground);
        EXPECT_EQ(GetCell(p, 1, 3), 0x0D);
        EXPECT_EQ(Text(1, 4, static_cast<int>(title.size())), title);
        EXPECT_EQ(GetCell(p, 2, 0), background);
        EXPECT_EQ(GetCell(p, 2, 1), 0x1D);
    }
    void ExpectFastext(std::array<int64_t, 4> links, std::array<const char*, 4> labels) const {
        const int colours[4] = {1, 2, 3, 6};
        for (int i = 0; i < 4; ++i) {
            // The labels start ten columns apart, in red, green, yellow and cyan.
            ExpectColoured(24, 10 * i, colours[i], labels[i]);
            EXPECT_EQ(p.fastext[i], links[i]) << i;
        }
        EXPECT_EQ(p.fastext[4], 0);
        EXPECT_EQ(p.fastext[5], 0);
    }
};
