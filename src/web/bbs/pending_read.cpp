// MarkPendingRead: a packet's pending list applied once the packet has gone out. Every number
// of the list is read as an integer and bound; an item that is not one is skipped.
#include "web/bbs/pending_read.h"

#include <string_view>
#include <vector>

#include "core/database.h"
#include "messages/message_base.h"

namespace {

// Digits only, a positive id that fits in 64 bits.
bool ReadId(std::string_view text, int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    out = n;
    return n > 0;
}

std::vector<std::string_view> SplitAt(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

void MarkPendingRead(int64_t userId, const std::string& pendingList) {
    const std::string_view list = pendingList;
    const size_t semi = list.find(';');
    const std::string_view mails = list.substr(0, semi);
    const std::string_view marks =
        semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);

    // One statement with one bound value however many mails: the ids as a JSON array of
    // integers that were checked above.
    std::string ids;
    for (std::string_view item : SplitAt(mails, ',')) {
        int64_t id = 0;
        if (!ReadId(item, id)) continue;
        ids += (ids.empty() ? "[" : ",") + std::to_string(id);
    }
    if (!ids.empty()) {
        ExecSql(
            "UPDATE mail SET isread = 1 WHERE touser = :u AND id IN (SELECT value FROM "
            "json_each(:ids))",
            {{":u", userId}, {":ids", ids + "]"}});
    }
    if (marks.empty()) return;
    for (std::string_view item : SplitAt(marks, ',')) {
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) continue;
        int64_t area = 0, message = 0;
        if (!ReadId(item.substr(0, colon), area) || !ReadId(item.substr(colon + 1), message))
            continue;
        RaiseLastRead(userId, area, message);
    }
}
