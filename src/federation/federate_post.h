// Handing public messages to ActivityPub; not built yet, so nothing is queued.
#pragma once
#include <cstdint>

// Queues a stored public message's deliveries to its area's followers.
void FederatePost(int64_t messageId);
