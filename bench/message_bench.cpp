// Message-base benchmark, run by hand: seeds a large board (by default 1,000,000 messages in
// 20 areas, 1,000 users) in a temporary folder, then times what a member far behind on their
// reading waits for: the new scan's first screen, opening an area at its last-read message,
// the reader's next key and a jump, the area list, the after-log-on unread count and one post,
// each beside the bare SQL that finds the same first row or count in the same run. Prints the
// median and the maximum of several runs of each, and the peak memory of one member's new scan
// beside the same board idle.
//
//   message_bench [--messages N] [--runs N] [--posts N] [--db PATH]
//
// --posts N: the saves timed one after another at the end (default 40), beside the bare INSERT.
//
// With --db the database at PATH is used and kept; it is seeded only when it has no messages
// yet, so later runs (for instance after a schema change) skip the slow part.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "accounts/stats_screens.h"
#include "core/database.h"
#include "core/node.h"
#include "core/node_io.h"
#include "core/settings.h"
#include "messages/area_list.h"
#include "messages/follower_alerts.h"
#include "messages/message_base.h"
#include "messages/moderation.h"
#include "messages/new_scan.h"
#include "messages/posting.h"
#include "messages/reader.h"
#include "messages/rights.h"
#include "platform/clock.h"
#include "terminal/pager.h"
#include "wiring/screen_table.h"
#include "wiring/wiring.h"

namespace {

constexpr int64_t kAreas = 20;
constexpr int64_t kUsers = 1000;
constexpr int64_t kMember = 7;  // the member whose marks are far behind
constexpr int64_t kMemberLevel = 50;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sent bytes go nowhere; the bench counts them only to be sure something was drawn.
int64_t sentBytes = 0;
int64_t Sink(Connection, const uint8_t*, size_t count) {
    sentBytes += static_cast<int64_t>(count);
    return static_cast<int64_t>(count);
}
void NoClose(Connection) {}
void NoLog(std::string_view) {}

// What the node drew since the last call; the buffer is emptied as the node step would.
int64_t TakeOutput(Node& node) {
    int64_t n = node.outLen - node.outSent;
    node.outLen = node.outSent = 0;
    return n;
}

std::string StatusLine(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return line;
    return std::string(key) + " ?";
}

// Forgets the peak so that VmHWM afterwards tells the peak of the timed part alone.
void ResetPeakMemory() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

const char* const kWords[] = {
    "modem",   "baud",    "sysop",    "echo",     "net",       "board",    "caller",  "teletext",
    "page",    "door",    "game",     "file",     "upload",    "download", "ansi",    "colour",
    "message", "reply",   "thread",   "node",     "line",      "night",    "weekend", "question",
    "answer",  "thanks",  "hello",    "anyone",   "remember",  "old",      "new",     "fast",
    "slow",    "amiga",   "atari",    "spectrum", "commodore", "bbc",      "acorn",   "disk",
    "tape",    "printer", "keyboard", "screen",   "cable",     "phone",    "bill",    "party"};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string Words(std::mt19937_64& rng, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        out += kWords[rng() % kWordCount];
    }
    return out;
}

bool Seed(int64_t messages) {
    std::mt19937_64 rng(20240601);
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    Clock::time_point start = Clock::now();
    if (!ExecSql("BEGIN")) return false;
    // The schema seeds a few areas; the board gets twenty, listed in a sort order of their own.
    const int64_t have = QueryInt("SELECT COUNT(*) FROM areas");
    for (int64_t a = have + 1; a <= kAreas; ++a)
        ExecSql(
            "INSERT INTO areas(id, name, description, readlevel, writelevel, sort) "
            "VALUES(:id, :n, :d, 10, 20, 0)",
            {{":id", a}, {":n", "Area " + std::to_string(a)}, {":d", Words(rng, 6)}});
    for (int64_t a = 1; a <= kAreas; ++a)
        ExecSql("UPDATE areas SET sort = :s WHERE id = :id",
                {{":s", static_cast<int64_t>((a * 7) % kAreas)}, {":id", a}});
    for (int64_t u = 1; u <= kUsers; ++u)
        ExecSql(
            "INSERT INTO users(id, handle, pass, level, created) VALUES(:id, :h, '', :l, :c)",
            {{":id", u},
             {":h", "user" + std::to_string(u)},
             {":l", u == kMember ? kMemberLevel : int64_t{20 + static_cast<int64_t>(rng() % 60)}},
             {":c", now - 400 * 86400}});
    // Messages: interleaved over the areas, a third of them replies within their area, posted
    // over the last two years in id order.
    std::vector<std::vector<int64_t>> recent(kAreas + 1);
    const int64_t span = 2 * 365 * 86400;
    for (int64_t i = 1; i <= messages; ++i) {
        const int64_t area = 1 + static_cast<int64_t>(rng() % kAreas);
        int64_t replyto = 0;
        std::vector<int64_t>& r = recent[area];
        if (!r.empty() && rng() % 3 == 0) replyto = r[rng() % r.size()];
        std::string body;
        const int lines = 3 + static_cast<int>(rng() % 8);
        for (int l = 0; l < lines; ++l) body += Words(rng, 4 + static_cast<int>(rng() % 8)) + "\n";
        if (!ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, "
                     "posted, replyto) VALUES(:a, :u, :f, 'All', :s, :b, :p, :r)",
                     {{":a", area},
                      {":u", int64_t{1 + static_cast<int64_t>(rng() % kUsers)}},
                      {":f", "user" + std::to_string(1 + rng() % kUsers)},
                      {":s", replyto ? "Re: " + Words(rng, 3) : Words(rng, 4)},
                      {":b", body},
                      {":p", now - span + span * i / messages},
                      {":r", replyto}}))
            return false;
        const int64_t id = LastInsertId();
        if (r.size() < 64)
            r.push_back(id);
        else
            r[rng() % r.size()] = id;
        if (i % 100000 == 0) {
            std::printf("  seeded %lld messages (%.0f s)\n", static_cast<long long>(i),
                        MsSince(start) / 1000);
            std::fflush(stdout);
        }
    }
    const int64_t top = QueryInt("SELECT MAX(id) FROM messages");
    // Marks: every user has read some way into every area; the member only the first 5%.
    for (int64_t u = 1; u <= kUsers; ++u)
        for (int64_t a = 1; a <= kAreas; ++a) {
            const int64_t share = u == kMember ? 5 : 50 + static_cast<int64_t>(rng() % 51);
            ExecSql("INSERT INTO lastread(user, area, msgid) VALUES(:u, :a, :m)",
                    {{":u", u}, {":a", a}, {":m", top * share / 100}});
        }
    // Some follows (which every post looks through) and reactions (which every message shows).
    for (int64_t k = 0; k < 3000; ++k) {
        const int64_t u = 1 + static_cast<int64_t>(rng() % kUsers);
        const int kind = static_cast<int>(rng() % 3);
        const int64_t target = kind == 0   ? 1 + static_cast<int64_t>(rng() % kAreas)
                               : kind == 1 ? 1 + static_cast<int64_t>(rng() % top)
                                           : 1 + static_cast<int64_t>(rng() % kUsers);
        ExecSql("INSERT OR IGNORE INTO follows(user, kind, target, made) VALUES(:u, :k, :t, :m)",
                {{":u", u},
                 {":k", std::string(kind == 0   ? "area"
                                    : kind == 1 ? "thread"
                                                : "user")},
                 {":t", target},
                 {":m", now}});
    }
    for (int64_t k = 0; k < 50000; ++k)
        ExecSql("INSERT OR IGNORE INTO reactions(msg, user, kind) VALUES(:m, :u, :k)",
                {{":m", int64_t{1 + static_cast<int64_t>(rng() % top)}},
                 {":u", int64_t{1 + static_cast<int64_t>(rng() % kUsers)}},
                 {":k", int64_t{1 + static_cast<int64_t>(rng() % 5)}}});
    if (!ExecSql("COMMIT")) return false;
    std::printf("seeded %lld messages in %.1f s\n", static_cast<long long>(messages),
                MsSince(start) / 1000);
    return true;
}

struct Figures {
    std::string name;
    std::vector<double> ms;
};

void Report(const Figures& f) {
    std::vector<double> v = f.ms;
    std::sort(v.begin(), v.end());
    const double median =
        v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    std::printf("%-34s median %9.2f ms   max %9.2f ms   (%zu runs)\n", f.name.c_str(), median,
                v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t messages = 1000000;
    int runs = 7;
    int posts = 40;
    std::string dbPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--messages" && i + 1 < argc)
            messages = std::max<int64_t>(std::atoll(argv[++i]), kAreas);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(std::atoi(argv[++i]), 1);
        else if (arg == "--db" && i + 1 < argc)
            dbPath = argv[++i];
        else if (arg == "--posts" && i + 1 < argc)
            posts = std::max(std::atoi(argv[++i]), 0);
        else {
            std::fprintf(stderr,
                         "usage: message_bench [--messages N] [--runs N] [--posts N] "
                         "[--db PATH]\n");
            return 2;
        }
    }
    std::string folder;
    if (dbPath.empty()) {
        char pattern[] = "/tmp/orvik-msgbench-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
        dbPath = folder + "/orvik.db";
    }

    ResetBoardSettings();
    ResetModerationSettings();
    NodeLogHook = NoLog;
    Clock::time_point openStart = Clock::now();
    if (!OpenDatabaseAt(dbPath)) return 1;
    std::printf("opened %s in %.1f s\n", dbPath.c_str(), MsSince(openStart) / 1000);
    // The last user the seeding makes tells a seeded database.
    if (UserIdByHandle("user" + std::to_string(kUsers)) == 0 && !Seed(messages)) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    // A kept database starts each run as seeded: earlier runs' posts gone, the member's marks
    // back at 5%.
    auto resetMarks = [] {
        ExecSql(
            "UPDATE lastread SET msgid = (SELECT MAX(id) FROM messages) * 5 / 100 WHERE user = :u",
            {{":u", kMember}});
    };
    ExecSql("DELETE FROM messages WHERE subject = 'Benchmark post'");
    resetMarks();
    std::printf("after seeding: %s | %s\n", StatusLine("VmRSS").c_str(),
                StatusLine("VmHWM").c_str());

    InitNodeTable();
    FillHelpTopics();
    SendToConnection = Sink;
    CloseConnectionHook = NoClose;
    Node* made = AllocateNode(kConnTelnet, 100, "127.0.0.1", "telnet");
    if (!made) return 1;
    Node& node = *made;
    node.userId = kMember;
    node.handle = "user" + std::to_string(kMember);
    node.level = kMemberLevel;
    node.ansi = 1;
    Node* guestMade = AllocateNode(kConnTelnet, 101, "127.0.0.1", "telnet");
    if (!guestMade) return 1;
    Node& guest = *guestMade;
    guest.level = 10;
    guest.ansi = 1;

    const int64_t unread = QueryInt(
        "SELECT COUNT(*) FROM messages m LEFT JOIN lastread l ON l.user = :u AND "
        "l.area = m.area WHERE m.id > COALESCE(l.msgid, 0)",
        {{":u", kMember}});
    std::printf("member %lld has %lld unread messages\n\n", static_cast<long long>(kMember),
                static_cast<long long>(unread));

    // The member's readable areas with their marks, in list order: what every reference below
    // starts from.
    const std::string areasSql =
        "SELECT a.id, COALESCE(l.msgid, 0) FROM areas a LEFT JOIN lastread "
        "l ON l.user = :u AND l.area = a.id WHERE " +
        AreaReadClause(kMemberLevel, kMember, "a") + " ORDER BY a.sort, a.id";
    const SqlParams member = {{":u", kMember}};
    auto firstAbove = [](int64_t area, int64_t mark) {
        return QueryInt("SELECT id FROM messages WHERE area = :a AND id > :m ORDER BY id LIMIT 1",
                        {{":a", area}, {":m", mark}}, 0);
    };
    MessageRow row;

    // Memory first, on a quiet process: the board idle, then one member's new scan with a few
    // keys in the reader, each peak measured from its own start.
    node.vars.clear();
    ResetPeakMemory();
    usleep(200000);
    const std::string idlePeak = StatusLine("VmHWM");
    ResetPeakMemory();
    ShowNewScan(node);
    for (int k = 0; k < 5; ++k) HandleReaderKey(node, "N");
    HandleReaderKey(node, ">");
    const std::string scanPeak = StatusLine("VmHWM");
    TakeOutput(node);
    std::printf("memory: board idle %s | one member's new scan over %s unread %s\n\n",
                idlePeak.c_str(), Var(node, "count").c_str(), scanPeak.c_str());
    resetMarks();  // the reader raised them

    ResetPeakMemory();
    Figures scan{"new scan, first screen", {}};
    Figures scanRef{"  bare SQL: first unread row", {}};
    Figures guestScan{"guest new scan, first screen", {}};
    Figures areaList{"area list", {}};
    Figures areaListRef{"  bare SQL: the same counts", {}};
    Figures open{"area opened at last-read (R)", {}};
    Figures openRef{"  bare SQL: first unread row", {}};
    Figures next{"reader next message (N)", {}};
    Figures nextRef{"  bare SQL: next row", {}};
    Figures jump{"reader jump to the middle (J)", {}};
    Figures afterLogin{"after-log-on unread count", {}};
    Figures afterLoginRef{"  bare SQL: indexed COUNT per area", {}};
    Figures afterLoginOld{"  old: COUNT over the whole table", {}};
    Figures post{"PostMessage", {}};
    int64_t drawn = 0;
    std::string scanCount;
    int64_t counted = 0, countedRef = 0;
    for (int r = 0; r < runs; ++r) {
        node.vars.clear();
        Clock::time_point t = Clock::now();
        ShowNewScan(node);
        scan.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);
        if (r == 0) scanCount = Var(node, "count");

        t = Clock::now();
        for (const SqlRow& a : QueryRows(areasSql, member))
            if (int64_t id = firstAbove(a.Int(0), a.Int(1))) {
                LoadMessage(id, row);
                break;
            }
        scanRef.ms.push_back(MsSince(t));

        guest.vars.clear();
        t = Clock::now();
        ShowNewScan(guest);
        guestScan.ms.push_back(MsSince(t));
        drawn += TakeOutput(guest);

        t = Clock::now();
        ShowAreaList(node);
        areaList.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);

        t = Clock::now();
        QueryRows(
            "SELECT a.id, a.name, a.description, (SELECT COUNT(*) FROM messages m WHERE m.area = "
            "a.id), (SELECT COUNT(*) FROM messages m WHERE m.area = a.id AND m.id > "
            "COALESCE((SELECT l.msgid FROM lastread l WHERE l.user = :u AND l.area = a.id), 0)) "
            "FROM areas a WHERE " +
                AreaReadClause(kMemberLevel, kMember, "a") + " ORDER BY a.sort, a.id",
            member);
        areaListRef.ms.push_back(MsSince(t));

        const int64_t area = 1 + (r % kAreas);
        node.vars.clear();
        node.vars["area"] = std::to_string(area);
        node.state = 16;
        t = Clock::now();
        HandleAreaMenuInput(node, "R");
        open.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);

        t = Clock::now();
        int64_t at = firstAbove(area, LastReadId(kMember, area));
        LoadMessage(at, row);
        openRef.ms.push_back(MsSince(t));

        for (int k = 0; k < 3; ++k) {
            t = Clock::now();
            HandleReaderKey(node, "N");
            next.ms.push_back(MsSince(t));
            drawn += TakeOutput(node);

            t = Clock::now();
            at = firstAbove(area, at);
            LoadMessage(at, row);
            nextRef.ms.push_back(MsSince(t));
        }

        HandleReaderKey(node, "J");
        t = Clock::now();
        HandleJumpInput(node, std::to_string(VarInt(node, "count") / 2));
        jump.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);

        t = Clock::now();
        counted = CountUnreadMessages(kMember, kMemberLevel);
        afterLogin.ms.push_back(MsSince(t));

        t = Clock::now();
        countedRef = 0;
        for (const SqlRow& a : QueryRows(areasSql, member))
            countedRef += QueryInt("SELECT COUNT(*) FROM messages WHERE area = :a AND id > :m",
                                   {{":a", a.Int(0)}, {":m", a.Int(1)}});
        afterLoginRef.ms.push_back(MsSince(t));

        t = Clock::now();
        QueryInt(
            "SELECT COUNT(*) FROM messages m JOIN areas a ON a.id = m.area LEFT JOIN lastread r "
            "ON r.user = :u AND r.area = m.area WHERE m.id > COALESCE(r.msgid, 0)",
            member);
        afterLoginOld.ms.push_back(MsSince(t));

        t = Clock::now();
        const PostOutcome id = PostMessage(area, kMember, node.handle, "All", "Benchmark post",
                                           "One more line for the benchmark.\n", 0);
        post.ms.push_back(MsSince(t));
        WriteAllQueuedAlerts();  // the rest of its alerts, as the loop's next steps would
        if (id <= 0) std::printf("post %d was not stored (%lld)\n", r, static_cast<long long>(id));
    }
    // The subject list (L) of one area (1/20 of the board): its first screen, then three more
    // pages, beside the bare query of one screen's rows and the old query of the whole area; and
    // the system information screen beside the count it used to make.
    Figures subjects{"subject list (L), first screen", {}};
    Figures subjectsRef{"  bare SQL: one screen's rows", {}};
    Figures subjectsOld{"  old: every subject of the area", {}};
    Figures subjectsNext{"subject list, next screen", {}};
    Figures sysInfo{"system information screen", {}};
    Figures sysInfoOld{"  old: COUNT(*) FROM messages", {}};
    for (int r = 0; r < runs; ++r) {
        const int64_t area = 1 + (r % kAreas);
        node.vars.clear();
        node.vars["area"] = std::to_string(area);
        node.state = 16;
        Clock::time_point t = Clock::now();
        HandleAreaMenuInput(node, "L");
        subjects.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);
        for (int k = 0; k < 3; ++k) {
            t = Clock::now();
            HandlePagerKey(node, "ENTER");
            subjectsNext.ms.push_back(MsSince(t));
            drawn += TakeOutput(node);
        }
        HandlePagerKey(node, "Q");
        TakeOutput(node);

        t = Clock::now();
        QueryRows(
            "SELECT id, subject, fromname, posted FROM messages WHERE area = :a ORDER BY id "
            "LIMIT 24",
            {{":a", area}});
        subjectsRef.ms.push_back(MsSince(t));
        t = Clock::now();
        QueryRows("SELECT id, subject, fromname, posted FROM messages WHERE area = :a ORDER BY id",
                  {{":a", area}});
        subjectsOld.ms.push_back(MsSince(t));

        t = Clock::now();
        ShowSystemInfo(node);
        sysInfo.ms.push_back(MsSince(t));
        drawn += TakeOutput(node);
        t = Clock::now();
        QueryInt("SELECT COUNT(*) FROM messages");
        sysInfoOld.ms.push_back(MsSince(t));
    }

    // Saves one after another, as a member posting in a loop does, each beside the bare INSERT
    // of the same row (its full-text and count triggers run too) as one commit.
    Figures saves{"PostMessage, posts in a row", {}};
    Figures savesRef{"  bare SQL: the INSERT alone", {}};
    Figures alertSteps{"  queued alerts, one step", {}};
    for (int r = 0; r < posts; ++r) {
        const int64_t area = 1 + (r % kAreas);
        Clock::time_point t = Clock::now();
        const PostOutcome id = PostMessage(area, kMember, node.handle, "All", "Benchmark post",
                                           "One more line for the benchmark.\n", 0);
        saves.ms.push_back(MsSince(t));
        // The followers' alerts a post leaves queued, each step timed as the loop would run it
        // between other callers' keys.
        while (QueuedAlertsNextDueMs() <= TickMs()) {
            t = Clock::now();
            WriteQueuedAlerts();
            alertSteps.ms.push_back(MsSince(t));
        }
        if (id <= 0) std::printf("post %d was not stored (%lld)\n", r, static_cast<long long>(id));
        t = Clock::now();
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, "
            "replyto) VALUES(:a, :u, :f, :t, :s, :b, :p, :r)",
            {{":a", area},
             {":u", kMember},
             {":f", node.handle},
             {":t", "All"},
             {":s", "Benchmark post"},
             {":b", "One more line for the benchmark.\n"},
             {":p", int64_t{1700000000}},
             {":r", int64_t{0}}});
        savesRef.ms.push_back(MsSince(t));
    }
    for (const Figures* f :
         {&scan,          &scanRef,    &guestScan, &areaList,    &areaListRef, &open,
          &openRef,       &next,       &nextRef,   &jump,        &afterLogin,  &afterLoginRef,
          &afterLoginOld, &post,       &subjects,  &subjectsRef, &subjectsOld, &subjectsNext,
          &sysInfo,       &sysInfoOld, &saves,     &savesRef,    &alertSteps})
        if (!f->ms.empty()) Report(*f);
    std::printf("\nafter the runs: %s | %s (peak of the timed part)\n", StatusLine("VmRSS").c_str(),
                StatusLine("VmHWM").c_str());
    std::printf(
        "(%lld bytes drawn; the first new scan listed %s messages; unread count %lld, by the "
        "bare SQL %lld)\n",
        static_cast<long long>(drawn), scanCount.c_str(), static_cast<long long>(counted),
        static_cast<long long>(countedRef));

    CloseDatabase();
    if (!folder.empty()) {
        std::remove((dbPath + "-wal").c_str());
        std::remove((dbPath + "-shm").c_str());
        std::remove(dbPath.c_str());
        rmdir(folder.c_str());
    }
    return 0;
}
