// [activitypub], the tables and the signing key; see activitypub_keys.h.
#include "federation/activitypub_keys.h"

#include <cstdlib>

#include "core/database.h"
#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/activitypub.h"
#include "platform/files.h"
#include "platform/http_client.h"

// Holds ActivityPub's settings and signing key and prepares them at start-up.
// LoadActivityPubConfig reads the ini section, makes the tables and, when a domain is set, starts
// the HTTP client and has LoadOrMakeApKey fill in the key. The domain doubles as the on/off switch
// that ActivityPubOn tests, so clearing it after a key failure turns the feature off.
ApSettingsData ApSettings;

std::string ApBaseUrl() {
    return ApSettings.scheme + "://" + ApSettings.domain;
}

// Follow's INSERT OR REPLACE relies on the key over area and actor. The defaults of 0 make a new
// queue row due at once.
void CreateActivityPubTables() {
    ExecSql(
        "CREATE TABLE IF NOT EXISTS ap_followers (area INTEGER, actor TEXT, inbox TEXT, since "
        "INTEGER, PRIMARY KEY(area, actor));"
        "CREATE TABLE IF NOT EXISTS ap_actors (id TEXT PRIMARY KEY, inbox TEXT, shared TEXT, pem "
        "TEXT, name TEXT, fetched INTEGER);"
        "CREATE TABLE IF NOT EXISTS ap_queue (id INTEGER PRIMARY KEY, inbox TEXT, slug TEXT, body "
        "TEXT, tries INTEGER DEFAULT 0, next INTEGER DEFAULT 0);");
}

bool LoadOrMakeApKey(const std::string& dataDir) {
    const std::string path = dataDir + "ap-key.pem";
    std::string pem;
    // A missing and an empty file both leave pem empty, so the result needs no look.
    ReadWholeFile(path, pem);
    if (pem.empty()) {
        pem = MakeRsaPrivatePem(2048);
        if (pem.empty()) return false;
        // A key that can't be saved still signs for this run.
        if (!ReplaceFileWhole(path, pem, 0600)) LogLine("activitypub: couldn't write " + path);
        LogLine("activitypub: made a signing key (" + path + ")");
    } else {
        // An older file open to others holds a private key all the same.
        MakeOwnerOnly(path);
    }
    RsaKey key = RsaPrivateKeyOfPem(pem);
    // A file with other content is left as it is, not overwritten with a new key.
    if (!key) {
        LogLine("activitypub: " + path + " holds no RSA key");
        return false;
    }
    // Derived from the private key, so the two can't disagree. The settings are filled only once
    // the key has been read; a failure leaves them without one.
    ApSettings.publicPem = RsaPublicPem(key);
    ApSettings.privatePem = pem;
    ApSettings.key = std::move(key);
    return true;
}

void LoadActivityPubConfig() {
    // Starts from the defaults, so nothing of an earlier load survives when the ini file or its
    // section is missing.
    ApSettings = ApSettingsData{};
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("activitypub")) {
            // A domain of spaces only becomes empty and leaves the feature off.
            ApSettings.domain = TrimSpaces(IniString("domain", ""));
            ApSettings.scheme = LowerAscii(IniString("scheme", "https"));
        }
        CloseIni();
    }
    CreateActivityPubTables();
    if (!ActivityPubOn()) return;
    InitHttpClient();
#ifdef ORVIK_TEST_HOOKS
    const char* loopback = std::getenv("ORVIK_TEST_AP_LOOPBACK");
    if (loopback && std::string(loopback) == "1") {
        SetHttpInternalAllowed(true);
        LogLine(
            "activitypub: warning: ORVIK_TEST_AP_LOOPBACK lets requests go to http and "
            "internal addresses (a test build only)");
    }
#endif
    if (!LoadOrMakeApKey(BoardSettings.data_dir)) {
        // Nothing can be signed: the feature stays off rather than sending unsigned requests.
        ApSettings.domain.clear();
        return;
    }
    LogLine("activitypub: the areas are @<area>@" + ApSettings.domain);
}

// Also takes back the permission for internal addresses that the test hook may have given.
void ResetActivityPubForTests() {
    ApSettings = ApSettingsData{};
    SetHttpInternalAllowed(false);
}
