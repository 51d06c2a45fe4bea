// The writer thread: a queue of batches under one mutex, as the checkpoint thread has; batches
// are written one at a time in the order queued, and the queue is drained before the thread is
// joined when the process ends. Each file still goes through a temporary renamed over the old
// one, so a transmitter reading the folder never sees half a page.
#include "authoring/inserter_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "authoring/inserter_files.h"

namespace {

// More spent page buffers than this are freed rather than kept for a later run.
constexpr size_t kMaxSparePages = 4096;

struct Writer {
    std::mutex mutex;
    std::condition_variable wake;  // the thread waits here for batches
    std::condition_variable idle;  // FinishInserterWrites waits here for the queue to empty
    std::deque<InserterBatch> queue;
    bool busy = false;  // a batch taken off the queue is being written
    bool stop = false;
    std::vector<std::string> sparePages;
    std::string spareWhole;
    std::thread thread;

    ~Writer() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (!thread.joinable()) return;
            stop = true;
        }
        wake.notify_one();
        thread.join();
    }
    void Run();
};

// The folder open for the run being written (the thread's own).
struct OpenFolder {
    std::string path;
    int fd = -1;
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Writes the batch's files; spent buffers into pages and whole.
void WriteBatch(InserterBatch& batch, OpenFolder& open, std::vector<std::string>& pages,
                std::string& whole) {
    if (batch.forget) ForgetInserterFiles();
    if (open.fd >= 0 && open.path != batch.folder) open.Close();
    // Opened once for the run: walking the folder's path again for each file's open, rename and
    // check is a good part of what a file costs. Where it can't be opened each file goes by its
    // whole path.
    if (open.fd < 0 && !batch.folder.empty()) {
        open.fd = ::open(batch.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        open.path = batch.folder;
    }
    for (InserterFile& file : batch.files) {
        if (!file.page) {
            ReplaceInserterFile(file.name, file.bytes);
            if (file.bytes.capacity() > whole.capacity()) whole.swap(file.bytes);
            continue;
        }
        const std::string path = batch.folder + file.name;
        if (open.fd >= 0)
            WritePageFileIfChanged(open.fd, file.name, path, file.bytes);
        else
            WritePageFileIfChanged(path, file.bytes);
        pages.push_back(std::move(file.bytes));
    }
    if (batch.endsRun) open.Close();
}

void Writer::Run() {
    OpenFolder open;
    std::unique_lock<std::mutex> hold(mutex);
    for (;;) {
        wake.wait(hold, [this] { return stop || !queue.empty(); });
        if (queue.empty()) break;  // stopping, and everything queued has landed
        InserterBatch batch = std::move(queue.front());
        queue.pop_front();
        busy = true;
        hold.unlock();
        std::vector<std::string> pages;
        std::string whole;
        WriteBatch(batch, open, pages, whole);
        batch = InserterBatch();
        hold.lock();
        for (std::string& b : pages)
            if (sparePages.size() < kMaxSparePages) sparePages.push_back(std::move(b));
        // A much smaller stream next (pages dropped) gives the memory back.
        if (whole.capacity() > spareWhole.capacity() &&
            whole.capacity() <= 2 * whole.size() + (1 << 20))
            spareWhole.swap(whole);
        busy = false;
        if (queue.empty()) idle.notify_all();
    }
    open.Close();
}

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

void QueueInserterBatch(InserterBatch batch) {
    Writer& w = TheWriter();
    {
        std::lock_guard<std::mutex> hold(w.mutex);
        if (!w.thread.joinable()) {
            // Only the thread keeps what it wrote: before it there is nothing to forget.
            if (batch.files.empty()) return;
            w.thread = std::thread([&w] { w.Run(); });
        }
        w.queue.push_back(std::move(batch));
    }
    w.wake.notify_one();
}

void FinishInserterWrites() {
    Writer& w = TheWriter();
    std::unique_lock<std::mutex> hold(w.mutex);
    w.idle.wait(hold, [&w] { return w.queue.empty() && !w.busy; });
}

void TakeSpareInserterBuffers(std::vector<std::string>& pages, std::string& whole) {
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> hold(w.mutex);
    if (pages.empty())
        pages.swap(w.sparePages);
    else {
        for (std::string& b : w.sparePages) pages.push_back(std::move(b));
        w.sparePages.clear();
    }
    if (w.spareWhole.capacity() > 0) {
        whole.swap(w.spareWhole);
        std::string().swap(w.spareWhole);
    }
}
