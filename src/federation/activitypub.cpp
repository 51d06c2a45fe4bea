// The web routes of ActivityPub: WebFinger, the actor, outbox, followers and Note documents,
// and the inboxes (handed to the inbox's admission).
#include "federation/activitypub.h"

#include "core/text.h"
#include "federation/activitypub_actors.h"
#include "federation/activitypub_inbox.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_signing.h"
#include "web/http_params.h"
#include "web/web_server.h"

namespace {

// Routes web requests for ActivityPub and answers them with JSON documents, redirects or errors.
// ServeActivityPubRoutes picks the handler by path: WebFinger turns an account name into an actor
// URL, the actor routes serve an area's documents, and ServeNote serves one message. Posts to an
// inbox go on to AcceptInboxPost. A false result means nothing was sent, so the caller can still
// answer the request itself.
constexpr const char* kActivityJson = "application/activity+json";

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// The length test must come first: without it the subtraction would wrap around for a short text,
// and compare would throw on the position.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A browser: its Accept asks for HTML and not for any JSON.
bool WantsHtml(const std::string& head) {
    const std::string accept = RequestHeaderValue(head, "accept");
    return accept.find("text/html") != std::string::npos &&
           accept.find("json") == std::string::npos;
}

void ServeWebFinger(HttpConnection& http, const std::string& query) {
    std::string resource = QueryParam(query, "resource");
    // The scheme is matched in any case and is optional: "ACCT:general@host" and "general@host"
    // both leave "general@host".
    if (LowerAscii(resource.substr(0, 5)) == "acct:") resource = resource.substr(5);
    int64_t area = 0;
    size_t at = resource.find('@');
    if (ActivityPubOn() && at != std::string::npos) {
        // The host ends at a second @ if there is one, so "general@host@other" is looked up as
        // "general" on "host".
        size_t second = resource.find('@', at + 1);
        std::string host = resource.substr(
            at + 1, second == std::string::npos ? std::string::npos : second - at - 1);
        if (LowerAscii(host) == LowerAscii(ApSettings.domain))
            area = AreaIdByActorSlug(resource.substr(0, at));
    }
    // A switched-off feature, a resource without @, a foreign host and an unknown area all end
    // here with the same answer.
    if (area == 0) {
        SendHttpText(http, "404 Not Found", "application/jrd+json", "{}", "");
        return;
    }
    const std::string body =
        "{" + JsonTextMember("subject", "acct:" + AreaActorSlug(area) + "@" + ApSettings.domain) +
        ",\"links\":[{" + JsonTextMember("rel", "self") + "," +
        JsonTextMember("type", kActivityJson) + "," + JsonTextMember("href", AreaActorUrl(area)) +
        "}]}";
    SendHttpText(http, "200 OK", "application/jrd+json", body, "");
}

void ServeActorRoutes(HttpConnection& http, const std::string& rest, const std::string& head) {
    size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    const std::string sub = slash == std::string::npos ? "" : rest.substr(slash + 1);
    int64_t area = AreaIdByActorSlug(name);
    // The lookup ignores case, but the URL must use the exact slug: "General" finds the area
    // "general" and is still refused, so each actor answers under one URL only.
    if (area == 0 || AreaActorSlug(area) != name) {
        SendHttpText(http, "404 Not Found", "text/plain", "No such area.", "");
        return;
    }
    // A bare name and a name with a closing slash both leave sub empty and give the actor itself.
    if (sub.empty()) {
        if (WantsHtml(head))
            SendHttpText(http, "302 Found", "text/plain", "", "Location: /\r\n");
        else
            SendHttpText(http, "200 OK", kActivityJson, ActorJson(area), "");
    } else if (sub == "outbox") {
        SendHttpText(http, "200 OK", kActivityJson, OutboxJson(area), "");
    } else if (sub == "followers") {
        SendHttpText(http, "200 OK", kActivityJson, FollowersJson(area), "");
    } else {
        SendHttpText(http, "404 Not Found", "text/plain", "", "");
    }
}

void ServeNote(HttpConnection& http, const std::string& rest, const std::string& head) {
    size_t digits = 0;
    // Eighteen digits fit in 64 bits, so stoll can't throw for range. Whatever follows the digits
    // is ignored: "42/activity" serves note 42.
    while (digits < rest.size() && digits < 18 && rest[digits] >= '0' && rest[digits] <= '9')
        ++digits;
    const int64_t id = digits ? std::stoll(rest.substr(0, digits)) : 0;
    const std::string note = NoteJson(id);
    // This comes before the browser's redirect, so a message outside the published areas gives 404
    // to browsers too.
    if (note.empty()) {
        SendHttpText(http, "404 Not Found", "text/plain", "", "");
    } else if (WantsHtml(head)) {
        SendHttpText(http, "302 Found", "text/plain", "",
                     "Location: /msg/" + std::to_string(id) + "\r\n");
    } else {
        // NoteJson leaves out @context because its result is also nested in Create activities. A
        // note served alone gets it here, and substr(1) drops the note's own opening brace.
        SendHttpText(http, "200 OK", kActivityJson,
                     "{" + JsonTextMember("@context", kActivityStreams) + "," + note.substr(1), "");
    }
}

}  // namespace

bool ServeActivityPubRoutes(HttpConnection& http, const std::string& method,
                            const std::string& path, const std::string& query,
                            const std::string& head) {
    if (StartsWith(path, "/.well-known")) {
        // WebFinger is settled before the ActivityPubOn test, so it answers 404 itself when the
        // feature is off, while paths under /ap/ are then left to the caller.
        if (path != "/.well-known/webfinger") return false;
        ServeWebFinger(http, query);
        return true;
    }
    if (!StartsWith(path, "/ap/")) return false;
    if (!ActivityPubOn()) return false;
    if (method == "POST") {
        if (path == "/ap/inbox" || (StartsWith(path, "/ap/a/") && EndsWith(path, "/inbox")))
            AcceptInboxPost(head, http);
        else
            SendHttpText(http, "405 Method Not Allowed", "text/plain", "", "");
        return true;
    }
    if (StartsWith(path, "/ap/a/"))
        ServeActorRoutes(http, path.substr(6), head);
    else if (StartsWith(path, "/ap/m/"))
        ServeNote(http, path.substr(6), head);
    else
        SendHttpText(http, "404 Not Found", "text/plain", "", "");
    return true;
}
