// The worker pool: a job queue the workers take from and an answer queue the loop drains.
// Both queues sit under one mutex; the workers start with the first job and are joined when
// the process ends (a job still queued then is dropped, one running is finished first).
#include "platform/work_pool.h"

#include <openssl/crypto.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket_wait.h"

namespace {

// Half the cores, at most 8: a burst of log-ons stays short and the loop thread keeps a core.
constexpr unsigned kMaxWorkers = 8;
// A pass runs answers for about this long (at least one), so a burst of them that came back
// together (sixty log-ons finishing) is spread over passes with socket events in between.
constexpr auto kAnswerBudget = std::chrono::milliseconds(5);
constexpr int kWorkerNice = 5;

struct Pool {
    std::mutex lock;
    std::condition_variable jobReady;     // workers wait here for jobs
    std::condition_variable answerReady;  // FinishAllWork waits here for answers
    std::deque<WorkJob> jobs;
    std::deque<WorkAnswer> answers;
    int64_t running = 0;
    bool stopping = false;
    std::vector<std::thread> workers;

    // OpenSSL sets itself up (its config included) on first use and frees that at its own exit
    // handler. Done here, on the loop thread and before this pool exists, the handler runs
    // after the workers are joined, and no worker's first hash does the set-up.
    Pool() { OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr); }
    ~Pool() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
            jobs.clear();
        }
        jobReady.notify_all();
        for (auto& worker : workers)
            if (worker.joinable()) worker.join();
    }

    void Work() {
        // Below the loop thread, so a busy machine gives the callers' echo the core first
        // (on Linux a nice value is per thread).
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            jobReady.wait(hold, [this] { return stopping || !jobs.empty(); });
            if (stopping) return;
            WorkJob job = std::move(jobs.front());
            jobs.pop_front();
            ++running;
            hold.unlock();
            WorkAnswer answer = job();
            job = nullptr;  // what it captured goes here, off the lock
            hold.lock();
            --running;
            if (answer) answers.push_back(std::move(answer));
            answerReady.notify_all();
            // The loop may be waiting for a socket: the answer ends its wait.
            WakeMainLoop();
        }
    }

    // Called with the lock held.
    void StartWorkersOnce() {
        if (!workers.empty()) return;
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned count = std::clamp(cores / 2, 1u, kMaxWorkers);
        for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void StartWork(WorkJob job) {
    if (!job) return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.StartWorkersOnce();
        pool.jobs.push_back(std::move(job));
    }
    pool.jobReady.notify_one();
}

void PostWorkAnswer(WorkAnswer answer) {
    if (!answer) return;
    Pool& pool = ThePool();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.answers.push_back(std::move(answer));
    }
    pool.answerReady.notify_all();
}

int TakeWorkAnswers() {
    Pool& pool = ThePool();
    const auto until = std::chrono::steady_clock::now() + kAnswerBudget;
    int ran = 0;
    do {
        WorkAnswer answer;
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.answers.empty()) break;
            answer = std::move(pool.answers.front());
            pool.answers.pop_front();
        }
        answer();
        ++ran;
    } while (std::chrono::steady_clock::now() < until);
    return ran;
}

int64_t WorkOutstanding() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    return static_cast<int64_t>(pool.jobs.size() + pool.answers.size()) + pool.running;
}

bool FinishAllWork(int timeoutMs) {
    Pool& pool = ThePool();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polled rather than a timed wait on the condition: a faked clock (the suite's night runs)
    // moves steady_clock but not the kernel's timed waits, and a deadline wait would never end.
    for (;;) {
        TakeWorkAnswers();
        {
            std::lock_guard<std::mutex> hold(pool.lock);
            if (pool.answers.empty() && pool.jobs.empty() && pool.running == 0) return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
