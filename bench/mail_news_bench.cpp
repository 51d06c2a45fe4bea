// News and mail benchmark, run by hand: seeds 200,000 messages in one area (reply threads up
// to 30 deep) and 5,000 mails for one caller in a temporary database, then times the
// handlers as the main loop runs them, each beside the bare SQL reading the same rows in the
// same run: GROUP plus OVER of the newest 1,000 articles, OVER of the whole group (its time is
// the main loop's hold), 1,000 ARTICLEs one after another by a logged-in reader (threads up to
// 30 deep, so most have References; its reading mark rises with each) against the bare SELECT
// of each row by id, and POP3 STAT and LIST on the 5,000 mails. Prints the minimum, median and
// maximum of several runs.
//
//   mail_news_bench [--runs N] [--keep DIR]
//
// --keep seeds DIR once and keeps it: later runs with the same DIR start at once.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "services/line_sessions.h"
#include "services/nntp.h"
#include "services/pop3.h"
#include "wiring/wiring.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kMessages = 200000;
constexpr int64_t kMails = 5000;

double Ms(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Report(const char* what, const std::function<void()>& ours, const std::function<void()>& ref,
            int runs) {
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(Ms(ours));
        b.push_back(Ms(ref));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::printf("%-30s %8.2f / %8.2f / %8.2f ms | bare SQL %8.2f / %8.2f / %8.2f ms | %.1fx\n",
                what, a.front(), a[a.size() / 2], a.back(), b.front(), b[b.size() / 2], b.back(),
                a[a.size() / 2] / std::max(0.001, b[b.size() / 2]));
}

void Seed() {
    ExecSql("DELETE FROM messages; DELETE FROM areas");
    ExecSql("INSERT INTO users(id, handle, pass, level) VALUES(5, 'Reader', '', 50)");
    ExecSql("INSERT INTO areas(id, name, sort) VALUES(1, 'Big Area', 1)");
    ExecSql("BEGIN");
    int64_t depth = 0;
    for (int64_t id = 1; id <= kMessages; ++id) {
        // Threads of 1 to 30 messages, each reply to the one before.
        const int64_t replyto = depth > 0 ? id - 1 : 0;
        depth = (depth + 1) % (1 + id % 30);
        ExecSql(
            "INSERT INTO messages(id, area, fromuser, fromname, toname, subject, body, posted, "
            "replyto) VALUES(:id, 1, 5, 'Reader', 'All', 'Subject of a message', :b, :p, :r)",
            {{":id", id},
             {":b", std::string("A body of a few lines.\nSecond line.\nThird.\n")},
             {":p", 1700000000 + id},
             {":r", replyto}});
    }
    for (int64_t i = 1; i <= kMails; ++i)
        ExecSql(
            "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) VALUES(5, "
            "'Reader', 5, 'A mail', 'Some text of a mail.\nAnd more.\n', 1700000000)");
    ExecSql("COMMIT");
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int runs = 5;
    std::string dir = "/tmp/mail_news_bench_" + std::to_string(getpid());
    bool keep = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--keep") {
            dir = argv[i + 1];
            keep = true;
        }
    }
    const bool seeded = keep && std::filesystem::exists(dir + "/orvik.db");
    std::filesystem::create_directories(dir);
    BoardSettings.data_dir = dir + "/";
    if (!OpenDatabaseAt(dir + "/orvik.db")) return 1;
    if (!seeded) {
        std::printf("seeding %lld messages and %lld mails...\n", static_cast<long long>(kMessages),
                    static_cast<long long>(kMails));
        Seed();
    }

    LineSession news;
    news.protocol = kLineProtocolNntp;
    news.level = 50;
    news.userId = 5;
    const std::string newest = std::to_string(kMessages - 999) + "-";
    auto overSql = [](const std::string& from) {
        int64_t n = 0;
        for (const SqlRow& r : QueryRows(
                 "SELECT id, area, fromuser, fromname, toname, subject, body, posted, replyto "
                 "FROM messages WHERE area = 1 AND id >= :f ORDER BY id",
                 {{":f", static_cast<int64_t>(std::stoll(from))}}))
            n += r.Int(0);
        (void)n;
    };
    // A reply goes out a part at a time as its output drains (here at once); the longest part
    // is the longest the main loop is held.
    double longestPart = 0;
    auto command = [&](const std::string& line) {
        // The pump writes the pass's reading marks; one command here is one pass.
        longestPart = std::max(longestPart, Ms([&] {
                                   HandleNntpCommand(news, line);
                                   WriteNntpReadMarks();
                               }));
        while (news.moreReply) {
            news.outBuf.clear();
            longestPart = std::max(longestPart, Ms([&] {
                                       if (news.moreReply(news)) news.moreReply = nullptr;
                                   }));
        }
        news.outBuf.clear();
    };
    Report(
        "GROUP + OVER newest 1,000",
        [&] {
            command("GROUP orvik.big-area");
            command("OVER " + newest);
        },
        [&] { overSql(newest); }, runs);
    longestPart = 0;
    Report(
        "OVER of the whole group", [&] { command("OVER 1-"); }, [&] { overSql("1"); },
        std::max(1, runs / 2));
    std::printf("longest hold of the main loop in the whole-group OVERs: %.2f ms\n", longestPart);

    // Each run reads the next 1,000 articles, so that every ARTICLE raises the reading mark.
    ExecSql("DELETE FROM lastread");
    int64_t firstArticle = 1000;
    int64_t firstRow = 1000;
    Report(
        "ARTICLE x1,000 (logged in)",
        [&] {
            for (int64_t n = firstArticle; n < firstArticle + 1000; ++n)
                command("ARTICLE " + std::to_string(n));
            firstArticle += 1000;
        },
        [&] {
            int64_t bytes = 0;
            for (int64_t n = firstRow; n < firstRow + 1000; ++n)
                for (const SqlRow& r : QueryRows(
                         "SELECT id, area, fromuser, fromname, toname, subject, body, posted, "
                         "replyto FROM messages WHERE id = :id",
                         {{":id", n}}))
                    bytes += static_cast<int64_t>(r.Text(6).size());
            (void)bytes;
            firstRow += 1000;
        },
        runs);

    LineSession mail;
    mail.protocol = kLineProtocolPop3;
    mail.userId = 5;
    for (const SqlRow& r : QueryRows("SELECT id FROM mail WHERE touser = 5 ORDER BY id"))
        mail.maildrop.push_back(r.Int(0));
    mail.deletedMarks.assign(mail.maildrop.size(), 0);
    Report(
        "POP3 STAT + LIST on 5,000 mails",
        [&] {
            Pop3Command(mail, "STAT");
            Pop3Command(mail, "LIST");
            mail.outBuf.clear();
        },
        [&] {
            int64_t n = 0;
            for (const SqlRow& r :
                 QueryRows("SELECT fromname, touser, subject, body, sent, replyaddr "
                           "FROM mail WHERE touser = 5 ORDER BY id"))
                n += static_cast<int64_t>(r.Text(3).size());
            (void)n;
        },
        runs);
    CloseDatabase();
    if (!keep) std::filesystem::remove_all(dir);
    return 0;
}
