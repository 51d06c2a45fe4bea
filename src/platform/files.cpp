// File-system calls over std::filesystem (error codes only) and POSIX stat/fnmatch.
#include "platform/files.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/clock.h"

namespace fs = std::filesystem;

bool MakeFolder(const std::string& path) {
    std::error_code ec;
    // The call's own result is not used: it is false for a folder that already existed, which
    // counts as success here. The check afterwards decides.
    fs::create_directory(path, ec);
    return IsFolder(path);
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return IsFolder(path);
}

bool MakePrivateFolders(const std::string& path) {
    // Trailing slashes go first: the parent of "a/b/" would come out as "a/b", and MakeFolders
    // would then make the private folder itself with ordinary permissions.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty()) return false;
    if (IsFolder(p)) return true;
    const std::string parent = fs::path(p).parent_path().string();
    if (!parent.empty() && !MakeFolders(parent)) return false;
    // mkdir's mode is cut down by the umask, so chmod sets it exactly. It runs only when this call
    // made the folder; if another process got there first, mkdir fails and the last check still
    // gives true.
    if (mkdir(p.c_str(), 0700) == 0) chmod(p.c_str(), 0700);  // whatever the umask
    return IsFolder(p);
}

bool CreatePrivateFile(const std::string& path) {
    // O_EXCL makes the open fail on an existing file, which keeps its contents and mode;
    // PathExists then reports it as present.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        fchmod(fd, 0600);
        close(fd);
    }
    return PathExists(path);
}

bool WriteFileWithMode(const std::string& path, const std::string& bytes, unsigned mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode given to open counts only for a new file and passes through the umask. Setting it
    // here, before the first byte is written, covers an existing file too.
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        // write may take fewer bytes than offered: if 4096 of 10000 go out, the next round offers
        // the remaining 5904.
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // close stands first so that the descriptor is released even when ok is already false.
    return close(fd) == 0 && ok;
}

bool WritePrivateFile(const std::string& path, const std::string& bytes) {
    return WriteFileWithMode(path, bytes, 0600);
}

std::FILE* OpenPrivateFile(const std::string& path, const char* mode) {
    // Only the first letter chooses between appending and emptying the file. The descriptor is
    // write-only, so mode has to be one that only writes.
    const bool append = mode[0] == 'a';
    int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd < 0) return nullptr;
    fchmod(fd, 0600);
    std::FILE* f = fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; otherwise it is still ours to close.
    if (!f) close(fd);
    return f;
}

bool MakeOwnerOnly(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    if ((st.st_mode & 077) == 0) return true;
    // Keeps the owner's bits and the special bits above them: 0644 becomes 0600 and 0755 becomes
    // 0700.
    return chmod(path.c_str(), st.st_mode & 07700) == 0;
}

bool IsWritable(const std::string& path) {
    // access judges by the real user and group ids, not the effective ones.
    return !path.empty() && access(path.c_str(), W_OK) == 0;
}

bool PathExists(const std::string& path) {
    std::error_code ec;
    // An error while looking, such as a parent folder that may not be searched, also counts as not
    // there.
    return !path.empty() && fs::exists(path, ec);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    if (IsFolder(path)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        out.clear();
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the state is read afterwards to catch a late
    // write error such as a full disk.
    out.close();
    return !out.fail();
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

std::vector<std::string> ListFolder(const std::string& folder, const std::string& wildcard) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that can't be opened sets ec, and the loop never starts. An error part way ends the
    // loop, and the names found so far are returned.
    fs::directory_iterator it(folder.empty() ? "." : folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // With no flags set, "*" matches names with a leading dot too.
        if (fnmatch(wildcard.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool RenameFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    // An existing target is replaced in one step, which ReplaceFileWhole relies on.
    fs::rename(from, to, ec);
    return !ec;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    // A missing file gives false without an error code, so true means that something was really
    // removed.
    return fs::remove(path, ec) && !ec;
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t FileModifiedAt(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return -1;
    int64_t unix = static_cast<int64_t>(st.st_mtime);
    // The offset is asked for the file's own time rather than for now, as it can differ between
    // the two.
    return unix + LocalOffsetSeconds(unix);
}

FileFacts StatFile(const std::string& path) {
    FileFacts facts;
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) return facts;
    facts.exists = true;
    facts.folder = S_ISDIR(st.st_mode);
    facts.size = static_cast<int64_t>(st.st_size);
    // Seconds and the rest in one number: 2 s and 5 ns give 2000000005.
    facts.modifiedNanos = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return facts;
}

bool ChangeWorkingFolder(const std::string& path) {
    std::error_code ec;
    fs::current_path(path, ec);
    return !ec;
}

std::string WorkingFolder() {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

std::string PathFileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
    size_t at = path.find_last_of("/\\");
    // The slash stays with the folder, so FolderPart followed by PathFileName gives the path back:
    // "a/b.txt" splits into "a/" and "b.txt".
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string ReplacementTemporaryName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // "a/b.txt" gives "a/.b.txt.tmp". Staying in the same folder keeps the later rename within one
    // file system.
    return path.substr(0, start) + "." + path.substr(start) + ".tmp";
}

bool ReplaceFileWhole(const std::string& path, const std::string& bytes, int mode) {
    const std::string temporary = ReplacementTemporaryName(path);
    const bool written = mode < 0
                             ? WriteWholeFile(temporary, bytes)
                             : WriteFileWithMode(temporary, bytes, static_cast<unsigned>(mode));
    if (!written || !RenameFile(temporary, path)) {
        DeleteFile(temporary);
        return false;
    }
    return true;
}
