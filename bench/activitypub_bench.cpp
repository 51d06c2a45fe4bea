// ActivityPub benchmark, run by hand, in memory beside references measured in the same run:
// - one post through PostMessage in an area with 2,000 followers on 300 distinct inboxes (its
//   300 deliveries queued) beside the same post in an area without followers;
// - 200 waiting activities with cached keys verified and handled by the service beside
//   python3-cryptography verifying the same 200 signatures;
// - the cost of one signed delivery's headers (digest and RSA signature).
//
//   activitypub_bench [--runs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/activitypub.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_queue.h"
#include "federation/activitypub_signing.h"
#include "messages/moderation.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/http_client.h"
#include "wiring/wiring.h"

namespace {

using Clock = std::chrono::steady_clock;

// Adds an area readable from level 10 and writable from level 20, and returns its row id, which
// the follower rows and PostMessage take as the area. The id is read straight after the insert,
// since another insert in between would change it.
int64_t AddArea(const std::string& name) {
    ExecSql("INSERT INTO areas(name, readlevel, writelevel, sort) VALUES(:n, 10, 20, 1)",
            {{":n", name}});
    return LastInsertId();
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int runs = 20;
    // The bound i + 1 < argc means a value must follow: a --runs that comes last is passed over
    // and the 20 stays.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[++i]);
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvik-ap-bench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    // The slash at the end matters: file names are joined straight onto dir here and in the Python
    // script.
    const std::string dir = std::string(folder) + "/";
    BoardSettings.data_dir = dir;
    ConsoleEcho = false;  // the follow lines would swamp the figures
    if (!OpenDatabaseAt(dir + "orvik.db")) return 1;
    CreateActivityPubTables();
    ResetModerationSettings();
    ApSettings.domain = "bbs.example.org";
    if (!LoadOrMakeApKey(dir)) return 1;
    SetHttpStartHookForTests([](const HttpRequestHandle&) {});

    // 1. Posting with followers.
    const int64_t busy = AddArea("Busy"), quiet = AddArea("Quiet");
    // Ann's level of 50 is above the areas' write level of 20.
    ExecSql("INSERT INTO users(handle, pass, created, level) VALUES('Ann', 'x', 0, 50)");
    const int64_t ann = LastInsertId();
    {
        // One savepoint around the 2,000 inserts makes them a single unit of work, so SQLite
        // doesn't commit each row by itself.
        SqlSavepoint unit("bench_followers");
        // The actors all differ, but i % 300 makes them share inboxes: followers 0, 300, 600 and
        // so on up to 1800 are all on s0. As 2,000 is 6 x 300 + 200, s0 to s199 have seven
        // followers each and s200 to s299 six.
        for (int i = 0; i < 2000; ++i)
            ExecSql("INSERT INTO ap_followers VALUES(:a, :actor, :inbox, 0)",
                    {{":a", busy},
                     {":actor",
                      "https://s" + std::to_string(i % 300) + ".example/u/" + std::to_string(i)},
                     {":inbox", "https://s" + std::to_string(i % 300) + ".example/inbox"}});
        unit.Commit();
    }
    std::vector<double> withFollowers, without;
    // The two posts take turns within each run, so a slow spell of the machine or the growth of
    // the database falls on both medians alike. Author and text are the same; just the area
    // differs.
    for (int r = 0; r < runs; ++r) {
        auto t = Clock::now();
        PostMessage(quiet, ann, "Ann", "All", "Hello", "A line\nand another\n", 0);
        without.push_back(MsSince(t));
        t = Clock::now();
        PostMessage(busy, ann, "Ann", "All", "Hello", "A line\nand another\n", 0);
        withFollowers.push_back(MsSince(t));
    }
    // The rows of all the runs are still in the queue here, so the count is divided by the runs:
    // 6,000 rows after 20 runs print as 300.
    std::printf("post, 2,000 followers on 300 inboxes: median %.2f ms (queued %lld rows)\n",
                Median(withFollowers),
                static_cast<long long>(QueryInt("SELECT COUNT(*) FROM ap_queue")) / runs);
    std::printf("post, no followers (reference):        median %.2f ms\n", Median(without));
    // Clears away the deliveries of part 1, so that they aren't waiting when part 2 calls
    // PumpActivityPub under the clock.
    ExecSql("DELETE FROM ap_queue");

    // 2. 200 waiting activities with cached keys.
    const std::string actor = "https://far.example/users/ann";
    // The far actor is given the board's own public key, so that requests signed here can be
    // checked as if they came from that actor. The Python script gets the same key.
    ExecSql("INSERT INTO ap_actors VALUES(:id, :i, '', :p, 'ann@far.example', 0)",
            {{":id", actor}, {":i", actor + "/inbox"}, {":p", ApSettings.publicPem}});
    std::ofstream py(dir + "sigs.txt");
    // Signing is done in this loop, before the clock starts, so part 2 doesn't count it. The
    // activities differ in their ids, /f/0 to /f/199, while the actor and the area followed stay
    // the same.
    for (int i = 0; i < 200; ++i) {
        const std::string body = "{\"type\":\"Follow\",\"id\":\"" + actor + "/f/" +
                                 std::to_string(i) + "\",\"actor\":\"" + actor +
                                 "\",\"object\":\"https://bbs.example.org/ap/a/busy\"}";
        SignedRequest s = BuildSignedRequest("https://bbs.example.org/ap/inbox", body,
                                             actor + "#main-key", HttpDateNow());
        WaitingActivity a;
        // Puts the request head together as text: the request line, then each header with its CRLF
        // in front, so the head ends without one.
        a.head = s.method + " " + s.target + " HTTP/1.1";
        for (const std::string& h : s.headers) a.head += "\r\n" + h;
        a.body = body;
        a.keyId = actor + "#main-key";
        a.arrived = TickMs();
        WaitingActivities.push_back(a);
        // The signature is taken back out of the head, so Python checks the very one the service
        // is given. The signing string is in Base64 because it has line breaks of its own, and the
        // script reads one row per line, split at the tab.
        const std::string sig =
            SignatureParam(RequestHeaderValue(a.head, "signature"), "signature");
        py << sig << "\t" << Base64Encode(s.signingString) << "\n";
    }
    // Closing flushes the rows to disk; the script could otherwise read a file cut short.
    py.close();
    std::ofstream(dir + "pub.pem") << ApSettings.publicPem;
    auto t = Clock::now();
    int passes = 0;
    // One pass needn't empty the queue, so the pump is called until nothing waits, and the passes
    // are printed beside the time.
    while (!WaitingActivities.empty()) {
        PumpActivityPub();
        ++passes;
    }
    const double ours = MsSince(t);
    std::printf("(%d passes)\n", passes);
    std::printf("200 waiting activities verified and handled: %.1f ms (%lld followers)\n", ours,
                static_cast<long long>(QueryInt(
                    "SELECT COUNT(*) FROM ap_followers WHERE actor = :a", {{":a", actor}})));
    // The script's clock starts after the imports and the reading of the rows, so Python's start
    // isn't counted, but the key is loaded anew for each signature. verify raises on a bad
    // signature, which ends the script before it prints.
    const std::string script =
        "import base64,sys,time\n"
        "from cryptography.hazmat.primitives import hashes, serialization\n"
        "from cryptography.hazmat.primitives.asymmetric import padding\n"
        "d=sys.argv[1]\n"
        "rows=[l.rstrip('\\n').split('\\t') for l in open(d+'sigs.txt')]\n"
        "t=time.perf_counter()\n"
        "for s,m in rows:\n"
        "  k=serialization.load_pem_public_key(open(d+'pub.pem','rb').read())\n"
        "  k.verify(base64.b64decode(s), base64.b64decode(m), padding.PKCS1v15(), "
        "hashes.SHA256())\n"
        "print('%.1f' % ((time.perf_counter()-t)*1000))\n";
    std::ofstream(dir + "verify.py") << script;
    FILE* p = popen(("/usr/bin/python3 " + dir + "verify.py " + dir).c_str(), "r");
    char line[64] = {};
    // Without a line from the script the reference is left out and the benchmark goes on.
    if (p && fgets(line, sizeof line, p)) {
        std::printf("python3-cryptography verifying the same 200 (reference): %s ms\n",
                    std::string(line).substr(0, std::string(line).find('\n')).c_str());
    }
    if (p) pclose(p);

    // 3. One signed delivery's headers.
    t = Clock::now();
    // 200 rounds even out the clock's grain; the total is divided by the same 200 below.
    for (int i = 0; i < 200; ++i)
        BuildSignedRequest("https://s1.example/inbox", std::string(1500, 'x'),
                           "https://bbs.example.org/ap/a/busy#main-key", HttpDateNow());
    std::printf("one signed delivery (Digest and RSA signature of a 1,500-byte body): %.3f ms\n",
                MsSince(t) / 200);
    // The database is closed before its folder is removed.
    CloseDatabase();
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
