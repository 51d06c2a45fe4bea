// ActivityPub inbox POSTs as the web listener reads them: the request and its headers, the
// admission to the waiting list, the HTTP signature check against the sender's cached key (the
// seeds are signed by it), then the activity's JSON: a Follow, an Undo, a reply's Create. A
// mutated body can't keep its signature, so each admitted activity is also handed to the inbox
// handler directly, as a checked one would be.
#include <algorithm>

#include "core/database.h"
#include "federation/activitypub_inbox.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_queue.h"
#include "fuzz_board.h"
#include "platform/crypto.h"
#include "platform/http_client.h"
#include "terminal/listeners.h"
#include "web/web_server.h"
#include "wiring/screen_table.h"

namespace {
// The remote actor's public key; its private half signed the seeds and is kept nowhere.
const char* const kActorPem =
    "-----BEGIN PUBLIC "
    "KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAsj4Hu8kJEYjWj7zO4+"
    "QU\ne3NDYrTTIWzg4Aj7fQErbtGR/Fd4WsoTtZ1K22n8Mhn3phvYb00S3Qu2Pl6jspzI\ncas3/"
    "NgiREWWUiTehGGJHHxM0NyswXJgaDFW9Fzbdts++"
    "zducRysvPjBVSvaBLwF\nPsusI74XnzHEQqqOurlRWxMTxkseKdysjxqvCTN7TD9c8nUEeabyBajE2vmwrhTq\nZkS57cf"
    "K+59AtKE9OQKsNlm3oRfBX/"
    "rfMc5wLyt7ChVIVnFM9cEjRNuvlLN1E36Q\nhfxljpjyMt0rlLVjN5aYa4OskGdHRh70mQSzttL6R1/"
    "Tmdm1qrESx50SyR+OSrqt\nAQIDAQAB\n-----END PUBLIC KEY-----\n";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool set = [] {
        Board();
        CreateActivityPubTables();
        ApSettings.domain = "bbs.example.org";
        ApSettings.privatePem = MakeRsaPrivatePem(2048);
        ApSettings.key = RsaPrivateKeyOfPem(ApSettings.privatePem);
        ApSettings.publicPem = RsaPublicPem(ApSettings.key);
        SetHttpStartHookForTests([](const HttpRequestHandle&) {});
        ExecSql("INSERT INTO areas(name, sort) VALUES('General', 1)", {});
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) "
            "VALUES(:a, :u, 'Fuzzer', 'Hello', 'A first post', 1767225600)",
            {{":a", LastInsertId()}, {":u", Board().member}});
        ExecSql(
            "INSERT INTO ap_actors(id, inbox, shared, pem, name, fetched) VALUES("
            "'https://social.example/users/alice', 'https://social.example/users/alice/inbox', "
            "'https://social.example/inbox', :p, 'alice@social.example', 1767225600)",
            {{":p", std::string(kActorPem)}});
        return true;
    }();
    (void)set;
    InitNodeTable();
    ResetActivityPubQueueForTests();
    const Connection connection = 8100;
    AdmitWebConnection(connection, kListenHttp);
    for (size_t at = 0; at < size && IsHttpConnection(connection); at += 1024)
        ReadHttpRequest(connection, data + at, std::min<size_t>(1024, size - at));
    PumpWebOutput();
    FreeWebConnection(connection);
    for (const WaitingActivity& activity : WaitingActivities) {
        TryWaitingActivity(activity);
        HandleInboxActivity(activity, ActorIdOfKeyId(activity.keyId));
    }
    ResetActivityPubQueueForTests();
    return 0;
}
