// The file-area model over fixture folders: area.txt settings, FILES.BBS descriptions, listing
// order and hidden names, access rights, public files and padded names.
#include "files/file_areas.h"

#include <filesystem>

#include "files_fixture.h"

namespace {

// Joins the names in list order, so one comparison checks order, spelling and missing or extra
// entries together.
std::string Names(const std::vector<FileEntry>& files) {
    std::string out;
    for (const FileEntry& f : files) out += (out.empty() ? "" : ",") + f.name;
    return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

TEST_F(FileAreaTest, AreaTxtFirstLineIsAlwaysTheDescription) {
    // The first line looks like a setting but is still the description. So level is 70 from the
    // second line, not 50.
    Area("a", "level = 50\r\nlevel=70\r\n");
    // One file for several rules: the byte order mark and outer spaces are dropped from the
    // description, a line without an equals sign is skipped, and spaces around key and value are
    // ignored.
    Area("b",
         "\xEF\xBB\xBF  Demo files  \r\nnot a setting\r\n  Level =  30  \r\nlevel=90\r\n"
         "Group = staff\r\n");
    Area("c");
    EXPECT_EQ(FileAreaDescription("a"), "level = 50");
    EXPECT_EQ(ReadAreaSetting("a", "level", "0"), "70");
    EXPECT_EQ(FileAreaDescription("b"), "Demo files");
    EXPECT_EQ(ReadAreaSetting("b", "level", "0"), "30");  // the first matching line wins
    // The file says "Group", so keys are found without regard to case.
    EXPECT_EQ(ReadAreaSetting("b", "group", ""), "staff");
    // A setting that is not in the file gives the caller's default. So does an area without
    // area.txt, or one that doesn't exist.
    EXPECT_EQ(ReadAreaSetting("b", "upload_level", "20"), "20");
    EXPECT_EQ(FileAreaDescription("c"), "");
    EXPECT_EQ(ReadAreaSetting("c", "level", "0"), "0");
    EXPECT_EQ(ReadAreaSetting("missing", "level", "7"), "7");
}

TEST_F(FileAreaTest, FilesBbsCommentsContinuationsLaterLineAndCase) {
    Area("a");
    File("a", "README.TXT");
    File("a", "demo.zip");
    File("a", "plain.bin");
    // Names match without case, an indented line is not joined to the one before it, and a later
    // line for the same file replaces the earlier one. The line for gone.zip makes no entry, since
    // the list comes from the folder.
    File("a", "FILES.BBS",
         "; a comment line\r\n"
         "readme.txt   First words\r\n"
         " continuation adds nothing\r\n"
         "\r\n"
         "DEMO.ZIP     Old text\r\n"
         "demo.zip     New text   \r\n"
         "gone.zip     Not in the folder\r\n");
    std::vector<FileEntry> list;
    ListAreaFiles("a", list);
    // The spelling shown is the folder's own: README.TXT, though the description line says
    // readme.txt.
    ASSERT_EQ(Names(list), "demo.zip,plain.bin,README.TXT");
    EXPECT_EQ(list[0].description, "New text");
    EXPECT_EQ(list[0].size, 1);
    EXPECT_EQ(list[1].description, "");
    EXPECT_EQ(list[2].description, "First words");
}

TEST_F(FileAreaTest, FilesBbsInAnyCaseAndEncodingAndEditsSeen) {
    // Without FILES.BBS in capitals the first name in byte order that matches without case.
    Area("lower");
    File("lower", "a.zip");
    File("lower", "files.bbs", "A.ZIP  From files.bbs\n");
    // Capital F (0x46) comes before small f (0x66) in byte order, so this file is the one read
    // when both exist.
    File("lower", "Files.Bbs", "A.ZIP  From Files.Bbs\n");
    std::vector<FileEntry> list;
    ListAreaFiles("lower", list);
    ASSERT_EQ(Names(list), "a.zip");
    EXPECT_EQ(list[0].description, "From Files.Bbs");
    // A line that is not UTF-8 is CP437, as such lists were written; UTF-8 lines beside it stay
    // UTF-8, even where their bytes would read as CP437 too.
    Area("old");
    File("old", "B.ZIP");
    File("old", "C.ZIP");
    File("old", "D.ZIP");
    File("old", "FILES.BBS",
         "B.ZIP  Caf\x82 \xB3 box \xC9\xCD\xBB\r\nC.ZIP\r\nD.ZIP  Caf\xC3\xA9\r\n");
    ListAreaFiles("old", list);
    ASSERT_EQ(Names(list), "B.ZIP,C.ZIP,D.ZIP");
    // The lone 0x82 byte makes the line invalid as UTF-8, so all of it is read as CP437: 0x82 is
    // the e-acute, 0xB3 the vertical bar, and 0xC9 0xCD 0xBB the piece of double frame.
    EXPECT_EQ(list[0].description, "Caf\u00e9 \u2502 box \u2554\u2550\u2557");
    // A line with a name and nothing after it gives an empty description.
    EXPECT_EQ(list[1].description, "");
    EXPECT_EQ(list[2].description, "Caf\u00e9");
    // Each listing reads the folder and FILES.BBS afresh: a new description, a file's new size
    // and a new file show at once.
    File("old", "FILES.BBS", "B.ZIP  Rewritten\r\nC.ZIP  Now described\r\n");
    File("old", "C.ZIP", "longer");
    // A.ZIP sorts to the front, so B.ZIP and C.ZIP are at indexes 1 and 2 in the checks below.
    File("old", "A.ZIP");
    ListAreaFiles("old", list);
    ASSERT_EQ(Names(list), "A.ZIP,B.ZIP,C.ZIP,D.ZIP");
    EXPECT_EQ(list[1].description, "Rewritten");
    EXPECT_EQ(list[2].description, "Now described");
    // The six bytes of "longer" replace the file's first content.
    EXPECT_EQ(list[2].size, 6);
    // The listing by folder is the same list.
    std::vector<FileEntry> byFolder;
    ListFolderFiles(files.path + "/old", byFolder);
    ASSERT_EQ(Names(byFolder), Names(list));
    EXPECT_EQ(byFolder[2].date, list[2].date);
}

TEST_F(FileAreaTest, ListingOrderIgnoresCaseAndHidesSpecialNames) {
    Area("files");
    // The dot name, files.bbs and AREA.TXT must stay out of the list. A.TXT belongs between "a"
    // and "ab", because a full stop sorts before letters.
    for (const char* n : {"C.TXT", "b.txt", "A.TXT", "ab", "a", ".hidden", "files.bbs", "AREA.TXT",
                          "\xC3\x89t\xC3\xA9.txt", "\xC3\xA9z"})
        File("files", n);
    ASSERT_TRUE(MakeFolders(files.path + "/files/sub"));
    std::vector<FileEntry> list;
    ListAreaFiles("files", list);
    // É sorts as é; a folder is not a file.
    EXPECT_EQ(Names(list), "a,A.TXT,ab,b.txt,C.TXT,\xC3\x89t\xC3\xA9.txt,\xC3\xA9z");
    // The count of the list of areas is the same, links followed as the listing follows them.
    std::filesystem::create_symlink(files.path + "/files/sub", files.path + "/files/to_sub");
    // Of the three links only this one leads to a file. The link to a folder and the broken one
    // must be missing from both the list and the count.
    std::filesystem::create_symlink(files.path + "/files/a", files.path + "/files/to_a");
    std::filesystem::create_symlink(files.path + "/none", files.path + "/files/broken");
    ListAreaFiles("files", list);
    EXPECT_EQ(Names(list), "a,A.TXT,ab,b.txt,C.TXT,to_a,\xC3\x89t\xC3\xA9.txt,\xC3\xA9z");
    EXPECT_EQ(CountAreaFiles("files"), static_cast<int64_t>(list.size()));
    // The vector still holds the last listing, so this also shows that an unknown area empties it.
    ListAreaFiles("nowhere", list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(CountAreaFiles("nowhere"), 0);

    Area("Zeta");
    Area("alpha");
    Area(".secret");
    // A file lying directly in the files folder is not an area, and a folder whose name starts
    // with a dot is not shown as one.
    File("", "loose.txt");
    std::vector<std::string> areas;
    ListFileAreas(areas, 10, 0);
    EXPECT_EQ(JoinNames(areas), "alpha,files,Zeta");
}

TEST_F(FileAreaTest, RightsByLevelGroupAndUser) {
    const int64_t ann = AddUser("Ann", 50);
    const int64_t bob = AddUser("Bob", 50);
    Join(ann, "Staff");
    Area("open");
    Area("fifty", "Fifty\nlevel = 50\n");
    Area("staff", "Staff only\ngroup = staff\n");
    Area("guestup", "Anyone\nupload_level = 10\n");
    // Both upload conditions must hold: Bob has the level but not the group, and Ann at level 30
    // has the group but not the level. The plus sign in "+40" doesn't spoil the number, as Ann may
    // upload at 50.
    Area("crewup", "Crew uploads\nupload_group = staff\nupload_level = +40\n");
    // Seeing and uploading are checked apart. An area with no settings can be seen at level 10 but
    // needs level 20 for uploads, so 19 and 20 test both sides of that limit. User 0 is a guest.
    struct Case {
        const char* area;
        int64_t level, user;
        bool see, upload;
    } const cases[] = {
        {"open", 10, 0, true, false},     // a guest never uploads
        {"guestup", 10, 0, true, false},  // not even where upload_level is 10
        {"open", 20, bob, true, true},
        {"open", 19, bob, true, false},
        {"fifty", 20, bob, false, false},
        {"fifty", 50, bob, true, true},
        {"staff", 50, bob, false, false},
        {"staff", 50, ann, true, true},  // groups compare without case
        {"crewup", 50, bob, true, false},
        {"crewup", 50, ann, true, true},
        {"crewup", 30, ann, true, false},
        {"staff", 100, 0, true, true},  // level 100 sees and uploads everywhere
        {"fifty", 100, bob, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanSeeFileArea(c.area, c.level, c.user), c.see) << c.area << " " << c.level;
        EXPECT_EQ(CanUploadToArea(c.area, c.level, c.user), c.upload) << c.area << " " << c.level;
    }
    std::vector<std::string> areas;
    // At level 20 Bob loses "fifty" by level and "staff" by group. The areas with only upload
    // limits stay visible.
    ListFileAreas(areas, 20, bob);
    EXPECT_EQ(JoinNames(areas), "crewup,guestup,open");
    ListFileAreas(areas, 50, ann);
    EXPECT_EQ(JoinNames(areas), "crewup,fifty,guestup,open,staff");
    ListFileAreas(areas, -1, 0);  // unfiltered
    EXPECT_EQ(JoinNames(areas), "crewup,fifty,guestup,open,staff");
}

TEST_F(FileAreaTest, MissingFilesDirListsNothing) {
    BoardSettings.files_dir = files.path + "/absent/";
    // The old entry shows that the list is cleared even when the files folder doesn't exist.
    std::vector<std::string> areas{"stale"};
    ListFileAreas(areas, 100, 0);
    EXPECT_TRUE(areas.empty());
}

TEST_F(FileAreaTest, FindPublicFileNeedsExactNamesAndAGuestArea) {
    Area("Public");
    File("Public", "Demo.zip");
    File("Public", ".dot");
    // The level keeps guests out. Its file does exist, so the empty answers below come from the
    // rules and not from a missing file.
    Area("members", "Members\nlevel = 20\n");
    File("members", "m.zip");
    EXPECT_EQ(FindPublicFile("Public", "Demo.zip"), files.path + "/Public/Demo.zip");
    EXPECT_EQ(FindPublicFile("public", "Demo.zip"), "");
    EXPECT_EQ(FindPublicFile("Public", "demo.zip"), "");
    EXPECT_EQ(FindPublicFile("Public", ".dot"), "");
    // The path leads to a real file in the other area, so it is the name itself that is refused.
    EXPECT_EQ(FindPublicFile("Public", "../members/m.zip"), "");
    EXPECT_EQ(FindPublicFile("members", "m.zip"), "");
}

TEST(PadFileNameTest, PadsToThirteen) {
    // Eight characters get five spaces. A name of exactly 13 gets none, and a longer one is kept
    // whole, not cut.
    EXPECT_EQ(PadFileName("DEMO.ZIP"), "DEMO.ZIP     ");
    EXPECT_EQ(PadFileName("ABCDEFGHIJKLM"), "ABCDEFGHIJKLM");
    EXPECT_EQ(PadFileName("a-much-longer-name.zip"), "a-much-longer-name.zip");
    EXPECT_EQ(PadFileName(""), std::string(13, ' '));
}

}  // namespace
