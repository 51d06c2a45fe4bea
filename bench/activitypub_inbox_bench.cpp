// ActivityPub inbox benchmark, run by hand: 1,000 signed inbox POSTs sent at once by python3
// (250 at a time in flight) while a telnet caller at the log-on prompt types a key and times its
// echo, beside the same typist on the idle board. Prints the answers' status codes and the
// echo's p50, p99 and maximum for both phases.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

using Clock = std::chrono::steady_clock;

// Presses a key and rubs it out until done (or count presses when count > 0).
bool Type(Caller& typist, const std::atomic<bool>& done, int count, std::vector<double>& out) {
    // With a count above 0 the loop makes that many presses and ignores done; with 0 it goes on
    // until done is set. The flag is read between presses, so a press under way is finished,
    // rub-out included. False means that a send failed or an echo stayed away.
    for (int n = 0; count > 0 ? n < count : !done.load(); ++n) {
        // Old output is dropped first, or an 'a' received earlier would pass for the echo and give
        // a time near zero.
        typist.Drop();
        const auto at = Clock::now();
        if (!typist.Type("a")) return false;
        // The echo may come in pieces or behind other output, so reading goes on until the letter
        // is found.
        while (typist.client.received.find('a') == std::string::npos)
            if (!typist.client.ReadSome(3000)) return false;
        out.push_back(MsSince(at));
        typist.Drop();
        // The rub-out keeps the prompt's line from growing over hundreds of presses. It is waited
        // for but not timed: the sample was stored before it.
        if (!typist.Type("\x7f")) return false;
        while (typist.client.received.find("\b \b") == std::string::npos)
            if (!typist.client.ReadSome(3000)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Percentile sorts a copy, so v keeps its order, and 100 gives the maximum. Of 300 samples, p50 is
// index 150 and p99 index 296 of the sorted times; an empty list prints zeros.
void Report(const char* label, const std::vector<double>& v) {
    std::printf("  %-40s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", label,
                Percentile(v, 50), Percentile(v, 99), Percentile(v, 100), v.size());
}

// Each request has its own actor and key id, and a Digest that matches its body, but the signature
// is 256 bytes of 'x' in Base64, of the right form without being made by a key. A failure other
// than an HTTP status is counted under its exception's name, so one lost request doesn't end the
// run; the sort goes by text because numbers and names can be mixed.
const char* const kFlood = R"(
import base64, collections, concurrent.futures, email.utils, hashlib, sys, urllib.request
url = sys.argv[1]
host = url.split('/')[2]
def one(i):
    body = ('{"type":"Follow","id":"https://far.example/f/%d","actor":"https://far.example/u/%d",'
            '"object":"%s"}' % (i, i, url)).encode()
    digest = 'SHA-256=' + base64.b64encode(hashlib.sha256(body).digest()).decode()
    sig = ('keyId="http://127.0.0.1:9/u/%d#k",algorithm="rsa-sha256",headers="(request-target) '
           'host date digest",signature="%s"' % (i, base64.b64encode(b'x' * 256).decode()))
    req = urllib.request.Request(url, data=body, method='POST', headers={
        'Date': email.utils.formatdate(usegmt=True), 'Digest': digest, 'Signature': sig,
        'Content-Type': 'application/activity+json'})
    try:
        with urllib.request.urlopen(req, timeout=30) as a:
            return a.status
    except urllib.error.HTTPError as e:
        return e.code
    except Exception as e:
        return type(e).__name__
with concurrent.futures.ThreadPoolExecutor(250) as pool:
    codes = collections.Counter(pool.map(one, range(1000)))
print(' '.join('%s x %d' % (k, v) for k, v in sorted(codes.items(), key=str)))
)";

}  // namespace

int main() {
    // Line buffering brings each line out at once, even into a pipe or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TempFolder dir;
    if (dir.path.empty()) return 1;
    const int telnet = FreeTcpPort(), http = FreeTcpPort();
    const std::string domain = "127.0.0.1:" + std::to_string(http);
    // Both limits are set above what the flood needs: 1024 against 250 requests in flight, 100000
    // against 1,000 in all. The domain carries the port, as the script posts to that same address.
    WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"http_port", http}},
                    "[security]\r\nmax_web = 1024\r\nmax_connects = 100000\r\n\r\n"
                    "[activitypub]\r\ndomain = " +
                        domain + "\r\nscheme = http\r\n");
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 30000)) return 1;
    const std::string script = dir.path + "/flood.py";
    std::FILE* f = std::fopen(script.c_str(), "w");
    if (!f) return 1;
    std::fputs(kFlood, f);
    std::fclose(f);

    Caller typist;
    if (!typist.Connect(telnet, Probes::kSilent)) return 1;
    std::atomic<bool> done{false};
    std::vector<double> idle, busy;
    // done is still false and the count is 300, so the idle phase ends by its count, before the
    // flood exists.
    if (!Type(typist, done, 300, idle)) return 1;
    std::string codes;
    // codes is written by this thread and read after the join, so it needs no lock. done is set
    // once the script has ended, which is what stops the typist.
    std::thread flood([&] {
        codes = ShellOutput("/usr/bin/python3 " + script + " http://" + domain + "/ap/inbox");
        done = true;
    });
    // The result is kept until later: returning here on a failure would destroy a thread not yet
    // joined, and that ends the program.
    const bool typed = Type(typist, done, 0, busy);
    flood.join();
    std::printf("1,000 signed inbox POSTs at once: %s", codes.c_str());
    Report("echo while the POSTs come", busy);
    Report("echo on the idle board (reference)", idle);
    StopServer(server);
    return typed ? 0 : 1;
}
