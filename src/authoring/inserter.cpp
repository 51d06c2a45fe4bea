// The inserter's timer and its two forms of output: the .tti folder and the T42 stream. Each
// file is written whole under a temporary name and renamed over the old one, so a transmitter
// never reads half a page or half a stream.
#include "authoring/inserter.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "authoring/inserter_writer.h"
#include "authoring/t42.h"
#include "core/ini.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/live_pages.h"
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
// Page files handed to the writer at a time: it writes the first while the loop codes the rest.
constexpr size_t kFilesPerBatch = 16;

bool InserterOn() {
    return !InserterSettings.ttiFolder.empty() || !InserterSettings.t42Path.empty();
}

std::string PageFileName(int64_t page) {
    return "P" + PageNumberText(static_cast<int>(page)) + ".tti";
}

std::string PageFilePath(int64_t page) {
    return InserterSettings.ttiFolder + PageFileName(page);
}

}  // namespace

void ReadInserterConfig() {
    InserterSettings = InserterSettingsData();
    // The folder may have changed: what the writer kept of earlier writes goes, in turn.
    InserterBatch forget;
    forget.forget = true;
    QueueInserterBatch(std::move(forget));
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

void AppendPageNumber(std::string& out, int64_t page) {
    if (page < 0 || page > 0xFFF) {
        out += PageNumberText(static_cast<int>(page));
        return;
    }
    // The three digits straight in: a run writes seven page numbers a subpage.
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char digits[3] = {kHex[(page >> 8) & 15], kHex[(page >> 4) & 15], kHex[page & 15]};
    out.append(digits, 3);
}

void AppendZeroPadded(std::string& out, int64_t n, size_t width) {
    char digits[24];
    const size_t length =
        static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    if (length < width) out.append(width - length, '0');
    out.append(digits, length);
}

// A loaded subpage's kept lines brought up to date with its Level 2.5 state and links, before
// they go into its .tti lines.
void RefreshKeptLines(TeletextPage& buffer) {
    if ((buffer.level25 != 0 && buffer.keptLines.empty()) || buffer.enhancementLinesStale)
        WriteEnhancementLines(buffer);
    const int64_t links[4] = {buffer.gpopPage, buffer.popPage, buffer.gdrcsPage, buffer.drcsPage};
    for (int k = 0; k < 4; ++k)
        if (links[k] != 0) SetLevel25Link(buffer, k, links[k]);
}

// True when RefreshKeptLines would leave the subpage as it is: one the store holds can then be
// coded where it stands, without a copy.
bool KeptLinesCurrent(const TeletextPage& p) {
    return !((p.level25 != 0 && p.keptLines.empty()) || p.enhancementLinesStale) &&
           p.gpopPage == 0 && p.popPage == 0 && p.gdrcsPage == 0 && p.drcsPage == 0;
}

// One subpage's lines of the .tti file, its kept lines current.
void AppendTtiSubpage(std::string& out, const TeletextPage& buffer, int64_t page, int64_t i,
                      int64_t count) {
    if (i == 0) {
        out += "DE,";
        out += buffer.description;
        out += "\r\nCT,";
        out += std::to_string(buffer.cycleSeconds);
        out += ",T\r\n";
    }
    out += "PN,";
    AppendPageNumber(out, page);
    AppendZeroPadded(out, i + 1, 2);
    out += "\r\nSC,";
    AppendZeroPadded(out, count == 1 ? 0 : i + 1, 4);
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int word = TtiStatusWord(buffer.language);  // 0x8000 and three bits: four digits
    const char status[] = {'\r',
                           '\n',
                           'P',
                           'S',
                           ',',
                           kHex[(word >> 12) & 15],
                           kHex[(word >> 8) & 15],
                           kHex[(word >> 4) & 15],
                           kHex[word & 15],
                           '\r',
                           '\n'};
    out.append(status, sizeof status);
    if (buffer.pageFunction != 0) {
        out += "PF,";
        out += std::to_string(buffer.pageFunction);
        out += "\r\n";
    }
    for (const std::string& kept : buffer.keptLines) {
        out += kept;
        out += "\r\n";
    }
    for (int row = 1; row < kPageRows; ++row) {
        AppendTtiRowLine(out, buffer, row);
    }
    out += "FL";
    for (int64_t link : buffer.fastext) {
        out += ',';
        if (link == 0)
            out += "8FF";
        else
            AppendPageNumber(out, link);
    }
    out += "\r\n";
}

// True when the index holds subpages 0 .. n-1 of the page's n records, as a load of each finds.
bool AllSubpagesInPlace(const StoredPageRecords& s) {
    if (s.records != static_cast<int64_t>(s.subpages.size())) return false;
    return std::find(s.subpages.begin(), s.subpages.end(), nullptr) == s.subpages.end();
}

}  // namespace

void WriteInserterTti(int64_t page, int64_t count, const std::string& path) {
    std::string out;
    for (int64_t i = 0; i < count; ++i) {
        if (LoadPageForDisplay(page, i, SharedPageBuffer, kGuestLevel) < 1) return;
        RefreshKeptLines(SharedPageBuffer);
        AppendTtiSubpage(out, SharedPageBuffer, page, i, count);
    }
    InserterBatch batch;
    batch.files.push_back({path, std::move(out), true});
    QueueInserterBatch(std::move(batch));
}

int64_t WriteInserterOutput() {
    const InserterSettingsData& s = InserterSettings;
    std::vector<int64_t> pages;
    VisiblePageNumbers(pages, kGuestLevel, true);
    // Each page is found through one index of the store, not a walk of it per subpage: a full
    // run is on the main loop.
    const PageStoreIndex stored = IndexPageStore();
    const bool stream = !s.t42Path.empty(), folder = !s.ttiFolder.empty();
    // Buffers come back from the writer to be filled again: a fresh stream of a few megabytes is
    // new memory the kernel must clear page by page each time.
    std::vector<std::string> spare;
    std::string packets;
    TakeSpareInserterBuffers(spare, packets);
    packets.clear();
    if (stream) {
        // About 28 packets a subpage and three subpages a page: the stream grows in place.
        packets.reserve(pages.size() * 3 * 28 * sizeof(T42Packet));
        WriteBroadcastPacket(packets);
        for (int magazine = 1; magazine <= 8; ++magazine)
            WriteMagazineTable(packets, magazine % 8, pages, stored);
    }
    // The files go to the writer thread a batch at a time, so the loop codes the next pages
    // while the last ones are written; the stream goes last, after every page of the run.
    InserterBatch batch;
    batch.folder = s.ttiFolder;
    batch.endsRun = false;
    std::vector<TeletextPage> live;
    TeletextPage header;  // row 0 of a subpage coded where the store holds it
    // Every header of the run shows one clock reading: converting it to local time is dearer
    // than making the row.
    const int64_t now = NowSeconds();
    int64_t count = 0;
    for (int64_t page : pages) {
        // A live page's subpages are built together (the directory lists the store once). A
        // stored one a guest may see, with every subpage in its place, is coded from the store's
        // records; any other is loaded a subpage at a time.
        const bool isLive = IsLivePage(page);
        const StoredPageRecords* records = nullptr;
        if (!isLive) {
            const auto found = stored.find(page);
            if (found != stored.end() && kGuestLevel >= found->second.accessLevel &&
                AllSubpagesInPlace(found->second))
                records = &found->second;
        }
        int64_t n = 0;
        if (isLive) {
            BuildLiveSubpages(page, live);
            n = static_cast<int64_t>(live.size());
        } else if (records != nullptr) {
            n = records->records;
        } else {
            n = LoadPageForDisplay(stored, page, 0, SharedPageBuffer, kGuestLevel);
        }
        if (n < 1) continue;
        ++count;
        std::string tti;
        if (folder && !spare.empty()) {
            tti.swap(spare.back());
            spare.pop_back();
            tti.clear();
        }
        for (int64_t i = 0; i < n; ++i) {
            // Each subpage is made once and goes to both forms.
            const TeletextPage* subpage = nullptr;
            TeletextPage* copy = nullptr;  // one whose kept lines may be brought up to date
            const char* headerRow = nullptr;
            if (isLive) {
                copy = &live[static_cast<size_t>(i)];
                WritePageHeader(*copy, page, i, n, now);
            } else if (records != nullptr &&
                       KeptLinesCurrent(*records->subpages[static_cast<size_t>(i)])) {
                subpage = records->subpages[static_cast<size_t>(i)];
                if (stream) {
                    WritePageHeader(header, page, i, n, now);
                    headerRow = header.cells.data();
                }
            } else {
                if (records != nullptr || i > 0)
                    LoadPageForDisplay(stored, page, i, SharedPageBuffer, kGuestLevel);
                copy = &SharedPageBuffer;
            }
            if (copy != nullptr) subpage = copy;
            if (stream) WriteSubpagePackets(packets, *subpage, i, n, headerRow);
            if (!folder) continue;
            if (copy != nullptr) RefreshKeptLines(*copy);
            AppendTtiSubpage(tti, *subpage, page, i, n);
        }
        if (folder) {
            batch.files.push_back({PageFileName(page), std::move(tti), true});
            if (batch.files.size() >= kFilesPerBatch) {
                QueueInserterBatch(std::move(batch));
                batch = InserterBatch();
                batch.folder = s.ttiFolder;
                batch.endsRun = false;
            }
        }
        if (stream && count % kBroadcastEvery == 0) WriteBroadcastPacket(packets);
    }
    // rename(2) over the old stream replaces it in one step: a reader has the old file or the
    // new one, never neither.
    if (stream) batch.files.push_back({s.t42Path, std::move(packets), false});
    batch.endsRun = true;  // queued even when empty: it closes the run's folder
    if (folder || stream) QueueInserterBatch(std::move(batch));
    return count;
}
