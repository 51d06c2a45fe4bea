// The shared queries: loading, thread roots (bounded on cycles), last-read marks, reading lists
// and the area list with its counts.
#include "messages/message_base.h"

#include "message_fixture.h"

namespace {
using MessageQueriesTest = MessageBaseTest;

TEST_F(MessageQueriesTest, LoadMessageAndAreaName) {
    const int64_t area = AddArea("General");
    const int64_t id = RawMessage(area, 0, 4);
    MessageRow m;
    ASSERT_TRUE(LoadMessage(id, m));
    EXPECT_EQ(m.id, id);
    EXPECT_EQ(m.area, area);
    EXPECT_EQ(m.fromuser, 4);
    EXPECT_EQ(m.toname, "All");
    MessageRow untouched;
    untouched.subject = "keep";
    // The id lies past the only message stored, so the load fails and must leave the caller's row
    // as it was.
    EXPECT_FALSE(LoadMessage(id + 100, untouched));
    EXPECT_EQ(untouched.subject, "keep");
    EXPECT_EQ(AreaName(area), "General");
    EXPECT_EQ(AreaName(area + 100), "?");
}

TEST_F(MessageQueriesTest, ThreadRootFollowsRepliesAndStopsSafely) {
    const int64_t area = AddArea("General");
    const int64_t root = RawMessage(area);
    const int64_t child = RawMessage(area, root);
    const int64_t grandchild = RawMessage(area, child);
    EXPECT_EQ(ThreadRoot(root), root);
    EXPECT_EQ(ThreadRoot(grandchild), root);

    // A deleted parent: the reply is its own root.
    const int64_t orphan = RawMessage(area, 987654);
    EXPECT_EQ(ThreadRoot(orphan), orphan);
    // An id with no message at all is answered unchanged, just as the orphan is.
    EXPECT_EQ(ThreadRoot(555555), 555555);

    // A self-reply and a two-message cycle end; the cycle ends after the step limit.
    const int64_t self = RawMessage(area);
    // The id is known only after the insert, so the loop has to be closed by an update.
    ASSERT_TRUE(ExecSql("UPDATE messages SET replyto = id WHERE id = :i", {{":i", self}}));
    EXPECT_EQ(ThreadRoot(self), self);
    const int64_t a = RawMessage(area);
    const int64_t b = RawMessage(area, a);
    ASSERT_TRUE(ExecSql("UPDATE messages SET replyto = :b WHERE id = :a", {{":a", a}, {":b", b}}));
    // Each step swaps a and b. From a, an even number of steps ends on a and an odd number on b,
    // so the expected id follows the limit's parity.
    EXPECT_EQ(ThreadRoot(a), kThreadWalkLimit % 2 ? b : a);

    // A chain longer than the limit answers the message that many steps up.
    std::vector<int64_t> chain{RawMessage(area)};
    for (int i = 0; i < kThreadWalkLimit + 10; ++i) chain.push_back(RawMessage(area, chain.back()));
    // The chain holds kThreadWalkLimit + 11 ids, so the walk from the last one stops at index 10,
    // short of the true root at index 0.
    EXPECT_EQ(ThreadRoot(chain.back()), chain[chain.size() - 1 - kThreadWalkLimit]);
}

TEST_F(MessageQueriesTest, LastReadOnlyRisesAndNeverForGuests) {
    EXPECT_EQ(LastReadId(5, 1), 0);
    RaiseLastRead(5, 1, 10);
    EXPECT_EQ(LastReadId(5, 1), 10);
    RaiseLastRead(5, 1, 7);
    EXPECT_EQ(LastReadId(5, 1), 10);
    RaiseLastRead(5, 1, 12);
    EXPECT_EQ(LastReadId(5, 1), 12);
    EXPECT_EQ(LastReadId(5, 2), 0);  // marks are per area
    // User 0 is the guest. Counting rows shows that nothing was stored for it.
    RaiseLastRead(0, 1, 50);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM lastread WHERE user = 0"), 0);
}

TEST_F(MessageQueriesTest, ReadingListPositionsOnFirstUnreadOrLast) {
    const int64_t area = AddArea("General");
    const int64_t other = AddArea("Other");
    const int64_t m1 = RawMessage(area);
    // This message's id falls between m1 and m2, so a list that ignored the area would show it.
    RawMessage(other);
    const int64_t m2 = RawMessage(area);
    const int64_t m3 = RawMessage(area);
    Node node;
    LoadReadingList(node, area, m1);
    EXPECT_EQ(ListedIds(node),
              std::to_string(m1) + "," + std::to_string(m2) + "," + std::to_string(m3));
    EXPECT_EQ(node.vars["count"], "3");
    // Positions count from 0: with m1 read, the first unread is m2 at 1.
    EXPECT_EQ(node.vars["pos"], "1");
    LoadReadingList(node, area, 0);
    EXPECT_EQ(node.vars["pos"], "0");
    LoadReadingList(node, area, m3);  // everything read: the last message
    EXPECT_EQ(node.vars["pos"], "2");
    const int64_t empty = AddArea("Empty");
    // The node still holds the three-message list, so this also shows that an empty area replaces
    // it.
    LoadReadingList(node, empty, 0);
    EXPECT_EQ(ListedIds(node), "");
    EXPECT_EQ(ReadingListIdAt(node, 0), 0);
    EXPECT_EQ(node.vars["count"], "0");
    EXPECT_EQ(node.vars["pos"], "0");
    EXPECT_EQ(node.vars.count("readRet"), 0u);
}

TEST_F(MessageQueriesTest, ReadableAreasInSortOrderWithCounts) {
    const int64_t ann = AddUser("Ann", 50);
    // B is added first but has sort order 2 against A's 1, so listing by id would fail the checks
    // below.
    const int64_t b = AddArea("B", 10, 20, 0, "", "", 2);
    const int64_t a = AddArea("A", 10, 20, 0, "", "", 1);
    // Sort order 0 would put this area first, but its level of 60 keeps it from a reader at 50.
    AddArea("Hidden", 60, 60, 0, "", "", 0);
    const int64_t a1 = RawMessage(a);
    RawMessage(a);
    RawMessage(b);
    RaiseLastRead(ann, a, a1);
    std::vector<AreaListRow> rows;
    QueryReadableAreas(ann, 50, rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, a);
    EXPECT_EQ(rows[0].total, 2);
    EXPECT_EQ(rows[0].unread, 1);
    EXPECT_EQ(rows[1].id, b);
    EXPECT_EQ(rows[1].total, 1);
    EXPECT_EQ(rows[1].unread, 1);  // no mark: everything is unread
    // The level passed in decides, not Ann's stored 50. The filled vector is reused, so 3 rows
    // also means the old two were replaced.
    QueryReadableAreas(ann, 100, rows);
    EXPECT_EQ(rows.size(), 3u);
}
}  // namespace
