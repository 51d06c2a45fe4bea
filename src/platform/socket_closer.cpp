// The closer threads: each takes the connections handed over from one shared queue, one at a
// time, so that a connection goes to whichever closer is free first; it sends, shuts the
// sending side and closes, and a connection that must still be sent to or drained waits in
// that closer's own epoll set. Time limits are kept with the real clock, checked every kScanMs.
#include "platform/socket_closer.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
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
    int fd = -1;
    Item item;
};

std::atomic<int64_t> OpenCount{0};

// The connections handed over and not taken by a closer yet.
struct Queue {
    std::mutex lock;
    std::deque<Handed> waiting;
};

class Closer {
  public:
    explicit Closer(Queue& queue) : queue_(queue) {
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
        close(wake_);
        close(epoll_);
    }

    // Wakes the closer if it sleeps (true); a busy one looks at the queue before it sleeps.
    bool WakeIfSleeping() {
        if (!sleeping_.exchange(false)) return false;
        Wake();
        return true;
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

    // One connection from the queue, advanced as far as it goes now; false when none waits.
    bool TakeOne() {
        Handed h;
        {
            std::lock_guard<std::mutex> hold(queue_.lock);
            if (queue_.waiting.empty()) return false;
            h = std::move(queue_.waiting.front());
            queue_.waiting.pop_front();
        }
        h.item.deadlineMs = NowMs() + h.item.sendLimitMs;
        if (Advance(h.fd, h.item)) items_[h.fd] = std::move(h.item);
        return true;
    }

    bool QueueEmpty() {
        std::lock_guard<std::mutex> hold(queue_.lock);
        return queue_.waiting.empty();
    }

    void Run() {
        epoll_event evs[128];
        int64_t nextScan = NowMs() + kScanMs;
        while (!stopping_.load()) {
            // The queue first, a connection at a time, but not so long that the ones waiting
            // here for their socket (a slow reader) miss their turn.
            for (int i = 0; i < 64 && TakeOne(); ++i) {
            }
            sleeping_.store(true);
            // Handed over between the take and the flag: take it now rather than sleep on it.
            const bool waiting = !QueueEmpty();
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
    Queue& queue_;
    std::map<int, Item> items_;  // the closer thread's own
    std::thread thread_;
};

struct Closers {
    Queue queue;  // made before the closers and gone after them
    std::unique_ptr<Closer> each[kClosers];
    ~Closers() {
        for (auto& closer : each) closer.reset();
        for (const Handed& h : queue.waiting) {
            close(h.fd);
            OpenCount.fetch_sub(1);
        }
    }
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
    for (auto& closer : all.each)
        if (!closer) closer = std::make_unique<Closer>(all.queue);
    Item item;
    item.bytes = std::move(bytes);
    item.sendLimitMs = sendLimitMs;
    item.lingerLimitMs = lingerLimitMs;
    {
        std::lock_guard<std::mutex> hold(all.queue.lock);
        all.queue.waiting.push_back({fd, std::move(item)});
    }
    // One sleeping closer is enough; the busy ones take from the queue before they sleep.
    for (auto& closer : all.each)
        if (closer->WakeIfSleeping()) break;
}

int64_t CloserConnectionsOpen() {
    return OpenCount.load();
}
