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

// This process's own writes and its transactions show in the stamps at once; another program's
// commits within this many milliseconds of the tick clock. Short enough that what a caller does
// after a sysop's tool wrote sees the write (a packet packed from kept counts would miss it);
// long enough that a busy loop reads the file's version a hundred times a second at most.
constexpr int64_t kOtherCommitsLookMs = 10;

// Any row of any table.
DatabaseStamp DatabaseStampNow();
// The rows of the messages table alone (and any commit by another program): for message totals,
// which need not be read again when a caller's settings or a log row change.
DatabaseStamp MessageRowsStampNow();
