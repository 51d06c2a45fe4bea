// ActivityPub; not built yet, so both calls do nothing.
#pragma once

// Reads [activitypub] and makes its tables and key.
void LoadActivityPubConfig();
// Fetches keys and delivers queued activities.
void PumpActivityPub();
