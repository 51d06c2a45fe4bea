// The one-request sessions and their answers: gathering the request line, finger and the
// who-is-on text, the gopher selectors and gemini's URLs, on sessions whose connection is not
// a real one (their answers stay in the buffer).
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/database_stamp.h"
#include "core/settings.h"
#include "files/web_links.h"
#include "messages/community_fixture.h"
#include "platform/clock.h"
#include "services/gemini.h"
#include "services/gopher.h"
#include "services/kept_answers.h"
#include "services/request_sessions.h"
#include "support/temp_db.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The first table checks the guard put on text inside a preformatted block, the second checks link
// coding in both directions, and the single checks after them cover inputs that don't survive a
// round trip.
TEST(GeminiText, GuardsAndPercentCoding) {
    struct Guard {
        const char *text, *guarded;
    };
    // A line starting with three backticks would close gemtext's preformatted block early, so it
    // gets a space in front. Two backticks do no harm and stay. One LF is added even when the text
    // already ends in one, so "``` x\n" ends in two.
    const Guard guards[] = {
        {"", "\n"},
        {"a\n```b\nc", "a\n ```b\nc\n"},
        {"``` x\n", " ``` x\n\n"},
        {"``not", "``not\n"},
    };
    for (const auto& g : guards) EXPECT_EQ(GuardPreformatted(g.text), g.guarded) << g.text;
    struct Code {
        const char *plain, *encoded;
    };
    // Reserved characters stay as they are, so a whole path or URL can be passed. Other bytes are
    // coded one by one with capital hex digits: the two UTF-8 bytes of an e-acute give %C3%A9, and
    // a percent sign itself gives %25.
    const Code codes[] = {
        {"My Files", "My%20Files"},
        {"a-_.~!*'();/?:@&=$,#z", "a-_.~!*'();/?:@&=$,#z"},
        {"caf\xc3\xa9%", "caf%C3%A9%25"},
        {"tab\there", "tab%09here"},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(PercentEncodeLink(c.plain), c.encoded) << c.plain;
        EXPECT_EQ(GeminiPercentDecode(c.encoded), c.plain) << c.encoded;
    }
    // Decoding takes more than the encoder writes: a plus sign becomes a space, and an escape cut
    // short, here "%2", is left as it stands.
    EXPECT_EQ(GeminiPercentDecode("a+b%2"), "a b%2");
    // The type follows from the extension in either case; an extension that isn't known and a name
    // without one both fall back to a plain download type.
    EXPECT_EQ(GeminiMimeType("README.TXT"), "text/plain");
    EXPECT_EQ(GeminiMimeType("pic.JPEG"), "image/jpeg");
    EXPECT_EQ(GeminiMimeType("stuff.zip"), "application/octet-stream");
    EXPECT_EQ(GeminiMimeType("noext"), "application/octet-stream");
}

namespace {

class SmallServerTest : public CommunityTest {
  protected:
    // Counted up and not reused within a test, so each session opened has its own entry in
    // RequestSessionMap.
    Connection next = 500;
    // Set while the fixture is constructed, after its base class, so dir must have its value
    // before SetUp runs.
    std::filesystem::path folder = dir / "board";
    // The base class comes first, then the settings the expected answers spell out. All ports but
    // Gopher's are 0, which keeps the other services out of the menus: a port given here would add
    // lines to the exact answers below.
    void SetUp() override {
        CommunityTest::SetUp();
        ResetRequestSessions();
        BoardSettings.name = "Test BBS";
        BoardSettings.sysop = "Sue";
        BoardSettings.telnet_port = BoardSettings.http_port = BoardSettings.ssh_port = 0;
        BoardSettings.rlogin_port = BoardSettings.viewdata_port = BoardSettings.minitel_port = 0;
        BoardSettings.gopher_port = 7070;
        std::filesystem::create_directories(folder / "files");
        std::filesystem::create_directories(folder / "bulletins");
        BoardSettings.files_dir = (folder / "files").string() + "/";
        BoardSettings.bulletins_dir = (folder / "bulletins").string() + "/";
    }
    // Sessions, settings and the tick outlive a single test, so they are put back here, before the
    // base class takes its own parts down. GoogleTest calls this even after a failed ASSERT in the
    // test body.
    void TearDown() override {
        ResetRequestSessions();
        ResetBoardSettings();
        SetTestTickMs(-1);
        CommunityTest::TearDown();
    }
    // Plays the accept. The session's time limit runs from the tick at this moment, so a test that
    // cares about it sets the tick first.
    Connection Open(int64_t kind) {
        const Connection c = next++;
        OpenRequestSession(c, kind);
        return c;
    }
    // Indexing the map adds an empty session for a number it doesn't hold, so whether a session
    // was closed must be checked with count() and not through here.
    RequestSession& Session(Connection c) { return RequestSessionMap[c]; }
    // One call stands for one read from the connection; a request split over several calls arrives
    // in pieces.
    void Feed(Connection c, const std::string& bytes) {
        RequestSessionInput(c, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string Answer(Connection c) { return Session(c).answer; }
    // A whole exchange on a session of its own. Nothing is pumped, so the answer is still in the
    // buffer when it is read; for a file only the header, if there is one, is returned.
    std::string Ask(int64_t kind, const std::string& line) {
        const Connection c = Open(kind);
        Feed(c, line + "\r\n");
        return Answer(c);
    }
    // Binary mode keeps CR LF and the 0x1A byte as given. The temporary stream closes at the end
    // of the statement, so the file is complete before the next request looks for it.
    void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

}  // namespace

TEST_F(SmallServerTest, AnswerLinesEndInCrLf) {
    struct Case {
        const char *text, *sent;
    };
    // Only an LF without a CR before it gains one. In "a\r\r\n" the second CR already belongs to
    // the LF, so nothing is added, and a CR without an LF passes through.
    const Case cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"lone\rcr\r", "lone\rcr\r"},
        {"a\r\r\n", "a\r\r\n"},
        {"\r\n", "\r\n"},
    };
    for (const Case& c : cases) {
        RequestSession s;
        // The "x" already there shows that the text is appended and does not replace what the
        // answer holds, such as a header sent before it.
        s.answer = "x";
        SendTextAnswer(s, c.text);
        EXPECT_EQ(s.answer, std::string("x") + c.sent) << c.text;
    }
}

TEST_F(SmallServerTest, TheRequestLineIsGatheredOnce) {
    SetTestTickMs(1000);
    const Connection c = Open(kRequestFinger);
    // The request comes in three reads and is complete only at the LF: "/W ", "nob" and "ody" ask
    // about "nobody". What follows the LF in the same read, and a later line, give no second
    // answer.
    Feed(c, "/W ");
    Feed(c, "nob");
    EXPECT_EQ(Session(c).answered, 0);
    Feed(c, "ody\r\nignored\n");
    EXPECT_EQ(Answer(c), "There's nobody called nobody on Test BBS.\r\n");
    Feed(c, "again\n");
    EXPECT_EQ(Answer(c), "There's nobody called nobody on Test BBS.\r\n");

    // The length is judged after a read that brings no LF.
    const Connection waits = Open(kRequestFinger);
    // 1024 bytes without an LF are still within the limit, so the session goes on waiting; the
    // 1500 bytes further down are over it.
    Feed(waits, std::string(1024, 'a'));
    EXPECT_EQ(Session(waits).answered, 0);
    const Connection longLine = Open(kRequestFinger);
    // The first 1000 bytes pass the length check. The second read brings the line to 2000, but its
    // LF comes with it, so the request is answered all the same.
    Feed(longLine, std::string(1000, 'a'));
    Feed(longLine, std::string(1000, 'a') + "\n");
    EXPECT_THAT(Answer(longLine), StartsWith("There's nobody called aaa"));
    const Connection tooLong = Open(kRequestFinger);
    Feed(tooLong, std::string(1500, 'a'));
    // Giving up marks the session as answered with an empty answer, so the LF that comes later
    // can't start a reply.
    EXPECT_EQ(Session(tooLong).answered, 1);
    Feed(tooLong, std::string(500, 'a') + "\n");
    EXPECT_EQ(Session(tooLong).answer, "");

    // Sessions without a request are closed 30,001 ms after the accept, and not before.
    RequestSessionMap.erase(c);
    RequestSessionMap.erase(longLine);
    // The sessions were accepted at tick 1000, so this is exactly 30,000 ms later: the waiting one
    // stays, and one more millisecond closes it.
    SetTestTickMs(31000);
    PumpRequestSessions();
    EXPECT_EQ(RequestSessionMap.count(waits), 1u);
    EXPECT_EQ(RequestSessionMap.count(tooLong), 0u);  // given up: closed
    SetTestTickMs(31001);
    PumpRequestSessions();
    EXPECT_TRUE(RequestSessionMap.empty());
}

TEST_F(SmallServerTest, TheQuotedRequestIsLoggedWithoutControlCharacters) {
    struct Case {
        int64_t kind;
        const char *request, *logged;
    };
    // A CR in the middle would start a forged line; ESC would reach the sysop's terminal.
    const Case cases[] = {
        {kRequestGopher, "/areas\r2026-01-01 fake\x1b[2J",
         "gopher: 10.0.0.9 asked for '/areas2026-01-01 fake[2J'"},
        {kRequestGemini, "gemini://localhost/\x1b]0;x\x07\x7f",
         "gemini: 10.0.0.9 asked for gemini://localhost/]0;x"},
        {kRequestFinger, "ann\tx\r\r", "finger: 10.0.0.9 asked about 'annx'"},
    };
    for (const Case& c : cases) {
        const Connection connection = Open(c.kind);
        // There is no real connection to take an address from, so it is filled in by hand, before
        // Feed, because the line is logged while the request is handled.
        Session(connection).peer = "10.0.0.9";
        Feed(connection, std::string(c.request) + "\n");
        // Other lines may have been logged as well, so the expected one is looked for among them
        // all and must match in full.
        const auto lines = CaughtLog::Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.logged), lines.end()) << c.logged;
    }
}

TEST_F(SmallServerTest, FingerAndWhoIsOn) {
    // With no node in use the heading is still sent, with one line in place of the rows.
    EXPECT_EQ(WhoIsOnText(),
              "Test BBS - 2026-12-19 12:00\n\nNode  Who                   Via        Doing\n"
              "      Nobody's on just now.\n");
    const int64_t ann = AddUser("Ann", 20);
    // The location and the last call are left unset here, so that the checks further down can show
    // their lines left out of the answer.
    ASSERT_TRUE(ExecSql("UPDATE users SET created = :c, calls = 7, posts = 3 WHERE id = :u",
                        {{":c", At(2025, 3, 4)}, {":u", ann}}));
    // Ann is on two nodes at once, which must give two rows here and two "On now" lines in her
    // finger answer. The third node has no user yet and is shown as logging in.
    Node& one = Caller(ann, 20, "Ann");
    Node& two = Caller(ann, 20, "Ann");
    Node& anon = Caller(0, 10, "");
    one.iface = two.iface = "telnet";
    // Longer than its column: the name is cut to nine characters, "viewdata-", and two spaces
    // still part it from what follows.
    anon.iface = "viewdata-long-name";
    const std::string who = WhoIsOnText();
    EXPECT_THAT(who, HasSubstr("\n   1  Ann                   telnet     "));
    EXPECT_THAT(who, HasSubstr("\n   2  Ann                   telnet     "));
    EXPECT_THAT(who, HasSubstr("\n   3  (logging in)          viewdata-  "));
    // "/W" alone, in either case and with spaces around it, names nobody, so it gives the same
    // list as an empty line.
    for (const char* query : {"", "/W", "  /w  "})
        EXPECT_EQ(Ask(kRequestFinger, query), Ask(kRequestFinger, "")) << query;
    // The "/W" before a name changes nothing in the answer, and the handle is found whatever its
    // case.
    const std::string user = Ask(kRequestFinger, "/W ann");
    EXPECT_EQ(user, Ask(kRequestFinger, "ANN"));
    EXPECT_THAT(user, StartsWith("Handle:   Ann\r\nJoined:   2025-03-04\r\nCalls:    7\r\n"
                                 "Posts:    3\r\nOn now:   node 1, "));
    EXPECT_THAT(user, HasSubstr("\r\nOn now:   node 2, "));
    EXPECT_THAT(user, Not(HasSubstr("From:")));
    EXPECT_THAT(user, Not(HasSubstr("Last on:")));
    // With both fields filled, their lines appear in fixed places: From after Handle, and Last on
    // after Joined.
    ASSERT_TRUE(ExecSql("UPDATE users SET location = 'Oslo', lastcall = :l WHERE id = :u",
                        {{":l", At(2026, 12, 18, 9)}, {":u", ann}}));
    EXPECT_THAT(Ask(kRequestFinger, "ann"),
                HasSubstr("Handle:   Ann\r\nFrom:     Oslo\r\nJoined:   2025-03-04\r\n"
                          "Last on:  2026-12-18 09:00\r\n"));
}

TEST_F(SmallServerTest, GopherMenusAndDocuments) {
    // A menu item is a type character and its text, then selector, host and port, parted by tabs.
    // Items of type "i" only show text and carry placeholders in those fields. The last line is a
    // lone dot. Nothing follows "To join in" because SetUp set the other ports to 0.
    EXPECT_EQ(Ask(kRequestGopher, ""),
              "iTest BBS\tfake\t(NULL)\t0\r\n"
              "ia teletext, videotex and BBS hybrid - Orvik " ORVIK_VERSION
              "\tfake\t(NULL)\t0\r\n"
              "i\tfake\t(NULL)\t0\r\n"
              "1Message areas\t/areas\tlocalhost\t7070\r\n"
              "1Teletext pages\t/pages\tlocalhost\t7070\r\n"
              "1Bulletins\t/bulletins\tlocalhost\t7070\r\n"
              "1Files\t/files\tlocalhost\t7070\r\n"
              "0Who's on\t/who\tlocalhost\t7070\r\n"
              "0About this system\t/info\tlocalhost\t7070\r\n"
              "i\tfake\t(NULL)\t0\r\n"
              "iTo join in, call the BBS:\tfake\t(NULL)\t0\r\n.\r\n");
    // A Gopher caller is a guest and may see only the first of these areas: the second asks for
    // level 20 and the third belongs to a group.
    const int64_t open = AddArea("General", 10, 20, 0, "", "", 1);
    const int64_t level20 = AddArea("Members", 20);
    const int64_t grouped = AddArea("Club", 10, 20, 0, "club");
    // The tab in the subject, the colour codes and the mixed line ends in the body are there for
    // the checks below to see how each is sent.
    const int64_t hello = Post(open, "Bob", 0, "Hello\tthere", "|12Hi|07 all\r\nsecond line\n", 0,
                               At(2026, 12, 1, 9));
    const int64_t secret = Post(level20, "Bob", 0, "Members only", "x");
    const int64_t club = Post(grouped, "Bob", 0, "Club only", "x");
    // What follows the tab in a request is search text and is not part of the selector. The (1) is
    // the number of messages in the area.
    EXPECT_EQ(Ask(kRequestGopher, "/areas\tsearch words"),
              "1General (1) - \t/area/" + std::to_string(open) + "\tlocalhost\t7070\r\n.\r\n");
    // In "02026-12-01" the first 0 is the item type, a text document, and the date starts after
    // it. The tab in the subject is sent as a space, since a tab would end the item's text.
    EXPECT_EQ(Ask(kRequestGopher, "/area/" + std::to_string(open)),
              "iGeneral\tfake\t(NULL)\t0\r\ni\tfake\t(NULL)\t0\r\n"
              "02026-12-01  Bob                 Hello there\t/msg/" +
                  std::to_string(hello) + "\tlocalhost\t7070\r\n.\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/area/abc"),
              "i(no such area)\tfake\t(NULL)\t0\r\ni\tfake\t(NULL)\t0\r\n.\r\n");
    // A document, unlike a menu, has no closing dot. The subject keeps its tab here, where it
    // parts no fields, and the colour codes are gone.
    EXPECT_EQ(Ask(kRequestGopher, "/msg/" + std::to_string(hello)),
              "Area:    General\r\nFrom:    Bob\r\nTo:      All\r\nSubject: Hello\tthere\r\n"
              "Date:    2026-12-01 09:00\r\n\r\nHi all\r\nsecond line\r\n");
    // A message the guest may not read gets the words used for a missing one, so the answer
    // doesn't tell that it exists.
    for (int64_t hidden : {secret, club})
        EXPECT_EQ(Ask(kRequestGopher, "/msg/" + std::to_string(hidden)),
                  "There's no such message.");
    // Outside text reflected in the error item loses its controls.
    EXPECT_EQ(Ask(kRequestGopher, "/nope\rX"),
              "3There's nothing called /nopeX here.\t\terror.host\t1\r\n.\r\n");
}

// The area list, an area's menu and a message are kept between requests: each change they
// show, made after they were kept, is in the next answer, which is what a fresh build gives.
TEST_F(SmallServerTest, KeptGopherAnswersFollowWhatTheyShow) {
    const int64_t area = AddArea("General");
    const int64_t first = Post(area, "Bob", 0, "First", "one", 0, At(2026, 12, 1, 9));
    // The order matters: shownBy below is an index into this list, 0 for the area list, 1 for the
    // area's menu and 2 for the message.
    const std::vector<std::string> selectors = {"/areas", "/area/" + std::to_string(area),
                                                "/msg/" + std::to_string(first)};
    const auto askAll = [&] {
        std::vector<std::string> answers;
        for (const std::string& selector : selectors)
            answers.push_back(Ask(kRequestGopher, selector));
        return answers;
    };
    // Dropping what was kept forces each answer to be built again, which gives the truth that the
    // kept ones are compared with.
    const auto fresh = [&] {
        ForgetKeptAnswers();
        return askAll();
    };
    std::vector<std::string> before = askAll();
    EXPECT_EQ(askAll(), before);  // kept, and the same bytes
    struct Change {
        const char* what;
        std::function<void()> make;
        size_t shownBy;  // the selector whose answer must differ
    };
    // The changes add up, each made on the board the earlier ones left. Closing the area must stay
    // last, because after it a guest sees neither the area nor its message.
    const std::vector<Change> changes = {
        {"a new message", [&] { Post(area, "Cy", 0, "Second", "two"); }, 0},
        {"a renamed area",
         [&] {
             // An ASSERT leaves only this lambda, not the test. Should the update fail, the loop
             // goes on and its comparison reports that the answer didn't change.
             ASSERT_TRUE(ExecSql("UPDATE areas SET name = 'Talk' WHERE id = :a", {{":a", area}}));
         },
         1},
        {"an edited message",
         [&] {
             ASSERT_TRUE(
                 ExecSql("UPDATE messages SET body = 'edited' WHERE id = :m", {{":m", first}}));
         },
         2},
        {"a write by another program",
         [&] {
             // A second connection commits without passing through the board's own database calls,
             // as another program would.
             sqlite3* other = nullptr;
             ASSERT_EQ(sqlite3_open(temp.dbPath.c_str(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "UPDATE messages SET subject = 'Renamed'", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(other);
             // Commits by others are looked for only at intervals, so the tick is moved on by one
             // whole interval; without that the kept answers could still be given.
             SetTestTickMs(TickMs() + kOtherCommitsLookMs);  // it shows by then
         },
         1},
        {"another host name", [&] { BoardSettings.hostname = "bbs.example"; }, 0},
        {"another port", [&] { BoardSettings.gopher_port = 7171; }, 1},
        {"the area closed to guests",
         [&] {
             ASSERT_TRUE(ExecSql("UPDATE areas SET readlevel = 20 WHERE id = :a", {{":a", area}}));
         },
         2},
    };
    for (const Change& change : changes) {
        change.make();
        // Asked before fresh() empties the store: the other way round, both sides of the
        // comparison would be newly built and a stale answer would not be noticed.
        const std::vector<std::string> after = askAll();
        EXPECT_NE(after[change.shownBy], before[change.shownBy]) << change.what;
        EXPECT_EQ(after, fresh()) << change.what;
        // The next change is measured against the board as this one left it.
        before = after;
    }
    EXPECT_EQ(before[2], "There's no such message.");

    // What is read inside a transaction is not kept: a rollback would leave it wrong.
    ASSERT_TRUE(ExecSql("UPDATE areas SET readlevel = 10 WHERE id = :a", {{":a", area}}));
    // Opening the area to guests again puts it back in the list; this is the answer that must
    // return after the rollback.
    const std::string open = Ask(kRequestGopher, selectors[0]);
    {
        SqlSavepoint unit("test");
        ASSERT_TRUE(ExecSql("UPDATE areas SET name = 'Gone' WHERE id = :a", {{":a", area}}));
        // The uncommitted name must show, so the list kept a moment ago may not be used here. Had
        // this answer been kept in turn, the last check would get "Gone".
        EXPECT_THAT(Ask(kRequestGopher, selectors[0]), HasSubstr("Gone"));
        unit.Rollback();
    }
    EXPECT_EQ(Ask(kRequestGopher, selectors[0]), open);
}

TEST_F(SmallServerTest, GopherBulletinsAndFiles) {
    EXPECT_EQ(Ask(kRequestGopher, "/bulletins"), "iNo bulletins today.\tfake\t(NULL)\t0\r\n.\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/files"),
              "iThere are no file areas yet.\tfake\t(NULL)\t0\r\n.\r\n");
    // The title comes from the file name: the number and dash in front go, underscores become
    // spaces, the extension is dropped and the first letter is made a capital. The selector keeps
    // the full name.
    Write(folder / "bulletins" / "01-news_of_the_week.txt", "News\n");
    // The colour sequences are stripped, the byte 0xB0 is sent as the UTF-8 shade character it
    // stands for in code page 437, and the text ends at the 0x1A before the SAUCE record.
    Write(folder / "bulletins" / "abc.ANS",
          "\x1b[1;31mRed\x1b[0m \xb0\r\n\x1aSAUCE00 trailing record");
    Write(folder / "bulletins" / "skip.doc", "not listed");
    // It lies beside the two served folders, so the requests with ".." below point at a file that
    // is really there and are not refused merely for want of one.
    Write(folder / "secret.txt", "outside");
    EXPECT_EQ(Ask(kRequestGopher, "/bulletins"),
              "0News of the week\t/bulletin/01-news_of_the_week.txt\tlocalhost\t7070\r\n"
              "0Abc\t/bulletin/abc.ANS\tlocalhost\t7070\r\n.\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/bulletin/abc.ANS"), "Red \xe2\x96\x91\r\n");
    for (const char* bad : {"/bulletin/../secret.txt", "/bulletin/missing.txt", "/bulletin/"})
        EXPECT_EQ(Ask(kRequestGopher, bad), "There's no such bulletin.") << bad;

    std::filesystem::create_directories(folder / "files" / "Public Stuff");
    std::filesystem::create_directories(folder / "files" / "Members");
    Write(folder / "files" / "Public Stuff" / "area.txt", "Things to fetch\n");
    // One listed file exists, one is missing, and notes.txt is on the disk without being listed.
    // The area counts 2 files, game.zip and notes.txt; area.txt and FILES.BBS themselves are not
    // counted.
    Write(folder / "files" / "Public Stuff" / "FILES.BBS",
          "game.zip  A\tgame\ngone.zip  Missing\n");
    Write(folder / "files" / "Public Stuff" / "game.zip", std::string(2048, 'z'));
    Write(folder / "files" / "Public Stuff" / "notes.txt", "hi");
    // The level line closes the area to guests: it is left out of the list, and its menu and its
    // file are answered as if they weren't there.
    Write(folder / "files" / "Members" / "area.txt", "Members\nlevel = 20\n");
    Write(folder / "files" / "Members" / "x.zip", "x");
    EXPECT_EQ(Ask(kRequestGopher, "/files/"),
              "1Public Stuff (2 files) Things to fetch\t/files/Public Stuff\tlocalhost\t7070\r\n"
              ".\r\n");
    // Sizes are shortened, so 2048 bytes show as 2.0K and 2 bytes as 2B. The tab in game.zip's
    // description becomes a space, and selectors keep spaces uncoded, unlike Gemini's links.
    EXPECT_EQ(Ask(kRequestGopher, "/files/Public Stuff"),
              "iPublic Stuff - Things to fetch\tfake\t(NULL)\t0\r\ni\tfake\t(NULL)\t0\r\n"
              "9game.zip            2.0K  A game\t/file/Public Stuff/game.zip\tlocalhost\t7070\r\n"
              "9notes.txt             2B  \t/file/Public Stuff/notes.txt\tlocalhost\t7070\r\n"
              ".\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/files/Members"),
              "iThere's no such file area.\tfake\t(NULL)\t0\r\n.\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/file/Members/x.zip"), "There's no such file.\r\n");
    EXPECT_EQ(Ask(kRequestGopher, "/file/Public Stuff/../../secret.txt"),
              "There's no such file.\r\n");
    // A download is sent from the open file, not held in the answer.
    const Connection c = Open(kRequestGopher);
    // A bare LF ends the request as well as CR LF does.
    Feed(c, "/file/Public Stuff/game.zip\n");
    EXPECT_EQ(Session(c).answer, "");
    EXPECT_GE(Session(c).fileFd, 0);
    EXPECT_EQ(Session(c).fileSize, 2048);
}

TEST_F(SmallServerTest, GeminiStatusesAndPages) {
    EXPECT_EQ(Ask(kRequestGemini, "https://x/"), "59 Only gemini:// URLs here\r\n");
    EXPECT_EQ(Ask(kRequestGemini, ""), "59 Only gemini:// URLs here\r\n");
    // The scheme is matched in any case. A URL without a path is redirected to the same address
    // with a slash, its port kept.
    EXPECT_EQ(Ask(kRequestGemini, "GEMINI://host:1965"), "31 gemini://host:1965/\r\n");
    // The CR is dropped before the URL is echoed; left in, it would put a stray control character
    // in the header line.
    EXPECT_EQ(Ask(kRequestGemini, "gemini://ho\rst"), "31 gemini://host/\r\n");
    // The query and the fragment are cut off before the path is looked up, and the path's case
    // counts: "/Areas" is not "/areas".
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/Areas?x#y"),
              "51 There's nothing called /Areas here\r\n");
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/no\rpe"), "51 There's nothing called /nope here\r\n");
    const std::string home = Ask(kRequestGemini, "gemini://h/?q");
    EXPECT_THAT(home, StartsWith("20 text/gemini; charset=utf-8\r\n# Test BBS\r\nA teletext, "
                                 "videotex and BBS hybrid, running Orvik " ORVIK_VERSION
                                 ", written in C++.\r\n"));
    // The home page leaves out the league here, though the page itself answers when it is asked
    // for by URL further down.
    EXPECT_THAT(home, Not(HasSubstr("/league")));
    EXPECT_THAT(home, HasSubstr("=> gopher://localhost:7070/ the same in Gopher\r\n"));

    const int64_t area = AddArea("General");
    const int64_t first =
        Post(area, "Bob", 0, "Ticks", "Look:\n```\ncode\n\n\n", 0, At(2026, 12, 2, 14));
    const int64_t reply = Post(area, "Ann", 0, "Re: Ticks", "Nice.", first);
    // A reply in an area guests can't read: the exact page below must not list it under Replies.
    const int64_t hidden = Post(AddArea("Sysops", 100), "Sue", 0, "Hidden reply", "x", first);
    (void)hidden;
    // The body goes inside a preformatted block, so its own backticks are moved in by a space, and
    // the blank lines at its end are dropped before the closing mark.
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/msg/" + std::to_string(first)),
              "20 text/gemini; charset=utf-8\r\n# Ticks\r\n\r\n"
              "From Bob to All, 2026-12-02 14:00, in General\r\n\r\n"
              "```\r\nLook:\r\n ```\r\ncode\r\n```\r\n\r\n"
              "## Replies\r\n=> /msg/" +
                  std::to_string(reply) + " Re: Ticks (Ann)\r\n\r\n=> /area/" +
                  std::to_string(area) + " Back to the area\r\n");
    // A reply links up to the message it answers, and without replies of its own it has no such
    // heading.
    const std::string answer = Ask(kRequestGemini, "gemini://h/msg/" + std::to_string(reply));
    EXPECT_THAT(answer, HasSubstr("=> /msg/" + std::to_string(first) + " The message it answers"));
    EXPECT_THAT(answer, Not(HasSubstr("## Replies")));
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/msg/" + std::to_string(hidden)),
              "51 There's no such message\r\n");
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/area/999"), "51 There's no such area\r\n");
    // "xyz" is not a hexadecimal page number, and the answer names page FFF in its place.
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/page/xyz"), "51 There's no page FFF\r\n");
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/league"),
              "20 text/gemini; charset=utf-8\r\n# The league\r\nThe best on every BBS in the "
              "league, as each sent them last.\r\n\r\n=> / Back\r\n");
    EXPECT_THAT(Ask(kRequestGemini, "gemini://h/who"),
                HasSubstr("Nobody's on just now.\r\n\r\n```\r\n=> / Back\r\n"));

    std::filesystem::create_directories(folder / "files" / "My Files");
    Write(folder / "files" / "My Files" / "read me.TXT", "text");
    // The area has no description, which leaves the colon and space at the end of the line.
    EXPECT_THAT(Ask(kRequestGemini, "gemini://h/files"),
                HasSubstr("=> /files/My%20Files My Files (1 files): \r\n"));
    // Only the link is percent-coded; the label after it keeps its spaces.
    EXPECT_THAT(Ask(kRequestGemini, "gemini://h/files/My%20Files"),
                HasSubstr("=> /file/My%20Files/read%20me.TXT read me.TXT (4B) \r\n"));
    const Connection c = Open(kRequestGemini);
    // The coded path is decoded to find "read me.TXT". The answer holds just the header, and the 4
    // bytes of the file are left to be sent after it.
    Feed(c, "gemini://h/file/My%20Files/read%20me.TXT\r\n");
    EXPECT_EQ(Answer(c), "20 text/plain\r\n");
    EXPECT_EQ(Session(c).fileSize, 4);
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/file/My%20Files/nothing"),
              "51 There's no such file\r\n");
    EXPECT_EQ(Ask(kRequestGemini, "gemini://h/files/Nope"), "51 There's no such file area\r\n");
}
