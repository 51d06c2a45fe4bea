// Follower alerts written after the post: a post's first few alerts go in with the post itself,
// the rest wait in alert_queue (committed with the post, so a restart finds them) and are written
// a slice at a time between other callers' steps. Main thread only.
#pragma once
#include <cstdint>

// Followers alerted inside the post's own unit; more than this are queued. Few: the save holds
// the loop, and every alert in it is written while other callers' keys wait.
inline constexpr int64_t kAlertsWithThePost = 4;
// Followers alerted by one queued step (one commit).
inline constexpr int64_t kAlertsPerStep = 8;

// Writes the next slice of the oldest queued post's alerts, in one unit of its own; nothing when
// nothing is queued or a transaction is open, nor in the pass that queued them (keys that came in
// during the save are answered first).
void WriteQueuedAlerts();
// The tick the queue next wants a pass at: now while alerts wait, far ahead otherwise.
int64_t QueuedAlertsNextDueMs();
// Writes every queued alert at once (close, tests); false when a slice could not be stored.
bool WriteAllQueuedAlerts();
