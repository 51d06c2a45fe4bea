// Hands a stored public message to ActivityPub, which queues its deliveries to the area's
// followers. ActivityPub delivery is not built yet: the call does nothing.
#pragma once
#include <cstdint>

void FederatePost(int64_t messageId);
