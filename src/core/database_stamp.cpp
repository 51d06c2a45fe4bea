// The database stamp: this connection's change counts and the file's data version, the latter
// read again at most every kOtherCommitsLookMs.
#include "core/database_stamp.h"

#include "core/database.h"
#include "platform/clock.h"

namespace {

// Reading the data version is a read transaction with its file locks, dearer than most answers
// it serves (read for every menu redraw it was a sixth of the redraw's time), so it is read
// again only kOtherCommitsLookMs after the last reading, or once this connection has written
// (which covers a database closed and opened again: a close moves the change count).
struct SeenVersion {
    int64_t ms = 0;
    int64_t changes = -1;  // never a change count: the first stamp reads the version
    int64_t version = -1;
};
SeenVersion Seen;
// When a stamp was last asked for; a reading ahead of need is only worth it while they are.
int64_t AskedMs = -1;
// How long stamps are taken to be still asked for after the last one.
constexpr int64_t kAskedLately = 1000;
// A reading this old is made again before the loop waits: most waits under load are shorter
// than the rest of the look interval, so the next key finds it fresh, and the readings are
// hardly more than when they are made on demand.
constexpr int64_t kReadAheadMs = kOtherCommitsLookMs * 3 / 4;

// The data version, read again when the last reading is maxAgeMs old.
int64_t OtherCommits(int64_t maxAgeMs) {
    const int64_t changes = DatabaseChangeCount();
    const int64_t now = TickMs();
    if (Seen.changes != changes || now - Seen.ms >= maxAgeMs || now < Seen.ms) {
        // The pragma is unchanged by this connection's own commits and moves with anyone else's.
        Seen = {now, changes, QueryInt("PRAGMA data_version", {}, -1)};
    }
    return Seen.version;
}

DatabaseStamp StampOf(int64_t ownChanges) {
    DatabaseStamp stamp;
    stamp.ownChanges = ownChanges;
    if (!DatabaseIsOpen()) return stamp;
    AskedMs = TickMs();
    stamp.otherCommits = OtherCommits(kOtherCommitsLookMs);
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

void ReadDataVersionAhead() {
    if (!DatabaseIsOpen() || AskedMs < 0 || InTransaction()) return;
    const int64_t now = TickMs();
    if (now - AskedMs > kAskedLately || now < AskedMs) return;
    OtherCommits(kReadAheadMs);
}
