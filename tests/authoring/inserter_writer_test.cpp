// The inserter's writer thread: a run's files land whole and in order, each renamed into place
// from a temporary, and a rewrite handed over right after a run is not overtaken by it.
#include "authoring/inserter_writer.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "authoring/inserter.h"
#include "core/settings.h"
#include "platform/files.h"
#include "support/e2e.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"

namespace {

struct InserterWriter : ::testing::Test {
    TempDb temp;
    std::string folder;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ClearPageStore();
        folder = temp.dir.string() + "/out/";
        BoardSettings.iniPath = temp.dir.string() + "/orvik.ini";
        std::ofstream(BoardSettings.iniPath)
            << "[inserter]\ntti_folder = " << folder << "\nt42 = " << folder << "service.t42\n";
        ReadInserterConfig();
        // More pages than the writer is handed at a time, so a run goes over in several batches.
        for (int i = 0; i < 200; ++i) {
            PageStore.emplace_back();
            ClearPage(PageStore.back(), 0x300 + i, 0);
            WriteTextToPage(PageStore.back(), 1, 0, "Page " + std::to_string(i));
        }
        SortPageStore();
    }
    void TearDown() override {
        FinishInserterWrites();
        ClearPageStore();
        InserterSettings = InserterSettingsData();
    }
    static std::string FileName(int64_t page) {
        char text[16];
        std::snprintf(text, sizeof text, "P%03X.tti", static_cast<unsigned>(page));
        return text;
    }
};

TEST_F(InserterWriter, ARunsFilesLandInOrderEachRenamedFromATemporary) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    const int64_t count = WriteInserterOutput();
    FinishInserterWrites();

    std::vector<std::string> renamedIn, closedAfterWriting;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            (e->mask & IN_MOVED_TO ? renamedIn : closedAfterWriting).emplace_back(e->name);
            at += sizeof(inotify_event) + e->len;
        }
    ::close(watch);

    std::vector<int64_t> pages;
    VisiblePageNumbers(pages, 10, true);
    ASSERT_EQ(count, static_cast<int64_t>(pages.size()));
    std::vector<std::string> expected;
    for (int64_t page : pages) expected.push_back(FileName(page));
    expected.push_back("service.t42");  // the stream last, after every page of the run
    EXPECT_EQ(renamedIn, expected);
    // Written only under temporary names, none left behind.
    EXPECT_EQ(closedAfterWriting.size(), expected.size());
    for (const std::string& name : closedAfterWriting)
        EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.ends_with(".tti") || name == "service.t42") << name;
        ++files;
    }
    EXPECT_EQ(files, expected.size());
}

TEST_F(InserterWriter, ARewriteRightAfterARunIsNotOvertaken) {
    TeletextPage& page = *FindSubpage(0x3C7, 0);
    const std::string path = folder + FileName(0x3C7);
    WriteInserterOutput();  // handed over, not waited for
    ClearRow(page, 1);
    WriteTextToPage(page, 1, 0, "Rewritten");
    const int64_t n = LoadPageForDisplay(0x3C7, 0, SharedPageBuffer, 10);
    ASSERT_EQ(n, 1);
    WriteInserterTti(0x3C7, n, path);
    FinishInserterWrites();
    EXPECT_NE(ReadTextFile(path).find("OL,1,Rewritten"), std::string::npos);

    // The next runs go by what the rewrite left: unchanged, then edited back.
    WriteInserterOutput();
    FinishInserterWrites();
    EXPECT_NE(ReadTextFile(path).find("OL,1,Rewritten"), std::string::npos);
    ClearRow(page, 1);
    WriteTextToPage(page, 1, 0, "Page 199");
    WriteInserterOutput();
    FinishInserterWrites();
    EXPECT_NE(ReadTextFile(path).find("OL,1,Page 199"), std::string::npos);
}

}  // namespace
