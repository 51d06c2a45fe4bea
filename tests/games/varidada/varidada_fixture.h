// A board with the Varidada tables, a pinned clock (noon, 1 May 2026) and nodes with members,
// for the tests of the rules, the screens and the places.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/database.h"
#include "core/random.h"
#include "games/varidada/varidada.h"
#include "platform/clock.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

class VaridadaTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    static constexpr const char* kToday = "2026-05-01";

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetTestNowSeconds(MakeLocalSeconds(2026, 5, 1, 12, 0, 0));
        SeedRandom(1);
    }

    Node& Player(int64_t id, const std::string& handle) {
        return h.OpenPlainMember(id, handle, 50);
    }
    std::string Out(Node& node) { return h.StepText(node); }
    // One key or line after the screen's output so far is taken; what it brought.
    std::string Key(Node& node, const std::string& input) {
        Out(node);
        h.Input(node, input);
        return Out(node);
    }
    // A warrior of the node's member with today's day begun, stored.
    WyrmPlayerRow Warrior(const Node& node) {
        WyrmPlayerRow row;
        NewWyrmPlayer(node, row);
        StartWyrmDay(row);
        SaveWyrmPlayer(row);
        return row;
    }
    static WyrmPlayerRow Row(int64_t user) {
        WyrmPlayerRow row;
        EXPECT_TRUE(LoadWyrmPlayer(user, row)) << user;
        return row;
    }
    static bool HasRow(int64_t user) {
        WyrmPlayerRow row;
        return LoadWyrmPlayer(user, row);
    }
    // The node in the village, its prompt up, as the pause after the entry leaves it.
    void InVillage(Node& node) {
        node.vars["wyIn"] = "1";
        GoToState(node, kStateVaridadaVillage);
        Out(node);
    }
    // Seeds the source so that the next draws are the wanted ones: the first seed for which
    // the predicate, drawing as the code will, holds; the source is then seeded with it.
    static void SeedSoThat(const std::function<bool()>& draws) {
        for (uint64_t seed = 1; seed < 100000; ++seed) {
            SeedRandom(seed);
            if (!draws()) continue;
            SeedRandom(seed);
            return;
        }
        ADD_FAILURE() << "no seed gives those draws";
    }
    static int64_t NewsCount() { return QueryInt("SELECT COUNT(*) FROM wyrm_news"); }
    static std::string LastNews() {
        return QueryText("SELECT text FROM wyrm_news ORDER BY id DESC LIMIT 1");
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};
