// FederatePost: called by StoreMessage right after a message is stored.
#include "federation/federate_post.h"

#include <string>

#include "core/database.h"
#include "federation/activitypub_actors.h"
#include "federation/activitypub_inbox.h"
#include "federation/activitypub_keys.h"

// Turns one stored message into queued ActivityPub deliveries. The refusals come first and the
// Create body is built only once the area is known to have followers, so most of the work is
// skipped for other messages.
void FederatePost(int64_t messageId) {
    if (!ActivityPubOn() || ApFederatingFlag) return;
    const std::string id = std::to_string(messageId);
    auto row = QueryRow("SELECT area, msgid FROM messages WHERE id = " + id);
    if (!row) return;
    const int64_t area = row->Int(0);
    const std::string area_text = std::to_string(area);
    // A msgid shorter than three characters, or empty, simply compares unequal and goes on.
    if (row->Text(1).compare(0, 3, "ap:") == 0) return;
    // Writers from outside with "@" came from the fediverse (a held reply, approved later).
    if (QueryInt("SELECT COUNT(*) FROM messages WHERE id = " + id +
                 " AND fromuser = 0 AND fromname LIKE '%@%'") != 0)
        return;
    if (!IsPublishedArea(area)) return;
    if (QueryInt("SELECT COUNT(*) FROM ap_followers WHERE area = " + area_text) == 0) return;
    const std::string body = CreateActivityJson(messageId);
    if (body.empty()) return;
    const std::string slug = AreaActorSlug(area);
    // The body was built once above, and the same text is queued for each inbox.
    for (const SqlRow& r :
         QueryRows("SELECT DISTINCT inbox FROM ap_followers WHERE area = " + area_text))
        QueueDelivery(r.Text(0), slug, body);
}
