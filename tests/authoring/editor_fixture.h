// The node the page and DRCS editor tests work on: an 80 x 25 ANSI sysop on a harness node,
// a pages folder of its own, an empty page store, and the log's ring to read log lines from.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "authoring/feed_pages.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/e2e.h"
#include "support/node_harness.h"
#include "support/temp_folder.h"
#include "teletext/page_store.h"

struct EditorNodeTest : ::testing::Test {
    TempFolder dir;
    NodeHarness h;
    Node& node = h.Open();
    std::string pages;
    void SetUp() override {
        ResetBoardSettings();
        ConsoleRingOn = true;
        pages = dir.path + "/pages/";
        std::filesystem::create_directories(pages);
        BoardSettings.pages_dir = pages;
        ClearPageStore();
        FeedPageNumbers.clear();
        node.ansi = 1;
        node.cols = 80;
        node.rows = 25;
        node.level = 100;
        node.handle = "Sysop";
    }
    void TearDown() override {
        ConsoleRingOn = false;
        ClearPageStore();
        FeedPageNumbers.clear();
        ResetBoardSettings();
    }
    std::string Take() {
        std::string out = NodeHarness::Pending(node);
        node.outLen = node.outSent = 0;
        return out;
    }
    void Keys(std::initializer_list<std::string> keys) {
        for (const std::string& k : keys) h.Input(node, k);
    }
    // Types the page number at the sysop menu's question.
    void Open(const std::string& number) {
        node.state = kStatePageEditPick;
        node.step = kStepLine;
        h.Input(node, number);
        Take();
    }
    static std::string ReadFile(const std::string& path) { return ReadTextFile(path); }
    // The log's ring (as the console reads it) holds a line ending in the text.
    static bool LogSaid(const std::string& text) {
        std::lock_guard<std::mutex> hold(LogLock);
        for (const std::string& line : ConsoleLogRing)
            if (line.size() >= text.size() &&
                line.compare(line.size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }
};
