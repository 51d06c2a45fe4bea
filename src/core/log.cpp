// LogLine and the log file it holds open: the stamp, the console echo, the console ring and
// the write of every line, at once or (while the main loop runs) gathered and written once a
// pass. Rotation and purging of dated logs live in log_rotate.cpp.
#include "core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log_file.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/clock.h"
#include "platform/files.h"

std::mutex LogLock;
std::mutex MsgidLock;
std::deque<std::string> ConsoleLogRing;
std::atomic<bool> ConsoleRingOn{false};
std::atomic<bool> ConsoleLogChanged{false};
bool ConsoleEcho = true;

namespace logstate {
std::FILE* file = nullptr;
std::string date;
std::string FilePath() {
    return BoardSettings.data_dir + "orvik.log";
}
}  // namespace logstate

using logstate::file;

namespace {

// While set, lines gather here (under LogLock) until FlushLog; past this much they go at once.
bool Gathering = false;
constexpr size_t kGatherBytes = 64 * 1024;
std::string EchoLines;
std::string FileLines;

// Writes what was gathered. LogLock must be held.
void FlushGathered() {
    if (!EchoLines.empty()) {
        std::fwrite(EchoLines.data(), 1, EchoLines.size(), stdout);
        std::fflush(stdout);
        EchoLines.clear();
    }
    if (!FileLines.empty()) {
        if (file) {
            std::fwrite(FileLines.data(), 1, FileLines.size(), file);
            std::fflush(file);
        }
        FileLines.clear();
    }
}

}  // namespace

std::string LogDateText(int64_t localSeconds) {
    LocalTime t = SplitLocalSeconds(localSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
    return buf;
}

std::string LogStampText(int64_t localSeconds) {
    // A busy second logs many lines under one stamp: it is formatted once (each thread keeps
    // its own last one).
    thread_local int64_t lastSeconds = INT64_MIN;
    thread_local std::string last;
    if (localSeconds != lastSeconds) {
        LocalTime t = SplitLocalSeconds(localSeconds);
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        last = buf;
        lastSeconds = localSeconds;
    }
    return last;
}

void LogLine(std::string_view text) {
    // The stamp is made before the lock, as the callers' order matters more than the stamps'.
    std::string line = LogStampText(NowSeconds()) + StripControlChars(text);
    std::lock_guard<std::mutex> hold(LogLock);
    if (ConsoleEcho) {
        if (Gathering) {
            EchoLines += line;
            EchoLines += '\n';
        } else {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        }
    }
    if (ConsoleRingOn.load()) {
        ConsoleLogRing.push_back(line.substr(11));
        while (ConsoleLogRing.size() > kConsoleLogRingMax) ConsoleLogRing.pop_front();
        ConsoleLogChanged.store(true);
    }
    if (file && !logstate::date.empty() && line.compare(0, 10, logstate::date) != 0) {
        FlushGathered();  // the old date's lines go with its file
        RotateLogFile(line.substr(0, 10));
    }
    if (file) {
        line += "\r\n";
        if (Gathering) {
            FileLines += line;
        } else {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
        }
    }
    if (EchoLines.size() + FileLines.size() > kGatherBytes) FlushGathered();
}

void GatherLogLines(bool on) {
    std::lock_guard<std::mutex> hold(LogLock);
    static bool flushAtExit = false;
    if (on && !flushAtExit) {
        // An exit from anywhere (std::exit) still writes the lines of the pass it ended.
        flushAtExit = true;
        std::atexit(FlushLog);
    }
    FlushGathered();
    Gathering = on;
}

void FlushLog() {
    std::lock_guard<std::mutex> hold(LogLock);
    FlushGathered();
}

void OpenLogFile() {
    std::lock_guard<std::mutex> hold(LogLock);
    FlushGathered();
    if (file) std::fclose(file);
    const std::string path = logstate::FilePath();
    // The log names callers and their addresses: the owner's only, an older file too.
    file = OpenPrivateFile(path, "ab");
    if (!file) file = OpenPrivateFile(path, "wb");
    logstate::date = LogDateText(NowSeconds());
    if (!file) return;
    if (FileSize(path) > 0) {
        // A file left from an earlier day moves away under its own date at the first line.
        int64_t changed = FileModifiedAt(path);
        if (changed >= 0) logstate::date = LogDateText(changed);
    }
}

void ResetLogForTests() {
    std::lock_guard<std::mutex> hold(LogLock);
    FlushGathered();
    Gathering = false;
    if (file) std::fclose(file);
    file = nullptr;
    logstate::date.clear();
    ConsoleLogRing.clear();
    ConsoleRingOn.store(false);
    ConsoleLogChanged.store(false);
}
