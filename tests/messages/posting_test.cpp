// The posting entry: trusted level, word filter (mask, hold, reject), moderated areas, storing
// with its counters, follower alerts and the addressee's notice.
#include "messages/posting.h"

#include <gmock/gmock.h>

#include "message_fixture.h"
#include "messages/follower_alerts.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "support/node_harness.h"

using ::testing::Contains;

namespace {
class PostingTest : public MessageBaseTest {
  protected:
    int64_t area = 0, moderatedArea = 0, writer = 0, sysop = 0;
    void SetUp() override {
        MessageBaseTest::SetUp();
        area = AddArea("General");
        moderatedArea = AddArea("Quiet", 10, 20, 1);
        writer = AddUser("Ann", 50);
        sysop = AddUser("Boss", 80);
        ModerationSettings.words = {"smeg*", "frak"};
    }
    int64_t Posts(int64_t user) {
        return QueryInt("SELECT posts FROM users WHERE id = :u", {{":u", user}});
    }
    void Follow(int64_t user, const std::string& kind, int64_t target) {
        ASSERT_TRUE(ExecSql("INSERT INTO follows(user, kind, target, made) VALUES(:u, :k, :t, 0)",
                            {{":u", user}, {":k", kind}, {":t", target}}));
    }
};

TEST_F(PostingTest, StoredPostGetsRowCountersAndNoWord) {
    const PostOutcome id = PostMessage(area, writer, "Ann", "All", "Hello", "Body text", 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(PostOutcomeWord, "");
    MessageRow m;
    ASSERT_TRUE(LoadMessage(id, m));
    EXPECT_EQ(m.area, area);
    EXPECT_EQ(m.fromuser, writer);
    EXPECT_EQ(m.fromname, "Ann");
    EXPECT_EQ(m.subject, "Hello");
    EXPECT_EQ(m.body, "Body text");
    EXPECT_EQ(m.posted, kNow);
    EXPECT_EQ(Posts(writer), 1);
    EXPECT_EQ(StatValue("messages", ""), "1");
    PostMessage(area, writer, "Ann", "All", "Again", "More", id);
    EXPECT_EQ(Posts(writer), 2);
    EXPECT_EQ(StatValue("messages", ""), "2");
}

TEST_F(PostingTest, TrustedPosterSkipsFilterAndModeration) {
    ModerationSettings.action = "reject";
    const PostOutcome id = PostMessage(moderatedArea, sysop, "Boss", "All", "frak", "smegging", 0);
    ASSERT_GT(id, 0);
    MessageRow m;
    ASSERT_TRUE(LoadMessage(id, m));
    EXPECT_EQ(m.subject, "frak");
    EXPECT_EQ(m.body, "smegging");
    // One level below is filtered.
    ASSERT_TRUE(ExecSql("UPDATE users SET level = 79 WHERE id = :u", {{":u", sysop}}));
    EXPECT_EQ(PostMessage(area, sysop, "Boss", "All", "frak", "", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "rejected");
}

TEST_F(PostingTest, MaskRejectAndHoldByAction) {
    // mask (also any unknown word): a banned word only in the subject masks only the subject.
    ModerationSettings.action = "mak";
    PostOutcome id = PostMessage(area, writer, "Ann", "All", "Frak it", "fine body", 0);
    ASSERT_GT(id, 0);
    MessageRow m;
    ASSERT_TRUE(LoadMessage(id, m));
    EXPECT_EQ(m.subject, "F*** it");
    EXPECT_EQ(m.body, "fine body");

    // reject: nothing stored, logged with the word.
    ModerationSettings.action = "reject";
    const int64_t before = Count("SELECT COUNT(*) FROM messages");
    EXPECT_EQ(PostMessage(area, writer, "Ann", "All", "hi", "smeghead", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "rejected");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM heldposts"), 0);
    EXPECT_THAT(Logged(), Contains("turned away a message from Ann: the word smeg"));

    // hold: the reason names the first listed word that occurs, not the first in the text.
    ModerationSettings.action = "hold";
    EXPECT_EQ(PostMessage(area, writer, "Ann", "Bob", "frak", "smeg", 3), -1);
    EXPECT_EQ(PostOutcomeWord, "held");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), before);
    const int64_t heldId = QueryInt("SELECT MAX(id) FROM heldposts");
    HeldPostRow h;
    ASSERT_TRUE(LoadHeldPost(heldId, h));
    EXPECT_EQ(h.reason, "the word \"smeg\"");
    EXPECT_EQ(h.subject, "frak");  // held as written
    EXPECT_EQ(h.toname, "Bob");
    EXPECT_EQ(h.replyto, 3);
    EXPECT_EQ(h.posted, kNow);
    EXPECT_THAT(Logged(), Contains("held for approval: Ann in General (the word \"smeg\")"));

    // The next post empties the word.
    EXPECT_GT(PostMessage(area, writer, "Ann", "All", "clean", "clean", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "");
}

TEST_F(PostingTest, ModeratedAreaHoldsMaskedPostsAndGuests) {
    PostOutcome r = PostMessage(moderatedArea, writer, "Ann", "All", "Hi", "frak off", 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(PostOutcomeWord, "held");
    HeldPostRow h;
    ASSERT_TRUE(LoadHeldPost(QueryInt("SELECT MAX(id) FROM heldposts"), h));
    EXPECT_EQ(h.reason, "a moderated area");
    EXPECT_EQ(h.body, "f*** off");
    // From user 0 (the fediverse) has level 0: filtered and held.
    EXPECT_EQ(PostMessage(moderatedArea, 0, "x@example.org", "All", "Hi", "clean", 0), -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(StatValue("messages", ""), "");
}

TEST_F(PostingTest, DatabaseFailuresAnswerZeroWithEmptyWord) {
    ASSERT_TRUE(ExecSql(
        "CREATE TRIGGER nohold BEFORE INSERT ON heldposts BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_EQ(PostMessage(moderatedArea, writer, "Ann", "All", "Hi", "there", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "");
    ModerationSettings.action = "hold";
    EXPECT_EQ(PostMessage(area, writer, "Ann", "All", "frak", "", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "");

    ASSERT_TRUE(ExecSql(
        "CREATE TRIGGER nostore BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_EQ(PostMessage(area, writer, "Ann", "All", "Hi", "clean", 0), 0);
    EXPECT_EQ(PostOutcomeWord, "");
    EXPECT_EQ(Posts(writer), 0);
    EXPECT_EQ(StatValue("messages", ""), "");
}

// Storing keeps its rows together in a savepoint, which must nest in a caller's transaction
// and, when the insert fails, leave that transaction open and the caller's rows in it.
TEST_F(PostingTest, StoringNestsInTheCallersTransaction) {
    ASSERT_TRUE(ExecSql("BEGIN"));
    const int64_t id = StoreMessage(area, writer, "Ann", "All", "Inside", "a transaction", 0);
    EXPECT_GT(id, 0);
    ASSERT_TRUE(ExecSql(
        "CREATE TRIGGER nostore BEFORE INSERT ON messages BEGIN SELECT RAISE(ABORT, 'full'); END"));
    EXPECT_EQ(StoreMessage(area, writer, "Ann", "All", "Refused", "b", 0), 0);
    EXPECT_TRUE(ExecSql("DROP TRIGGER nostore"));
    EXPECT_TRUE(ExecSql("COMMIT"));
    MessageRow m;
    EXPECT_TRUE(LoadMessage(id, m));
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM messages WHERE subject = 'Refused'"), 0);
    EXPECT_EQ(Posts(writer), 1);
    EXPECT_EQ(StatValue("messages", ""), "1");
}

TEST_F(PostingTest, FollowerAlertedOnceForTheFirstReason) {
    NodeHarness harness;
    const int64_t carol = AddUser("Carol", 50);
    const int64_t dave = AddUser("Dave", 50);
    const int64_t low = AddUser("Low", 5);
    Follow(carol, "area", area);
    Follow(carol, "user", writer);
    Follow(dave, "thread", 0);     // filled in below once the root exists
    Follow(writer, "area", area);  // the writer is never alerted
    Follow(low, "area", area);     // may not read the area: no alert
    Node& carolNode = harness.Open();
    carolNode.userId = carol;
    carolNode.vars["quiet"] = "1";

    const int64_t root =
        StoreMessage(area, writer, "Ann", "All", "A very long subject line that goes on", "b", 0);
    ASSERT_GT(root, 0);
    ASSERT_TRUE(
        ExecSql("UPDATE follows SET target = :r WHERE user = :d", {{":r", root}, {":d", dave}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE user = " + std::to_string(carol)), 1);
    EXPECT_EQ(QueryText("SELECT why FROM alerts WHERE user = :u", {{":u", carol}}),
              "Ann, whom you follow");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE user = " + std::to_string(writer)), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE user = " + std::to_string(low)), 0);
    ASSERT_EQ(carolNode.notices.size(), 1u);
    EXPECT_EQ(carolNode.notices[0],
              "|13** Ann posted \"A very long subject line that \" (Ann, whom you follow) **");

    const int64_t reply = StoreMessage(area, carol, "Carol", "All", "Re", "b", root);
    ASSERT_GT(reply, 0);
    EXPECT_EQ(QueryText("SELECT why FROM alerts WHERE user = :u AND msg = :m",
                        {{":u", dave}, {":m", reply}}),
              "a thread you follow");
    EXPECT_EQ(QueryText("SELECT why FROM alerts WHERE user = :u AND msg = :m",
                        {{":u", writer}, {":m", reply}}),
              "General, which you follow");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE msg = " + std::to_string(reply)), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE seen <> 0"), 0);
}

// Past the first few, a post's followers are alerted in later steps of a slice each, from a queue
// stored with the post: a restart in between loses none and alerts none twice, and each
// logged-in follower hears once their alert is stored.
TEST_F(PostingTest, ManyFollowersAlertedInLaterStepsEvenAcrossARestart) {
    NodeHarness harness;
    const int64_t followers = kAlertsWithThePost + 2 * kAlertsPerStep + 3;
    std::vector<int64_t> ids;
    for (int64_t i = 0; i < followers; ++i) {
        ids.push_back(AddUser("F" + std::to_string(i), 50));
        Follow(ids.back(), "area", area);
    }
    Follow(ids.back(), "user", writer);
    Follow(writer, "area", area);
    Node& early = harness.Open();
    early.userId = ids.front();
    early.vars["quiet"] = "1";
    Node& late = harness.Open();
    late.userId = ids.back();
    late.vars["quiet"] = "1";

    const int64_t id = StoreMessage(area, writer, "Ann", "All", "Busy", "b", 0);
    ASSERT_GT(id, 0);
    const std::string ofPost = " FROM alerts WHERE msg = " + std::to_string(id);
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofPost), kAlertsWithThePost);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alert_queue"), 1);
    EXPECT_EQ(early.notices.size(), 1u);
    EXPECT_TRUE(late.notices.empty());

    CloseDatabase();
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    int steps = 0;
    while (QueuedAlertsNextDueMs() <= TickMs() && steps < 10) {
        WriteQueuedAlerts();
        ++steps;
    }
    EXPECT_EQ(steps, 4);  // two whole slices, the last three, and the look that finds none
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofPost), followers);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT user)" + ofPost), followers);
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofPost + " AND user = " + std::to_string(writer)), 0);
    EXPECT_EQ(QueryText("SELECT why" + ofPost + " AND user = :u", {{":u", ids.back()}}),
              "Ann, whom you follow");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alert_queue"), 0);
    ASSERT_EQ(late.notices.size(), 1u);
    EXPECT_EQ(late.notices[0], "|13** Ann posted \"Busy\" (Ann, whom you follow) **");
    EXPECT_EQ(early.notices.size(), 1u);

    // The pass that stored a post writes none of its queue (a key that came in during the save
    // goes first), the next one does; the loop is not let sleep in between.
    const int64_t next = StoreMessage(area, writer, "Ann", "All", "Next", "b", 0);
    const std::string ofNext = " FROM alerts WHERE msg = " + std::to_string(next);
    EXPECT_LE(QueuedAlertsNextDueMs(), TickMs());
    WriteQueuedAlerts();
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofNext), kAlertsWithThePost);
    EXPECT_LE(QueuedAlertsNextDueMs(), TickMs());
    WriteQueuedAlerts();
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofNext), kAlertsWithThePost + kAlertsPerStep);
    ASSERT_TRUE(WriteAllQueuedAlerts());
    EXPECT_EQ(Count("SELECT COUNT(*)" + ofNext), followers);

    // A queued post deleted before its turn alerts nobody more, and leaves the queue.
    const int64_t gone = StoreMessage(area, writer, "Ann", "All", "Gone", "b", 0);
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = :m", {{":m", gone}}));
    ASSERT_TRUE(WriteAllQueuedAlerts());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE msg = " + std::to_string(gone)),
              kAlertsWithThePost);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alert_queue"), 0);
}

// Who may read the area is decided per follower from their own level and groups, a follower
// whose account is gone reading as level 0.
TEST_F(PostingTest, FollowersOfAGroupAreaAlertedByTheirOwnRights) {
    const int64_t crewArea = AddArea("Crew", 10, 20, 0, "crew", "");
    const int64_t member = AddUser("Member", 50);
    const int64_t outsider = AddUser("Outsider", 50);
    const int64_t boss = AddUser("Chief", 100);  // level 100 reads every group's areas
    Join(member, "crew");
    for (int64_t follower : {member, outsider, boss, int64_t{9999}})
        Follow(follower, "area", crewArea);
    Follow(outsider, "user", writer);  // a second reason changes nothing: the area decides
    const int64_t id = StoreMessage(crewArea, writer, "Ann", "All", "Crew only", "b", 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM alerts WHERE msg = " + std::to_string(id)), 2);
    for (int64_t alerted : {member, boss})
        EXPECT_EQ(QueryText("SELECT why FROM alerts WHERE user = :u", {{":u", alerted}}),
                  "Crew, which you follow");
}

TEST_F(PostingTest, AddresseeNoticeByHandleInAnyCaseButNotForAll) {
    NodeHarness harness;
    Node& bob = harness.Open();
    bob.handle = "Bob";
    bob.vars["quiet"] = "1";
    Node& other = harness.Open();
    other.handle = "Carl";
    other.vars["quiet"] = "1";
    NotifyAddressee(area, "Ann", "aLL");
    NotifyAddressee(area, "Ann", "");
    EXPECT_TRUE(bob.notices.empty());
    NotifyAddressee(area, "Ann", "bob");
    ASSERT_EQ(bob.notices.size(), 1u);
    EXPECT_EQ(bob.notices[0], "|13** Ann wrote to you in General **");
    EXPECT_TRUE(other.notices.empty());
}
}  // namespace
