// The full-disk VFS (see full_disk.h): every file method is passed to the default VFS's file,
// except that xWrite answers SQLITE_FULL while the disk is full. Truncation still works, as it
// frees space on a real disk too.
#include "support/full_disk.h"

#include <sqlite3.h>

#include <atomic>

namespace {
// Puts a thin VFS in front of SQLite's default one, so that a test can make database writes fail
// at will. The FullDisk constructor copies the default VFS into Shim, swaps in four methods of its
// own and registers the copy as the default. Open then gives each file the Methods table, whose
// functions find the real file behind the shim's and forward to it. The flag, Base and Shim are
// shared by the whole process, so one FullDisk may live at a time.
std::atomic<bool> DiskFull{false};
sqlite3_vfs* Base = nullptr;
sqlite3_vfs Shim;

// The shim's file, with the default VFS's file right behind it.
struct ShimFile {
    // Has to stay the first member: SQLite knows the file by a pointer to its sqlite3_file, and
    // Real casts that same pointer back to a ShimFile.
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) {
    return reinterpret_cast<ShimFile*>(f)->real;
}
const sqlite3_io_methods* M(sqlite3_file* f) {
    return Real(f)->pMethods;
}

int Close(sqlite3_file* f) {
    return M(f)->xClose(Real(f));
}
int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return M(f)->xRead(Real(f), buf, amount, offset);
}
int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    // Answers before the real file is touched, so a refused write changes nothing on disk. The
    // flag is read at each write, so SetFull also acts on files already open.
    if (DiskFull.load()) return SQLITE_FULL;
    return M(f)->xWrite(Real(f), buf, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return M(f)->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    return M(f)->xSync(Real(f), flags);
}
int Size(sqlite3_file* f, sqlite3_int64* size) {
    return M(f)->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return M(f)->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return M(f)->xUnlock(Real(f), level);
}
int CheckReserved(sqlite3_file* f, int* out) {
    return M(f)->xCheckReservedLock(Real(f), out);
}
int Control(sqlite3_file* f, int op, void* arg) {
    return M(f)->xFileControl(Real(f), op, arg);
}
int Sector(sqlite3_file* f) {
    return M(f)->xSectorSize(Real(f));
}
int Device(sqlite3_file* f) {
    return M(f)->xDeviceCharacteristics(Real(f));
}
// Shared memory does not pass through Write, so a full disk leaves these calls working.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return M(f)->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return M(f)->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    M(f)->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return M(f)->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return M(f)->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return M(f)->xUnfetch(Real(f), offset, p);
}

// The entries are matched by position, so their order must stay that of sqlite3_io_methods.
// Version 3 tells SQLite that the shared-memory methods and Fetch and Unfetch are present.
const sqlite3_io_methods Methods = {
    3,       Close,  Read,   Write,  Truncate, Sync,       Size,     Lock,  Unlock, CheckReserved,
    Control, Sector, Device, ShmMap, ShmLock,  ShmBarrier, ShmUnmap, Fetch, Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    ShimFile* shim = reinterpret_cast<ShimFile*>(f);
    // SQLite allocates szOsFile bytes for a file; the constructor made that large enough for the
    // ShimFile and, straight after it, the default VFS's own file.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // Cleared first so that the test after xOpen sees a table set by that call, not leftover
    // bytes.
    shim->real->pMethods = nullptr;
    const int rc = Base->xOpen(Base, name, shim->real, flags, outFlags);
    // SQLite calls xClose after a failed open too if pMethods is set, so the shim shows a table
    // exactly when the real file has one to forward to.
    shim->base.pMethods = shim->real->pMethods ? &Methods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    // Base is passed in place of the shim, since the method belongs to Base and may rely on its
    // own VFS object.
    return Base->xDelete(Base, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return Base->xAccess(Base, name, flags, out);
}
int FullPath(sqlite3_vfs*, const char* name, int size, char* out) {
    return Base->xFullPathname(Base, name, size, out);
}
}  // namespace

FullDisk::FullDisk() {
    DiskFull = false;
    // Must come before the shim is registered; afterwards the default would be the shim itself,
    // and its calls would go round in a circle.
    Base = sqlite3_vfs_find(nullptr);
    // The copy keeps the default's remaining methods and limits, such as its clock and path
    // length, so just the fields that differ are set below.
    Shim = *Base;
    Shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + Base->szOsFile;
    Shim.zName = "orvik-test-full-disk";
    Shim.xOpen = Open;
    Shim.xDelete = Delete;
    Shim.xAccess = Access;
    Shim.xFullPathname = FullPath;
    sqlite3_vfs_register(&Shim, 1);
}

FullDisk::~FullDisk() {
    DiskFull = false;
    sqlite3_vfs_unregister(&Shim);
    // Registering Base again with 1 makes it the default once more, whatever else is registered.
    if (Base) sqlite3_vfs_register(Base, 1);
}

void FullDisk::SetFull(bool full) {
    DiskFull = full;
}
