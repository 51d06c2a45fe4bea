// The reader's list of messages. A screen either lists the ids itself in "ids" (joined with
// ","), or, for lists that can hold a whole board (an area, the new scan), describes them as
// spans, each the messages of one area in an id range, fetched as the caller moves. Either
// way "count" is how many there are and "pos" the 0-based place of the one to show.
// A non-empty "ids" is the list, whatever spans a screen set before; opening a span list
// removes "ids". The spans live in "spans"; "listAt" is the cursor (place, span and id of the
// last message found), so a step to the next or previous message costs one indexed query.
// Span counts are taken when the list is opened: a message deleted meanwhile is skipped (the
// one on screen shows as gone), and messages stored later are not in the list.
// Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/node.h"

// The posting-time filter of a span that has none.
constexpr int64_t kAnyTime = INT64_MIN;

// The messages of one area with afterId < id <= upToId and, unless since is kAnyTime, posted
// after since, in id order; count is how many there were when the list was opened.
struct ReadingSpan {
    int64_t area = 0, afterId = 0, upToId = 0, since = kAnyTime, count = 0;
};

// Opens a span list: "spans", "count" (the sum), "pos" and the cursor on idAtPos (0 when the
// caller doesn't know it); "ids" is removed.
void SetReadingSpans(Node& node, const std::vector<ReadingSpan>& spans, int64_t pos,
                     int64_t idAtPos);
std::vector<ReadingSpan> ReadingSpans(const Node& node);
// The id at the 0-based place in the node's list, 0 when there is none; moves the cursor.
int64_t ReadingListIdAt(Node& node, int64_t pos);
// The place of the message in the node's list; -1 when it is not in it.
int64_t ReadingListIndexOf(const Node& node, int64_t messageId);
