// ReplaceInserterFile and WritePageFileIfChanged: one write(2) of a ready buffer to the
// temporary, then rename(2) over the file; and the bytes and identity of each page file kept,
// so a run in which a page did not change neither rewrites it nor makes a transmitter that
// watches the folder read it again.
#include "authoring/inserter_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <unordered_map>

#include "platform/files.h"

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNanos = -1;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct KeptFile {
    std::string bytes;
    Identity identity;
};
std::unordered_map<std::string, KeptFile> Kept;

bool WriteAll(int fd, const std::string& bytes) {
    const char* at = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// The bytes to the temporary and the temporary renamed over the file; the written file's
// identity into *identity when asked. name: the file's path from the folder open as folder
// (AT_FDCWD: the path itself).
bool Replace(int folder, const std::string& name, const std::string& bytes, Identity* identity) {
    const std::string temporary = ReplacementTemporaryName(name);
    const int fd =
        ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    struct stat st {};
    if (ok && identity != nullptr) {
        // The same call as the check, so both see the file's times alike.
        ok = ::fstatat(fd, "", &st, AT_EMPTY_PATH) == 0;
        if (ok) *identity = IdentityOf(st);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceInserterFile(const std::string& path, const std::string& bytes) {
    return Replace(AT_FDCWD, path, bytes, nullptr);
}

bool WritePageFileIfChanged(const std::string& path, std::string& bytes) {
    return WritePageFileIfChanged(AT_FDCWD, path, path, bytes);
}

bool WritePageFileIfChanged(int folder, const std::string& name, const std::string& path,
                            std::string& bytes) {
    auto found = Kept.find(path);
    if (found != Kept.end() && found->second.bytes == bytes) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, 0) == 0 &&
            IdentityOf(st) == found->second.identity)
            return true;
    }
    Identity identity;
    if (!Replace(folder, name, bytes, &identity)) {
        if (found != Kept.end()) Kept.erase(found);
        return false;
    }
    if (found == Kept.end()) found = Kept.emplace(path, KeptFile()).first;
    found->second.bytes.swap(bytes);
    found->second.identity = identity;
    return true;
}

void ForgetInserterFiles() {
    Kept.clear();
}
