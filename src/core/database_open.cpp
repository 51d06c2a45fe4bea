// Opening the database file: the first read, and the read-only fallback for a folder that can't
// be written.
#include "core/database_open.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

#include "core/database.h"
#include "platform/files.h"

namespace {

// The library reads nothing at open: a file that is no database (or a damaged or locked one)
// shows at this first read, which comes before anything is written to it.
bool ReadsBack(sqlite3* db) {
    return sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
}

// The file as a URI that opens it as one nobody changes.
std::string ImmutableUri(const std::string& path) {
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            uri += hex;
        } else {
            uri += c;
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

sqlite3* OpenReadableDatabase(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (ReadsBack(db)) return db;
    }
    error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const bool cantOpen = db && (sqlite3_extended_errcode(db) & 0xff) == SQLITE_CANTOPEN;
    sqlite3_close(db);
    // A database in WAL mode is read through a -shm file beside it, which a folder that can't
    // be written (a read-only medium) can't take: there the file is read as one nobody changes.
    if (!cantOpen || path == ":memory:" || FolderOfFileWritable(path)) return nullptr;
    db = nullptr;
    rc = sqlite3_open_v2(ImmutableUri(path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                         nullptr);
    if (rc == SQLITE_OK && ReadsBack(db)) return db;
    sqlite3_close(db);
    return nullptr;
}

bool FolderOfFileWritable(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return IsWritable(folder.empty() ? "." : folder);
}

bool IsDatabaseFileFault(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_FULL:
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_PROTOCOL:
            return true;
        default:
            return false;
    }
}
