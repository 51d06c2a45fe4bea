// Empty bodies until this part of the server is built.
#include "federation/activitypub.h"

void LoadActivityPubConfig() {}
void PumpActivityPub() {}
