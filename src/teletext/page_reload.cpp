// ReloadPages and the folder watch: the whole store rebuilt from the pages folder, the schedule
// and the feed pages, and a signature of the folder and the rules in force compared every five
// seconds.
#include "teletext/page_reload.h"

#include "authoring/feed_pages.h"
#include "core/log.h"
#include "core/settings.h"
#include "platform/files.h"
#include "teletext/enhancements.h"
#include "teletext/page_store.h"
#include "teletext/schedule.h"
#include "teletext/tti_file.h"

namespace {
// Rebuilds PageStore in a fixed order: files, sort, enhancements, schedule, feed pages.
// ReloadPages then keeps the resulting signature here, and CheckPagesFolder reloads when a fresh
// signature differs. Feed pages go in last because AddFeedPages looks at what the store already
// holds.
std::string lastSignature;
}  // namespace

void CopyLiveEntryToPage(const TeletextPage& made, TeletextPage& record) {
    ClearPage(record, made.page, made.subpage);
    // A made page without a full grid leaves the record with the blank cells from ClearPage.
    if (made.cells.size() == record.cells.size()) record.cells = made.cells;
    record.description = made.description;
    record.cycleSeconds = made.cycleSeconds;
    record.accessLevel = 10;
    record.fastext = made.fastext;
}

void AddFeedPages() {
    FeedPageNumbers.clear();
    for (const TeletextPage& made : FeedPageList) {
        // A number already stored from elsewhere keeps its place and the feed page is dropped.
        // Numbers added by this loop are let through, so a feed page with three subpages gets all
        // three.
        if (CountSubpages(made.page) > 0 && !FeedPageNumbers.count(made.page)) continue;
        PageStore.emplace_back();
        CopyLiveEntryToPage(made, PageStore.back());
        FeedPageNumbers.insert(made.page);
    }
    // The new records sit at the end until this sort, and CountPages and VisiblePageNumbers need
    // equal numbers side by side.
    SortPageStore();
}

std::string PagesFolderSignature() {
    const std::string& folder = BoardSettings.pages_dir;
    std::string signature;
    for (const std::string& name : ListFolder(folder, "*.tti")) {
        const FileFacts facts = StatFile(folder + name);
        signature += name;
        signature += ':';
        signature += std::to_string(facts.folder ? 0 : facts.size);
        signature += ':';
        // An edit that keeps the file's size still changes the signature through its time.
        signature += std::to_string(facts.modifiedNanos);
        signature += ';';
    }
    return signature + ScheduleSignature();
}

void ReloadPages() {
    // Stays false while the store is empty or partly filled, and turns true once the files are
    // read and sorted.
    PageStoreComplete = false;
    ClearPageStore();
    const std::string& folder = BoardSettings.pages_dir;
    int64_t pages = 0, files = 0;
    for (const std::string& name : ListFolder(folder, "*.tti")) {
        if (IsFolder(folder + name)) continue;
        pages += ReadTtiFile(folder + name);
        ++files;
    }
    SortPageStore();
    PageStoreComplete = true;
    for (TeletextPage& page : PageStore)
        if (page.popPage != 0 || page.gpopPage != 0) ApplyEnhancements(page);
    ApplySchedule();
    AddFeedPages();
    lastSignature = PagesFolderSignature();
    LogLine("teletext: " + std::to_string(pages) + " pages from " + std::to_string(files) +
            " files in " + folder);
}

void CheckPagesFolder() {
    if (PagesFolderSignature() != lastSignature) ReloadPages();
}
