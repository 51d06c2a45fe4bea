// What a value read from the database was read from, so that a screen, an answer or a total can
// be kept until a row it could show has changed: by this process, by another program writing the
// same file, or by a rollback of the transaction it was read in.
#pragma once
#include <cstdint>

struct DatabaseStamp {
    int64_t ownChanges = -1;    // rows changed by this process's connection since start
    int64_t otherCommits = -1;  // moves when another connection commits to the file
    bool keepable = false;      // false inside a transaction: its rows may yet be taken back

    // Equal only when both may be kept and nothing has changed in between.
    bool operator==(const DatabaseStamp& other) const {
        return keepable && other.keepable && ownChanges == other.ownChanges &&
               otherCommits == other.otherCommits;
    }
};

// Any row of any table.
DatabaseStamp DatabaseStampNow();
// The rows of the messages table alone (and any commit by another program): for message totals,
// which need not be read again when a caller's settings or a log row change.
DatabaseStamp MessageRowsStampNow();
