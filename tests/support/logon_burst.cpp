// The log-on burst: every socket is read in one poll loop, so no caller's output backs up
// while the bystander's echo is timed.
#include "support/logon_burst.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>

#include "support/e2e.h"

// Times many log-ons sent together, and the echo one idle caller gets meanwhile, from a single
// thread. SeedLogonBurstUsers puts the accounts in the database before the board starts.
// RunLogonBurst then takes the callers through the handle and password prompts with WaitAll, sends
// the passwords, and loops over PumpAll, noting greetings and echoes as they come in. Each
// BurstCaller's mark says where in its received text the next search begins. An error text ends
// the run at the stage where it arose.
const char* const kBurstPassword = "burst-pass9";

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// An empty handle marks the bystander. The callers are held by unique_ptr, so a pointer to one
// stays valid while it is moved from vector to vector.
struct BurstCaller {
    TcpClient client;
    std::string handle;
    size_t mark = 0;  // where the awaited text is looked for
    bool arrived = false;
};

// Reads what waits on every connection, waiting up to ms for the first byte anywhere.
void PumpAll(std::vector<std::unique_ptr<BurstCaller>>& all, int ms) {
    // Built in the order of all, so that fds[i] and all[i] are the same connection.
    std::vector<pollfd> fds;
    for (auto& c : all) fds.push_back({c->client.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    char buf[16384];
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        for (;;) {
            // Reads until nothing is left, without blocking, so that one connection cannot hold up
            // the others.
            ssize_t n = recv(all[i]->client.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                all[i]->client.received.append(buf, static_cast<size_t>(n));
                continue;
            }
            // errno counts only for a negative result; 0 means the peer has closed. The three
            // excepted errors leave the connection open, and the next poll reports whatever still
            // waits.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                all[i]->client.peerClosed = true;
            break;
        }
    }
}

// Until every connection shows the text after its mark (the mark then moves past it).
std::string WaitAll(std::vector<std::unique_ptr<BurstCaller>>& all, const std::string& text,
                    int timeoutMs) {
    const auto start = Clock::now();
    // Reset because the same callers are waited for again at the next prompt.
    for (auto& c : all) c->arrived = false;
    for (;;) {
        size_t done = 0;
        for (auto& c : all) {
            if (!c->arrived) {
                // Searches the whole text from the mark, so a prompt split between two reads is
                // still found.
                const size_t at = c->client.received.find(text, c->mark);
                if (at != std::string::npos) {
                    c->arrived = true;
                    c->mark = at + text.size();
                }
            }
            done += c->arrived ? 1 : 0;
        }
        if (done == all.size()) return "";
        if (MsSince(start) > timeoutMs)
            return std::to_string(done) + " of " + std::to_string(all.size()) + " saw \"" + text +
                   "\"";
        PumpAll(all, 10);
    }
}

}  // namespace

bool SeedLogonBurstUsers(sqlite3* db, int count, const std::string& hash) {
    sqlite3_stmt* st = nullptr;
    // The recursion counts up to the bound number: for 3 it starts at 1, adds 2 and 3, and stops
    // as 3 < 3 fails. The first row comes without a test, so count should be at least 1. Being one
    // statement, a failed insert leaves no part of the users behind.
    const char* sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO users(handle, pass, level, created) SELECT 'Burst' || i, ?, 50, 0 FROM n";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_int(st, 1, count);
    sqlite3_bind_text(st, 2, hash.c_str(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    return done;
}

LogonBurstFigures RunLogonBurst(int port, int callers, bool bystander) {
    LogonBurstFigures f;
    std::vector<std::unique_ptr<BurstCaller>> all;
    // Runs one past the callers: with 63, i 0 to 62 are Burst1 to Burst63, and i 63 is the
    // bystander or the break.
    for (int i = 0; i <= callers; ++i) {
        if (i == callers && !bystander) break;
        auto c = std::make_unique<BurstCaller>();
        c->handle = i < callers ? "Burst" + std::to_string(i + 1) : "";
        if (!c->client.Connect(port, 3000)) {
            f.error = "no connection for caller " + std::to_string(i + 1);
            return f;
        }
        all.push_back(std::move(c));
    }
    // The window size by telnet and the cursor report: the detection ends early, as ANSI.
    const std::string answers =
        std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9) + "\x1b[24;80R";
    for (auto& c : all)
        if (!c->client.Send(answers)) f.error = "could not answer the probes";
    if (f.error.empty()) f.error = WaitAll(all, "Your handle: ", 20000);
    if (!f.error.empty()) return f;

    std::vector<std::unique_ptr<BurstCaller>> logging;
    std::unique_ptr<BurstCaller> watcher;
    for (auto& c : all) {
        // Moving the pointers out leaves all with empty ones, so it is not used after this split.
        if (c->handle.empty()) {
            watcher = std::move(c);
        } else {
            logging.push_back(std::move(c));
        }
    }
    for (auto& c : logging) c->client.Send(c->handle + "\r");
    // Everyone waits at the password prompt before the clock starts, so connecting and typing
    // handles stay out of the figures.
    f.error = WaitAll(logging, "Password: ", 20000);
    if (!f.error.empty()) return f;

    // Everyone from here on is read in the one loop.
    std::vector<std::unique_ptr<BurstCaller>> everyone;
    for (auto& c : logging) everyone.push_back(std::move(c));
    // The bystander goes last, so indexes below count are the callers logging on and back() is the
    // typist.
    if (watcher) everyone.push_back(std::move(watcher));
    BurstCaller* typist = bystander ? everyone.back().get() : nullptr;
    const size_t count = static_cast<size_t>(callers);

    // -1 stands for a caller who is not in yet.
    std::vector<double> logonMs(count, -1);
    std::vector<Clock::time_point> sentAt(count);
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        // Text from before the password is dropped, so the greeting is looked for in what follows
        // it.
        everyone[i]->client.received.clear();
        everyone[i]->mark = 0;
        everyone[i]->client.Send(std::string(kBurstPassword) + "\r");
        sentAt[i] = Clock::now();
    }

    std::string expect;  // the echo awaited for the bystander's last key
    Clock::time_point keySentAt, nextKeyAt = Clock::now();
    bool letterOnLine = false;
    size_t in = 0;
    // Goes on after the last log-on until the key in flight is echoed, so that its time is counted
    // too.
    while (in < count || !expect.empty()) {
        if (MsSince(start) > 60000) {
            f.error = std::to_string(in) + " of " + std::to_string(count) +
                      " callers got in within a minute";
            return f;
        }
        // One key is in flight at a time: the next waits for an empty expect and for nextKeyAt.
        // None is sent once the last caller is in.
        if (typist && expect.empty() && in < count && Clock::now() >= nextKeyAt) {
            typist->mark = typist->client.received.size();
            const std::string key = letterOnLine ? "\b" : "k";
            expect = letterOnLine ? "\b \b" : "k";
            letterOnLine = !letterOnLine;
            keySentAt = Clock::now();
            typist->client.Send(key);
        }
        // The wait of 1 ms keeps the loop coming round to send the next key when it is due, even
        // if no socket has data.
        PumpAll(everyone, 1);
        for (size_t i = 0; i < count; ++i) {
            if (logonMs[i] >= 0) continue;
            BurstCaller& c = *everyone[i];
            if (VisibleText(c.client.received).find("Hello, " + c.handle + "!") ==
                std::string::npos)
                continue;
            logonMs[i] = MsSince(sentAt[i]);
            // Overwritten at each arrival, so it ends as the time of the last one.
            f.burstMs = MsSince(start);
            ++in;
        }
        if (typist && !expect.empty() &&
            typist->client.received.find(expect, typist->mark) != std::string::npos) {
            f.echoMs.push_back(MsSince(keySentAt));
            expect.clear();
            nextKeyAt = Clock::now() + std::chrono::milliseconds(5);
        }
        // Checked after the search, so an echo read in this same round still counts.
        if (typist && !expect.empty() && MsSince(keySentAt) > 30000) {
            f.error = "the bystander's key got no echo in 30 s";
            return f;
        }
    }
    // Filled in on success alone; after an error logonMs is empty, though echoMs may hold the
    // echoes so far.
    f.logonMs = logonMs;
    return f;
}

double PercentileOf(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds to the nearest index from 0 to size - 1: for 4 values, p 50 gives 1.5 + 0.5 = 2, the
    // third smallest, and p 100 gives 3.5, cut to 3, the largest.
    size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}
