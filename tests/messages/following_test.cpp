// Follows, their labels and the Following screen.
#include "messages/following.h"

#include <gmock/gmock.h>

#include "community_fixture.h"
#include "messages/follow.h"

using ::testing::HasSubstr;
using ::testing::Not;

// ToggleFollow returns the state it leaves behind, true for followed and false for stopped, so two
// calls with the same target cancel out.
TEST_F(CommunityTest, ToggleFollowAndLabels) {
    const int64_t ann = AddUser("ann", 20);
    const int64_t area = AddArea("Chat");
    const int64_t root = Post(area, "ann", ann, "Hello", "b");
    EXPECT_TRUE(ToggleFollow(ann, "thread", root));
    EXPECT_EQ(IsFollowing(ann, "thread", root), 1);
    EXPECT_FALSE(ToggleFollow(ann, "thread", root));
    EXPECT_EQ(IsFollowing(ann, "thread", root), 0);
    EXPECT_EQ(FollowLabel("area", area), "the Chat area");
    EXPECT_EQ(FollowLabel("user", ann), "ann's posts");
    EXPECT_EQ(FollowLabel("thread", root), "the thread \"Hello\"");
    // A thread whose post isn't there still gets a label, with "?" for its subject, while an
    // unknown kind gives an empty string.
    EXPECT_EQ(FollowLabel("thread", 999), "the thread \"?\"");
    EXPECT_EQ(FollowLabel("planet", 1), "");
}

TEST_F(CommunityTest, OpeningAnAlertMarksTheListedOnesSeen) {
    Node& ann = Member("ann", 20);
    const int64_t area = AddArea("Chat");
    // One alert more than the screen lists. The oldest comes first: Post 0 is number 1 and Post 29
    // is number 30, so Post 30 is left out.
    for (int i = 0; i < 31; ++i) {
        const int64_t msg = Post(area, "bob", 0, "Post " + std::to_string(i), "b");
        ASSERT_TRUE(
            ExecSql("INSERT INTO alerts(user, msg, why, made, seen) VALUES(:u, :m, "
                    "'new in the Chat area', 0, 0)",
                    {{":u", ann.userId}, {":m", msg}}));
    }
    ASSERT_TRUE(
        ExecSql("INSERT INTO alerts(user, msg, why, made, seen) VALUES(:u, 9999, 'gone', "
                "0, 0)",
                {{":u", ann.userId}}));
    GoToState(ann, kStateFollowing);
    const std::string s = Screen(ann);
    EXPECT_THAT(s, HasSubstr(" 30 Post 29"));
    EXPECT_THAT(s, Not(HasSubstr("Post 30")));
    EXPECT_THAT(s, Not(HasSubstr("gone")));
    // Number 2 becomes position 1, as pos counts from 0 in the reading list of 30. The whole
    // listed page is marked seen, not just the alert opened.
    Line(ann, "2");
    EXPECT_EQ(ann.state, kStateReader);
    EXPECT_EQ(Var(ann, "pos"), "1");
    EXPECT_EQ(Var(ann, "count"), "30");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE seen = 0"), 2);  // post 30 and the gone one
}

TEST_F(CommunityTest, FollowingAreasAndPeopleAndStoppingByLetter) {
    Node& ann = Member("ann", 20);
    const int64_t bob = AddUser("bob", 20);
    // Empties the table so that Chat is sure to be number 1 in the list.
    ASSERT_TRUE(ExecSql("DELETE FROM areas"));
    const int64_t chat = AddArea("Chat");
    // Needs level 90, so Ann at 20 isn't offered it and number 2 below matches nothing.
    AddArea("Staff", 90);
    GoToState(ann, kStateFollowing);
    EXPECT_THAT(Screen(ann), HasSubstr("Nothing new in what you follow."));
    Line(ann, "F");
    Line(ann, "1");
    EXPECT_EQ(IsFollowing(ann.userId, "area", chat), 1);
    Line(ann, "f");
    Line(ann, "1");  // already followed: unchanged
    EXPECT_EQ(IsFollowing(ann.userId, "area", chat), 1);
    Line(ann, "f");
    Line(ann, "2");  // not in the caller's list
    EXPECT_EQ(Count("SELECT COUNT(*) FROM follows"), 1);
    Line(ann, "U");
    Line(ann, "ANN");  // oneself
    Line(ann, "u");
    Line(ann, "nobody");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM follows"), 1);
    Line(ann, "u");
    Line(ann, " bob ");
    EXPECT_EQ(IsFollowing(ann.userId, "user", bob), 1);
    EXPECT_THAT(Screen(ann), HasSubstr("  a the Chat area\n  b bob's posts\n"));

    // Six follows: "f" is the follow-an-area command, "-f" stops the sixth.
    for (int64_t t = 100; t < 104; ++t)
        ASSERT_TRUE(
            ExecSql("INSERT INTO follows(user, kind, target, made) VALUES(:u, 'thread', "
                    ":t, :m)",
                    {{":u", ann.userId}, {":t", t}, {":m", NowSeconds() + t}}));
    // The rising made times put the threads after the two earlier follows, so targets 100 to 103
    // get the letters c to f.
    GoToState(ann, kStateFollowing);
    Line(ann, "-f");
    EXPECT_EQ(IsFollowing(ann.userId, "thread", 103), 0);
    EXPECT_EQ(ann.state, kStateFollowing);
    // Five follows are left after "-f". Stopping a, the Chat area, makes four and moves the
    // letters up, so the last one is now d.
    Line(ann, "A");
    EXPECT_EQ(IsFollowing(ann.userId, "area", chat), 0);
    EXPECT_EQ(Var(ann, "fols"), "4");
    Line(ann, "e");  // beyond the shorter list: nothing
    EXPECT_EQ(Count("SELECT COUNT(*) FROM follows"), 4);
    Line(ann, "q");
    EXPECT_EQ(ann.state, kStateMainMenu);
}

TEST_F(CommunityTest, AGuestCannotFollow) {
    Node& g = Guest();
    GoToState(g, kStateFollowing);
    EXPECT_THAT(Screen(g), HasSubstr("Guests can't follow things."));
    // State 0 rather than kStateFollowing: what a guest types next doesn't reach the Following
    // screen.
    EXPECT_EQ(g.state, 0);
}
