// Opening the database file so that its trouble shows before anything is written to it: the
// connection is handed over only once it has read the file, and the failures that mean the file
// itself can't be read or written are told apart from a statement's own errors.
#pragma once
#include <string>

struct sqlite3;

// Opens the file (made when missing) and reads its schema once; null, with the library's error
// text in error, when it can't be opened or read (not a database, damaged, locked). A database
// in a folder that can't be written is opened read-only, as a file nobody changes.
sqlite3* OpenReadableDatabase(const std::string& path, std::string& error);
// True for the library's result codes that mean the file, not the statement, failed: not a
// database, damaged, an I/O error, full, locked, out of memory.
bool IsDatabaseFileFault(int code);
// Whether the folder the file is in (the working folder for a bare name) can be written, as the
// -wal and -shm files beside a database need.
bool FolderOfFileWritable(const std::string& path);
