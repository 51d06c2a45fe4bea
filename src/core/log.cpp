// LogLine and the log file it holds open: the stamp, the console echo, the console ring and
// the write-and-flush of every line. Rotation and purging of dated logs live in log_rotate.cpp.
#include "core/log.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/log_file.h"
#include "core/settings.h"
#include "core/startup.h"
#include "core/utf8.h"
#include "platform/clock.h"

std::mutex LogLock;
std::deque<std::string> ConsoleLogRing;
std::atomic<bool> ConsoleRingOn{false};
std::atomic<bool> ConsoleLogChanged{false};

namespace logstate {
std::FILE* file = nullptr;
std::string date;
std::string FilePath() {
    return BoardSettings.data_dir + "orvik.log";
}
}  // namespace logstate

using logstate::file;

std::string LogDateText(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::string LogStampText(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

std::string StripLogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : DecodeUtf8(text)) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        AppendUtf8(out, c);
    }
    return out;
}

void LogLine(std::string_view text) {
    // The stamp is made before the lock, as the callers' order matters more than the stamps'.
    std::string line = LogStampText(NowSeconds()) + StripLogText(text);
    std::lock_guard<std::mutex> hold(LogLock);
    if (ConsoleEcho) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (ConsoleRingOn.load()) {
        ConsoleLogRing.push_back(line.substr(11));
        while (ConsoleLogRing.size() > kConsoleLogRingMax) ConsoleLogRing.pop_front();
        ConsoleLogChanged.store(true);
    }
    if (file && !logstate::date.empty() && line.compare(0, 10, logstate::date) != 0) {
        RotateLogFile(line.substr(0, 10));
    }
    if (file) {
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
        std::fflush(file);
    }
}

namespace {
// The local date of a file's last change, empty when it can't be read.
std::string FileChangeDate(const std::string& path) {
    std::error_code ec;
    auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    auto sys = std::chrono::file_clock::to_sys(when);
    int64_t unix = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    return LogDateText(unix + LocalOffsetSeconds(unix));
}
}  // namespace

void OpenLogFile() {
    std::lock_guard<std::mutex> hold(LogLock);
    if (file) std::fclose(file);
    const std::string path = logstate::FilePath();
    file = std::fopen(path.c_str(), "ab");
    if (!file) file = std::fopen(path.c_str(), "wb");
    logstate::date = LogDateText(NowSeconds());
    if (!file) return;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0) {
        // A file left from an earlier day moves away under its own date at the first line.
        std::string changed = FileChangeDate(path);
        if (!changed.empty()) logstate::date = changed;
    }
}

void ResetLogForTests() {
    std::lock_guard<std::mutex> hold(LogLock);
    if (file) std::fclose(file);
    file = nullptr;
    logstate::date.clear();
    ConsoleLogRing.clear();
    ConsoleRingOn.store(false);
    ConsoleLogChanged.store(false);
}
