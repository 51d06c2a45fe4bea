// Rotation of the day's log into <data_dir>logs/orvik-<date>.log and the purge of dated logs
// older than log_days. Runs inside LogLine with LogLock held; nothing here is reported.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/log.h"
#include "core/log_file.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {
// Appends every line of from to the end of to, each ended by CR LF. True when all of it landed.
bool AppendLinesTo(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(to.c_str(), "ab");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    std::string line;
    auto flush = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line += "\r\n";
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) ok = false;
        line.clear();
    };
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        if (c == '\n') {
            flush();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) flush();
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    return ok;
}

void PurgeOldLogs(const std::string& folder) {
    if (BoardSettings.log_days < 1) return;
    const std::string cutoff =
        LogDateText(NowSeconds() - static_cast<int64_t>(BoardSettings.log_days) * 86400);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != 20 || name.compare(0, 6, "orvik-") != 0 ||
            name.compare(16, 4, ".log") != 0)
            continue;
        if (name.substr(6, 10) < cutoff) {
            std::error_code gone;
            fs::remove(it->path(), gone);
        }
    }
}
}  // namespace

void RotateLogFile(const std::string& newDate) {
    if (logstate::file) std::fclose(logstate::file);
    logstate::file = nullptr;
    const std::string current = logstate::FilePath();
    const std::string folder = BoardSettings.data_dir + "logs/";
    std::error_code ec;
    MakePrivateFolders(folder);
    const std::string target = folder + "orvik-" + logstate::date + ".log";

    bool moved = false;
    if (!fs::exists(target, ec)) {
        fs::rename(current, target, ec);
        moved = !ec;
    } else if (AppendLinesTo(current, target)) {
        // The lines are safe in the dated log; a failed delete is mended by the truncation below.
        fs::remove(current, ec);
        moved = true;
    }
    // When the lines could not be moved they stay where they are: keep appending to them.
    logstate::file = OpenPrivateFile(current, moved ? "wb" : "ab");
    if (!logstate::file) logstate::file = OpenPrivateFile(current, "ab");
    logstate::date = newDate;
    PurgeOldLogs(folder);
}
