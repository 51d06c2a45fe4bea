// The kept message counts (by area and id block) against what the table says, across block
// edges, after deletes and moves, and when an older database gets them; and the reader's span
// lists walked forwards, backwards, by jumps and by lookups.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/database.h"
#include "core/database_stamp.h"
#include "core/node.h"
#include "message_fixture.h"
#include "messages/message_base.h"
#include "messages/reading_list.h"
#include "platform/clock.h"

namespace {

constexpr int64_t kBlock = int64_t{1} << kMessageBlockBits;

class MessageCountsTest : public MessageBaseTest {
  protected:
    int64_t MessageWithId(int64_t id, int64_t area, int64_t posted = kNow) {
        EXPECT_TRUE(
            ExecSql("INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) "
                    "VALUES(:id, :a, 0, 'x', 's', 'b', :p)",
                    {{":id", id}, {":a", area}, {":p", posted}}));
        return id;
    }
    // Ids on both sides of several block edges and of a block's middle, and far apart; the
    // last is the highest.
    std::vector<int64_t> SpreadIds() {
        return {1,
                2,
                kBlock - 1,
                kBlock,
                kBlock + 1,
                2 * kBlock - 1,
                2 * kBlock,
                3 * kBlock - 1,
                3 * kBlock + 7,
                5 * kBlock,
                9 * kBlock + 3,
                9 * kBlock + 4,
                10 * kBlock + kBlock / 2 - 1,
                10 * kBlock + kBlock / 2,
                12 * kBlock - 1};
    }
    // Every count and n-th message of the area over the given bounds, against the table.
    void ExpectCountsMatch(int64_t area, const std::vector<int64_t>& bounds) {
        for (int64_t lo : bounds)
            for (int64_t hi : bounds) {
                const int64_t want = QueryInt(
                    "SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo AND id <= :hi",
                    {{":a", area}, {":lo", lo}, {":hi", hi}});
                ASSERT_EQ(CountAreaMessages(area, lo, hi), want) << lo << ".." << hi;
                for (int64_t n = 0; n <= want; ++n) {
                    const int64_t id = QueryInt(
                        "SELECT id FROM messages WHERE area = :a AND id > :lo AND id <= :hi "
                        "ORDER BY id LIMIT 1 OFFSET :n",
                        {{":a", area}, {":lo", lo}, {":hi", hi}, {":n", n}}, 0);
                    ASSERT_EQ(NthAreaMessage(area, lo, hi, n), id) << lo << ".." << hi << " #" << n;
                }
            }
    }
    std::vector<int64_t> Bounds() {
        std::vector<int64_t> b = {0, kNoTopId};
        for (int64_t id : SpreadIds()) {
            b.push_back(id - 1);
            b.push_back(id);
        }
        return b;
    }
};

TEST_F(MessageCountsTest, CountsAndNthFollowInsertsDeletesAndMoves) {
    const int64_t a = AddArea("A");
    const int64_t b = AddArea("B");
    const std::vector<int64_t> ids = SpreadIds();
    for (size_t i = 0; i < ids.size(); ++i) MessageWithId(ids[i], i % 3 == 2 ? b : a);
    ExpectCountsMatch(a, Bounds());
    ExpectCountsMatch(b, Bounds());

    // Deletes, a move to the other area, a new message with the next id, and a message moved
    // to another id: each kept in the same statement that changes the table.
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id IN (:x, :y)",
                        {{":x", kBlock}, {":y", 9 * kBlock + 3}}));
    ASSERT_TRUE(ExecSql("UPDATE messages SET area = :b WHERE id = :id",
                        {{":b", b}, {":id", 2 * kBlock - 1}}));
    ASSERT_TRUE(
        ExecSql("UPDATE messages SET id = :to WHERE id = :id", {{":to", 7 * kBlock}, {":id", 2}}));
    RawMessage(a);
    std::vector<int64_t> bounds = Bounds();
    bounds.push_back(7 * kBlock);
    bounds.push_back(LastInsertId());
    ExpectCountsMatch(a, bounds);
    ExpectCountsMatch(b, bounds);

    // Emptying the table leaves no counts behind.
    ASSERT_TRUE(ExecSql("DELETE FROM messages"));
    EXPECT_EQ(CountAreaMessages(a, 0), 0);
    EXPECT_EQ(NthAreaMessage(a, 0, kNoTopId, 0), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM area_blocks"), 0);
}

TEST_F(MessageCountsTest, AnOlderDatabaseGetsItsCountsOnce) {
    const int64_t a = AddArea("A");
    for (int64_t id : SpreadIds()) MessageWithId(id, a);
    // As a database from before the counts: no table, no triggers, no mark of the build.
    ASSERT_TRUE(
        ExecSql("DROP TRIGGER area_blocks_ai; DROP TRIGGER area_blocks_ad; DROP TRIGGER "
                "area_blocks_au; DROP TABLE area_blocks; DELETE FROM stats"));
    CreateBaseTables();
    EXPECT_EQ(CountAreaMessages(a, 0), static_cast<int64_t>(SpreadIds().size()));
    ExpectCountsMatch(a, Bounds());
    // The next start neither counts again nor doubles anything.
    CreateBaseTables();
    EXPECT_EQ(Count("SELECT SUM(n) FROM area_blocks"), Count("SELECT COUNT(*) FROM messages"));
    RawMessage(a);
    EXPECT_EQ(CountAreaMessages(a, 0), static_cast<int64_t>(SpreadIds().size()) + 1);
}

// The kept total is read again once a message row changes, inside a transaction that is then
// rolled back too, and after the database is opened again; between changes it is not read.
TEST_F(MessageCountsTest, TheKeptTotalFollowsEveryChangeOfTheMessages) {
    const int64_t a = AddArea("A"), b = AddArea("B");
    EXPECT_EQ(MessageTotal(), 0);
    MessageWithId(5, a);
    MessageWithId(kBlock + 1, b);
    EXPECT_EQ(MessageTotal(), 2);
    // Rows of other tables leave it kept: a count made wrong behind its back shows the same.
    ASSERT_TRUE(ExecSql("UPDATE area_blocks SET n = n + 40"));
    ASSERT_TRUE(ExecSql("INSERT INTO users(handle, pass, created) VALUES('u', 'x', 0)"));
    EXPECT_EQ(MessageTotal(), 2);
    ASSERT_TRUE(ExecSql("UPDATE area_blocks SET n = n - 40"));
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = 5"));
    EXPECT_EQ(MessageTotal(), 1);
    ASSERT_TRUE(ExecSql("BEGIN"));
    MessageWithId(7, a);
    EXPECT_EQ(MessageTotal(), 2);
    ASSERT_TRUE(ExecSql("ROLLBACK"));
    EXPECT_EQ(MessageTotal(), 1);
    ASSERT_TRUE(ExecSql("UPDATE messages SET area = :a", {{":a", a}}));  // a move keeps it
    EXPECT_EQ(MessageTotal(), 1);
    // A message stored by another program on the same file shows at the next draw.
    sqlite3* otherProgram = nullptr;
    ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &otherProgram), SQLITE_OK);
    const std::string insert =
        "INSERT INTO messages(id, area, fromuser, fromname, subject, body, posted) VALUES(9, " +
        std::to_string(a) + ", 0, 'x', 's', 'b', 0)";
    EXPECT_EQ(sqlite3_exec(otherProgram, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(otherProgram);
    SetTestTickMs(TickMs() + kOtherCommitsLookMs);
    EXPECT_EQ(MessageTotal(), 2);
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = 9"));
    EXPECT_EQ(MessageTotal(), 1);
    // Another database, opened with no change of a message since: its own total.
    const std::string other = (dir / "other.db").string();
    ASSERT_TRUE(OpenDatabaseAt(other));
    const int64_t c = AddArea("C");
    for (int64_t id : {40, 41, 42}) MessageWithId(id, c);
    const int64_t otherTotal = Count("SELECT COUNT(*) FROM messages");
    ASSERT_GE(otherTotal, 3);
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    EXPECT_EQ(MessageTotal(), 1);
    ASSERT_TRUE(OpenDatabaseAt(other));
    EXPECT_EQ(MessageTotal(), otherTotal);
    ASSERT_TRUE(OpenDatabaseAt(temp.dbPath));
    EXPECT_EQ(MessageTotal(), 1);
}

// The block counts kept in memory catch up on inserts (one rolled back counts nothing), are read
// again after a delete or a move and after another process's commit, and are not used inside a
// transaction; the area list shows them.
TEST_F(MessageCountsTest, KeptBlockCountsFollowTheTableAndOtherProcesses) {
    const int64_t a = AddArea("A"), b = AddArea("B");
    const int64_t reader = AddUser("Reader", 50);
    const std::vector<int64_t> ids = SpreadIds();
    for (size_t i = 0; i < ids.size(); ++i) MessageWithId(ids[i], i % 3 == 2 ? b : a);
    RaiseLastRead(reader, a, 3 * kBlock);
    std::vector<int64_t> bounds = Bounds();
    // Every count over the bounds against the table (the n-th messages have a test of their own).
    auto expectCounts = [&](int64_t area) {
        for (int64_t lo : bounds)
            for (int64_t hi : bounds)
                ASSERT_EQ(CountAreaMessages(area, lo, hi),
                          QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo AND "
                                   "id <= :hi",
                                   {{":a", area}, {":lo", lo}, {":hi", hi}}))
                    << area << ": " << lo << ".." << hi;
    };
    expectCounts(a);
    auto listed = [&](int64_t area) {
        std::vector<AreaListRow> rows;
        QueryReadableAreas(reader, 50, rows);
        for (const AreaListRow& r : rows)
            if (r.id == area) return std::to_string(r.total) + "/" + std::to_string(r.unread);
        return std::string("none");
    };
    const std::string unreadOfA =
        std::to_string(Count("SELECT COUNT(*) FROM messages WHERE area = " + std::to_string(a) +
                             " AND id > " + std::to_string(3 * kBlock)));
    EXPECT_EQ(listed(a), "10/" + unreadOfA);

    RawMessage(a);
    RawMessage(b);
    ASSERT_TRUE(ExecSql("BEGIN"));
    const int64_t takenBack = RawMessage(a);
    EXPECT_EQ(CountAreaMessages(a, 0), 12);  // the transaction's own row, from the table
    ASSERT_TRUE(ExecSql("ROLLBACK"));
    EXPECT_EQ(CountAreaMessages(a, 0), 11);
    EXPECT_EQ(RawMessage(a), takenBack);  // the same id again, counted once
    bounds.push_back(LastInsertId());
    expectCounts(a);
    expectCounts(b);
    EXPECT_EQ(listed(a), "12/" + std::to_string(std::stoll(unreadOfA) + 2));

    ASSERT_TRUE(ExecSql("UPDATE messages SET area = :b WHERE id = :id", {{":b", b}, {":id", 1}}));
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = :id", {{":id", 9 * kBlock + 4}}));
    expectCounts(a);
    expectCounts(b);

    // A message with id 0, stored by hand, counts from the start like any other.
    MessageWithId(0, a);
    bounds.push_back(-1);
    expectCounts(a);
    expectCounts(b);

    // A row stored by another process.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           ("INSERT INTO messages(area, fromname, subject, body, posted) VALUES(" +
                            std::to_string(a) + ", 'x', 's', 'b', 0)")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    SetTestTickMs(TickMs() + kOtherCommitsLookMs);
    EXPECT_EQ(CountAreaMessages(a, 0), 12);  // id 0 is not above 0; the new row is
    expectCounts(a);
}

// Many inserts at once (up to the catch-up's limit, across block edges and areas, one of them
// rolled back) are caught up in memory, not read whole: a block count of the table made wrong
// behind the kept copy's back stays unseen, and every count matches the messages themselves.
TEST_F(MessageCountsTest, KeptBlockCountsCatchUpOnManyInsertsAtOnce) {
    const int64_t a = AddArea("A"), b = AddArea("B"), c = AddArea("C");
    MessageWithId(5, c);
    const std::vector<int64_t> ids = SpreadIds();
    for (size_t i = 0; i < ids.size(); ++i) MessageWithId(ids[i], i % 2 ? b : a);
    ASSERT_EQ(CountAreaMessages(c, 0), 1);  // the counts are read whole here
    ASSERT_TRUE(
        ExecSql("UPDATE area_blocks SET n = n + 1000 WHERE area = :c AND block = 0", {{":c", c}}));

    std::vector<int64_t> bounds = Bounds();
    // Below the top too: into a block already counted, and a new block between two others.
    for (int64_t id : {2 * kBlock + 3, 6 * kBlock + 5, 6 * kBlock + 6}) {
        MessageWithId(id, id % 2 ? a : b);
        bounds.push_back(id);
    }
    const int64_t from = 20 * kBlock - 100;
    for (int64_t k = 0; k < 236; ++k) {
        const int64_t id = from + k * 61;  // about four blocks, three edges crossed
        if (k == 120) {
            ASSERT_TRUE(ExecSql("BEGIN"));
            MessageWithId(id, a);
            ASSERT_TRUE(ExecSql("ROLLBACK"));
            continue;
        }
        MessageWithId(id, k % 3 == 0 ? a : k % 3 == 1 ? b : c);
        if (k % 40 == 0) {
            bounds.push_back(id - 1);
            bounds.push_back(id);
        }
    }
    bounds.push_back(from + 120 * 61);
    for (int64_t edge = 20; edge <= 24; ++edge) {
        bounds.push_back(edge * kBlock - 1);
        bounds.push_back(edge * kBlock);
    }
    for (int64_t area : {a, b, c})
        for (int64_t lo : bounds)
            for (int64_t hi : bounds)
                ASSERT_EQ(CountAreaMessages(area, lo, hi),
                          QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo "
                                   "AND id <= :hi",
                                   {{":a", area}, {":lo", lo}, {":hi", hi}}))
                    << area << ": " << lo << ".." << hi;
    // Read whole, block 0 of C would count the 1000 more.
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = :id", {{":id", from}}));
    EXPECT_EQ(CountAreaMessages(c, 0),
              1000 + Count("SELECT COUNT(*) FROM messages WHERE area = " + std::to_string(c)));
}

TEST_F(MessageCountsTest, SpanListsWalkJumpAndFindLikeTheIdsTheyStandFor) {
    const int64_t a = AddArea("A");
    const int64_t b = AddArea("B");
    const int64_t c = AddArea("C");
    const std::vector<int64_t> ids = SpreadIds();
    for (size_t i = 0; i < ids.size(); ++i) {
        const int64_t area = i % 3 == 0 ? a : i % 3 == 1 ? b : c;
        // Every other message of C is older than the guest's week.
        MessageWithId(ids[i], area, area == c && i % 2 ? kNow - 700000 : kNow);
    }
    const int64_t top = ids.back();
    const int64_t since = kNow - 604800;
    // B above a mark, then A whole, then C's last week: spans out of id order, as a scan
    // in area sort order makes them.
    const std::vector<ReadingSpan> spans = {
        {b, kBlock, top, kAnyTime, CountAreaMessages(b, kBlock, top)},
        {a, 0, top, kAnyTime, CountAreaMessages(a, 0, top)},
        {c, 0, top, since,
         Count("SELECT COUNT(*) FROM messages WHERE area = " + std::to_string(c) +
               " AND posted > " + std::to_string(since))}};
    std::vector<int64_t> want;
    for (const ReadingSpan& s : spans)
        for (const SqlRow& r : QueryRows(
                 "SELECT id FROM messages WHERE area = :a AND id > :lo AND id <= :hi AND posted > "
                 ":since ORDER BY id",
                 {{":a", s.area}, {":lo", s.afterId}, {":hi", s.upToId}, {":since", s.since}}))
            want.push_back(r.Int(0));
    const int64_t n = static_cast<int64_t>(want.size());
    ASSERT_GT(n, 5);

    Node node;
    node.vars["ids"] = "99";  // a list some other screen left: opening spans replaces it
    SetReadingSpans(node, spans, 0, 0);
    EXPECT_EQ(Var(node, "count"), std::to_string(n));
    EXPECT_EQ(node.vars.count("ids"), 0u);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(ReadingListIdAt(node, i), want[i]) << "forward " << i;
    EXPECT_EQ(ReadingListIdAt(node, n), 0);
    for (int64_t i = n - 1; i >= 0; --i)
        ASSERT_EQ(ReadingListIdAt(node, i), want[i]) << "back " << i;
    for (int64_t i : {n - 1, int64_t{2}, int64_t{0}, n / 2, n - 2, int64_t{1}})
        ASSERT_EQ(ReadingListIdAt(node, i), want[i]) << "jump " << i;
    for (int64_t i = 0; i < n; ++i) EXPECT_EQ(ReadingListIndexOf(node, want[i]), i);
    // Not in the list: below B's mark, C's old messages, the next message stored.
    EXPECT_EQ(ReadingListIndexOf(node, ids[1]), -1);  // B's, below its mark
    EXPECT_EQ(ReadingListIndexOf(node, ids[5]), -1);  // an old one of C's
    EXPECT_EQ(ReadingListIndexOf(node, RawMessage(a)), -1);

    // A message deleted meanwhile is stepped over; the one on the cursor is still answered
    // (the reader then says it has gone).
    ASSERT_EQ(ReadingListIdAt(node, 2), want[2]);
    ASSERT_TRUE(ExecSql("DELETE FROM messages WHERE id = :id", {{":id", want[3]}}));
    EXPECT_EQ(ReadingListIdAt(node, 3), want[4]);
    EXPECT_EQ(ReadingListIdAt(node, 3), want[4]);

    // A list a screen writes out as ids wins over the spans it finds.
    node.vars["ids"] = std::to_string(want[1]) + "," + std::to_string(want[0]);
    EXPECT_EQ(ReadingListIdAt(node, 0), want[1]);
    EXPECT_EQ(ReadingListIndexOf(node, want[0]), 1);
}

}  // namespace
