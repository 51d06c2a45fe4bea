// Actor names, published areas and the documents of activitypub_actors.h.
#include "federation/activitypub_actors.h"

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/activitypub_keys.h"
#include "messages/message_base.h"
#include "platform/clock.h"
#include "terminal/output.h"

namespace {

// Builds the JSON documents that show message areas as ActivityPub actors and their messages as
// notes. An actor's name is worked out from the area's name on each call and isn't stored, so
// renaming an area changes its URLs. NoteJson decides what may be shown: it gives an empty string
// unless the message loads and its area is published, and CreateActivityJson and OutboxJson pass
// that on by giving nothing or leaving the message out. Documents are joined by hand from members,
// so commas and braces must balance across the pieces.
std::string Str(const std::string& key, const std::string& text) {
    return JsonTextMember(key, text);
}

std::string ArrayOfOne(const std::string& text) {
    return "[" + QuoteJson(text) + "]";
}

std::string Id(int64_t n) {
    return std::to_string(n);
}

}  // namespace

// Dashes become underscores: "Café & Bar" has the slug "cafe-bar" and the actor name "cafe_bar".
// Different area names can therefore end up with one actor name.
std::string ActorSlugOfName(const std::string& areaName) {
    std::string slug = LowerAscii(MakeSlug(areaName));
    for (char& c : slug)
        if (c == '-') c = '_';
    return slug;
}

std::string AreaActorSlug(int64_t areaId) {
    auto row = QueryRow("SELECT name FROM areas WHERE id = " + Id(areaId));
    return row ? ActorSlugOfName(row->Text(0)) : "";
}

// The name can't be looked up in SQL because it is derived, so the slug of each area that passes
// the filter is computed until one matches. 0 means none did.
int64_t AreaIdByActorSlug(const std::string& slug) {
    const std::string wanted = LowerAscii(slug);
    // Row order is id order, so "the first" of two areas with one actor name is stable.
    for (const SqlRow& r : QueryRows("SELECT id, name FROM areas WHERE rgroup = '' AND readlevel "
                                     "<= 10 AND echotag = '' ORDER BY id"))
        if (ActorSlugOfName(r.Text(1)) == wanted) return r.Int(0);
    return 0;
}

// Goes from id to slug and back. If areas 3 and 7 pass the filter and share a slug, the lookup
// gives 3, so 7 doesn't count as published. An area outside the filter fails in the same way.
bool IsPublishedArea(int64_t areaId) {
    return areaId > 0 && AreaIdByActorSlug(AreaActorSlug(areaId)) == areaId;
}

std::string AreaActorUrl(int64_t areaId) {
    return ApBaseUrl() + "/ap/a/" + AreaActorSlug(areaId);
}

std::string PublishedTime(int64_t localSeconds) {
    return IsoDateTime(LocalToUtcSeconds(localSeconds), 0);
}

// Expects an id that has already been resolved, as ServeActorRoutes does, since the load's result
// isn't checked here. The summary is HTML, so its parts are escaped for HTML before they become
// JSON text, while the name is passed as plain text. All areas present the same public key, each
// under its own key id.
std::string ActorJson(int64_t areaId) {
    AreaRow area;
    LoadArea(areaId, area);
    const std::string url = AreaActorUrl(areaId);
    const std::string& board = BoardSettings.name;
    return "{\"@context\":[" + QuoteJson(kActivityStreams) + "," + QuoteJson(kSecurityV1) + "]," +
           Str("id", url) + "," + Str("type", "Service") + "," +
           Str("preferredUsername", AreaActorSlug(areaId)) + "," +
           Str("name", area.name + " (" + board + ")") + "," +
           Str("summary", "<p>" + HtmlEscape(area.description) + "</p><p>A message area on " +
                              HtmlEscape(board) +
                              ", a teletext, videotex and BBS hybrid. Reply to post in it.</p>") +
           "," + Str("url", ApBaseUrl() + "/") + "," + Str("inbox", url + "/inbox") + "," +
           Str("outbox", url + "/outbox") + "," + Str("followers", url + "/followers") +
           ",\"manuallyApprovesFollowers\":false,\"discoverable\":true,\"endpoints\":{" +
           Str("sharedInbox", ApBaseUrl() + "/ap/inbox") + "},\"publicKey\":{" +
           Str("id", url + "#main-key") + "," + Str("owner", url) + "," +
           Str("publicKeyPem", ApSettings.publicPem) + "}}";
}

std::string FollowersJson(int64_t areaId) {
    return "{" + Str("@context", kActivityStreams) + "," +
           Str("id", AreaActorUrl(areaId) + "/followers") + "," + Str("type", "OrderedCollection") +
           "," +
           JsonNumberMember(
               "totalItems",
               QueryInt("SELECT COUNT(*) FROM ap_followers WHERE area = " + Id(areaId))) +
           "}";
}

// The total counts all messages of the area, but at most the 20 newest are listed.
std::string OutboxJson(int64_t areaId) {
    std::string items;
    for (const SqlRow& r : QueryRows("SELECT id FROM messages WHERE area = " + Id(areaId) +
                                     " ORDER BY id DESC LIMIT 20")) {
        std::string create = CreateActivityJson(r.Int(0));
        if (create.empty()) continue;
        // The comma depends on what has been written and not on the row's position, because rows
        // without an activity are skipped.
        if (!items.empty()) items += ",";
        items += create;
    }
    return "{" + Str("@context", kActivityStreams) + "," +
           Str("id", AreaActorUrl(areaId) + "/outbox") + "," + Str("type", "OrderedCollection") +
           "," +
           JsonNumberMember("totalItems",
                            QueryInt("SELECT COUNT(*) FROM messages WHERE area = " + Id(areaId))) +
           ",\"orderedItems\":[" + items + "]}";
}

std::string NoteContent(const std::string& subject, const std::string& fromName,
                        const std::string& toName, const std::string& body) {
    std::string heading =
        "<p><strong>" + HtmlEscape(subject) + "</strong> &middot; from " + HtmlEscape(fromName);
    if (toName != "All") heading += " to " + HtmlEscape(toName);
    // Only the heading is cut, and its markup and escapes count towards the 999. The closing tag
    // is added after the cut so that a long subject can't remove it.
    std::string out = FirstChars(heading, 999) + "</p><p>";
    // Line ends at the end of the body are removed first, so that they don't become empty
    // paragraphs.
    std::string text = body;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // An empty line closes the paragraph and opens the next: "a", "" and "b" give
    // "a<br></p><p>b<br>". Colour codes are stripped from the raw line, before escaping.
    for (const std::string& line : SplitLines(text))
        out += line.empty() ? "</p><p>" : HtmlEscape(StripColourCodes(line)) + "<br>";
    return out + "</p>";
}

// The areaId pointer may be null, and it is written only once the message is known to be
// published.
std::string NoteJson(int64_t messageId, int64_t* areaId) {
    MessageRow m;
    if (!LoadMessage(messageId, m) || !IsPublishedArea(m.area)) return "";
    if (areaId) *areaId = m.area;
    const std::string actor = AreaActorUrl(m.area);
    std::string inReplyTo;
    if (m.replyto != 0) {
        const std::string parentMsgid =
            QueryText("SELECT msgid FROM messages WHERE id = " + Id(m.replyto));
        // A parent whose msgid starts with "ap:" is named by the id stored after that prefix;
        // another parent is named by its note URL on this board.
        inReplyTo = parentMsgid.compare(0, 3, "ap:") == 0 ? parentMsgid.substr(3)
                                                          : ApBaseUrl() + "/ap/m/" + Id(m.replyto);
    }
    // The object stays open here, so that inReplyTo can be added for replies only before the
    // closing brace.
    std::string out = "{" + Str("id", ApBaseUrl() + "/ap/m/" + Id(messageId)) + "," +
                      Str("type", "Note") + "," + Str("attributedTo", actor) + "," +
                      Str("content", NoteContent(m.subject, m.fromname, m.toname, m.body)) + "," +
                      Str("published", PublishedTime(m.posted)) + "," +
                      Str("url", ApBaseUrl() + "/msg/" + Id(messageId)) +
                      ",\"to\":" + ArrayOfOne(kPublicAudience) +
                      ",\"cc\":" + ArrayOfOne(actor + "/followers");
    if (!inReplyTo.empty()) out += "," + Str("inReplyTo", inReplyTo);
    return out + "}";
}

// Wraps the note in a Create with the same audience. Its id is the note's id plus "/activity", so
// building it again for the same message gives the same id.
std::string CreateActivityJson(int64_t messageId) {
    int64_t area = 0;
    const std::string note = NoteJson(messageId, &area);
    if (note.empty()) return "";
    const std::string actor = AreaActorUrl(area);
    const int64_t posted = QueryInt("SELECT posted FROM messages WHERE id = " + Id(messageId));
    return "{" + Str("@context", kActivityStreams) + "," +
           Str("id", ApBaseUrl() + "/ap/m/" + Id(messageId) + "/activity") + "," +
           Str("type", "Create") + "," + Str("actor", actor) + "," +
           Str("published", PublishedTime(posted)) + ",\"to\":" + ArrayOfOne(kPublicAudience) +
           ",\"cc\":" + ArrayOfOne(actor + "/followers") + ",\"object\":" + note + "}";
}

// Only stores the row and sends nothing itself. The sender is kept as a slug and not as an area
// id.
void QueueDelivery(const std::string& inbox, const std::string& slug, const std::string& body) {
    ExecSql("INSERT INTO ap_queue(inbox, slug, body) VALUES(:i, :s, :b)",
            {{":i", inbox}, {":s", slug}, {":b", body}});
}
