// The reader's list: ids listed by a screen, or spans fetched as the caller moves.
#include "messages/reading_list.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "core/database.h"
#include "core/text.h"
#include "messages/message_base.h"

namespace {

// The place, span and id of the message the cursor is on.
struct Cursor {
    // The defaults mean "nothing found": Next, Previous and Nth return them, and the id of 0 is
    // what callers test.
    int64_t pos = -1;
    size_t span = 0;
    int64_t id = 0;
};

// The decimal numbers of a text separated by any of the given characters.
std::vector<int64_t> Numbers(std::string_view text, std::string_view separators) {
    std::vector<int64_t> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        int64_t value = 0;
        // A field that is no number, or too big for 64 bits, stays 0. An empty field inside the
        // text counts as 0, but a trailing separator adds none: "3,,5" gives 3, 0, 5 and "3,"
        // gives 3. Callers therefore check the number of fields.
        std::from_chars(text.data() + start, text.data() + end, value);
        out.push_back(value);
        start = end + 1;
    }
    return out;
}

// Must agree with SpanParams, which binds :since exactly when this puts it in the query.
std::string SinceFilter(const ReadingSpan& span) {
    return span.since == kAnyTime ? "" : " AND posted > :since";
}

SqlParams SpanParams(const ReadingSpan& span, int64_t lo, int64_t hi) {
    SqlParams p = {{":a", span.area}, {":lo", lo}, {":hi", hi}};
    if (span.since != kAnyTime) p.push_back({":since", span.since});
    return p;
}

// The first (or last) message of the span with lo < id <= hi; 0 when there is none.
int64_t SpanEdge(const ReadingSpan& span, int64_t lo, int64_t hi, bool last) {
    // Narrows the bounds to the span, so callers can't reach outside it: for a span of 100 < id <=
    // 200, a lo of 150 searches 151 to 200.
    lo = std::max(lo, span.afterId);
    hi = std::min(hi, span.upToId);
    // An empty range is answered without a query.
    if (hi <= lo) return 0;
    return QueryInt("SELECT id FROM messages WHERE area = :a AND id > :lo AND id <= :hi" +
                        SinceFilter(span) + " ORDER BY id" + (last ? " DESC" : "") + " LIMIT 1",
                    SpanParams(span, lo, hi), 0);
}

// n is 0-based among the messages stored now, so it returns 0 when deletions have left n or fewer.
int64_t SpanNth(const ReadingSpan& span, int64_t n) {
    if (span.since == kAnyTime) return NthAreaMessage(span.area, span.afterId, span.upToId, n);
    SqlParams p = SpanParams(span, span.afterId, span.upToId);
    p.push_back({":n", n});
    return QueryInt("SELECT id FROM messages WHERE area = :a AND id > :lo AND id <= :hi" +
                        SinceFilter(span) + " ORDER BY id LIMIT 1 OFFSET :n",
                    p, 0);
}

// The messages of the span below the given id.
int64_t SpanCountBelow(const ReadingSpan& span, int64_t id) {
    // The upper bound is inclusive, hence id - 1: in a span after 100, id 120 counts the messages
    // from 101 to 119.
    if (span.since == kAnyTime) return CountAreaMessages(span.area, span.afterId, id - 1);
    return QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :lo AND id <= :hi" +
                        SinceFilter(span),
                    SpanParams(span, span.afterId, id - 1));
}

// The id at the place in a listed "ids" text, walked in place.
int64_t ListedIdAt(std::string_view all, int64_t pos) {
    // In "5,9,12" place 1 skips one comma and reads 9; place 3 runs out of commas and gives 0.
    size_t start = 0;
    for (int64_t i = 0; i < pos; ++i) {
        size_t comma = all.find(',', start);
        if (comma == std::string_view::npos) return 0;
        start = comma + 1;
    }
    if (start >= all.size()) return 0;
    size_t end = all.find(',', start);
    if (end == std::string_view::npos) end = all.size();
    return TypedNumber(all.substr(start, end - start));
}

std::optional<Cursor> ReadCursor(const Node& node, size_t spans) {
    std::vector<int64_t> v = Numbers(Var(node, "listAt"), ",");
    // A cursor that doesn't have three fields, points past the spans or holds no id is ignored,
    // and the place is then counted out from the start.
    if (v.size() != 3 || v[1] < 0 || static_cast<size_t>(v[1]) >= spans || v[2] <= 0)
        return std::nullopt;
    return Cursor{v[0], static_cast<size_t>(v[1]), v[2]};
}

void WriteCursor(Node& node, const Cursor& c) {
    // Place 12 in span 1 on message 4711 is stored as "12,1,4711", the order ReadCursor expects.
    node.vars["listAt"] =
        std::to_string(c.pos) + "," + std::to_string(c.span) + "," + std::to_string(c.id);
}

Cursor Next(const std::vector<ReadingSpan>& spans, const Cursor& from) {
    for (size_t s = from.span; s < spans.size(); ++s) {
        // The cursor's own span goes on after the current id, later spans from their start. Spans
        // with nothing left are passed over. The place still rises by exactly one, however many
        // deleted messages were skipped.
        const int64_t lo = s == from.span ? from.id : spans[s].afterId;
        if (int64_t id = SpanEdge(spans[s], lo, spans[s].upToId, false))
            return {from.pos + 1, s, id};
    }
    return {};
}

Cursor Previous(const std::vector<ReadingSpan>& spans, const Cursor& from) {
    // The index is unsigned, so it is tested before it is lowered: from span 2 this visits 2, 1
    // and 0, then stops without wrapping round.
    for (size_t s = from.span + 1; s-- > 0;) {
        // The upper bound is inclusive, so 1 is taken off to leave out the current message.
        const int64_t hi = s == from.span ? from.id - 1 : spans[s].upToId;
        if (int64_t id = SpanEdge(spans[s], spans[s].afterId, hi, true))
            return {from.pos - 1, s, id};
    }
    return {};
}

Cursor Nth(const std::vector<ReadingSpan>& spans, int64_t pos) {
    int64_t before = 0;
    for (size_t s = 0; s < spans.size(); ++s) {
        // Finds the span by the counts taken at opening; an empty span never holds a place. With
        // counts 3, 0 and 5, place 3 passes the first two spans and is k = 0 in the third. After
        // deletions a middle place may land on a later message than before.
        if (pos >= before + spans[s].count) {
            before += spans[s].count;
            continue;
        }
        // The ends (HOME, END, a fresh list) need no counting.
        const ReadingSpan& span = spans[s];
        const int64_t k = pos - before;
        const int64_t id = k == 0                ? SpanEdge(span, span.afterId, span.upToId, false)
                           : k == span.count - 1 ? SpanEdge(span, span.afterId, span.upToId, true)
                                                 : SpanNth(span, k);
        return {pos, s, id};
    }
    return {};
}

}  // namespace

void SetReadingSpans(Node& node, const std::vector<ReadingSpan>& spans, int64_t pos,
                     int64_t idAtPos) {
    std::string text;
    int64_t count = 0;
    for (const ReadingSpan& s : spans) {
        if (!text.empty()) text += ";";
        // The order of these five numbers is the one ReadingSpans reads back; change both
        // together.
        text += std::to_string(s.area) + "," + std::to_string(s.afterId) + "," +
                std::to_string(s.upToId) + "," + std::to_string(s.since) + "," +
                std::to_string(s.count);
        count += s.count;
    }
    node.vars.erase("ids");
    node.vars["spans"] = text;
    node.vars["count"] = std::to_string(count);
    node.vars["pos"] = std::to_string(pos);
    // An old cursor belongs to the previous list, and ReadingListIdAt would return its id if the
    // places happened to match.
    node.vars.erase("listAt");
    if (idAtPos <= 0) return;
    // The span the place falls in, by the counts just taken.
    int64_t before = 0;
    for (size_t s = 0; s < spans.size(); ++s) {
        // A place at or past the total writes no cursor, so the first lookup counts it out.
        if (pos < before + spans[s].count) {
            WriteCursor(node, {pos, s, idAtPos});
            return;
        }
        before += spans[s].count;
    }
}

std::vector<ReadingSpan> ReadingSpans(const Node& node) {
    std::vector<ReadingSpan> out;
    const std::string text = Var(node, "spans");
    std::string_view rest = text;
    while (!rest.empty()) {
        // With no ";" left, find gives npos and min turns that into the rest of the text.
        const size_t end = std::min(rest.find(';'), rest.size());
        std::vector<int64_t> v = Numbers(rest.substr(0, end), ",");
        // Keeps the stored order, because "listAt" refers to a span by its index in this vector.
        if (v.size() == 5) out.push_back({v[0], v[1], v[2], v[3], v[4]});
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return out;
}

int64_t ReadingListIdAt(Node& node, int64_t pos) {
    if (pos < 0) return 0;
    if (auto it = node.vars.find("ids"); it != node.vars.end() && !it->second.empty())
        return ListedIdAt(it->second, pos);
    const std::vector<ReadingSpan> spans = ReadingSpans(node);
    const std::optional<Cursor> at = ReadCursor(node, spans.size());
    // Answered without looking in the database, so a message deleted since still gives its id
    // here; the caller finds out when loading it.
    if (at && at->pos == pos) return at->id;
    // A step from the cursor is one indexed query; anything further is counted out.
    const Cursor found = !at                  ? Nth(spans, pos)
                         : pos == at->pos + 1 ? Next(spans, *at)
                         : pos == at->pos - 1 ? Previous(spans, *at)
                                              : Nth(spans, pos);
    // A miss leaves the cursor on the last message found, so a step back from there still has its
    // starting point.
    if (found.id > 0) WriteCursor(node, found);
    return found.id;
}

int64_t ReadingListIndexOf(const Node& node, int64_t messageId) {
    if (auto it = node.vars.find("ids"); it != node.vars.end() && !it->second.empty()) {
        std::string_view all = it->second;
        // Ends at the first match or after the last field, whichever comes first.
        for (int64_t i = 0;; ++i) {
            const size_t end = std::min(all.find(','), all.size());
            if (TypedNumber(all.substr(0, end)) == messageId) return i;
            if (end == all.size()) return -1;
            all.remove_prefix(end + 1);
        }
    }
    // Spans are defined by area and posting time as well as id, so both are needed; a deleted
    // message has no row and is reported as not in the list.
    std::optional<SqlRow> m =
        QueryRow("SELECT area, posted FROM messages WHERE id = :id", {{":id", messageId}});
    if (!m) return -1;
    int64_t before = 0;
    for (const ReadingSpan& s : ReadingSpans(node)) {
        if (s.area == m->Int(0) && messageId > s.afterId && messageId <= s.upToId &&
            (s.since == kAnyTime || m->Int(1) > s.since))
            return before + SpanCountBelow(s, messageId);
        before += s.count;
    }
    return -1;
}
