// Kept block counts of every area, caught up from the messages inserted since they were read.
#include "messages/kept_area_counts.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/database.h"
#include "core/database_stamp.h"
#include "messages/message_base.h"

namespace {
// One area's blocks in block order, with the running total before each: a sum over a range of
// whole blocks is two look-ups, not a walk along every block between.
struct AreaBlocks {
    std::vector<int64_t> block, n;
    std::vector<int64_t> before{0};  // before[i]: messages in block[0 .. i-1]; one more entry
    size_t At(int64_t b) const {
        return static_cast<size_t>(std::lower_bound(block.begin(), block.end(), b) - block.begin());
    }
    int64_t Count(int64_t b) const {
        const size_t i = At(b);
        return i < block.size() && block[i] == b ? n[i] : 0;
    }
    // The messages in the blocks strictly between lo and hi.
    int64_t Between(int64_t lo, int64_t hi) const {
        const size_t from = At(lo + 1), to = At(hi);
        return to > from ? before[to] - before[from] : 0;
    }
    // From (block, n) pairs in any order, each block once: sorted, then totalled in one walk.
    void Build(std::vector<std::pair<int64_t, int64_t>>& pairs) {
        std::sort(pairs.begin(), pairs.end());
        block.clear();
        n.clear();
        before.assign(1, 0);
        for (const auto& [b, count] : pairs) {
            block.push_back(b);
            n.push_back(count);
            before.push_back(before.back() + count);
        }
    }
    void Add(int64_t b, int64_t count) {
        size_t i = At(b);
        if (i == block.size() || block[i] != b) {
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(i), b);
            n.insert(n.begin() + static_cast<std::ptrdiff_t>(i), 0);
            const int64_t upTo = before[i];
            before.insert(before.begin() + static_cast<std::ptrdiff_t>(i) + 1, upTo);
        }
        n[i] += count;
        for (size_t j = i + 1; j < before.size(); ++j) before[j] += count;
    }
};

struct Kept {
    DatabaseStamp stamp;  // what they were right for; not keepable: none kept
    std::unordered_map<int64_t, AreaBlocks> blocks;  // by area
    // Whether a message has id 0 (only ever stored by hand): else a count from the start of
    // block 0 needs no look at the index.
    bool idZero = false;
};
Kept K;

// At most this many inserts are caught up one by one; past it the whole table is read again.
constexpr size_t kCatchUpRows = 256;

void ReadWhole(const DatabaseStamp& now) {
    K.blocks.clear();
    // One row per area ("block n block n ..."): thousands of rows as a few dozen.
    for (const SqlRow& r : QueryRows("SELECT area, group_concat(block || ' ' || n, ' ') FROM "
                                     "area_blocks GROUP BY area")) {
        const std::string text = r.Text(1);
        const char* at = text.c_str();
        char* end = nullptr;
        std::vector<std::pair<int64_t, int64_t>> pairs;  // the text comes in no set order
        for (;;) {
            const long long block = std::strtoll(at, &end, 10);
            if (end == at) break;
            at = end;
            const long long n = std::strtoll(at, &end, 10);
            if (end == at) break;
            at = end;
            pairs.emplace_back(block, n);
        }
        K.blocks[r.Int(0)].Build(pairs);
    }
    K.idZero = QueryInt("SELECT COUNT(*) FROM messages WHERE id = 0") > 0;
    K.stamp = now;
}

bool Fresh() {
    const DatabaseStamp now = MessageRowsStampNow();
    // Inside a transaction the rows may yet be taken back: the counts come from SQL then.
    if (!now.keepable) return false;
    if (now == K.stamp) return true;
    // Another program's commit (a tool run on the board's file) can't be caught up row by row.
    const bool same = K.stamp.keepable && now.otherCommits == K.stamp.otherCommits;
    std::vector<int64_t> ids;
    if (!same || !MessageInsertsSince(K.stamp.ownChanges, ids) || ids.size() > kCatchUpRows) {
        ReadWhole(now);
        return true;
    }
    // An insert rolled back left no row, and counts nothing; one made again is counted once.
    // One statement for them all: the ids travel as one bound JSON array.
    const std::set<int64_t> distinct(ids.begin(), ids.end());
    if (distinct.empty()) {
        K.stamp = now;
        return true;
    }
    std::string list;
    for (int64_t id : distinct) list += (list.empty() ? "[" : ",") + std::to_string(id);
    list += "]";
    const std::vector<SqlRow> rows = QueryRows(
        "SELECT id, area FROM messages WHERE id IN (SELECT value FROM json_each(:ids)) AND "
        "area IS NOT NULL",
        {{":ids", list}});
    // No row: every one was rolled back, or the statement failed; reading whole is right for both.
    if (rows.empty()) {
        ReadWhole(now);
        return true;
    }
    for (const SqlRow& r : rows) {
        const int64_t id = r.Int(0);
        K.blocks[r.Int(1)].Add(id >> kMessageBlockBits, 1);
        if (id == 0) K.idZero = true;
    }
    K.stamp = now;
    return true;
}

int64_t IndexCount(int64_t areaId, int64_t afterId, int64_t upToId) {
    return QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo AND id <= :hi",
                    {{":a", areaId}, {":lo", afterId}, {":hi", upToId}});
}
}  // namespace

bool KeptAreaCountsServe() {
    return Fresh();
}

int64_t KeptAreaCountNow(int64_t areaId, int64_t afterId, int64_t upToId) {
    if (upToId <= afterId) return 0;
    const auto found = K.blocks.find(areaId);
    if (found == K.blocks.end()) return 0;
    const AreaBlocks& area = found->second;
    constexpr int64_t mask = (int64_t{1} << kMessageBlockBits) - 1;
    constexpr int64_t half = int64_t{1} << (kMessageBlockBits - 1);
    const int64_t first = afterId + 1;
    const int64_t low = first >> kMessageBlockBits, high = upToId >> kMessageBlockBits;
    const int64_t inLow = area.Count(low), inHigh = area.Count(high);
    if (low == high) return inLow == 0 ? 0 : IndexCount(areaId, afterId, upToId);
    int64_t count = 0;
    // Of a partial block at either end, the shorter side of the cut is read on the index (and
    // taken from the block's count when it is the side left out); an empty block reads nothing.
    if (inLow == 0 || (first & mask) == 0 || (first == 1 && !K.idZero))
        count += inLow;
    else if ((first & mask) < half)
        count += inLow - IndexCount(areaId, (low << kMessageBlockBits) - 1, afterId);
    else
        count += IndexCount(areaId, afterId, first | mask);
    if (inHigh != 0)
        count += (upToId & mask) >= half
                     ? inHigh - IndexCount(areaId, upToId, upToId | mask)
                     : IndexCount(areaId, (high << kMessageBlockBits) - 1, upToId);
    return count + area.Between(low, high);
}

bool KeptAreaCount(int64_t areaId, int64_t afterId, int64_t upToId, int64_t& count) {
    if (!Fresh()) return false;
    count = KeptAreaCountNow(areaId, afterId, upToId);
    return true;
}
