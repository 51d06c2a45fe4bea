// A board for the adventure tests: a scratch database, a working folder of its own with an
// adventures/ folder in it, and members on plain nodes whose output the tests read as text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/database.h"
#include "games/adventures/adv_world.h"
#include "games/adventures/adventures.h"
#include "platform/files.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

class AdventureTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string home;
    NodeHarness h;

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        CreateAdvSavesTable();
        home = WorkingFolder();
        ASSERT_TRUE(ChangeWorkingFolder(temp.dir.string()));
        ASSERT_TRUE(MakeFolder("adventures"));
        LoadedAdventure = Adventure{};
        AdvState = AdvStateData{};
    }
    void TearDown() override {
        ChangeWorkingFolder(home);
        LoadedAdventure = Adventure{};
        AdvState = AdvStateData{};
    }

    // Writes adventures/<name> and moves its modification time on, so a rewrite within the
    // same instant still counts as a change.
    static std::string Write(const std::string& name, const std::string& text) {
        const std::string path = std::string(kAdventuresFolder) + name;
        static int64_t bump = 0;
        std::ofstream(path, std::ios::binary) << text;
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(++bump));
        return path;
    }
    // The test adventure of tests/games/adventures/.
    static std::string Fixture(const std::string& name) {
        std::string text;
        EXPECT_TRUE(
            ReadWholeFile(std::string(ORVIK_SOURCE_DIR) + "/tests/games/adventures/" + name, text));
        return text;
    }
    // Writes the text as the adventure t.adv, loads it and starts a new game.
    static void Load(const std::string& text) {
        ASSERT_TRUE(ReadAdventure(Write("t.adv", text)));
        ResetAdvState();
    }

    Node& Member(int64_t id, const std::string& handle) {
        return h.OpenPlainMember(id, handle, 50);
    }
    // What the node has been sent since the last call, as text with LF line ends.
    std::string Out(Node& node) { return h.StepText(node); }
    // One command on the world state as it stands; what it printed.
    std::string Run(Node& node, const std::string& line) {
        Out(node);
        RunAdvCommand(node, line);
        return Out(node);
    }
    // A line typed at the node's current screen; what came back.
    std::string Type(Node& node, const std::string& line) {
        Out(node);
        h.Input(node, line);
        return Out(node);
    }
};

inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
