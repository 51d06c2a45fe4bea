// HttpGet's redirects: the url's own address may be loopback, but a redirect is never followed
// to an internal address, whether it is written as a number, a name or a mapped form, or leads
// back to a connection already open. The internal addresses that are not loopback are only
// ever judged: a socket watch keeps every socket but loopback ones from being opened, so the
// test sends nothing off this machine even if the rule were broken.
#include "platform/http_get.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"

namespace {

// A loopback HTTP listener on a thread of its own, keeping connections alive: it counts the
// connections it takes and the paths asked, and answers each request with answer(path).
class Listener {
  public:
    Listener(bool v6, std::function<std::string(const std::string&)> answer)
        : answer_(std::move(answer)) {
        fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_storage address{};
        socklen_t size = 0;
        if (v6) {
            setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            size = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            size = sizeof *in;
        }
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0)
            return;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        ok = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~Listener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int Connections() const { return connections_; }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> hold(lock_);
        return paths_;
    }
    int port = 0;
    bool ok = false;

  private:
    static bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) == 1;
    }
    void Serve() {
        while (!stop_) {
            if (!Readable(fd_, 50)) continue;
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            ++connections_;
            std::string in;
            char buffer[2048];
            while (!stop_) {
                const size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos) {
                    const size_t space = in.find(' ');
                    const std::string path =
                        in.substr(space + 1, in.find(' ', space + 1) - space - 1);
                    in.erase(0, end + 4);
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        paths_.push_back(path);
                    }
                    const std::string out = answer_(path);
                    if (send(c, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
                    continue;
                }
                if (!Readable(c, 50)) continue;
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, static_cast<size_t>(n));
            }
            close(c);
        }
    }
    int fd_ = -1;
    std::function<std::string(const std::string&)> answer_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex lock_;
    std::vector<std::string> paths_;
};

std::string Redirect(const std::string& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\n\r\n";
}

std::string Feed() {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 6\r\n\r\n"
           "<rss/>";
}

struct Opened {
    std::string address;
    bool redirected, allowed;
};

// Only sockets to this machine's loopback are ever opened by this test.
bool Loopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

TEST(HttpGetRedirects, OnlyToPublicAddressesAndNothingSentElsewhere) {
    InitHttpClient();
    Listener inside(false, [](const std::string&) { return Feed(); });
    Listener inside6(true, [](const std::string&) { return Feed(); });
    std::vector<std::string> targets;
    Listener feed(false, [&targets](const std::string& path) {
        if (path.rfind("/hop/", 0) == 0) return Redirect(targets[std::stoul(path.substr(5))]);
        return Feed();
    });
    ASSERT_TRUE(inside.ok && inside6.ok && feed.ok);
    const std::string p2 = std::to_string(inside.port), p6 = std::to_string(inside6.port);
    const std::string p1 = std::to_string(feed.port);

    std::mutex lock;
    std::vector<Opened> opened;
    SetHttpGetSocketWatchForTests([&](const std::string& address, bool redirected, bool allowed) {
        std::lock_guard<std::mutex> hold(lock);
        opened.push_back({address, redirected, allowed});
        return allowed && Loopback(address);
    });
    struct ClearWatch {
        ~ClearWatch() { SetHttpGetSocketWatchForTests(nullptr); }
    } clearWatch;
    auto seen = [&](const std::string& address, bool redirected, bool allowed) {
        std::lock_guard<std::mutex> hold(lock);
        for (const Opened& o : opened)
            if (o.address == address && o.redirected == redirected && o.allowed == allowed)
                return true;
        return false;
    };

    // The sysop's own address may be loopback; the watch stands before every socket, which the
    // cases below rely on to stay on this machine.
    HttpAnswer answer = HttpGet("http://127.0.0.1:" + p1 + "/feed", 5000, 1 << 20);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<rss/>");
    ASSERT_TRUE(seen("127.0.0.1", false, true)) << "the socket watch is not in place";

    struct Case {
        std::string target;
        std::string address;  // as the refusal names it ("localhost": either loopback)
    } cases[] = {
        {"http://127.0.0.1:" + p2 + "/admin?token=x", "127.0.0.1"},
        {"http://[::1]:" + p6 + "/admin", "::1"},
        {"http://localhost:" + p2 + "/admin", "localhost"},
        {"http://[::ffff:127.0.0.1]:" + p2 + "/admin", "::ffff:127.0.0.1"},
        // Back to the feed's own host: the open connection is reused, and no socket is made.
        {"http://127.0.0.1:" + p1 + "/admin", "127.0.0.1"},
        // Not loopback: judged in the socket callback, before any connect.
        {"http://10.0.0.1:" + p2 + "/admin", "10.0.0.1"},
        {"http://169.254.169.254/latest/meta-data/", "169.254.169.254"},
    };
    for (const Case& c : cases) {
        const bool loopback = Loopback(c.address) || c.address == "localhost";
        if (!loopback) {
            // Redirects to loopback were refused by the check itself: it runs on every hop.
            ASSERT_TRUE(seen("127.0.0.1", true, false)) << c.target;
        }
        targets.push_back(c.target);
        answer = HttpGet("http://127.0.0.1:" + p1 + "/hop/" + std::to_string(targets.size() - 1),
                         5000, 1 << 20);
        EXPECT_EQ(answer.body, "") << c.target;
        EXPECT_EQ(answer.status, 302) << c.target;
        const std::string named = answer.error.substr(0, answer.error.find(','));
        if (c.address == "localhost") {
            EXPECT_TRUE(named == "redirected to 127.0.0.1" || named == "redirected to ::1")
                << answer.error;
        } else {
            EXPECT_EQ(named, "redirected to " + c.address) << c.target;
        }
        EXPECT_NE(answer.error.find(", which isn't a public address"), std::string::npos)
            << answer.error;
        if (!loopback) {
            EXPECT_TRUE(seen(c.address, true, false)) << c.target;
        }
    }
    EXPECT_EQ(inside.Connections(), 0);
    EXPECT_EQ(inside6.Connections(), 0);
    for (const std::string& path : feed.Paths()) EXPECT_NE(path, "/admin");
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const Opened& o : opened)
            if (o.redirected) {
                EXPECT_FALSE(o.allowed) << o.address;
            }
    }

    // A public address passes the rule (the watch still keeps the socket from being opened).
    targets.push_back("http://93.184.216.34/feed");
    answer = HttpGet("http://127.0.0.1:" + p1 + "/hop/" + std::to_string(targets.size() - 1), 5000,
                     1 << 20);
    EXPECT_TRUE(seen("93.184.216.34", true, true));
    EXPECT_EQ(answer.body, "");
    EXPECT_EQ(answer.error.find("public"), std::string::npos) << answer.error;
}

}  // namespace
