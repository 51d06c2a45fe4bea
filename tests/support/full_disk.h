// A full disk for unit tests, without a file system of its own: a SQLite VFS over the
// default one whose writes fail with SQLITE_FULL, as the library's own does on ENOSPC, while
// the disk is set full. It is the default VFS for the life of the object, so the board's own
// OpenDatabaseAt uses it unchanged.
//
//   FullDisk disk;               // before OpenDatabaseAt
//   disk.SetFull(true);          // every write of the database, its log and journals fails
//   disk.SetFull(false);         // space is back
#pragma once

struct FullDisk {
    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    void SetFull(bool full);
};
