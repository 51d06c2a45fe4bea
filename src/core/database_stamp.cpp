// The database stamp: this connection's change counts and the file's data version, the latter
// read again at most every kOtherCommitsLookMs, and only when the files may have changed.
#include "core/database_stamp.h"

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "core/database.h"
#include "platform/clock.h"

namespace {

// Reading the data version is a read transaction with its file locks, dearer than most answers
// it serves (for the menu redraw that follows a sleep of the loop it was the dearest part), so
// it is read again only kOtherCommitsLookMs after the last reading, or once this connection has
// written (which covers a database closed and opened again: a close moves the change count).
// Between readings a look first compares the database file and its write-ahead log with how
// they were at the last reading: another program's commit changes one of them.
// A file modified within this long of a reading may be modified again with the same time
// stamp (the kernel's file times are coarser than its clock), so a look at it reads again.
constexpr int64_t kSettledNs = 200 * 1000 * 1000;
// However quiet the files, the version is read at least this often.
constexpr int64_t kReadAtLeastMs = 1000;

struct FileMark {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark MarkOf(const std::string& path) {
    FileMark mark;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return mark;
    mark = {true, st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return mark;
}

struct SeenVersion {
    int64_t ms = 0;
    int64_t changes = -1;  // never a change count: the first stamp reads the version
    int64_t version = -1;
    int64_t readMs = 0;
    std::string path, logPath;  // empty for a database in memory: read at every look
    FileMark db, log;
    bool settled = false;  // both files older than kSettledNs at the reading
};
SeenVersion Seen;

int64_t RealNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool FilesAsSeen() {
    return Seen.settled && MarkOf(Seen.path) == Seen.db && MarkOf(Seen.logPath) == Seen.log;
}

int64_t OtherCommits() {
    const int64_t changes = DatabaseChangeCount();
    const int64_t now = TickMs();
    const bool same = Seen.changes == changes && now >= Seen.ms;
    if (same && now - Seen.ms < kOtherCommitsLookMs) return Seen.version;
    if (same && now - Seen.readMs < kReadAtLeastMs && FilesAsSeen()) {
        Seen.ms = now;
        return Seen.version;
    }
    // The files are marked before the reading: a commit after the mark shows at the next look.
    SeenVersion next;
    next.path = DatabaseFilePath();
    const int64_t realNs = RealNs();
    if (!next.path.empty()) {
        next.logPath = next.path + "-wal";
        next.db = MarkOf(next.path);
        next.log = MarkOf(next.logPath);
        next.settled = next.db.there && next.db.mtimeNs < realNs - kSettledNs &&
                       (!next.log.there || next.log.mtimeNs < realNs - kSettledNs);
    }
    // The pragma is unchanged by this connection's own commits and moves with anyone else's.
    next.version = QueryInt("PRAGMA data_version", {}, -1);
    next.ms = next.readMs = now;
    next.changes = changes;
    Seen = std::move(next);
    return Seen.version;
}

DatabaseStamp StampOf(int64_t ownChanges) {
    DatabaseStamp stamp;
    stamp.ownChanges = ownChanges;
    if (!DatabaseIsOpen()) return stamp;
    stamp.otherCommits = OtherCommits();
    stamp.keepable = stamp.otherCommits >= 0 && !InTransaction();
    return stamp;
}

}  // namespace

DatabaseStamp DatabaseStampNow() {
    return StampOf(DatabaseChangeCount());
}

DatabaseStamp MessageRowsStampNow() {
    return StampOf(MessageRowChangeCount());
}
