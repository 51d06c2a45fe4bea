// Linux: /proc/self/exe for the program, stat and the password database for the owner.
#include "platform/service_host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string RunningProgramPath() {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error and adds no terminator, so a full buffer counts
    // as failure: 4095 bytes is the longest path given.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return "";
    return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string FolderOwnerName(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || stat(folder.c_str(), &st) != 0) return "";
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown id also returns 0, but with found left null; pw_name points into buffer, so it is
    // copied out on return.
    if (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    return std::to_string(st.st_uid);
}
