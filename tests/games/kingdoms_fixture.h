// The Kingdoms tests' board: a database with the realm tables, and rulers on nodes of the test
// harness whose plain output (no colours, no CRs) the tests read.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "games/kingdoms/kingdoms.h"
#include "support/node_harness.h"
#include "support/temp_db.h"

class KingdomsFixture : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness h;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        CreateRealmTables();
    }
    // A member's node (a guest's for id 0).
    Node& Ruler(int64_t id, const std::string& handle) {
        return h.OpenPlainMember(id, handle, id ? 50 : 10);
    }
    // What the node was sent since the last call.
    std::string Out(Node& node) { return h.StepText(node); }
    static RealmPlayerRow Stored(int64_t user) {
        RealmPlayerRow r;
        EXPECT_TRUE(LoadRealm(user, r));
        return r;
    }
};
