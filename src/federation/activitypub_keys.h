// ActivityPub's settings, tables and the board's one RSA signing key: read and made once at
// start-up (LoadActivityPubConfig, in activitypub.h), only read afterwards.
#pragma once
#include <string>

#include "platform/crypto.h"

struct ApSettingsData {
    std::string domain;  // empty: ActivityPub is off
    std::string scheme = "https";
    std::string privatePem, publicPem;
    RsaKey key;  // the private key, read once for signing
};
extern ApSettingsData ApSettings;

inline bool ActivityPubOn() {
    return !ApSettings.domain.empty();
}
// scheme + "://" + domain.
std::string ApBaseUrl();
// The three tables of the feature (made also when it is off).
void CreateActivityPubTables();
// Reads data/ap-key.pem, or makes and saves a key when it is missing or empty; fills the PEMs
// and the key. False when no usable key could be had.
bool LoadOrMakeApKey(const std::string& dataDir);
// Back to the defaults, key dropped (tests).
void ResetActivityPubForTests();
