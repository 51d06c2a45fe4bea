// Database backups: a copy made with VACUUM INTO as <folder>orvik-yyyy-mm-dd.db, the newest
// [backup] keep of them kept. Used by the daily backup, the scheduler's "backup" action and
// the web sysop panel.
// Invariants: the copy is written under a name the pruning never matches and renamed over the
// day's file only when it is complete, so a failed backup leaves every earlier file in place.
// The folder is made owner-only (0700) and each backup file is 0600. Main thread only.
#pragma once
#include <string>

// Makes a backup now; its path, or "" when it failed (logged "backup: it failed (...)").
std::string BackupDatabase();
// The name the copy has while it is being written.
inline constexpr const char* kPartialBackupName = "backup-in-progress.tmp";
