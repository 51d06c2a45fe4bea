// Offline-mail benchmark, run by hand: on a board in a temporary folder with 2,000 new
// messages in 20 areas and 200 unread mails for one member, times packing the member's QWK
// packet beside the two SELECTs that read the same rows, and importing a REP packet of 200
// public replies beside 200 direct PostMessage calls of the same texts. Both are main-loop
// time (everything runs on this thread). Prints the median and maximum of several runs.
//
//   qwk_bench [--runs N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "core/database.h"
#include "core/settings.h"
#include "files/qwk.h"
#include "files/qwk_zip.h"
#include "messages/message_base.h"
#include "messages/posting.h"
#include "platform/files.h"
#include "terminal/charset.h"
#include "wiring/wiring.h"

namespace {

// Builds a database with areas, messages and unread mail for one member, then in each run times
// four things in turn: packing, the plain SELECTs, importing a reply packet and posting the same
// replies directly. Packing and SELECTs must see the same unread rows in every run, so the replies
// go to an area of their own and the member's last-read mark there is raised after each run.
// Report then sets each operation beside its reference.
constexpr int64_t kAreas = 20, kPerArea = 100, kMails = 200, kReplies = 200;
constexpr int64_t kLevel = 50;

using Clock = std::chrono::steady_clock;
// The text depends only on i, so the imported and the directly posted replies can be built
// separately and still match.
std::string Body(int64_t i) {
    std::string b;
    for (int line = 0; line < 8; ++line)
        b += "Line " + std::to_string(line) + " of message " + std::to_string(i) +
             ", with a little more text to make it a realistic length.\n";
    return b;
}

// Cuts or pads with spaces to exactly width bytes, which keeps the fixed header offsets in
// ReplyFile right whatever the text's length.
std::string Field(const std::string& text, size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, ' ');
    return f;
}

// A reply file of public replies to the area, each text the one posted directly.
std::string ReplyFile(int64_t area, int run) {
    // The file opens with one 128-byte block holding the packet id; the messages follow, each a
    // header block and its text blocks.
    std::string out = Field(QwkPacketId(), 128);
    for (int64_t i = 0; i < kReplies; ++i) {
        std::string text = "Run " + std::to_string(run) + ". " + Body(i);
        // Line ends inside a message are the single byte E3 in this format, so the replacement
        // leaves the length unchanged.
        for (char& c : text)
            if (c == '\n') c = '\xE3';
        // Rounds up to whole 128-byte blocks: 300 bytes become (300 + 127) / 128 = 3 blocks, 384
        // bytes, padded with spaces.
        text.resize((text.size() + 127) / 128 * 128, ' ');
        // The fields add up to exactly 128 bytes. The block count includes the header, so 384
        // bytes of text give 4, and the area number is stored low byte first: area 300 becomes 44,
        // 1.
        std::string h = " " + Field(std::to_string(area), 7) + Field("12-18-26", 8) +
                        Field("21:30", 5) + Field("ALL", 25) + Field("MEMBER", 25) +
                        Field("Reply " + std::to_string(i), 25) + Field("", 12) + Field("0", 8) +
                        Field(std::to_string(1 + text.size() / 128), 6) + "\xE1" +
                        std::string(1, char(area & 255)) + std::string(1, char(area >> 8)) +
                        std::string(2, '\0') + " ";
        out += h + text;
    }
    return out;
}

void Report(const char* what, std::vector<double> ms, std::vector<double> base,
            const char* baseName) {
    // The factor is the ratio of the medians; the tiny floor keeps a reference median of zero from
    // dividing by zero.
    std::printf("%-28s median %8.2f ms  max %8.2f ms   %-22s median %8.2f ms  (x%.2f)\n", what,
                Percentile(ms, 50), *std::max_element(ms.begin(), ms.end()), baseName,
                Percentile(base, 50), Percentile(ms, 50) / std::max(Percentile(base, 50), 1e-9));
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int runs = 7;
    // Stopping one short of argc guarantees that a value follows the name. Zero or text that is no
    // number becomes one run, so the statistics have a sample.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    char pattern[] = "/tmp/qwk_bench_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    BoardSettings.data_dir = folder + "/";
    // 20 * 100 + 200 = 2,200.
    BoardSettings.qwk_max = kAreas * kPerArea + kMails;  // every row goes in
    BuildCp437Map();
    if (!OpenDatabaseAt(folder + "/orvik.db")) return 1;
    // Clears whatever areas and messages the opened database already holds, so that only the rows
    // inserted below are counted.
    ExecSql("DELETE FROM areas; DELETE FROM messages");
    // Level 50 matches kLevel and lies above the read level 10 and write level 20 of the areas
    // below.
    ExecSql("INSERT INTO users(handle, pass, created, level) VALUES('Member', 'x', 0, 50)");
    const int64_t member = LastInsertId();
    // One transaction around all the inserts saves a commit for each row.
    ExecSql("BEGIN");
    std::vector<int64_t> areas;
    for (int64_t a = 0; a < kAreas; ++a) {
        ExecSql("INSERT INTO areas(name, readlevel, writelevel, sort) VALUES(:n, 10, 20, :s)",
                {{":n", "Area " + std::to_string(a)}, {":s", a}});
        areas.push_back(LastInsertId());
        for (int64_t i = 0; i < kPerArea; ++i)
            ExecSql(
                "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
                "VALUES(:a, 0, 'Writer', 'All', :s, :b, 1780000000)",
                {{":a", areas.back()}, {":s", "Subject " + std::to_string(i)}, {":b", Body(i)}});
    }
    for (int64_t i = 0; i < kMails; ++i)
        ExecSql(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(0, "
            "'Friend', :t, 'Mail', :b, 1780000000)",
            {{":t", member}, {":b", Body(i)}});
    ExecSql("COMMIT");
    // This area is not added to the areas vector, so the reference SELECTs below don't read it.
    ExecSql("INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('Replies', 10, 20, 99)");
    const int64_t replies = LastInsertId();

    std::vector<double> pack, selects, import, posts;
    int64_t packed = 0;
    for (int r = 0; r < runs; ++r) {
        std::string pending;
        auto t = Clock::now();
        packed = PackQwkPacket(member, kLevel, "Member", pending);
        pack.push_back(MsSince(t));

        t = Clock::now();
        size_t rows = QueryRows(
                          "SELECT id, fromname, subject, body, sent FROM mail WHERE touser = "
                          ":u AND isread = 0 ORDER BY id",
                          {{":u", member}})
                          .size();
        // The LastReadId lookup for each area is part of the reference time.
        for (int64_t a : areas)
            rows +=
                QueryRows(
                    "SELECT id, area, fromname, toname, subject, body, posted, replyto "
                    "FROM messages WHERE area = :a AND id > :from ORDER BY id LIMIT :lim",
                    {{":a", a}, {":from", LastReadId(member, a)}, {":lim", BoardSettings.qwk_max}})
                    .size();
        selects.push_back(MsSince(t));
        // The comparison is only fair if both sides handled the same rows, so a difference is
        // printed, though the run goes on.
        if (rows != size_t(packed))
            std::printf("rows %zu vs packed %lld\n", rows, (long long)packed);

        // Building and zipping the reply packet happens before the clock restarts, so only the
        // import itself is timed. The entry holds a pointer to file, which has to live until the
        // zip is written.
        const std::string file = ReplyFile(replies, r);
        const std::vector<ZipEntryBytes> entries = {{QwkPacketId() + ".MSG", &file}};
        const std::string rep = folder + "/bench.rep";
        WriteQwkZip(rep, entries, 0);
        t = Clock::now();
        const std::string report = ImportRepPacket(member, rep);
        import.push_back(MsSince(t));
        if (r == 0) std::printf("import: %s\n", report.c_str());

        // Same area, member, subjects and texts as the import just timed, this time without a
        // packet to unpack and parse.
        t = Clock::now();
        for (int64_t i = 0; i < kReplies; ++i)
            PostMessage(replies, member, "Member", "All", "Reply " + std::to_string(i),
                        "Run " + std::to_string(r) + ". " + Body(i), 0);
        posts.push_back(MsSince(t));
        // The replies are not news to the member: the next packing reads the same rows.
        RaiseLastRead(member, replies, TopMessageId());
    }
    // The size is that of the packet file left by the last run.
    std::printf("packet: %lld messages, %lld bytes\n", (long long)packed,
                (long long)FileSize(QwkUserFolder(member) + QwkPacketId() + ".QWK"));
    Report("pack 2000 messages + 200 mails", pack, selects, "the two SELECTs");
    Report("import 200 replies", import, posts, "200 PostMessage calls");
    // The database lies inside the folder, so it is closed before the folder is deleted.
    CloseDatabase();
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
