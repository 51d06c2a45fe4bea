// The database stamp: this connection's change counts and the file's data version.
#include "core/database_stamp.h"

#include "core/database.h"

namespace {

DatabaseStamp StampOf(int64_t ownChanges) {
    DatabaseStamp stamp;
    stamp.ownChanges = ownChanges;
    if (!DatabaseIsOpen()) return stamp;
    // The pragma is unchanged by this connection's own commits and moves with anyone else's.
    stamp.otherCommits = QueryInt("PRAGMA data_version", {}, -1);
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
