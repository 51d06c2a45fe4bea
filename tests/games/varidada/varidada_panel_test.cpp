// The sysop panel deleting a warrior, or emptying the game, while its member plays: the next
// key leaves for the games menu and nothing the game does brings the row back.
#include "core/random.h"
#include "games/varidada/varidada.h"
#include "web/panel_fixture.h"

namespace {

TEST_F(PanelTest, AWarriorDeletedByThePanelWhileItsMemberPlays) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    const int64_t member = AddUser("Player", 50);
    SeedRandom(3);
    for (const char* action : {"wyrmsave", "wyrmreset"}) {
        Node& node = nodes.Open(kConnRaw, "127.0.0.1", "raw");
        node.userId = member;
        node.handle = "Player";
        GoToState(node, kStateVaridada);
        nodes.Input(node, "ENTER");
        ASSERT_EQ(Var(node, "wy"), "town");
        // Into the forest and a fight: the foe is in the node's variables.
        nodes.Input(node, "F");
        nodes.Input(node, "L");
        ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM wyrm_players WHERE user = :u", {{":u", member}}),
                  1);
        const std::string fields =
            std::string(action) == "wyrmsave" ? "u=" + std::to_string(member) + "&do=delete" : "";
        Act(cookie, action, fields);
        ASSERT_EQ(QueryInt("SELECT COUNT(*) FROM wyrm_players"), 0) << action;
        nodes.Input(node, "A");
        EXPECT_EQ(node.state, kStateDoors) << action;
        EXPECT_EQ(Var(node, "wyIn"), "") << action;
        nodes.Input(node, "X");
        EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM wyrm_players"), 0) << action;
    }
}

}  // namespace
