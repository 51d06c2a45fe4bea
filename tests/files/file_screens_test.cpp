// The file screens driven through a test node: the lists and their columns, the ways back,
// the download menu's lines, the upload-name rules and the transfer prompts.
#include "files/file_screens.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/screen_states.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "files/web_links.h"
#include "messages/reader_fixture.h"
#include "platform/files.h"
#include "support/temp_folder.h"
#include "teletext/page_store.h"

namespace {

// Adds a temporary files folder to the reader fixture, with helpers that fill it and put a caller
// straight on a file list. The folder goes into the global BoardSettings, so each test has to
// leave those settings as it found them.
class FileScreenTest : public ReaderTest {
  protected:
    TempFolder files;
    void SetUp() override {
        ReaderTest::SetUp();
        ASSERT_FALSE(files.path.empty());
        // Set after the base set-up, so nothing done there can replace it. The value ends in a
        // slash, and the screen for an empty folder shows it that way.
        BoardSettings.files_dir = files.path + "/";
    }
    void TearDown() override {
        // Puts all settings back to their defaults, or later tests would look for a folder that is
        // already gone.
        BoardSettings = BoardSettingsData();
        ReaderTest::TearDown();
    }
    void Area(const std::string& name, const std::string& areaTxt = "") {
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on and
        // may fail again further down.
        ASSERT_TRUE(MakeFolders(files.path + "/" + name));
        // Without text no area.txt is written, which gives an area with default rights and no
        // description.
        if (!areaTxt.empty()) {
            ASSERT_TRUE(WriteWholeFile(files.path + "/" + name + "/area.txt", areaTxt));
        }
    }
    void File(const std::string& area, const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(WriteWholeFile(files.path + "/" + area + "/" + name, bytes));
    }
    // Skips the area list by setting farea by hand, which the list state needs in order to know
    // its area. So it has to be set before GoToState. The level is the one given here, whatever
    // AddUser stored.
    Node& AtFileList(int64_t user, int64_t level, const std::string& area) {
        Node& n = Caller(user, level);
        n.vars["farea"] = area;
        GoToState(n, kStateFilesList);
        return n;
    }
};

TEST_F(FileScreenTest, AreaListHonoursLevelsAndScreenWidth) {
    Area("General", "Everything goes here\n");
    Area("Members", "For members\nlevel = 50\n");
    File("General", "a.txt", "1");
    File("General", "b.txt", "2");
    const int64_t bob = AddUser("Bob", 20);
    const int64_t ann = AddUser("Ann", 50);

    Node& low = Caller(bob, 20);
    GoToState(low, kStateFiles);
    std::string s = Screen(low);
    EXPECT_NE(s.find("  1  General                 2 files  Everything goes here"),
              std::string::npos)
        << s;
    // Bob's level of 20 is below the 50 the area asks for, so the area has no row at all.
    EXPECT_EQ(s.find("Members"), std::string::npos);
    EXPECT_NE(s.find("Area number, Enter to go back: "), std::string::npos);

    Node& high = Caller(ann, 50);
    // The width is set before the state is entered, so that the screen is drawn for 40 columns.
    high.cols = 40;
    GoToState(high, kStateFiles);
    s = Screen(high);
    EXPECT_NE(s.find("  2  Members                 0 files  \n"), std::string::npos) << s;
    EXPECT_EQ(s.find("For members"), std::string::npos);  // no room for descriptions
    // The screen leaves the number of areas and the name behind each number in the node's vars.
    // The area picked by key is then found in farea.
    EXPECT_EQ(Var(high, "fareas"), "2");
    EXPECT_EQ(Var(high, "farea2"), "Members");

    Key(high, "2");
    EXPECT_EQ(high.state, kStateFilesList);
    EXPECT_EQ(Var(high, "farea"), "Members");
    // Nothing, zero, one past the last of two areas and a letter all lead to the main menu. Each
    // key leaves the state, so the loop enters it again every time.
    for (const char* typed : {"", "0", "3", "x"}) {
        GoToState(high, kStateFiles);
        Key(high, typed);
        EXPECT_EQ(high.state, kStateMainMenu) << "typed '" << typed << "'";
    }
}

TEST_F(FileScreenTest, NoAreasNamesTheFolder) {
    // No area was made, so the files folder exists but is empty.
    Node& n = Caller(0, 10);
    GoToState(n, kStateFiles);
    EXPECT_NE(Screen(n).find("There are no file areas yet. (The sysop makes folders in " +
                             files.path + "/)"),
              std::string::npos);
}

TEST_F(FileScreenTest, FileListColumnsUploadKeyAndWaysBack) {
    Area("General");
    // 1536 bytes / 1024 = 1.5, shown as "1.5K" in the size column.
    File("General", "notes.txt", std::string(1536, 'n'));
    File("General", "FILES.BBS", "NOTES.TXT  A long description that goes on and on for a while\n");
    const int64_t bob = AddUser("Bob", 20);
    Node& n = AtFileList(bob, 20, "General");
    std::string s = Screen(n);
    // The date the listing read (the same stat call as the screen's, whatever the clock does).
    std::vector<FileEntry> listed;
    ListAreaFiles("General", listed);
    // FILES.BBS lies in the same folder but is not listed, so notes.txt is the only entry and has
    // number 1.
    ASSERT_EQ(listed.size(), 1u);
    // It is the file's time: read here the way the listing reads it (fstatat in the open
    // folder), since a clock tool may shift a stat reading and an fstatat one differently.
    DIR* folder = opendir((files.path + "/General").c_str());
    ASSERT_NE(folder, nullptr);
    struct stat st {};
    const int read = fstatat(dirfd(folder), "notes.txt", &st, 0);
    closedir(folder);
    ASSERT_EQ(read, 0);
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec);
    // The listing's date already has the local offset added. That is why it goes to
    // SplitLocalSeconds as it is, without adding the offset a second time.
    EXPECT_EQ(listed[0].date, mtime + LocalOffsetSeconds(mtime));
    LocalTime t = SplitLocalSeconds(listed[0].date);
    char date[16];
    // Day, month and the last two digits of the year, so 2031 would give 31.
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", t.day, t.month, t.year % 100);
    EXPECT_NE(s.find("  #  Name                  Size  Date      Description"), std::string::npos);
    EXPECT_NE(s.find(std::string("  1  notes.txt              1.5K  ") + date +
                     "  A long description that goes on "),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("File number to download, U upload, Enter to go back: "), std::string::npos);

    Node& guest = AtFileList(0, 10, "General");
    // AtFileList has already drawn the list at the default width, so the state is entered once
    // more after the change.
    guest.cols = 40;
    GoToState(guest, kStateFilesList);
    s = Screen(guest);
    EXPECT_NE(s.find("  A long des\n"), std::string::npos) << s;  // never under 10 characters
    EXPECT_NE(s.find("File number to download, Enter to go back: "), std::string::npos);
    Key(guest, "u");
    EXPECT_EQ(guest.state, kStateFilesList);  // no upload right: the list again
    // With one file, "2" is just past the end. These inputs go back to the area list, unlike the
    // "u" above, which stays on the file list.
    for (const char* typed : {"", "0", "2", "-1"}) {
        GoToState(guest, kStateFilesList);
        Key(guest, typed);
        EXPECT_EQ(guest.state, kStateFiles) << "typed '" << typed << "'";
    }

    Node& web = AtFileList(bob, 20, "General");
    // Bob may upload here by level, so the refusal below comes from the kind of connection alone.
    web.connKind = kConnWebTerminal;
    Screen(web);
    Key(web, "U");
    EXPECT_NE(Screen(web).find("The web terminal can't do XMODEM: use a telnet program (SyncTERM, "
                               "NetRunner, ...)."),
              std::string::npos);
}

TEST_F(FileScreenTest, DownloadMenuOffersWhatFitsTheFileAndTerminal) {
    Area("General");
    File("General", "art.ans", "x");
    File("General", "pack.zip", "x");
    const int64_t bob = AddUser("Bob", 20);
    Node& n = AtFileList(bob, 20, "General");
    Screen(n);
    // The list is sorted by name, so 1 is art.ans and 2 is pack.zip.
    Key(n, "1");
    std::string s = Screen(n);
    EXPECT_EQ(n.state, kStateFilesDownload);
    EXPECT_EQ(Var(n, "dlName"), "art.ans");
    for (const char* line :
         {"Download art.ans by:", " [Z] ZMODEM (most terminal programs start it by themselves)",
          " [Y] YMODEM", " [K] XMODEM-1K", " [X] XMODEM (CRC)", " [V] look at it here",
          " [Q] neither "})
        EXPECT_NE(s.find(line), std::string::npos) << line << " in\n" << s;
    EXPECT_NE(s.find("[W]"), std::string::npos);  // the web server serves /dl/ links
    Key(n, "q");
    EXPECT_EQ(n.state, kStateFilesList);

    Screen(n);
    Key(n, "2");
    s = Screen(n);
    // A zip file can't be looked at on screen, so the choice is missing. Typing V anyway has to
    // leave the caller on the menu.
    EXPECT_EQ(s.find("[V]"), std::string::npos);
    Key(n, "V");
    EXPECT_EQ(n.state, kStateFilesDownload);

    Node& web = AtFileList(bob, 20, "General");
    web.connKind = kConnWebTerminal;
    Screen(web);
    Key(web, "1");
    s = Screen(web);
    // A search for "ZMODEM" is enough to show that the transfer lines are gone. The file is the
    // same art.ans that had them above.
    EXPECT_EQ(s.find("ZMODEM"), std::string::npos);
    Key(web, "Z");
    EXPECT_EQ(web.state, kStateFilesDownload);  // the transfer keys do nothing there
}

TEST_F(FileScreenTest, ViewShowsTheFileThenPressAKey) {
    Area("General");
    File("General", "read.txt", "Hello from the file\n");
    Node& n = AtFileList(AddUser("Bob", 20), 20, "General");
    Key(n, "1");
    Screen(n);
    Key(n, "v");
    // Showing the file is spread over the node's steps. Five of them are enough here to send it
    // and reach the pause.
    for (int i = 0; i < 5; ++i) harness.Step(n);
    // Some of the output may have gone to the connection while the rest still waits in the node,
    // so both parts are joined before searching.
    std::string seen = harness.Sent(n.connection) + NodeHarness::Pending(n);
    EXPECT_NE(seen.find("Hello from the file"), std::string::npos) << seen;
    EXPECT_EQ(n.state, kStatePause);
}

// With sixel, .ans and .tti files are drawn as pictures (the page store left as it was); the
// picture note is offered for exactly those kinds. Without sixel a .tti page is drawn as text.
TEST_F(FileScreenTest, ViewDrawsPicturesWhereTheTerminalHasSixel) {
    Area("General");
    File("General", "art.ans", "\x1b[1;33mArt\r\n");
    File("General", "info.nfo", "Plain info\n");
    // A small teletext page. Loading it for display could leave it in the global page store, which
    // is why the store's size is compared after each case.
    File("General", "page.tti", "DE,A page\r\nPN,12300\r\nOL,1,Hello teletext\r\n");
    const size_t storeBefore = PageStore.size();
    const int64_t bob = AddUser("Bob", 20);
    // Numbers follow the sorted list: 1 art.ans, 2 info.nfo, 3 page.tti. ESC P starts a sixel
    // picture, so its absence shows that a file was sent as text, and missing text shows that the
    // picture replaced it.
    struct Case {
        int number;
        bool sixel;
        bool note;
        std::string seen, notSeen;
    } const cases[] = {
        {1, true, true, "\x1bP0;1;0q\"1;1;640;16", "Art"},
        {1, false, false, "Art", "\x1bP"},
        {2, true, false, "Plain info", "\x1bP"},
        {3, true, true, "\x1bP0;1;0q\"1;1;", "Hello"},
        {3, false, false, "Hello teletext", "\x1bP"},
    };
    for (const Case& c : cases) {
        Node& n = AtFileList(bob, 20, "General");
        // Set before the file is picked, because the note in the menu depends on it as much as the
        // drawing does.
        if (c.sixel) n.vars["sixel"] = "1";
        Screen(n);
        Key(n, std::to_string(c.number));
        const std::string menu = Screen(n);
        EXPECT_EQ(menu.find("look at it here (as a picture)") != std::string::npos, c.note)
            << c.number << menu;
        Key(n, "V");
        for (int i = 0; i < 5; ++i) harness.Step(n);
        const std::string seen = harness.Sent(n.connection) + NodeHarness::Pending(n);
        EXPECT_NE(seen.find(c.seen), std::string::npos)
            << c.number << " " << c.sixel << seen.substr(0, 300);
        EXPECT_EQ(seen.find(c.notSeen), std::string::npos) << c.number << " " << c.sixel;
        EXPECT_EQ(n.state, kStatePause);
        // Checked in each round, so a page left behind is reported for the file that caused it.
        EXPECT_EQ(PageStore.size(), storeBefore);
    }
}

TEST_F(FileScreenTest, UploadNamesAndTheirRefusals) {
    Area("General");
    File("General", "Taken.zip", "x");
    // Has the same name as one of the accepted cases, to show that only files block a name.
    ASSERT_TRUE(MakeFolders(files.path + "/General/folder"));
    const int64_t bob = AddUser("Bob", 20);
    // Forty characters pass and 41 don't. A leading dot, an inner space, a non-ASCII letter and a
    // slash are refused, as are the names of the two list files in any case. An existing file also
    // blocks its name in other capitals.
    struct Case {
        std::string name;
        const char* message;  // nullptr: accepted
    } const cases[] = {
        {"a_b-c.1", nullptr},
        {"x", nullptr},
        {std::string(40, 'n'), nullptr},
        {"  padded.txt  ", nullptr},
        {"folder", nullptr},  // a sub-folder is not a file
        {std::string(41, 'n'), "That name can't be used."},
        {".x", "That name can't be used."},
        {"a b", "That name can't be used."},
        {"caf\xC3\xA9", "That name can't be used."},
        {"../up", "That name can't be used."},
        {"FILES.BBS", "That name can't be used."},
        {"Area.Txt", "That name can't be used."},
        {"taken.ZIP", "There's a file called that already."},
    };
    for (const Case& c : cases) {
        Node& n = AtFileList(bob, 20, "General");
        // The command is taken with spaces around it and in small letters.
        Key(n, " u ");
        ASSERT_EQ(n.state, kStateFilesUploadName);
        Screen(n);
        Key(n, c.name);
        std::string s = Screen(n);
        if (c.message == nullptr) {
            EXPECT_EQ(n.state, kStateFilesUploadDesc) << c.name;
            // The name is stored without its outer spaces: "  padded.txt  " becomes "padded.txt".
            EXPECT_EQ(Var(n, "ulName"), TrimSpaces(c.name));
            EXPECT_NE(s.find("Describe it: "), std::string::npos);
        } else {
            // After a refusal the caller stays at the name prompt, which is shown again along with
            // the reason.
            EXPECT_EQ(n.state, kStateFilesUploadName) << c.name;
            EXPECT_NE(s.find(c.message), std::string::npos) << c.name;
            EXPECT_NE(s.find("Name for the file: "), std::string::npos);
        }
    }
    Node& n = AtFileList(bob, 20, "General");
    Key(n, "U");
    // Spaces alone count as an empty answer and lead back to the list, with no message about the
    // name.
    Key(n, "   ");
    EXPECT_EQ(n.state, kStateFilesList);
}

TEST_F(FileScreenTest, DescriptionAndProtocolPrompts) {
    Area("General");
    Node& n = AtFileList(AddUser("Bob", 20), 20, "General");
    Key(n, "U");
    Key(n, "new.zip");
    // Escape at the description drops the upload, so the next part has to start over with U and
    // the name.
    Key(n, "\x1b");
    EXPECT_EQ(n.state, kStateFilesList);

    Key(n, "U");
    Key(n, "new.zip");
    Key(n, "  Tabs\tand\x07 bells  ");
    // Control characters are removed and not replaced: the tab between "Tabs" and "and" leaves no
    // space, while the typed space before "bells" stays. Outer spaces are trimmed.
    EXPECT_EQ(Var(n, "ulDesc"), "Tabsand bells");
    EXPECT_EQ(n.state, kStateFilesUploadProtocol);
    EXPECT_NE(Screen(n).find("Send it by ZMODEM, YMODEM or XMODEM?"), std::string::npos);
    Key(n, "k");
    EXPECT_EQ(n.state, kStateFilesUploadProtocol);  // not offered for uploads
    Key(n, "y");
    EXPECT_NE(Screen(n).find("Start your YMODEM upload now. (Ctrl-X a few times to cancel.)"),
              std::string::npos);
    EXPECT_FALSE(PathExists(files.path + "/General/new.zip"));  // nothing made before the transfer
}

TEST(WebLinkTest, TokensTableAndLinkText) {
    // A fixed clock makes the expiry times below exact.
    SetTestNowSeconds(5000);
    std::string a = WebLinkToken(), b = WebLinkToken();
    EXPECT_EQ(a.size(), 24u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);

    DownloadLinkTable.clear();
    // An entry is the expiry time in seconds, a bar and the path. At 5000 this one is long past,
    // and the next expires in this very second.
    DownloadLinkTable["old"] = "4000|/x";
    DownloadLinkTable["edge"] = "5000|/y";
    std::string t = AddDownloadLink("files/General/a b.zip");
    ASSERT_EQ(t.size(), 24u);
    EXPECT_EQ(DownloadLinkTable.size(), 1u);  // the expired ones were swept
    // The link lasts half an hour: 5000 + 1800 = 6800.
    EXPECT_EQ(DownloadLinkTable[t], "6800|files/General/a b.zip");
    SetTestNowSeconds(6799);
    // Still valid one second before its time, and gone at 6800 itself, since an entry expires when
    // the clock reaches its time.
    SweepExpiredLinks(DownloadLinkTable, 6799);
    EXPECT_EQ(DownloadLinkTable.size(), 1u);
    SweepExpiredLinks(DownloadLinkTable, 6800);
    EXPECT_TRUE(DownloadLinkTable.empty());
    // Ends the fixed time, so that later tests don't run with the clock standing at 6799.
    SetTestNowSeconds(-1);

    // The percent sign is itself encoded, so a name that contains one comes back unchanged when
    // the link is decoded.
    EXPECT_EQ(PercentEncodeLink("a b%c.zip"), "a%20b%25c.zip");
    // The slash has to stay, as it separates the folders in a link. These other marks are left
    // alone too.
    EXPECT_EQ(PercentEncodeLink("-_.~!*'();/?:@&=$,#"), "-_.~!*'();/?:@&=$,#");
    // A UTF-8 character is encoded byte by byte. The plus sign is encoded although the marks above
    // are not, since some decoders read it as a space.
    EXPECT_EQ(PercentEncodeLink("\xC3\xA9+\""), "%C3%A9%2B%22");
}

}  // namespace
