// The public message base: area, message and held-post records and the small shared queries
// every screen and service uses to list areas, load a message, find a thread's root and keep
// last-read marks. Message ids rise with storing order and give the order of an area; a
// last-read mark only ever rises, and user 0 (guests) never has one.
// Counts come from area_blocks, the number of messages of each area in each block of
// 2^kMessageBlockBits ids, which triggers on messages keep right within every statement that
// stores, moves or deletes one; a count or an n-th message over an id range reads the whole
// blocks there and the index only for the two partial blocks at its ends.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/node.h"

struct AreaRow {
    int64_t id = 0;
    std::string name, description;
    int64_t readlevel = 10, writelevel = 20, sort = 0;
    std::string echotag;
    int64_t moderated = 0;
    std::string rgroup, wgroup;
};

struct MessageRow {
    int64_t id = 0, area = 0, fromuser = 0;
    std::string fromname, toname, subject, body;
    int64_t posted = 0, replyto = 0;
};

struct HeldPostRow {
    int64_t id = 0, area = 0, fromuser = 0;
    std::string fromname, toname, subject, body;
    int64_t posted = 0, replyto = 0;
    std::string reason;
};

struct AreaListRow {
    int64_t id = 0;
    std::string name, description;
    int64_t readlevel = 0, writelevel = 0, total = 0, unread = 0;
};

// The id above every message, as the open end of a range.
constexpr int64_t kNoTopId = INT64_MAX;

// How far ThreadRoot walks up replyto at most, so a cycle in stored data can't hang the loop.
constexpr int kThreadWalkLimit = 201;

// False when there is no such area (out is then untouched).
bool LoadArea(int64_t areaId, AreaRow& out);
// A row of "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto".
struct SqlRow;
void FillMessage(const SqlRow& r, MessageRow& m);
// False when there is no such message (out is then untouched).
bool LoadMessage(int64_t messageId, MessageRow& out);
bool LoadHeldPost(int64_t heldId, HeldPostRow& out);
// The oldest message reached by following replyto upwards, at most kThreadWalkLimit steps;
// the walk stops at a parent that no longer exists.
int64_t ThreadRoot(int64_t messageId);
// The user's mark in the area; 0 when there is none.
int64_t LastReadId(int64_t userId, int64_t areaId);
// Stores the mark when the id is above the current one; nothing for user 0.
void RaiseLastRead(int64_t userId, int64_t areaId, int64_t messageId);
// An SQL expression for the number of messages of an area with afterId < id <= upToId, each
// given as SQL (a column, a bound name, a number), so one statement counts every area.
std::string AreaCountSql(const std::string& area, const std::string& afterId,
                         const std::string& upToId);
// The query of the areas the user may read at that level, every column of areas and "mark",
// the user's last-read mark there (0 when none); in no order.
std::string ReadableAreasWithMarksSql(int64_t userId, int64_t level);
// The highest message id stored, 0 when there are none: the top of a list that leaves out what
// is stored later.
int64_t TopMessageId();
// The number of public messages on the board, summed from the kept counts (a few thousand
// rows at a million messages) instead of counting the whole table on every draw.
inline constexpr const char* kMessageTotalSql = "SELECT COALESCE(SUM(n), 0) FROM area_blocks";
// That number, kept: summed again only once a message row has changed since, here or by another
// program. -1 when the sum fails.
int64_t MessageTotal();
// The same as text for a screen or a page; empty when the sum fails, rather than a made-up 0.
std::string MessageTotalText();
// The number of messages of the area with afterId < id <= upToId.
int64_t CountAreaMessages(int64_t areaId, int64_t afterId, int64_t upToId = kNoTopId);
// The id of the (n + 1)-th of those in id order; 0 when there are not that many.
int64_t NthAreaMessage(int64_t areaId, int64_t afterId, int64_t upToId, int64_t n);
// The messages above the user's marks in every area the user may read at that level: the new
// scan's rule, counted area by area.
int64_t CountUnreadMessages(int64_t userId, int64_t level);
// Ascending message ids of the area.
void AreaMessageIds(int64_t areaId, std::vector<int64_t>& out);
// Fills the node's reading list for the area (kept as a position, see reading_list.h; "count"
// and "pos" as always), positioned on the first message above afterId, or on the last message
// when everything is read. Messages stored later are not in it. "readRet" is the caller's.
void LoadReadingList(Node& node, int64_t areaId, int64_t afterId);
// The area's name; "?" when there is no such area.
std::string AreaName(int64_t areaId);
// The areas the user may read with their totals and unread counts, by sort then id.
void QueryReadableAreas(int64_t userId, int64_t level, std::vector<AreaListRow>& out);
