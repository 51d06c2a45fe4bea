// The ActivityPub inbox: admitting signed POSTs to the waiting list, storing fetched actor
// documents, and acting on checked activities (Follow, Undo of a Follow, a reply's Create).
// Main thread only.
#pragma once
#include <string>

struct HttpConnection;
struct WaitingActivity;

// Admission stops once more than this many activities wait.
constexpr size_t kMaxWaitingActivities = 200;
// A larger inbox body is refused before it is queued.
constexpr size_t kMaxInboxBody = 1048576;

// Set while a reply from the fediverse is being posted, so it is not sent back out.
extern bool ApFederatingFlag;

void AcceptInboxPost(const std::string& head, HttpConnection& http);
bool StoreFetchedActor(const std::string& keyId, const std::string& document);
void HandleInboxActivity(const WaitingActivity& activity, const std::string& actorId);
std::string HtmlToText(const std::string& html);
