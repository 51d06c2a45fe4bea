// The inbox of activitypub_inbox.h. Activities are read with nlohmann's ordered parser, so an
// object written out again (the Follow inside an Accept) keeps its members' order.
#include "federation/activitypub_inbox.h"

#include <nlohmann/json.hpp>

#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/activitypub_actors.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_queue.h"
#include "federation/activitypub_signing.h"
#include "messages/message_base.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "web/web_server.h"

// Takes signed ActivityPub POSTs onto the waiting list and, once a signature has been checked,
// turns the activity into a follower row, a removed follower row or a posted message.
// AcceptInboxPost only queues and answers; PumpActivityPub later reaches HandleInboxActivity
// through TryWaitingActivity, which picks Follow, Unfollow or Reply by the activity's type.
// StoreFetchedActor fills ap_actors, and HandleInboxActivity reads the sender's inbox and name
// from there, so the actor has to be stored before its activity is acted on. The flag is raised
// only around PostMessage in Reply.
bool ApFederatingFlag = false;

namespace {

using Json = nlohmann::ordered_json;

// The false turns exceptions off: malformed text comes back as a discarded value, so callers test
// is_discarded() before reading members.
Json Parse(const std::string& text) {
    return Json::parse(text, nullptr, false);
}

// The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw. The
// -1 keeps the output on one line without spaces.
std::string Dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A member by dotted name: missing or null reads "", a string as its text, anything else as
// its JSON text.
std::string Member(const Json& doc, const std::string& dotted) {
    // Walks one level per key: "object.type" finds "object", then "type" inside it. When "object"
    // is a plain URL string the is_object test fails and the result is "", so callers needn't know
    // which form the sender chose.
    const Json* at = &doc;
    size_t start = 0;
    for (;;) {
        size_t dot = dotted.find('.', start);
        const std::string key = dotted.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!at->is_object()) return "";
        auto it = at->find(key);
        if (it == at->end()) return "";
        at = &*it;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (at->is_null()) return "";
    if (at->is_string()) return at->get<std::string>();
    return Dump(*at);
}

// A text shorter than the start compares unequal, so no length check is needed first.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The host name of an http(s) URL (no port, no user part).
std::string HostOf(const std::string& url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::string host = url.substr(start, url.find_first_of("/?#", start) - start);
    size_t at = host.rfind('@');
    if (at != std::string::npos) host = host.substr(at + 1);
    // An IPv6 address has colons of its own, so it is kept up to its bracket instead of being cut
    // at the first colon. With no closing bracket npos + 1 wraps to 0 and the result is "".
    if (!host.empty() && host[0] == '[') return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

// The service checks activities inside one transaction a pass: their lines are logged once
// what they tell of is stored.
void LogOnceStored(const std::string& line) {
    AfterCommit([line] { LogLine(line); });
}

void Follow(const Json& activity, const std::string& actorId, const std::string& inbox,
            const std::string& name) {
    const std::string object = Member(activity, "object");
    const std::string prefix = ApBaseUrl() + "/ap/a/";
    if (!StartsWith(object, prefix)) return;
    const std::string slug = object.substr(prefix.size());
    const int64_t area = AreaIdByActorSlug(slug);
    // The slug may come in any letter case; it is compared lower-cased with the area's own actor
    // name.
    if (area == 0 || AreaActorSlug(area) != LowerAscii(slug)) return;
    // The table's key is area and actor, so a repeated Follow replaces the row with the current
    // inbox and time and is answered again. If the write fails, no Accept goes out for a follower
    // that isn't stored.
    if (!ExecSql("INSERT OR REPLACE INTO ap_followers(area, actor, inbox, since) VALUES(:ar, :a, "
                 ":i, :now)",
                 {{":ar", area}, {":a", actorId}, {":i", inbox}, {":now", NowSeconds()}}))
        return;
    // The Accept names the area's URL just as the sender wrote it and carries the whole Follow, so
    // the sender can match it to the request. The queue row below takes the area's own slug
    // instead, as the key id is built from that.
    const std::string accept =
        "{" + JsonTextMember("@context", kActivityStreams) + "," +
        JsonTextMember("id", object + "#accept-" + std::to_string(NowSeconds())) + "," +
        JsonTextMember("type", "Accept") + "," + JsonTextMember("actor", object) +
        ",\"object\":" + Dump(activity) + "}";
    QueueDelivery(inbox, AreaActorSlug(area), accept);
    LogOnceStored("activitypub: " + name + " follows " + AreaName(area));
}

void Unfollow(const Json& activity, const std::string& actorId, const std::string& name) {
    // Only an Undo with the Follow embedded is acted on; one that gives just the Follow's id reads
    // "" here and is ignored.
    if (Member(activity, "object.type") != "Follow") return;
    const std::string object = Member(activity, "object.object");
    const size_t n = (ApBaseUrl() + "/ap/a/").size();
    const int64_t area = object.size() > n ? AreaIdByActorSlug(object.substr(n)) : 0;
    // The actor is the one whose signature was checked, so a sender can remove only its own
    // follow.
    ExecSql("DELETE FROM ap_followers WHERE area = :ar AND actor = :a",
            {{":ar", area}, {":a", actorId}});
    LogOnceStored("activitypub: " + name + " stopped following " + AreaName(area));
}

void Reply(const Json& activity, const std::string& name) {
    const std::string inReplyTo = Member(activity, "object.inReplyTo");
    const std::string local = ApBaseUrl() + "/ap/m/";
    int64_t parentId = 0;
    // The parent is either one of this board's messages, named by its URL, or a note that came in
    // earlier and was stored under "ap:" and its id. The second case lets answers to remote
    // replies join the thread.
    if (StartsWith(inReplyTo, local)) {
        parentId = LeadingInteger(inReplyTo.substr(local.size()));
        // The id has to begin with a digit, so a URL ending in "-5" names no message.
        if (inReplyTo.size() > local.size() &&
            (inReplyTo[local.size()] < '0' || inReplyTo[local.size()] > '9'))
            parentId = 0;
    } else if (!inReplyTo.empty()) {
        parentId =
            QueryInt("SELECT id FROM messages WHERE msgid = :m", {{":m", "ap:" + inReplyTo}});
    }
    if (parentId <= 0 || Member(activity, "object.type") != "Note") return;
    MessageRow parent;
    // The parent's area is checked again here because the sender picks the parent: without this a
    // reply could be posted into an area that isn't published.
    if (!LoadMessage(parentId, parent) || !IsPublishedArea(parent.area)) return;
    const std::string msgid = "ap:" + Member(activity, "object.id");
    // The same note can be delivered more than once; its msgid shows that it has been posted
    // already.
    if (QueryInt("SELECT COUNT(*) FROM messages WHERE msgid = :m", {{":m", msgid}}) > 0) return;
    std::string text = HtmlToText(Member(activity, "object.content"));
    // Drops the mentions that lead a reply: "@general @ann Hello" becomes "@ann Hello", then
    // "Hello". The trim matters, as the loop looks only at the first character. A text that is one
    // mention and nothing else ends up empty.
    while (!text.empty() && text[0] == '@') {
        size_t space = text.find(' ');
        text = space == std::string::npos ? "" : TrimSpaces(text.substr(space + 1));
    }
    std::string subject = parent.subject;
    // A subject that already starts with "Re: " doesn't get a second one. The cut to 72 comes
    // after the prefix, so the prefix counts towards the length.
    if (!StartsWith(subject, "Re: ")) subject = "Re: " + subject;
    subject = FirstChars(subject, 72);
    ApFederatingFlag = true;
    PostOutcome result = PostMessage(parent.area, 0, FirstChars(name, 36), parent.fromname, subject,
                                     text + "\n", parentId);
    ApFederatingFlag = false;
    // A positive result is the new message's id. The msgid written here is what the duplicate
    // check and the parent lookup above search for.
    if (result > 0)
        ExecSql("UPDATE messages SET msgid = :m, exported = 1 WHERE id = " + std::to_string(result),
                {{":m", msgid}});
    LogOnceStored("activitypub: a reply from " + name + " in " + AreaName(parent.area) +
                  (result == -1 ? " (held)" : ""));
}

}  // namespace

// Admission makes only the cheap checks: a signature header, a body, its size and room in the
// list. 202 therefore means queued, not verified; the signature is checked in a later
// PumpActivityPub pass, which may first have to fetch the sender's key.
void AcceptInboxPost(const std::string& head, HttpConnection& http) {
    const std::string signature = RequestHeaderValue(head, "signature");
    if (signature.empty() || http.bodyLength == 0) {
        SendHttpText(http, "401 Unauthorized", "text/plain", "Signed requests only.", "");
        return;
    }
    if (static_cast<size_t>(http.bodyLength) > kMaxInboxBody) {
        SendHttpText(http, "413 Content Too Large", "text/plain", "Too much.", "");
        return;
    }
    // Tested before the push, so the list holds 201 activities at most.
    if (WaitingActivities.size() > kMaxWaitingActivities) {
        SendHttpText(http, "503 Service Unavailable", "text/plain", "Busy.", "");
        return;
    }
    WaitingActivity a;
    a.head = head;
    a.body = CleanUtf8(HttpBody(http));
    a.keyId = SignatureParam(signature, "keyId");
    // The limit on the key fetch counts from this time, not from the start of the fetch.
    a.arrived = TickMs();
    WaitingActivities.push_back(std::move(a));
    SendHttpText(http, "202 Accepted", "text/plain", "", "");
}

bool StoreFetchedActor(const std::string& keyId, const std::string& document) {
    Json doc = Parse(document);
    if (doc.is_discarded()) return false;
    const std::string id = Member(doc, "id");
    const std::string pem = Member(doc, "publicKey.publicKeyPem");
    // The document has to name itself by the very id the key was asked for, otherwise one actor's
    // document could put a key under another actor's id.
    if (id.empty() || pem.empty() || id != ActorIdOfKeyId(keyId)) return false;
    // The name is shown on every terminal as a message's writer.
    const std::string name =
        StripColourCodes(StripControlChars(Member(doc, "preferredUsername") + "@" + HostOf(id)));
    // A later fetch replaces the actor's row. Members missing from the document are stored as "",
    // which HandleInboxActivity relies on when it chooses between the shared and the plain inbox.
    return ExecSql(
        "INSERT OR REPLACE INTO ap_actors(id, inbox, shared, pem, name, fetched) VALUES(:id, :i, "
        ":s, :p, :n, :now)",
        {{":id", id},
         {":i", Member(doc, "inbox")},
         {":s", Member(doc, "endpoints.sharedInbox")},
         {":p", pem},
         {":n", name},
         {":now", NowSeconds()}});
}

void HandleInboxActivity(const WaitingActivity& activity, const std::string& actorId) {
    Json doc = Parse(activity.body);
    // The signature proves only who owns the key, so the activity's actor must be that same id;
    // without this a sender could sign with its own key and act in another's name.
    if (doc.is_discarded() || Member(doc, "actor") != actorId) return;
    const std::string inbox = QueryText(
        "SELECT CASE WHEN shared <> '' THEN shared ELSE inbox END FROM ap_actors WHERE id = :a",
        {{":a", actorId}});
    const std::string name =
        QueryText("SELECT name FROM ap_actors WHERE id = :a", {{":a", actorId}});
    // Other types fall through without effect, and the caller still drops them from the list.
    const std::string type = Member(doc, "type");
    if (type == "Follow")
        Follow(doc, actorId, inbox, name);
    else if (type == "Undo")
        Unfollow(doc, actorId, name);
    else if (type == "Create")
        Reply(doc, name);
}

// Works in a fixed order: breaks become newlines while the tags are still there, then the tags go,
// then entities are decoded. "<p>Hi<br>you</p>" gives "Hi", a newline and "you". Decoding after
// the tags are removed keeps a written "&lt;b&gt;" as the text "<b>".
std::string HtmlToText(const std::string& html) {
    std::string text = html;
    ReplaceAll(text, "<br>", "\n");
    ReplaceAll(text, "<br/>", "\n");
    ReplaceAll(text, "<br />", "\n");
    ReplaceAll(text, "</p>", "\n\n");
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            plain += text[i];
            continue;
        }
        size_t close = text.find('>', i);
        // A "<" that is never closed drops the rest of the text.
        if (close == std::string::npos) break;
        i = close;
    }
    ReplaceAll(plain, "&lt;", "<");
    ReplaceAll(plain, "&gt;", ">");
    ReplaceAll(plain, "&quot;", "\"");
    ReplaceAll(plain, "&#39;", "'");
    ReplaceAll(plain, "&apos;", "'");
    ReplaceAll(plain, "&nbsp;", " ");
    // Decoded last, so "&amp;lt;" ends as "&lt;" and isn't decoded a second time to "<".
    ReplaceAll(plain, "&amp;", "&");
    size_t first = plain.find_first_not_of('\n');
    if (first == std::string::npos) return "";
    size_t last = plain.find_last_not_of('\n');
    return plain.substr(first, last - first + 1);
}
