// The checkpoint thread: sleeps until a commit leaves the log long, then runs a passive
// checkpoint on its own connection (writers carry on meanwhile; what it can't copy yet waits for
// the next one). A failed checkpoint loses nothing: the rows stay in the log.
#include "core/database_checkpoint.h"

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
struct Checkpointer {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool stop = false;
    sqlite3* own = nullptr;
};
Checkpointer* Running = nullptr;
std::atomic<long> Done{0};

void Run(Checkpointer* c) {
    for (;;) {
        std::unique_lock<std::mutex> lock(c->mutex);
        c->wake.wait(lock, [c] { return c->wanted || c->stop; });
        if (c->stop) break;
        c->wanted = false;
        lock.unlock();
        // A read first: a connection opened on a new file only learns from the file's header,
        // once there is one, that it has a log to checkpoint.
        sqlite3_exec(c->own, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(c->own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        ++Done;
    }
}

// Called by the library on the loop thread after each commit, with the log's length in pages.
int AfterCommit(void* arg, sqlite3*, const char*, int pages) {
    auto* c = static_cast<Checkpointer*>(arg);
    if (pages >= kCheckpointPages) {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->wanted = true;
        c->wake.notify_one();
    }
    return SQLITE_OK;
}
}  // namespace

bool StartBackgroundCheckpoints(sqlite3* db, const std::string& path) {
    StopBackgroundCheckpoints(db);
    sqlite3* own = nullptr;
    if (sqlite3_open_v2(path.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(own);
        return false;
    }
    auto* c = new Checkpointer;
    c->own = own;
    c->thread = std::thread(Run, c);
    Running = c;
    sqlite3_wal_hook(db, AfterCommit, c);  // replaces the library's automatic checkpoints
    return true;
}

void StopBackgroundCheckpoints(sqlite3* db) {
    if (!Running) return;
    Checkpointer* c = Running;
    Running = nullptr;
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->stop = true;
        c->wake.notify_one();
    }
    c->thread.join();
    sqlite3_close(c->own);
    delete c;
    if (db) sqlite3_wal_autocheckpoint(db, kCheckpointPages);
}

long BackgroundCheckpointsDone() {
    return Done.load();
}
