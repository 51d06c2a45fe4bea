// The inserter's timer and its two forms of output: the .tti folder and the T42 stream. Each
// file is written whole under a temporary name and renamed over the old one, so a transmitter
// never reads half a page or half a stream.
#include "authoring/inserter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "authoring/t42.h"
#include "core/ini.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "teletext/tti_file.h"

InserterSettingsData InserterSettings;

namespace {

constexpr int64_t kFirstRunMs = 15000;
constexpr int64_t kSubtitlesDelayMs = 1500;
constexpr int64_t kFullRunMarginMs = 2000;
constexpr int64_t kGuestLevel = 10;
constexpr int64_t kSubtitlesPage = 0x888;
constexpr int64_t kBroadcastEvery = 20;

bool InserterOn() {
    return !InserterSettings.ttiFolder.empty() || !InserterSettings.t42Path.empty();
}

std::string ZeroPadded(int64_t n, size_t width) {
    std::string s = std::to_string(n);
    return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

std::string PageFilePath(int64_t page) {
    return InserterSettings.ttiFolder + "P" + PageNumberText(static_cast<int>(page)) + ".tti";
}

}  // namespace

void ReadInserterConfig() {
    InserterSettings = InserterSettingsData();
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("inserter")) {
            InserterSettings.ttiFolder = EnsureTrailingSeparator(IniString("tti_folder", ""));
            InserterSettings.t42Path = IniString("t42", "");
            InserterSettings.seconds = IniInt("seconds", 60);
        }
        CloseIni();
    }
    if (InserterSettings.seconds < 10) InserterSettings.seconds = 10;
    if (!InserterSettings.ttiFolder.empty()) MakeFolders(InserterSettings.ttiFolder);
    InserterSettings.nextFullRun = TickMs() + kFirstRunMs;
}

void NoteSubtitlesChanged() {
    if (!InserterOn() || InserterSettings.subtitlesAskedAt != 0) return;
    const int64_t now = TickMs();
    InserterSettings.subtitlesAskedAt = now != 0 ? now : 1;
}

void RunInserter() {
    if (!InserterOn()) return;
    InserterSettingsData& s = InserterSettings;
    const int64_t now = TickMs();
    if (s.subtitlesAskedAt != 0 && now - s.subtitlesAskedAt >= kSubtitlesDelayMs &&
        s.nextFullRun - now > kFullRunMarginMs) {
        s.subtitlesAskedAt = 0;
        if (!s.ttiFolder.empty()) {
            const int64_t n = LoadPageForDisplay(kSubtitlesPage, 0, SharedPageBuffer, kGuestLevel);
            if (n >= 1) WriteInserterTti(kSubtitlesPage, n, PageFilePath(kSubtitlesPage));
        }
        if (!s.t42Path.empty()) WriteInserterOutput();
    } else if (now >= s.nextFullRun) {
        s.nextFullRun = now + s.seconds * 1000;
        WriteInserterOutput();
    }
}

int64_t InserterNextDueMs() {
    const InserterSettingsData& s = InserterSettings;
    if (!InserterOn()) return TickMs() + 3600 * 1000;
    int64_t due = s.nextFullRun;
    if (s.subtitlesAskedAt != 0) {
        const int64_t asked = s.subtitlesAskedAt + kSubtitlesDelayMs;
        // Inside the margin before a full run the rewrite waits for the run after it.
        if (s.nextFullRun - asked > kFullRunMarginMs) due = std::min(due, asked);
    }
    return due;
}

namespace {

// One loaded subpage's lines of the .tti file. The buffer's kept lines are brought up to date
// with its Level 2.5 state and links first.
void AppendTtiSubpage(std::string& out, TeletextPage& buffer, int64_t page, int64_t i,
                      int64_t count) {
    auto line = [&out](const std::string& text) {
        out += text;
        out += "\r\n";
    };
    if (i == 0) {
        line("DE," + buffer.description);
        line("CT," + std::to_string(buffer.cycleSeconds) + ",T");
    }
    line("PN," + PageNumberText(static_cast<int>(page)) + ZeroPadded(i + 1, 2));
    line("SC," + ZeroPadded(count == 1 ? 0 : i + 1, 4));
    char status[8];
    std::snprintf(status, sizeof status, "%04X", TtiStatusWord(buffer.language));
    line(std::string("PS,") + status);
    if (buffer.pageFunction != 0) line("PF," + std::to_string(buffer.pageFunction));
    if ((buffer.level25 != 0 && buffer.keptLines.empty()) || buffer.enhancementLinesStale)
        WriteEnhancementLines(buffer);
    const int64_t links[4] = {buffer.gpopPage, buffer.popPage, buffer.gdrcsPage, buffer.drcsPage};
    for (int k = 0; k < 4; ++k)
        if (links[k] != 0) SetLevel25Link(buffer, k, links[k]);
    for (const std::string& kept : buffer.keptLines) line(kept);
    for (int row = 1; row < kPageRows; ++row) {
        AppendTtiRowLine(out, buffer, row);
    }
    std::string fl = "FL";
    for (int64_t link : buffer.fastext)
        fl += "," + (link == 0 ? std::string("8FF") : PageNumberText(static_cast<int>(link)));
    line(fl);
}

}  // namespace

void WriteInserterTti(int64_t page, int64_t count, const std::string& path) {
    std::string out;
    for (int64_t i = 0; i < count; ++i) {
        if (LoadPageForDisplay(page, i, SharedPageBuffer, kGuestLevel) < 1) return;
        AppendTtiSubpage(out, SharedPageBuffer, page, i, count);
    }
    ReplaceFileWhole(path, out);
}

int64_t WriteInserterOutput() {
    const InserterSettingsData& s = InserterSettings;
    std::vector<int64_t> pages;
    VisiblePageNumbers(pages, kGuestLevel, true);
    // Each page is found through one index of the store, not a walk of it per subpage: a full
    // run is on the main loop.
    const PageStoreIndex stored = IndexPageStore();
    const bool stream = !s.t42Path.empty(), folder = !s.ttiFolder.empty();
    std::string packets, tti;
    if (stream) {
        WriteBroadcastPacket(packets);
        for (int magazine = 1; magazine <= 8; ++magazine)
            WriteMagazineTable(packets, magazine % 8, pages);
    }
    int64_t count = 0;
    for (int64_t page : pages) {
        const int64_t n = LoadPageForDisplay(stored, page, 0, SharedPageBuffer, kGuestLevel);
        if (n < 1) continue;
        ++count;
        // Each subpage is loaded once and goes to both forms.
        tti.clear();
        for (int64_t i = 0; i < n; ++i) {
            if (i > 0) LoadPageForDisplay(stored, page, i, SharedPageBuffer, kGuestLevel);
            if (stream) WriteSubpagePackets(packets, SharedPageBuffer, i, n);
            if (folder) AppendTtiSubpage(tti, SharedPageBuffer, page, i, n);
        }
        if (folder) ReplaceFileWhole(PageFilePath(page), tti);
        if (stream && count % kBroadcastEvery == 0) WriteBroadcastPacket(packets);
    }
    // rename(2) over the old stream replaces it in one step: a reader has the old file or the
    // new one, never neither.
    if (stream) ReplaceFileWhole(s.t42Path, packets);
    return count;
}
