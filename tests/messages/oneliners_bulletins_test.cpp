// The oneliners wall and the bulletins list.
#include <gmock/gmock.h>

#include <fstream>

#include "community_fixture.h"
#include "core/settings.h"
#include "messages/bulletins.h"
#include "messages/oneliners.h"

using ::testing::HasSubstr;
using ::testing::Not;

// Walks callers through the two screens by typing keys and lines, then checks the screen text, the
// state they land in and the rows stored. The wall tests cover what fits, what is cleaned from a
// new line and who may write. The bulletin tests build a folder of files and follow a caller from
// the list to a text and back.
TEST_F(CommunityTest, TheWallShowsTheNewestThatFitOldestFirst) {
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(
            ExecSql("INSERT INTO oneliners(user, name, text, posted) VALUES(1, 'ann', :t, :p)",
                    {{":t", "line " + std::to_string(i)}, {":p", NowSeconds() - 600}}));
    Node& ann = Member("ann", 20);
    ann.rows = 24;
    GoToState(ann, kStateOneliners);
    const std::string s = Screen(ann);
    EXPECT_THAT(s, Not(HasSubstr("line 2 ")));
    // The rows were posted 600 seconds ago, shown as 10m.
    EXPECT_THAT(s, HasSubstr("ann              line 3 10m"));
    EXPECT_LT(s.find("line 3 "), s.find("line 20 "));
    EXPECT_THAT(s, HasSubstr("[A]dd yours"));

    Key(ann, "A");
    // The escape character and the outer blanks are removed, so the rest of the sequence stays as
    // harmless text.
    Line(ann, "  hello\x1b[2J wall ");
    EXPECT_EQ(QueryText("SELECT text FROM oneliners ORDER BY id DESC"), "hello[2J wall");
    EXPECT_EQ(ann.state, kStateOneliners);
    Key(ann, "A");
    Line(ann, "   ");  // nothing to store
    // Twenty inserted rows and the one "hello" line.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM oneliners"), 21);
    Key(ann, "q");
    EXPECT_EQ(ann.state, kStateMainMenu);
}

TEST_F(CommunityTest, AGuestCannotWriteOnTheWall) {
    Node& g = Guest();
    GoToState(g, kStateOneliners);
    EXPECT_THAT(Screen(g), HasSubstr("Nobody has written on the wall yet."));
    Key(g, "A");
    EXPECT_EQ(g.state, kStateOneliners);
    // Still waiting for a key: the A opened no text input for the guest.
    EXPECT_EQ(g.step, kStepKey);
    HandleOnelinerTextInput(g, "sneaky");  // a stale line state stores nothing either
    EXPECT_EQ(Count("SELECT COUNT(*) FROM oneliners"), 0);
}

TEST(BulletinTitle, PrefixDashesAndUnderscores) {
    EXPECT_EQ(BulletinTitle("01-welcome.txt"), "Welcome");
    EXPECT_EQ(BulletinTitle("news_flash.ans"), "News flash");
    // A dash at the end becomes a blank that is kept, and "ab-" is not dropped the way "01-" is.
    EXPECT_EQ(BulletinTitle("ab-.txt"), "Ab ");
    EXPECT_EQ(BulletinTitle("a-b.TXT"), "A b");
}

TEST_F(CommunityTest, BulletinsListTheFolderAndShowOne) {
    const auto folder = dir / "bulletins";
    // A folder with a fitting extension, which must not be listed.
    std::filesystem::create_directories(folder / "sub.txt");
    std::ofstream(folder / "news_flash.ans") << "\x1b[1mFlash\x1b[0m";
    std::ofstream(folder / "01-welcome.txt") << "|14Hello there";
    std::ofstream(folder / "notes.doc") << "not a bulletin";
    BoardSettings.bulletins_dir = folder.string() + "/";
    Node& ann = Member("ann", 20);
    GoToState(ann, kStateBulletins);
    std::string s = Screen(ann);
    // Ordered by file name, not by creation: the welcome text was written second.
    EXPECT_THAT(s, HasSubstr("  1  Welcome\n  2  News flash  (ANSI)\n"));
    EXPECT_THAT(s, Not(HasSubstr("Notes")));
    EXPECT_THAT(s, Not(HasSubstr("Sub")));
    Line(ann, "1");
    harness.Step(ann);
    // Part of the text may already have gone out during the step, so pending and sent output are
    // searched together.
    s = Screen(ann) + harness.TakeSent(ann.connection);
    EXPECT_THAT(s, HasSubstr("Hello there"));
    EXPECT_EQ(ann.state, 0);
    Key(ann, "x");
    EXPECT_EQ(ann.state, kStateBulletins);
    // Only two bulletins exist, and a number outside the list leads back to the main menu.
    Line(ann, "3");
    EXPECT_EQ(ann.state, kStateMainMenu);

    BoardSettings.bulletins_dir = (dir / "missing/").string();
    GoToState(ann, kStateBulletins);
    EXPECT_THAT(Screen(ann), HasSubstr("No bulletins today."));
}
