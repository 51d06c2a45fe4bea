// The closer threads: each waits in its own epoll set on the connections handed to it, sends
// what is left, shuts the sending side, drops what the peer still sends until its end, and
// closes. Time limits are kept with the real clock, checked every kScanMs.
#include "platform/socket_closer.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Two threads take about as many connections a second as the loop hands over.
constexpr unsigned kClosers = 2;
constexpr int kScanMs = 100;
constexpr uint64_t kWakeTag = UINT64_MAX;

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct Item {
    std::string bytes;
    size_t sent = 0;
    bool shut = false;
    bool watched = false;
    uint32_t interest = 0;
    int64_t sendLimitMs = 0, lingerLimitMs = 0;
    int64_t deadlineMs = 0;
};

struct Handed {
    int fd;
    Item item;
};

std::atomic<int64_t> OpenCount{0};

class Closer {
  public:
    Closer() {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeTag;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
        thread_ = std::thread([this] { Run(); });
    }
    ~Closer() {
        stopping_.store(true);
        Wake();
        thread_.join();
        for (const Handed& h : incoming_) Close(h.fd);
        close(wake_);
        close(epoll_);
    }

    void Take(int fd, Item item) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            incoming_.push_back({fd, std::move(item)});
        }
        // A busy closer looks at its queue after every wait; only a sleeping one needs the call.
        if (sleeping_.exchange(false)) Wake();
    }

  private:
    void Wake() {
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }

    void Close(int fd) {
        close(fd);  // leaves the epoll set with it
        OpenCount.fetch_sub(1);
    }

    // Sends, shuts and drains as far as the socket lets it now; false once fd is closed.
    bool Advance(int fd, Item& it) {
        while (it.sent < it.bytes.size()) {
            // Held for the shutdown below, so the bytes and the end reach the peer together.
            const ssize_t r = send(fd, it.bytes.data() + it.sent, it.bytes.size() - it.sent,
                                   MSG_NOSIGNAL | MSG_MORE);
            if (r > 0) {
                it.sent += static_cast<size_t>(r);
            } else if (r < 0 && errno == EINTR) {
                continue;
            } else if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return Watch(fd, it, EPOLLOUT);
            } else {
                Close(fd);
                return false;
            }
        }
        if (!it.shut) {
            if (ShutAndCloseIfQuiet(fd)) {
                OpenCount.fetch_sub(1);
                return false;
            }
            it.shut = true;
            it.bytes = std::string();
            it.deadlineMs = NowMs() + it.lingerLimitMs;
            // The peer sends more: drop it until its end, so the close resets nothing.
            return Watch(fd, it, EPOLLIN | EPOLLRDHUP);
        }
        char scratch[4096];
        for (;;) {
            const ssize_t r = recv(fd, scratch, sizeof scratch, 0);
            if (r > 0) continue;
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            Close(fd);
            return false;
        }
    }

    bool Watch(int fd, Item& it, uint32_t want) {
        if (it.watched && it.interest == want) return true;
        epoll_event ev{};
        ev.events = want;
        ev.data.u64 = static_cast<uint64_t>(fd);
        if (epoll_ctl(epoll_, it.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev) != 0) {
            Close(fd);
            return false;
        }
        it.watched = true;
        it.interest = want;
        return true;
    }

    void TakeIncoming() {
        std::vector<Handed> taken;
        {
            std::lock_guard<std::mutex> hold(lock_);
            taken.swap(incoming_);
        }
        for (Handed& h : taken) {
            h.item.deadlineMs = NowMs() + h.item.sendLimitMs;
            if (Advance(h.fd, h.item)) items_[h.fd] = std::move(h.item);
        }
    }

    void Run() {
        epoll_event evs[128];
        int64_t nextScan = NowMs() + kScanMs;
        while (!stopping_.load()) {
            TakeIncoming();
            sleeping_.store(true);
            // Handed over between the take and the flag: take it now rather than sleep on it.
            bool waiting;
            {
                std::lock_guard<std::mutex> hold(lock_);
                waiting = !incoming_.empty();
            }
            const int timeout = waiting ? 0 : items_.empty() ? -1 : kScanMs;
            const int n = epoll_wait(epoll_, evs, 128, timeout);
            sleeping_.store(false);
            for (int i = 0; i < n; ++i) {
                if (evs[i].data.u64 == kWakeTag) {
                    uint64_t count = 0;
                    (void)!read(wake_, &count, sizeof count);
                    continue;
                }
                const int fd = static_cast<int>(evs[i].data.u64);
                auto found = items_.find(fd);
                if (found == items_.end()) continue;
                if (!Advance(fd, found->second)) items_.erase(found);
            }
            const int64_t now = NowMs();
            if (now < nextScan) continue;
            nextScan = now + kScanMs;
            for (auto it = items_.begin(); it != items_.end();) {
                if (now < it->second.deadlineMs) {
                    ++it;
                    continue;
                }
                Close(it->first);
                it = items_.erase(it);
            }
        }
        for (const auto& [fd, item] : items_) Close(fd);
        items_.clear();
    }

    int epoll_ = -1;
    int wake_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> sleeping_{false};
    std::mutex lock_;
    std::vector<Handed> incoming_;
    std::map<int, Item> items_;  // the closer thread's own
    std::thread thread_;
};

struct Closers {
    std::unique_ptr<Closer> each[kClosers];
    std::atomic<unsigned> next{0};
};

Closers& TheClosers() {
    static Closers closers;
    return closers;
}

}  // namespace

bool ShutAndCloseIfQuiet(int fd) {
    shutdown(fd, SHUT_WR);
    // Nothing unread (or the peer's end already): the close resets nothing, and the kernel
    // still delivers what the socket holds and the end; a peer that sends nothing more needs
    // no wait for its end.
    char probe;
    const ssize_t r = recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0 || (r < 0 && errno == EINTR)) return false;
    close(fd);
    return true;
}

void HandToCloser(int fd, std::string bytes, int64_t sendLimitMs, int64_t lingerLimitMs) {
    if (fd < 0) return;
    OpenCount.fetch_add(1);
    Closers& all = TheClosers();
    // Only the loop thread hands over, so the closers start here without a lock.
    const unsigned pick = all.next.fetch_add(1) % kClosers;
    if (!all.each[pick]) all.each[pick] = std::make_unique<Closer>();
    Item item;
    item.bytes = std::move(bytes);
    item.sendLimitMs = sendLimitMs;
    item.lingerLimitMs = lingerLimitMs;
    all.each[pick]->Take(fd, std::move(item));
}

int64_t CloserConnectionsOpen() {
    return OpenCount.load();
}
