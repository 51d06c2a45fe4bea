// ActivityPub: LoadActivityPubConfig reads [activitypub] and makes its tables and key;
// PumpActivityPub fetches keys and delivers queued activities. Not built yet: both do nothing.
#pragma once

void LoadActivityPubConfig();
void PumpActivityPub();
