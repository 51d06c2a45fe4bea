// The board's message areas as ActivityPub actors: actor names, which areas are published, and
// the JSON documents (actor, followers, outbox, Note, Create), each built in its fixed member
// order without spaces. Main thread only; nothing is kept between calls.
#pragma once
#include <cstdint>
#include <string>

inline constexpr const char* kActivityStreams = "https://www.w3.org/ns/activitystreams";
inline constexpr const char* kSecurityV1 = "https://w3id.org/security/v1";
inline constexpr const char* kPublicAudience = "https://www.w3.org/ns/activitystreams#Public";

// The area's name as MakeSlug gives it, lower case, "-" as "_"; "" for no area.
std::string AreaActorSlug(int64_t areaId);
std::string ActorSlugOfName(const std::string& areaName);
// The first open area (id order) whose actor name is the name, lower-cased; 0 when none.
int64_t AreaIdByActorSlug(const std::string& slug);
bool IsPublishedArea(int64_t areaId);
std::string AreaActorUrl(int64_t areaId);
// UTC ISO 8601 with "Z" of a local-seconds time.
std::string PublishedTime(int64_t localSeconds);

std::string ActorJson(int64_t areaId);
std::string FollowersJson(int64_t areaId);
std::string OutboxJson(int64_t areaId);
// Empty when the message is missing or its area isn't published; *areaId gets the area.
std::string NoteJson(int64_t messageId, int64_t* areaId = nullptr);
// The Note's HTML content of a message's fields.
std::string NoteContent(const std::string& subject, const std::string& fromName,
                        const std::string& toName, const std::string& body);
std::string CreateActivityJson(int64_t messageId);
void QueueDelivery(const std::string& inbox, const std::string& slug, const std::string& body);
