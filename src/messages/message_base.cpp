// The public message base: records and shared queries.
#include "messages/message_base.h"

#include <algorithm>
#include <optional>

#include "core/database.h"
#include "core/database_stamp.h"
#include "messages/kept_area_counts.h"
#include "messages/reading_list.h"
#include "messages/rights.h"

// Reads areas, messages and last-read marks from the database and turns them into records, counts
// and positions. FillMessage copies columns by position, so a query passed to it must keep the
// order from id to replyto. Counts come from the kept-count functions where these can answer, else
// from the SQL that AreaCountSql builds out of area_blocks and short index reads. Ranges leave out
// afterId and include upToId, so a last-read mark can serve as afterId unchanged. LoadReadingList
// uses such counts to place the reader in an area.
void FillMessage(const SqlRow& r, MessageRow& m) {
    m.id = r.Int(0);
    m.area = r.Int(1);
    m.fromuser = r.Int(2);
    m.fromname = r.Text(3);
    m.toname = r.Text(4);
    m.subject = r.Text(5);
    m.body = r.Text(6);
    m.posted = r.Int(7);
    m.replyto = r.Int(8);
}

namespace {

// The id of the (n + 1)-th message of the area with afterId < id <= upToId, read from the
// index; meant for ranges within a block or two.
int64_t IndexedNth(int64_t areaId, int64_t afterId, int64_t upToId, int64_t n) {
    // n counts from 0: with n = 2 two ids are skipped and the third is returned. OFFSET steps over
    // the skipped rows one by one, hence the short ranges. Too few rows give the default 0.
    return QueryInt(
        "SELECT id FROM messages WHERE area = :a AND id > :lo AND id <= :hi ORDER BY id LIMIT 1 "
        "OFFSET :n",
        {{":a", areaId}, {":lo", afterId}, {":hi", upToId}, {":n", n}}, 0);
}

int64_t IndexedCount(int64_t areaId, int64_t afterId, int64_t upToId) {
    return QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo AND id <= :hi",
                    {{":a", areaId}, {":lo", afterId}, {":hi", upToId}});
}

int64_t BlockStart(int64_t block) {
    // The reverse of id >> kMessageBlockBits. If the bits were 4, block 3 would start at 48 and
    // end at BlockStart(4) - 1 = 63.
    return block * (int64_t{1} << kMessageBlockBits);
}

// An empty result means that the message itself does not exist, while 0 means that it answers
// nothing; ThreadRoot needs to tell the two apart.
std::optional<int64_t> ParentOf(int64_t messageId) {
    std::optional<SqlRow> row =
        QueryRow("SELECT replyto FROM messages WHERE id = :id", {{":id", messageId}});
    if (!row) return std::nullopt;
    return row->Int(0);
}
}  // namespace

bool LoadArea(int64_t areaId, AreaRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, name, description, readlevel, writelevel, sort, echotag, moderated, rgroup, "
        "wgroup FROM areas WHERE id = :id",
        {{":id", areaId}});
    if (!r) return false;
    // The indices follow the column order of the SELECT, so a column put in the middle shifts
    // every index after it.
    out.id = r->Int(0);
    out.name = r->Text(1);
    out.description = r->Text(2);
    out.readlevel = r->Int(3);
    out.writelevel = r->Int(4);
    out.sort = r->Int(5);
    out.echotag = r->Text(6);
    out.moderated = r->Int(7);
    out.rgroup = r->Text(8);
    out.wgroup = r->Text(9);
    return true;
}

bool LoadMessage(int64_t messageId, MessageRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto FROM "
        "messages WHERE id = :id",
        {{":id", messageId}});
    if (!r) return false;
    FillMessage(*r, out);
    return true;
}

bool LoadHeldPost(int64_t heldId, HeldPostRow& out) {
    std::optional<SqlRow> r = QueryRow(
        "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto, reason "
        "FROM heldposts WHERE id = :id",
        {{":id", heldId}});
    if (!r) return false;
    out.id = r->Int(0);
    out.area = r->Int(1);
    out.fromuser = r->Int(2);
    out.fromname = r->Text(3);
    out.toname = r->Text(4);
    out.subject = r->Text(5);
    out.body = r->Text(6);
    out.posted = r->Int(7);
    out.replyto = r->Int(8);
    out.reason = r->Text(9);
    return true;
}

// If 9 answers 5, 5 answers 2 and 2 has replyto 0, the result for 9 is 2; with 2 deleted it is 5.
// An id that is not stored comes back unchanged.
int64_t ThreadRoot(int64_t messageId) {
    int64_t at = messageId;
    for (int step = 0; step < kThreadWalkLimit; ++step) {
        std::optional<int64_t> parent = ParentOf(at);
        // Ends the walk at a missing message, at a thread's start and at a message that answers
        // itself. A longer cycle, such as 4 and 7 answering each other, is ended only by the step
        // limit.
        if (!parent || *parent == 0 || *parent == at) break;
        if (!ParentOf(*parent)) break;  // the parent was deleted: the walk ends here
        at = *parent;
    }
    return at;
}

int64_t LastReadId(int64_t userId, int64_t areaId) {
    return QueryInt("SELECT msgid FROM lastread WHERE user = :u AND area = :a",
                    {{":u", userId}, {":a", areaId}}, 0);
}

// ON CONFLICT needs a unique key over user and area. Raising a mark of 50 with 40 finds the row
// but fails the WHERE, so 50 stays.
void RaiseLastRead(int64_t userId, int64_t areaId, int64_t messageId) {
    if (userId == 0) return;
    // The WHERE keeps the mark from ever going down, even when two paths raise it.
    ExecSql(
        "INSERT INTO lastread(user, area, msgid) VALUES(:u, :a, :m) ON CONFLICT(user, area) DO "
        "UPDATE SET msgid = excluded.msgid WHERE excluded.msgid > lastread.msgid",
        {{":u", userId}, {":a", areaId}, {":m", messageId}});
}

// The arguments are pasted into the SQL as they are, several times over, so they must be column
// names, bound names or numbers, never text a user typed.
std::string AreaCountSql(const std::string& area, const std::string& afterId,
                         const std::string& upToId) {
    const std::string bits = std::to_string(kMessageBlockBits);
    const std::string mask = std::to_string((int64_t{1} << kMessageBlockBits) - 1);
    const std::string half = std::to_string(int64_t{1} << (kMessageBlockBits - 1));
    // The brackets keep an argument that is itself an expression whole beside the +, >> and & used
    // below.
    const std::string lo = "(" + afterId + ")", hi = "(" + upToId + ")";
    // The block is taken from this id, not from afterId. If the bits were 4, afterId 17 gives 18,
    // offset 2 in block 1; that is under half, 8, so lowPart takes the block's count less ids 16
    // to 17. AfterId 27 gives 28, offset 12, and ids 28 to 31 are counted directly.
    const std::string first = "(" + lo + " + 1)";  // the first id counted
    const std::string low = "(" + first + " >> " + bits + ")";
    const std::string high = "(" + hi + " >> " + bits + ")";
    auto between = [&](const std::string& from, const std::string& to) {
        return "(SELECT COUNT(*) FROM messages WHERE area = " + area + " AND id >= " + from +
               " AND id <= " + to + ")";
    };
    // A block with no row counts as 0; a bare subquery would give NULL and make the whole sum
    // NULL.
    auto block = [&](const std::string& b) {
        return "COALESCE((SELECT n FROM area_blocks WHERE area = " + area + " AND block = " + b +
               "), 0)";
    };
    // Whole blocks from their kept counts; of the partial block at each end, whichever side of
    // the cut is shorter is counted on the index (and taken from the block's count when it is
    // the side left out), so at most half a block is read at each end.
    const std::string lowPart = "(CASE WHEN (" + first + " & " + mask + ") < " + half + " THEN " +
                                block(low) + " - " + between("(" + low + " << " + bits + ")", lo) +
                                " ELSE " + between(first, "(" + first + " | " + mask + ")") +
                                " END)";
    // Again with 4 bits, upToId 45 has offset 13, so block 2's count less ids 46 to 47 is used;
    // upToId 33 has offset 1, so ids 32 to 33 are counted. kNoTopId has the highest offset, and no
    // id lies above it to subtract.
    const std::string highPart = "(CASE WHEN (" + hi + " & " + mask + ") >= " + half + " THEN " +
                                 block(high) +
                                 " - (SELECT COUNT(*) FROM messages WHERE area = " + area +
                                 " AND id > " + hi + " AND id <= (" + hi + " | " + mask + "))" +
                                 " ELSE " + between("(" + high + " << " + bits + ")", hi) + " END)";
    // Both end blocks are left out because lowPart and highPart cover them. When the two are
    // neighbours no row matches and SUM is NULL, hence the COALESCE.
    const std::string whole = "(SELECT COALESCE(SUM(n), 0) FROM area_blocks WHERE area = " + area +
                              " AND block > " + low + " AND block < " + high + ")";
    // The order matters: an empty range is settled first, then a range inside one block. There
    // lowPart would run on to the block's end and highPart start from its beginning, so adding
    // them would give a wrong count.
    return "(CASE WHEN " + hi + " <= " + lo + " THEN 0 WHEN " + low + " = " + high + " THEN " +
           between(first, hi) + " ELSE " + lowPart + " + " + whole + " + " + highPart + " END)";
}

int64_t TopMessageId() {
    return QueryInt("SELECT COALESCE(MAX(id), 0) FROM messages");
}

int64_t MessageTotal() {
    static DatabaseStamp kept;
    static int64_t total = 0;
    // The stamp is taken before the sum. A change that comes in between leaves an older stamp in
    // kept, so the next call sums again instead of holding on to an outdated total.
    const DatabaseStamp now = MessageRowsStampNow();
    if (now == kept) return total;
    const std::optional<SqlRow> row = QueryRow(kMessageTotalSql);
    // Neither total nor kept is touched on a failure, so the next call tries again.
    if (!row) return -1;
    total = row->Int(0);
    kept = now;
    return total;
}

std::string MessageTotalText() {
    const int64_t total = MessageTotal();
    return total < 0 ? std::string() : std::to_string(total);
}

int64_t CountAreaMessages(int64_t areaId, int64_t afterId, int64_t upToId) {
    int64_t kept = 0;
    if (KeptAreaCount(areaId, afterId, upToId, kept)) return kept;
    return QueryInt("SELECT " + AreaCountSql(":a", ":lo", ":hi"),
                    {{":a", areaId}, {":lo", afterId}, {":hi", upToId}});
}

int64_t NthAreaMessage(int64_t areaId, int64_t afterId, int64_t upToId, int64_t n) {
    // SQLite treats a negative OFFSET as 0, so a negative n would wrongly return the first
    // message. The range test also keeps afterId + 1 from overflowing when afterId is the highest
    // int64_t.
    if (n < 0 || upToId <= afterId) return 0;
    const int64_t lowBlock = (afterId + 1) >> kMessageBlockBits;
    const int64_t highBlock = upToId >> kMessageBlockBits;
    if (lowBlock == highBlock) return IndexedNth(areaId, afterId, upToId, n);
    const int64_t lowLast = BlockStart(lowBlock + 1) - 1;
    // Messages in the rest of the low block come first. From here on n is reduced by what has been
    // passed, so it is always relative to the part searched next.
    const int64_t inLow = IndexedCount(areaId, afterId, lowLast);
    if (n < inLow) return IndexedNth(areaId, afterId, lowLast, n);
    n -= inLow;
    // The first whole block whose running count passes n, and how many come before it.
    const SqlParams blocks = {{":a", areaId}, {":lb", lowBlock}, {":hb", highBlock}, {":n", n}};
    // In "cum - n" the n is the block's own count, not the bound :n. With :n = 5 and whole blocks
    // of 4 and 6 messages, cum runs 4, 10; the second block is the first above 5, 4 messages come
    // before it, and the index is asked for n = 1, its second message.
    std::optional<SqlRow> hit = QueryRow(
        "SELECT block, cum - n FROM (SELECT block, n, SUM(n) OVER (ORDER BY block) AS cum FROM "
        "area_blocks WHERE area = :a AND block > :lb AND block < :hb) WHERE cum > :n ORDER BY "
        "block LIMIT 1",
        blocks);
    if (hit) {
        const int64_t block = hit->Int(0);
        return IndexedNth(areaId, BlockStart(block) - 1, BlockStart(block + 1) - 1,
                          n - hit->Int(1));
    }
    // No whole block reaches n, so all of them are passed and the rest is looked for in the high
    // block. If that holds too few messages, IndexedNth gives 0.
    n -= QueryInt(
        "SELECT COALESCE(SUM(n), 0) FROM area_blocks WHERE area = :a AND block > :lb AND block "
        "< :hb",
        blocks);
    return IndexedNth(areaId, BlockStart(highBlock) - 1, upToId, n);
}

// The user test stands in the ON part on purpose: in the WHERE it would drop every area where the
// user has no mark yet, instead of giving it mark 0.
std::string ReadableAreasWithMarksSql(int64_t userId, int64_t level) {
    return "SELECT a.*, COALESCE(l.msgid, 0) AS mark FROM areas a LEFT JOIN lastread l ON "
           "l.user = " +
           std::to_string(userId) + " AND l.area = a.id WHERE " +
           AreaReadClause(level, userId, "a");
}

int64_t CountUnreadMessages(int64_t userId, int64_t level) {
    if (KeptAreaCountsServe()) {
        int64_t sum = 0;
        for (const SqlRow& r : QueryRows("SELECT r.id, r.mark FROM (" +
                                         ReadableAreasWithMarksSql(userId, level) + ") r"))
            sum += KeptAreaCountNow(r.Int(0), r.Int(1), kNoTopId);
        return sum;
    }
    // The areas query is wrapped as r so that the count can refer to r.id and r.mark, and one
    // statement adds up all the areas.
    return QueryInt("SELECT COALESCE(SUM(" + AreaCountSql("r.id", "r.mark", ":top") +
                        "), 0) FROM (" + ReadableAreasWithMarksSql(userId, level) + ") r",
                    {{":top", kNoTopId}});
}

void AreaMessageIds(int64_t areaId, std::vector<int64_t>& out) {
    out.clear();
    for (const SqlRow& r :
         QueryRows("SELECT id FROM messages WHERE area = :a ORDER BY id", {{":a", areaId}}))
        out.push_back(r.Int(0));
}

void LoadReadingList(Node& node, int64_t areaId, int64_t afterId) {
    // Only what is stored now: the ids rise, so the highest one closes the list.
    const int64_t top = TopMessageId();
    const int64_t count = CountAreaMessages(areaId, 0);  // nothing is above the top yet
    // Must return here: with no messages, count - 1 would be -1 and there would be no last message
    // to stand on.
    if (count == 0) {
        SetReadingSpans(node, {}, 0, 0);
        return;
    }
    const SqlParams p = {{":a", areaId}, {":after", afterId}, {":top", top}};
    int64_t at = QueryInt(
        "SELECT id FROM messages WHERE area = :a AND id > :after AND id <= :top ORDER BY id "
        "LIMIT 1",
        p, 0);
    // The number of messages up to afterId is the zero-based place of the first one after it. With
    // ids 3, 7, 9, 12 and afterId 7, at is 9 and pos is 2; with afterId 12 nothing follows, so pos
    // is 3 and the next line sets at to 12.
    int64_t pos = at > 0 ? CountAreaMessages(areaId, 0, afterId) : count - 1;
    if (at == 0) at = QueryInt("SELECT MAX(id) FROM messages WHERE area = :a AND id <= :top", p, 0);
    SetReadingSpans(node, {ReadingSpan{areaId, 0, top, kAnyTime, count}}, std::min(pos, count - 1),
                    at);
}

std::string AreaName(int64_t areaId) {
    std::optional<SqlRow> r = QueryRow("SELECT name FROM areas WHERE id = :id", {{":id", areaId}});
    return r ? r->Text(0) : "?";
}

void QueryReadableAreas(int64_t userId, int64_t level, std::vector<AreaListRow>& out) {
    out.clear();
    // The counts from the kept blocks where they serve; else in the one statement.
    const bool kept = KeptAreaCountsServe();
    // This choice fixes what the columns from 5 on mean: the mark alone when the kept counts
    // serve, else the total in 5 and the unread count in 6. The loop below reads them by the same
    // flag.
    const std::string counts =
        kept ? std::string("r.mark")
             : AreaCountSql("r.id", "0", ":top") + ", " + AreaCountSql("r.id", "r.mark", ":top");
    const std::string sql = "SELECT r.id, r.name, r.description, r.readlevel, r.writelevel, " +
                            counts + " FROM (" + ReadableAreasWithMarksSql(userId, level) +
                            ") r ORDER BY r.sort, r.id";
    // :top is bound only when the statement contains it, which is the case only without the kept
    // counts.
    for (const SqlRow& r : QueryRows(sql, kept ? SqlParams{} : SqlParams{{":top", kNoTopId}})) {
        AreaListRow row;
        row.id = r.Int(0);
        row.name = r.Text(1);
        row.description = r.Text(2);
        row.readlevel = r.Int(3);
        row.writelevel = r.Int(4);
        if (kept) {
            row.total = KeptAreaCountNow(row.id, 0, kNoTopId);
            row.unread = KeptAreaCountNow(row.id, r.Int(5), kNoTopId);
        } else {
            row.total = r.Int(5);
            row.unread = r.Int(6);
        }
        out.push_back(row);
    }
}
