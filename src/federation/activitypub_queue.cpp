// PumpActivityPub: key fetches for waiting activities, their checks, and the delivery queue with
// its retries. Everything here is polled; nothing waits.
#include "federation/activitypub_queue.h"

#include "core/database.h"
#include "core/log.h"
#include "federation/activitypub.h"
#include "federation/activitypub_actors.h"
#include "federation/activitypub_inbox.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_signing.h"
#include "platform/clock.h"

// Moves received activities and queued deliveries forward a step at a time, so the main loop is
// never held up. PumpActivityPub first goes through WaitingActivities, where each entry is checked
// against a cached key or starts a fetch for it, and then through InFlightDeliveries, which it
// refills from ap_queue. A delivery's row stays in the table until the peer answers with success
// or the tries run out.
std::deque<WaitingActivity> WaitingActivities;
std::vector<InFlightDelivery> InFlightDeliveries;

namespace {

// One interval back, so the first pass polls even at tick 0: 0 - (-2000) is 2000, which is not
// below the interval.
int64_t LastPollMs = -kPollEveryMs;

bool Ended(const HttpRequestHandle& request) {
    return RequestState(request) != HttpRequestState::Running;
}

// A request that ended without an answer gives 0, which callers treat like any other failure.
long StatusOf(const HttpRequestHandle& request) {
    return RequestState(request) == HttpRequestState::Finished ? request->status : 0;
}

// The board has one key, but a key id belongs to an area's actor. Fetching a sender's key concerns
// no particular area, so the lowest id among the areas matching this query lends its name.
std::string SigningAreaKeyId() {
    int64_t area = QueryInt("SELECT MIN(id) FROM areas WHERE rgroup = '' AND readlevel <= 10");
    return ApBaseUrl() + "/ap/a/" + AreaActorSlug(area) + "#main-key";
}

// True when the activity leaves the list.
bool StepWaiting(WaitingActivity& a) {
    // An entry is tried against the cached keys first and starts a fetch only when its sender is
    // unknown. Later passes look at that fetch until it ends or runs out of time.
    if (a.keyFetch) {
        if (Ended(a.keyFetch)) {
            long status = StatusOf(a.keyFetch);
            if (status == 200) StoreFetchedActor(a.keyId, a.keyFetch->answer);
            a.keyFetch.reset();
            // Tried even after a failed fetch, since another activity from the same sender may
            // have brought the key meanwhile. The entry leaves the list either way, so each gets
            // one fetch at most.
            if (!TryWaitingActivity(a))
                LogLine("activitypub: couldn't get the key " + a.keyId + " (" +
                        std::to_string(status) + ")");
            return true;
        }
        if (TickMs() - a.arrived > kKeyFetchLimitMs) {
            CancelHttpRequest(a.keyFetch);
            a.keyFetch.reset();
            return true;
        }
        return false;
    }
    if (TryWaitingActivity(a)) return true;
    // The empty body makes this a signed GET.
    a.keyFetch = StartSignedRequest(ActorIdOfKeyId(a.keyId), "", SigningAreaKeyId());
    return false;
}

// SQLite works out both values from the row as it was, so the first failure (tries 0) waits 60
// seconds, the second 120, and the eleventh 60 * 1024 = 61440, about 17 hours. The twelfth raises
// tries to 12 and the row is deleted.
void FailedTry(int64_t id) {
    ExecSql("UPDATE ap_queue SET tries = tries + 1, next = " + std::to_string(NowSeconds()) +
            " + 60 * (1 << MIN(tries, 10)) WHERE id = " + std::to_string(id) +
            "; DELETE FROM ap_queue WHERE tries > 11");
}

void StepDeliveries() {
    // The index moves on only past a request still running; an erased entry's place is taken by
    // the next one.
    for (size_t i = 0; i < InFlightDeliveries.size();) {
        InFlightDelivery& d = InFlightDeliveries[i];
        if (Ended(d.request)) {
            long status = StatusOf(d.request);
            if (status >= 200 && status <= 299)
                ExecSql("DELETE FROM ap_queue WHERE id = " + std::to_string(d.id));
            else
                FailedTry(d.id);
        } else if (TickMs() - d.started > kDeliveryLimitMs) {
            CancelHttpRequest(d.request);
            FailedTry(d.id);
        } else {
            ++i;
            continue;
        }
        InFlightDeliveries.erase(InFlightDeliveries.begin() + static_cast<long>(i));
    }
    if (TickMs() - LastPollMs < kPollEveryMs || InFlightDeliveries.size() >= kMaxInFlight) return;
    LastPollMs = TickMs();
    // The leading 0 keeps the list from being empty and matches no automatically numbered row. A
    // row in flight is still due in the table, so without this list it would be sent twice.
    std::string inFlight = "0";
    for (const InFlightDelivery& d : InFlightDeliveries) inFlight += "," + std::to_string(d.id);
    auto rows = QueryRows(
        "SELECT id, inbox, slug, body FROM ap_queue WHERE next <= " + std::to_string(NowSeconds()) +
        " AND id NOT IN (" + inFlight + ") ORDER BY id LIMIT " +
        std::to_string(kMaxInFlight - InFlightDeliveries.size()));
    for (const SqlRow& row : rows) {
        InFlightDelivery d;
        d.id = row.Int(0);
        d.request = StartSignedRequest(row.Text(1), row.Text(3),
                                       ApBaseUrl() + "/ap/a/" + row.Text(2) + "#main-key");
        d.started = TickMs();
        InFlightDeliveries.push_back(std::move(d));
    }
}

}  // namespace

std::string ActorIdOfKeyId(const std::string& keyId) {
    return keyId.substr(0, keyId.find('#'));
}

// A wrong signature also counts as dealt with: the entry is dropped, not tried again. False means
// only that a key has to be fetched.
bool TryWaitingActivity(const WaitingActivity& activity) {
    const std::string actor = ActorIdOfKeyId(activity.keyId);
    const std::string pem = QueryText("SELECT pem FROM ap_actors WHERE id = :a", {{":a", actor}});
    if (pem.empty()) return false;
    if (VerifyHttpSignature(activity, pem))
        HandleInboxActivity(activity, actor);
    else
        LogLine("activitypub: an activity from " + actor + " wasn't signed by them: dropped");
    return true;
}

void PumpActivityPub() {
    if (!ActivityPubOn()) return;
    // Each waiting activity once, in order, while the pass's budget lasts (a signature check
    // costs a fraction of a millisecond; what is left waits for the next pass). The writes of
    // the pass share one transaction instead of a commit each. HandleInboxActivity never adds
    // to the list.
    if (!WaitingActivities.empty()) {
        const int64_t started = TickUs();
        // A lock held elsewhere leaves the list for the next pass.
        SqlSavepoint unit("ap_waiting");
        if (unit.Begun()) {
            for (auto it = WaitingActivities.begin(); it != WaitingActivities.end();) {
                // Checked between entries, so the last one begun may run past the budget.
                if (TickUs() - started > kWaitingBudgetUs) break;
                it = StepWaiting(*it) ? WaitingActivities.erase(it) : it + 1;
            }
            // Committed before StepDeliveries, whose writes don't belong to this unit.
            unit.Commit();
        }
    }
    StepDeliveries();
}

void ResetActivityPubQueueForTests() {
    for (WaitingActivity& a : WaitingActivities) CancelHttpRequest(a.keyFetch);
    for (InFlightDelivery& d : InFlightDeliveries) CancelHttpRequest(d.request);
    WaitingActivities.clear();
    InFlightDeliveries.clear();
    // Lets the next pass poll at once.
    LastPollMs = -kPollEveryMs;
}
