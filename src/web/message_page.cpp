#include "web/message_page.h"

#include <algorithm>
#include <vector>

#include "core/database.h"
#include "messages/message_base.h"
#include "messages/reader.h"
#include "messages/thread_tree.h"
#include "web/public_site.h"
#include "web/site_page.h"

namespace {

// The thread around the message: the root and, depth first, the replies found among the
// area's messages from the root's id on; "" when that makes fewer than two items.
std::string ThreadList(const MessageRow& msg) {
    const int64_t root = ThreadRoot(msg.id);
    std::vector<ThreadRow> rows;
    for (const SqlRow& r : QueryRows("SELECT id, replyto, fromname, subject, posted FROM messages "
                                     "WHERE area = :a AND id >= :r ORDER BY id",
                                     {{":a", msg.area}, {":r", root}}))
        rows.push_back({r.Int(0), r.Int(1), r.Text(2), r.Text(3), r.Int(4)});
    if (rows.size() < 2) return "";
    std::string items;
    int count = 0;
    auto rootRow =
        std::find_if(rows.begin(), rows.end(), [&](const ThreadRow& r) { return r.id == root; });
    if (rootRow != rows.end()) {
        items += ThreadTreeItem(rootRow->id, rootRow->subject, rootRow->fromname, rootRow->posted,
                                0, root == msg.id);
        count = 1;
    }
    const size_t start = items.size();
    AppendThreadTree(rows, root, 1, msg.id, items);
    // Each item is one list element; two or more make a thread worth showing.
    for (size_t at = items.find("<li ", start); at != std::string::npos;
         at = items.find("<li ", at + 4))
        ++count;
    if (count < 2) return "";
    return "<h2>The thread</h2><ul style='list-style:none;padding-left:0'>" + items + "</ul>";
}

}  // namespace

std::string BuildMessagePage(int64_t id) {
    MessageRow msg;
    if (id <= 0 || !LoadMessage(id, msg)) return "";
    // A message whose area row is gone is shown; otherwise its area must be public.
    const auto area =
        QueryRow("SELECT rgroup, readlevel FROM areas WHERE id = :a", {{":a", msg.area}});
    if (area && !PublicArea(area->Text(0), area->Int(1))) return "";
    const std::string areaName = AreaName(msg.area);
    std::string out = SitePageHead(msg.subject) + "<main>";
    out +=
        "<p><a href=/rss/" + std::to_string(msg.area) + ">" + EscapeForHtml(areaName) + "</a></p>";
    out += "<h1>" + EscapeForHtml(msg.subject) + "</h1>";
    out += "<p><b>" + EscapeForHtml(msg.fromname) + "</b> to " + EscapeForHtml(msg.toname) +
           " &middot; " + DateTimeText(msg.posted) + "</p>";
    out +=
        "<pre style='white-space:pre-wrap;font:inherit;background:#111;padding:12px;"
        "border-left:3px solid #0000c0'>" +
        EscapeForHtml(msg.body) + "</pre>";
    if (const std::string reactions = ReactionSummary(nullptr, msg.id); !reactions.empty())
        out += "<p style='font-size:20px'>" + EscapeForHtml(reactions) + "</p>";
    out += ThreadList(msg);
    out += "<p style='color:#888'>To reply or react, <a href=/term>log on</a>.</p>";
    return out + "</main>" + SitePageFoot();
}
