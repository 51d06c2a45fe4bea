// Sending a session's files: one open at a time, its data queued in 8,192-byte frames while
// less than 64 KiB waits unsent, M_EOB once nothing is left, and the session's time limits.
#include <sys/stat.h>

#include <algorithm>

#include "fidonet/binkp.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Opens the next file of the send list and announces it; false when the list is empty.
bool OpenNextFile(BinkpSession& s) {
    while (!s.sendList.empty()) {
        const std::string path = s.sendList.front();
        s.sendList.pop_front();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) continue;
        struct stat st {};
        if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::fclose(f);
            continue;
        }
        s.outFile = f;
        s.outPath = path;
        const size_t slash = path.find_last_of('/');
        s.outName = slash == std::string::npos ? path : path.substr(slash + 1);
        s.outSize = st.st_size;
        s.outSent = 0;
        s.outTime = st.st_mtime;
        SendBinkpCommand(s, 3,
                         EscapeBinkpName(s.outName) + " " + std::to_string(s.outSize) + " " +
                             std::to_string(s.outTime) + " 0");
        return true;
    }
    return false;
}

}  // namespace

void PumpBinkpSession(BinkpSession& s) {
    if (s.finished) return;
    const int64_t now = TickMs();
    if (!s.authorized) {
        // A caller that never gives its password can't hold a session.
        if (s.openedAt != 0 && now - s.openedAt > kBinkpAuthMs)
            FailBinkpSession(s, "Timed out", true);
        return;
    }
    uint8_t chunk[kBinkpDataFrame];
    while (s.sendLength - s.sendDone < kBinkpQueueLimit) {
        if (!s.outFile && !OpenNextFile(s)) break;
        const int64_t n = std::min(s.outSize - s.outSent, kBinkpDataFrame);
        if (n > 0) {
            const size_t got = std::fread(chunk, 1, static_cast<size_t>(n), s.outFile);
            if (got == 0) {
                // The file shrank under us: what was announced can't be sent.
                std::fclose(s.outFile);
                s.outFile = nullptr;
                FailBinkpSession(s, "Can't read " + s.outName, true);
                return;
            }
            SendBinkpData(s, chunk, got);
            s.outSent += static_cast<int64_t>(got);
        }
        if (s.outSent >= s.outSize) {
            std::fclose(s.outFile);
            s.outFile = nullptr;
            s.awaiting.push_back(s.outName + "|" + s.outPath);
        }
    }
    if (!s.outFile && s.sendList.empty() && !s.eobSent) {
        SendBinkpCommand(s, 5, "");
        s.eobSent = true;
    }
    if (s.eobSent && s.peerEob && s.awaiting.empty() && !s.inFile) {
        s.finished = s.succeeded = true;
        return;
    }
    if (now - s.lastActivity > kBinkpIdleMs) FailBinkpSession(s, "Timed out", true);
}
