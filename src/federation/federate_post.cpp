// Placeholder until ActivityPub delivery is built: nothing is queued.
#include "federation/federate_post.h"

void FederatePost(int64_t) {}
