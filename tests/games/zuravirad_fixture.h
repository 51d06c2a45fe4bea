// A Zuravirad board for unit tests: a fresh database, the clock pinned to a date, the game's
// set-up run, and helpers that make traders and small hand-drawn galaxies.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/database.h"
#include "core/random.h"
#include "core/settings.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

class ZuraviradTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    int64_t noon = MakeLocalSeconds(2026, 3, 9, 12, 0, 0);

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetTestNowSeconds(noon);
        SeedRandom(47);
        BoardSettings.iniPath = (temp.dir / "orvik.ini").string();
        Ini("");
    }
    void TearDown() override { ZuraviradSettings = ZuraviradSettingsData{}; }
    // Writes the [zuravirad] section and runs the set-up again.
    void Ini(const std::string& section) {
        std::ofstream(BoardSettings.iniPath) << "[zuravirad]\n" << section;
        SetUpZuraviradTables();
    }
    void SetDay(int64_t days) { SetTestNowSeconds(noon + days * 86400); }

    // A sector with its lanes, port and planet; stocks and maxima given, the rest 0.
    static void Sector(int64_t id, const std::string& warps, const std::string& port = "",
                       int64_t quantity = 1500, int64_t most = 3000,
                       const std::string& planet = "") {
        ExecSql(
            "INSERT OR REPLACE INTO star_sectors(id, warps, port, ore, org, equ, maxore, maxorg, "
            "maxequ, planet) VALUES(:id, :w, :p, :q, :q, :q, :m, :m, :m, :pl)",
            {{":id", id},
             {":w", warps},
             {":p", port},
             {":q", quantity},
             {":m", most},
             {":pl", planet}});
    }
    // A trader of today in the sector, with 250 turns and the start's ship.
    static StarPlayerRow Trader(int64_t user, const std::string& name, int64_t sector) {
        StarPlayerRow t;
        t.user = user;
        t.name = name;
        t.sector = sector;
        t.credits = kStartCredits;
        t.holds = kStartHolds;
        t.fighters = kStartFighters;
        t.turns = kStartTurns;
        t.day = ZuraviradToday();
        SaveTrader(t);
        return t;
    }
    static StarPlayerRow Load(int64_t user) {
        StarPlayerRow t;
        EXPECT_TRUE(LoadTrader(user, t)) << user;
        return t;
    }
    static StarSectorRow LoadS(int64_t id) {
        StarSectorRow s;
        EXPECT_TRUE(LoadSector(id, s)) << id;
        return s;
    }
    // A member's node in the harness, as plain text.
    Node& Player(int64_t user, const std::string& handle) {
        return h.OpenPlainMember(user, handle, user ? 50 : 10);
    }
    std::string Out(Node& node) { return h.StepText(node); }
    // A member who came in and passed the introduction: at the sector menu of Sol.
    Node& InGame(int64_t user, const std::string& handle) {
        Node& node = Player(user, handle);
        GoToState(node, kStateZuravirad);
        Out(node);
        h.Input(node, "ENTER");  // the introduction's pause
        Out(node);
        return node;
    }
    // A key or a finished line; what it brought.
    std::string Key(Node& node, const std::string& key) {
        h.Input(node, key);
        return Out(node);
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};
