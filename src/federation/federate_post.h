// Handing new public messages to ActivityPub: a stored message of a published area with
// followers is queued as a Create, once per distinct follower inbox.
#pragma once
#include <cstdint>

// Queues a stored public message's deliveries to its area's followers.
void FederatePost(int64_t messageId);
