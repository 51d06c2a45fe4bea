// New files linked into place (POSIX link(2) refuses an existing name).
#include "platform/file_link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool WriteNewFile(const std::string& target, const char* bytes, size_t count) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // Beside target, since a hard link can't cross file systems: "a/b" gives "a/.incoming-XXXXXX".
    std::string temp = folder + ".incoming-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp makes the file 0600, so it is opened up for reading here.
    fchmod(fd, 0644);
    bool ok = true;
    size_t done = 0;
    while (ok && done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (close(fd) != 0) ok = false;
    if (ok) ok = link(temp.c_str(), target.c_str()) == 0;
    // Runs on success and failure alike: after a link the data lives on under target.
    unlink(temp.c_str());
    return ok;
}
