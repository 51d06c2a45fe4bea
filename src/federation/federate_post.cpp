// Empty body until ActivityPub delivery is built.
#include "federation/federate_post.h"

void FederatePost(int64_t) {}
