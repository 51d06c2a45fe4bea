// What ActivityPub keeps in memory between passes: the activities received and not yet checked
// (bounded by the inbox) and the deliveries in flight (at most 4). Main thread only; both are
// lost at a restart (queue rows stay in ap_queue and are simply sent again).
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/http_client.h"

struct WaitingActivity {
    std::string head;  // request line and header lines, CR LF between
    std::string body;
    std::string keyId;
    HttpRequestHandle keyFetch;  // null when none runs
    int64_t arrived = 0;         // TickMs at admission
};

struct InFlightDelivery {
    int64_t id = 0;  // the ap_queue row
    HttpRequestHandle request;
    int64_t started = 0;  // TickMs
};

extern std::deque<WaitingActivity> WaitingActivities;
extern std::vector<InFlightDelivery> InFlightDeliveries;

constexpr size_t kMaxInFlight = 4;
constexpr int64_t kPollEveryMs = 2000;
constexpr int64_t kKeyFetchLimitMs = 60000;
// A delivery not ended by then is cancelled and counted as a failed try, so a peer that never
// answers can't hold a place for ever.
constexpr int64_t kDeliveryLimitMs = 60000;
// How long one pass may spend on waiting activities.
constexpr int64_t kWaitingBudgetUs = 5000;

// The key id up to its first "#".
std::string ActorIdOfKeyId(const std::string& keyId);
// True once the activity is dealt with (handled or dropped); false while its sender's key is
// not cached.
bool TryWaitingActivity(const WaitingActivity& activity);
// Drops both lists (requests cancelled) and the poll time (tests).
void ResetActivityPubQueueForTests();
