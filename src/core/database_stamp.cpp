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

int64_t OtherCommits() {
    const int64_t changes = DatabaseChangeCount();
    const int64_t now = TickMs();
    if (Seen.changes != changes || now - Seen.ms >= kOtherCommitsLookMs || now < Seen.ms) {
        // The pragma is unchanged by this connection's own commits and moves with anyone else's.
        Seen = {now, changes, QueryInt("PRAGMA data_version", {}, -1)};
    }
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
