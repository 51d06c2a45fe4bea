// The panel's FILES.BBS and area.txt writers, the file-area and file actions and the three
// raw-body uploads, each through the router with a session and its token.
#include <algorithm>

#include "core/settings.h"
#include "files/files_bbs_write.h"
#include "platform/files.h"
#include "teletext/page_store.h"
#include "web/panel_fixture.h"
#include "web/sysop/panel_layout.h"

namespace {

// Compares whole caught lines, so a test must give the exact text, with the "web sysop: " at its
// start.
bool Logged(const std::string& line) {
    const auto lines = CaughtLog::Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Read(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

class PanelFilesTest : public PanelFoldersTest {
  protected:
    // The base SetUp has to run first: it sets root and points files_dir into the temporary
    // folder, and the paths below are built on both.
    void SetUp() override {
        PanelFoldersTest::SetUp();
        BoardSettings.pages_dir = root + "pages/";
        ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "games"));
        ASSERT_TRUE(MakeFolders(BoardSettings.files_dir + "demos"));
        ASSERT_TRUE(MakeFolders(BoardSettings.pages_dir));
    }
    std::string Bbs(const std::string& area) {
        return BoardSettings.files_dir + area + "/FILES.BBS";
    }
    // A failed ASSERT here leaves only this helper, not the test that called it, so the path is
    // printed to tell which write failed.
    void Put(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(WriteWholeFile(path, bytes)) << path;
    }
    // The body is the raw file, so the token and the fields travel in the query. query is put
    // straight after the token and must start with & when it isn't empty.
    PanelAnswer Upload(const std::string& page, const std::string& query, const std::string& body) {
        return Request("POST", "/sysop/" + page + "?f=" + FormTokenOf(cookie) + query, cookie,
                       body);
    }
};

TEST_F(PanelFilesTest, FilesBbsEntriesAreSetAndRemovedLineByLine) {
    // The bytes 82, C9, CD and BB stand alone here and aren't valid UTF-8, so a writer that
    // decoded and encoded the whole file would change this line.
    const std::string cp437 = "OLD.ZIP       Caf\x82 \xC9\xCD\xCD\xBB box\n";
    // An empty before means that there is no FILES.BBS at all, not an empty one. Names match
    // without regard to case: GAME.ZIP replaces Game.Zip and a.txt removes A.TXT.
    struct Case {
        const char* what;
        std::string before;
        const char* name;
        const char* description;
        bool remove;
        std::string after;
    } cases[] = {
        {"replace keeps the indented lines",
         "; comment\r\nGame.Zip      old\r\n  more\r\nX.TXT x\r\n", "GAME.ZIP", "new", false,
         "; comment\nGAME.ZIP      new\n  more\nX.TXT x\n"},
        {"a later entry line of the name goes", "A.TXT one\nA.TXT two\n  two more\n", "A.TXT",
         "set", false, "A.TXT         set\n  two more\n"},
        {"added at the end when missing", "X.TXT x", "NEW.TXT", "fresh", false,
         "X.TXT x\nNEW.TXT       fresh\n"},
        {"a missing file is made", "", "A.TXT", "", false, "A.TXT         \n"},
        {"remove takes its indented lines only", "A.TXT a\n  a2\n  a3\nB.TXT b\n  b2\n", "a.txt",
         "", true, "B.TXT b\n  b2\n"},
        {"a long name is written whole", "", "a-very-long-name.zip", "d", false,
         "a-very-long-name.zip d\n"},
        {"CP437 lines of other entries stay byte for byte", cp437 + "A.TXT a\n", "A.TXT", "b",
         false, cp437 + "A.TXT         b\n"},
        {"a UTF-8 mark is dropped",
         "\xEF\xBB\xBF"
         "A.TXT a\n",
         "B.TXT", "b", true, "A.TXT a\n"},
    };
    for (const Case& c : cases) {
        // Each case starts without the file the last one left; the first time there is nothing to
        // remove, so the result is ignored.
        std::remove(Bbs("games").c_str());
        if (!c.before.empty()) Put(Bbs("games"), c.before);
        SetFilesBbsEntry("games", c.name, c.description, c.remove);
        // A written name is padded to 14 columns: GAME.ZIP is 8 characters and gets 6 spaces,
        // A.TXT is 5 and gets 9. The 20 characters of a-very-long-name.zip are past that, so one
        // space follows. Lines that came with CR LF go back with LF alone.
        EXPECT_EQ(Read(Bbs("games")), c.after) << c.what;
    }
    // FILES.BBS is still in the folder at this point, so .* is a wildcard for names that start
    // with a dot and not a regular expression. The writer may leave no such file behind.
    EXPECT_TRUE(ListFolder(BoardSettings.files_dir + "games", ".*").empty());
}

TEST_F(PanelFilesTest, AreaTxtHoldsOnlyWhatDiffersFromTheDefaults) {
    struct Case {
        // Levels 10 and 0 both leave out the level line. For uploads 20 is the level left out, so
        // an upload level of 0 has to be written.
        int64_t level;
        const char* group;
        int64_t uploadLevel;
        const char* uploadGroup;
        const char* text;
    } cases[] = {
        {10, "", 20, "", "Games\n"},
        {0, "", 20, "", "Games\n"},
        {10, "", 0, "", "Games\nupload_level = 0\n"},
        {50, "ops", 90, "staff",
         "Games\nlevel = 50\ngroup = ops\nupload_level = 90\nupload_group = staff\n"},
    };
    for (const Case& c : cases) {
        // The title ends in an encoded tab, which must not reach the file's first line. The cases
        // save the same area in turn, so the last one also shows that the earlier upload_level
        // line is replaced and not added to.
        const PanelAnswer a =
            Act(cookie, "filearea",
                "a=games&d=Games%09&lv=" + std::to_string(c.level) + "&g=" + c.group +
                    "&ulv=" + std::to_string(c.uploadLevel) + "&ug=" + c.uploadGroup);
        EXPECT_EQ(OkOf(a), "games saved.");
        EXPECT_EQ(Read(BoardSettings.files_dir + "games/area.txt"), c.text) << c.level;
    }
    // An unknown area gets a plain redirect to the list, with no ok text.
    EXPECT_EQ(Act(cookie, "filearea", "a=nosuch&d=x").Header("Location"), "/sysop/files");
}

TEST_F(PanelFilesTest, NewAreasNeedAPlainFolderName) {
    struct Case {
        // Goes into the form as it stands, already encoded: a%2Fb reaches the handler as a/b.
        // games is refused because SetUp has made that folder.
        const char* name;
        const char* ok;
    } cases[] = {
        {"Retro_Games-2", "Retro_Games-2 is ready."},
        {"my.area", "A folder name: letters, digits, - and _."},
        {".hidden", "A folder name: letters, digits, - and _."},
        {"a%2Fb", "A folder name: letters, digits, - and _."},
        {"", "A folder name: letters, digits, - and _."},
        {"games", "There's an area games already."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OkOf(Act(cookie, "filearea", std::string("new=1&d=Old+games&a=") + c.name)), c.ok)
            << c.name;
    EXPECT_EQ(Read(BoardSettings.files_dir + "Retro_Games-2/area.txt"), "Old games\n");
    // The refusal has to come before the folder is made; the answer's text alone wouldn't show
    // that.
    EXPECT_FALSE(PathExists(BoardSettings.files_dir + "my.area"));
    EXPECT_TRUE(Logged("web sysop: Boss made the file area Retro_Games-2"));
}

TEST_F(PanelFilesTest, FilesAreDescribedMovedAndDeleted) {
    Put(BoardSettings.files_dir + "games/GAME.ZIP", "zip");
    Put(BoardSettings.files_dir + "games/other.txt", "o");
    // Has other bytes than the one in games, so that a move which overwrote it would show.
    Put(BoardSettings.files_dir + "demos/GAME.ZIP", "taken");
    Put(Bbs("games"), "GAME.ZIP      old\n  second line\nother.txt     stays\n  its own\n");
    const auto act = [&](const std::string& fields) { return Act(cookie, "file", fields); };

    // The %01 is a control character, dropped on the way to FILES.BBS: "Doom", a space, the byte
    // 01 and "II" are written as "Doom II".
    PanelAnswer a = act("a=games&n=GAME.ZIP&do=save&d=Doom+%01II");
    EXPECT_EQ(a.Header("Location"), "/sysop/files?a=games&ok=GAME.ZIP%20saved.");
    EXPECT_EQ(Read(Bbs("games")),
              "GAME.ZIP      Doom II\n  second line\nother.txt     stays\n  its own\n");
    EXPECT_EQ(OkOf(act("a=games&n=GAME.ZIP&do=move&to=games")), "Pick another area to move it to.");
    EXPECT_EQ(OkOf(act("a=games&n=GAME.ZIP&do=move&to=nosuch")),
              "Pick another area to move it to.");
    EXPECT_EQ(OkOf(act("a=games&n=GAME.ZIP&do=move&to=demos")), "demos has a GAME.ZIP already.");
    // A refused move must leave both sides alone: the target keeps its own bytes and the source is
    // still in its folder.
    EXPECT_EQ(Read(BoardSettings.files_dir + "demos/GAME.ZIP"), "taken");
    EXPECT_TRUE(PathExists(BoardSettings.files_dir + "games/GAME.ZIP"));

    EXPECT_EQ(OkOf(act("a=games&n=other.txt&do=move&to=demos&d=Moved")),
              "other.txt is in demos now.");
    EXPECT_EQ(Read(BoardSettings.files_dir + "demos/other.txt"), "o");
    // demos had no FILES.BBS before this move, so the move makes it. The description comes from
    // the form's d, and the indented line "its own" goes from games without being carried over.
    EXPECT_EQ(Read(Bbs("demos")), "other.txt     Moved\n");
    EXPECT_EQ(Read(Bbs("games")), "GAME.ZIP      Doom II\n  second line\n");
    EXPECT_TRUE(Logged("web sysop: Boss moved other.txt from games to demos"));

    EXPECT_EQ(OkOf(act("a=games&n=GAME.ZIP&do=delete")), "GAME.ZIP deleted.");
    EXPECT_FALSE(PathExists(BoardSettings.files_dir + "games/GAME.ZIP"));
    // The delete takes the entry and its indented line, and as other.txt has moved away nothing is
    // left in the list.
    EXPECT_EQ(Read(Bbs("games")), "");
    EXPECT_TRUE(Logged("web sysop: Boss deleted games/GAME.ZIP"));
    // Silent refusals: a missing file, a name that leaves the folder, an unknown area.
    for (const char* fields :
         {"a=games&n=GAME.ZIP&do=delete", "a=games&n=..%2Fdemos%2FGAME.ZIP&do=delete",
          "a=nosuch&n=GAME.ZIP&do=save", "a=demos&n=FILES.BBS&do=delete"})
        EXPECT_EQ(act(fields).Header("Location"), "/sysop/files") << fields;
    // The name ..%2Fdemos%2FGAME.ZIP pointed at this file from games. The FILES.BBS case is
    // refused for its name, since the move above had made that file.
    EXPECT_TRUE(PathExists(BoardSettings.files_dir + "demos/GAME.ZIP"));
    // The file exists here, so it is the unknown do that sends the answer to /sysop instead of the
    // file list.
    EXPECT_EQ(act("a=demos&n=GAME.ZIP&do=what").Header("Location"), "/sysop");
}

// A FILES.BBS written in CP437: shown decoded on the panel and on /files, kept byte for byte
// by a Save that changes nothing, and rewritten as UTF-8 only in the line that changed.
TEST_F(PanelFilesTest, Cp437DescriptionsShowDecodedAndAnUnchangedSaveKeepsTheirBytes) {
    // OLD.ZIP has 6 spaces after it, which is 13 columns, while the writer pads to 14. A save that
    // rewrote this line would therefore show even if the description's bytes came out the same.
    const std::string bbs =
        "; old list\nOLD.ZIP      Old game \xb0\xb1\xdb caf\x82\n  more on it \xb2\xdb\n";
    // The same text in UTF-8: B0, B1 and DB are the two shades and the full block, 82 is the e
    // with an acute accent.
    const std::string shown = "Old game \u2591\u2592\u2588 caf\u00e9";
    Put(BoardSettings.files_dir + "games/OLD.ZIP", "o");
    Put(Bbs("games"), bbs);
    const PanelAnswer panel = Request("GET", "/sysop/files?a=games", cookie);
    EXPECT_NE(panel.body.find("<input name=d size=40 maxlength=60 value=\"" + shown + "\">"),
              std::string::npos)
        << panel.body;
    // Asked without a cookie, as a visitor would; the public list has to decode the same bytes.
    const PanelAnswer site = Request("GET", "/files/games");
    EXPECT_NE(site.body.find("<td>" + shown + "</td>"), std::string::npos) << site.body;

    const auto save = [&](const std::string& d) {
        return Act(cookie, "file", "a=games&n=OLD.ZIP&do=save&d=" + PercentEncodeValue(d));
    };
    EXPECT_EQ(OkOf(save(shown)), "OLD.ZIP saved.");
    EXPECT_EQ(Read(Bbs("games")), bbs);
    // Spaces around the description are trimmed before it is compared, so this counts as unchanged
    // too.
    EXPECT_EQ(OkOf(save("  " + shown + " ")), "OLD.ZIP saved.");
    EXPECT_EQ(Read(Bbs("games")), bbs);
    EXPECT_EQ(OkOf(save(shown + "!")), "OLD.ZIP saved.");
    // One more character makes it a change: the entry line is now UTF-8 with 7 spaces after the
    // name, while the indented line keeps its CP437 bytes. The file then holds both encodings.
    EXPECT_EQ(Read(Bbs("games")),
              "; old list\nOLD.ZIP       " + shown + "!\n  more on it \xb2\xdb\n");
}

TEST_F(PanelFilesTest, PageUploadsAreCheckedInOrder) {
    // The small pn is accepted, and the first three digits of 1A001 name the page, hence P1A0.tti.
    const std::string page = "DE,A page\r\npn,1A001\r\nOL,1,Hello\r\n";
    struct Case {
        // The limit is 1048576 bytes: one more is refused, and the last case meets it exactly with
        // 9 bytes of PN line and 1048567 of filler. With two PN lines the first decides, so page
        // 888 is refused although 300 follows.
        std::string body;
        const char* answer;
    } cases[] = {
        {"", "That isn't a page file."},
        {std::string(1048577, 'x'), "That isn't a page file."},
        {"DE,none\nOL,1,x\n", "There's no PN line (the page number) in that file."},
        {"PN,0FF00\n", "There's no PN line (the page number) in that file."},
        {"  PN,88800\nPN,30000\n", "Page 888 is a live page, made by the BBS."},
        {page, "Saved as P1A0.tti."},
        {"PN,20000\n" + std::string(1048576 - 9, 'x'), "Saved as P200.tti."},
    };
    for (const Case& c : cases) {
        // The name sent is x.tti in each case, yet the file is named after the page number inside
        // it.
        const PanelAnswer a = Upload("upload", "&name=x.tti", c.body);
        // Refusals come with 200 as well, so only the body tells them from a save.
        EXPECT_EQ(a.status, "200 OK");
        EXPECT_EQ(a.body, c.answer) << c.body.substr(0, 20);
    }
    EXPECT_EQ(Read(BoardSettings.pages_dir + "P1A0.tti"), page);
    EXPECT_EQ(FileSize(BoardSettings.pages_dir + "P200.tti"), 1048576);
    EXPECT_FALSE(PathExists(BoardSettings.pages_dir + "P888.tti"));
    // The test loads no pages itself, so finding this one shows that the upload also put it in the
    // page store. TearDown empties the store again.
    EXPECT_NE(FindSubpage(0x1A0, 0), nullptr);
    EXPECT_TRUE(Logged("web sysop: Boss uploaded page 1A0"));
    // The token travels in the query: in the body it is refused and nothing is written.
    const PanelAnswer wrong =
        Request("POST", "/sysop/upload", cookie, "f=" + FormTokenOf(cookie) + "\nPN,30000\n");
    EXPECT_EQ(wrong.status, "403 Forbidden");
    EXPECT_FALSE(PathExists(BoardSettings.pages_dir + "P300.tti"));
}

TEST_F(PanelFilesTest, AreaFileUploadsWriteTheFileAndItsLine) {
    Put(Bbs("games"), "GAME.ZIP      old\n  kept\n");
    struct Case {
        // The area is checked first, then the name, then the body. FILES.BBS fits the allowed
        // letters but gets the same refusal, or an upload could replace the area's list.
        const char* query;
        std::string body;
        const char* answer;
    } cases[] = {
        {"&a=nosuch&n=x.zip", "x", "There's no such file area."},
        {"&a=games&n=FILES.BBS", "x", "Letters, digits, . - and _ only in the name (40 at most)."},
        {"&a=games&n=.profile", "x", "Letters, digits, . - and _ only in the name (40 at most)."},
        {"&a=games&n=..%2Fx", "x", "Letters, digits, . - and _ only in the name (40 at most)."},
        {"&a=games&n=a.zip", "", "Nothing came."},
        {"&a=games&n=+GAME.ZIP+&d=New+one%0A", "PK\x03\x04", "Saved: GAME.ZIP (4B)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Upload("fileup", c.query, c.body).body, c.answer) << c.query;
    EXPECT_EQ(Read(BoardSettings.files_dir + "games/GAME.ZIP"), "PK\x03\x04");
    // The plus signs around the name decode to spaces and are trimmed, and the newline at the end
    // of d is dropped. The entry that was there gets the new description and keeps its indented
    // line.
    EXPECT_EQ(Read(Bbs("games")), "GAME.ZIP      New one\n  kept\n");
    EXPECT_TRUE(Logged("web sysop: Boss put GAME.ZIP in games"));
}

TEST_F(PanelFilesTest, ScreenUploadsAndDeletes) {
    struct Case {
        // w is checked before the name and the name before the body. An empty body and one of
        // 1048577 bytes share an answer; exactly 1048576 bytes are saved.
        const char* query;
        std::string body;
        const char* answer;
    } cases[] = {
        {"&w=art&n=a.ans", "x", "Screens or bulletins?"},
        {"&w=screens&n=..%2Fa.ans", "x", "Letters, digits, . - and _ only in the name."},
        {"&w=screens&n=a.ans", "", "Nothing came (or it's over 1 MB)."},
        {"&w=screens&n=a.ans", std::string(1048577, 'x'), "Nothing came (or it's over 1 MB)."},
        {"&w=screens&n=welcome.ans", "\x1b[31mHi", "Saved as screens/welcome.ans."},
        {"&w=bulletins&n=b1.txt", std::string(1048576, 'b'), "Saved as bulletins/b1.txt."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Upload("screenup", c.query, c.body).body, c.answer) << c.query;
    EXPECT_EQ(Read(BoardSettings.screens_dir + "welcome.ans"), "\x1b[31mHi");
    EXPECT_EQ(FileSize(BoardSettings.bulletins_dir + "b1.txt"), 1048576);
    // Both refused bodies were sent under this name, so neither may leave a file.
    EXPECT_FALSE(PathExists(BoardSettings.screens_dir + "a.ans"));
    EXPECT_TRUE(Logged("web sysop: Boss uploaded screens/welcome.ans"));

    // An unknown w or a name that leaves the folder goes back to the list without an ok text; the
    // delete after them has one.
    EXPECT_EQ(Act(cookie, "screen", "w=art&n=welcome.ans").Header("Location"), "/sysop/screens");
    EXPECT_EQ(Act(cookie, "screen", "w=screens&n=..%2Fx").Header("Location"), "/sysop/screens");
    EXPECT_EQ(OkOf(Act(cookie, "screen", "w=screens&n=welcome.ans")), "welcome.ans deleted.");
    EXPECT_FALSE(PathExists(BoardSettings.screens_dir + "welcome.ans"));
    EXPECT_TRUE(Logged("web sysop: Boss deleted screens/welcome.ans"));
}

}  // namespace
