// The Offline mail screens through a test node: the texts and keys of states 46 to 48, the web
// links and their values, and what the end of a transfer does with a packet or a REP upload.
#include "files/qwk_screens.h"

#include <gtest/gtest.h>

#include "core/screen_states.h"
#include "core/text.h"
#include "files/qwk_links.h"
#include "files/transfer_state.h"
#include "files/transfers.h"
#include "platform/files.h"
#include "qwk_fixture.h"

namespace {

// Walks a caller through the Offline mail screens: GoToState and Key move the node, Screen gives
// the text it shows, and the node's state and vars tell where it goes next. No protocol bytes flow
// here. A test starts a transfer by key and then calls FinishTransfer itself with success or
// failure, so what is checked is the work done after a transfer. The web link switch and the link
// table are globals, so SetUp and TearDown both reset them, or links from one test would be
// counted in the next.
class QwkScreenTest : public QwkTest {
  protected:
    int64_t ann = 0, area = 0;
    void SetUp() override {
        QwkTest::SetUp();
        BoardSettings.hostname = "bbs.example";
        BoardSettings.http_port = 8080;
        // Starts at 0, with W not offered on a telnet call; a test that wants web links sets 1
        // itself.
        QwkWebLinksServedForTests = 0;
        QwkLinkTable.clear();
        ann = AddUser("Ann", 50);
        area = AddArea("General");
    }
    void TearDown() override {
        // Leaves -1, which is neither of the two values the tests pin, so no later test inherits a
        // forced answer.
        QwkWebLinksServedForTests = -1;
        QwkLinkTable.clear();
        QwkTest::TearDown();
    }
    Node& AtOfflineMail(int64_t kind = kConnTelnet) {
        Node& n = Caller(ann, 50, "Ann");
        // The kind is set before the screens are drawn because the ways offered depend on it: a
        // web terminal gets no ZMODEM, YMODEM or XMODEM lines.
        n.connKind = kind;
        GoToState(n, kStateQwk);
        Screen(n);
        return n;
    }
    // Something to pack: a mail and two messages.
    void SomethingNew() {
        Mail(ann, "Bob", "Hi", "Hello");
        Post(area, "Bob", 0, "One", "b");
        Post(area, "Bob", 0, "Two", "b");
    }
};

TEST_F(QwkScreenTest, GuestsAreSentBack) {
    Node& n = Caller(0, 10, "Guest");
    GoToState(n, kStateQwk);
    EXPECT_NE(Screen(n).find("Offline mail is for members: type NEW at the login to join."),
              std::string::npos);
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateMainMenu));
}

TEST_F(QwkScreenTest, ScreenCountsWhatWaitsAndTakesItsKeys) {
    SomethingNew();
    // With 1 as its last argument this mail is not counted as waiting: the screen must say 1
    // private, not 2, beside the 2 new messages.
    Mail(ann, "Bob", "Read", "x", 1);
    Node& n = Caller(ann, 50, "Ann");
    GoToState(n, kStateQwk);
    const std::string s = Screen(n);
    for (const char* text :
         {"Offline mail (QWK)",
          "Read your messages offline, in a QWK reader (MultiMail, OLX, Blue Wave...):\n"
          "download a packet of what's new, reply in your reader, and upload its .REP.\n\n",
          "Waiting for you: 2 new messages, 1 private.  (packet TESTBBS.QWK)\n\n",
          "[D] Download the new messages", "[U] Upload replies (TESTBBS.REP)", "[Q] Back",
          "Offline mail \xC2\xBB "})
        EXPECT_NE(s.find(text), std::string::npos) << text << "\n" << s;
    EXPECT_EQ(n.state, kStateQwk);
    Key(n, "x");
    EXPECT_EQ(n.state, kStateQwk);
    // Each of these keys leaves for the main menu, so the state is entered afresh for each one.
    for (const char* back : {"q", "ESC", "ENTER"}) {
        GoToState(n, kStateQwk);
        Key(n, back);
        EXPECT_EQ(n.state, kStateMainMenu) << back;
    }
}

TEST_F(QwkScreenTest, PackingOffersTheWaysToFetchIt) {
    // The empty case has to run before SomethingNew: with nothing to pack, D offers no ways and
    // goes back to the same screen through the next var.
    Node& n = AtOfflineMail();
    Key(n, "d");
    EXPECT_NE(Screen(n).find("Packing... there's nothing new."), std::string::npos);
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));

    SomethingNew();
    struct Case {
        int64_t kind;
        int served;
        // Whether the three protocol lines and the web link line must be on the screen; false
        // means they must be absent.
        bool protocols, web;
    } const cases[] = {
        {kConnTelnet, 0, true, false},
        {kConnTelnet, 1, true, true},
        {kConnWebTerminal, 1, false, true},
    };
    // Leaving the download screen marks nothing as read, so each round packs the same mail and two
    // posts and says 3 messages again.
    for (const Case& c : cases) {
        QwkWebLinksServedForTests = c.served;
        Node& m = AtOfflineMail(c.kind);
        Key(m, "D");
        const std::string s = Screen(m);
        // Read after the screen has packed, so this is the size of the packet just written.
        const std::string size = ByteSizeText(FileSize(QwkUserFolder(ann) + "TESTBBS.QWK"));
        EXPECT_NE(s.find("Packing... 3 messages, " + size + ".\nDownload TESTBBS.QWK by:\n"),
                  std::string::npos)
            << s;
        EXPECT_EQ(s.find(" [Z] ZMODEM\n [Y] YMODEM\n [X] XMODEM (CRC)\n") != std::string::npos,
                  c.protocols);
        EXPECT_EQ(s.find(" [W] a web link (good for 30 minutes)\n") != std::string::npos, c.web);
        EXPECT_NE(s.find(" [Q] neither "), std::string::npos);
        EXPECT_EQ(m.state, kStateQwkDownload);
        EXPECT_EQ(Var(m, "qwkFile"), QwkUserFolder(ann) + "TESTBBS.QWK");
        EXPECT_EQ(Var(m, "qwkPending").substr(0, 2), "1;");
        // On a web terminal Z is not among the ways offered, so it must lead back without starting
        // a transfer; the telnet cases leave by ESC.
        Key(m, c.kind == kConnWebTerminal ? "Z" : "ESC");
        EXPECT_EQ(m.state, kStateQwk);
        EXPECT_EQ(m.transferMode, kModeNone);
    }
}

TEST_F(QwkScreenTest, WebLinksCarryTheirValues) {
    SomethingNew();
    Node& n = AtOfflineMail();
    Key(n, "D");
    Key(n, "W");  // not offered: nothing happens
    EXPECT_EQ(n.state, kStateQwkDownload);
    EXPECT_TRUE(QwkLinkTable.empty());

    QwkWebLinksServedForTests = 1;
    // A link's value has four fields split by bars: expiry, user id, file and what is pending.
    // This one ran out a second before kNow.
    QwkLinkTable["stale"] = std::to_string(kNow - 1) + "|1|x|;";
    Screen(n);
    Key(n, "W");
    ASSERT_EQ(QwkLinkTable.size(), 1u);  // the expired link was swept
    const auto& [token, value] = *QwkLinkTable.begin();
    EXPECT_EQ(token.size(), 24u);
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
    // 1800 seconds are the 30 minutes that the menu promises.
    EXPECT_EQ(value, std::to_string(kNow + 1800) + "|" + std::to_string(ann) + "|" +
                         Var(n, "qwkFile") + "|" + Var(n, "qwkPending"));
    EXPECT_NE(Screen(n).find("Your packet (the messages count as read once it's fetched):\n"
                             "http://bbs.example:8080/qwk/" +
                             token + "/TESTBBS.QWK\n"),
              std::string::npos);
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));

    // The names token and value refer to the entry inside the table, so neither may be used after
    // this clear.
    QwkLinkTable.clear();
    GoToState(n, kStateQwk);
    Key(n, "U");
    Screen(n);
    Key(n, "w");
    ASSERT_EQ(QwkLinkTable.size(), 1u);
    const auto& [repToken, repValue] = *QwkLinkTable.begin();
    // An upload link has the word rep in place of a packet's path, and nothing after the last bar.
    EXPECT_EQ(repValue, std::to_string(kNow + 1800) + "|" + std::to_string(ann) + "|rep|");
    EXPECT_NE(Screen(n).find("Open this page and choose your .REP file (good for 30 minutes):\n"
                             "http://bbs.example:8080/rep/" +
                             repToken + "\n"),
              std::string::npos);
}

TEST_F(QwkScreenTest, UploadPromptNamesTheWays) {
    struct Case {
        int64_t kind;
        int port, served;
        std::string line;
    } const cases[] = {
        {kConnTelnet, 8080, 0, "Send TESTBBS.REP by ZMODEM, YMODEM or XMODEM.\n"},
        {kConnTelnet, 8080, 1,
         "Send TESTBBS.REP by ZMODEM, YMODEM or XMODEM, or W for a web page to upload it.\n"},
        {kConnTelnet, 0, 1, "Send TESTBBS.REP by ZMODEM, YMODEM or XMODEM.\n"},
        {kConnWebTerminal, 0, 0, "Upload TESTBBS.REP from a web page: W.\n"},
    };
    for (const Case& c : cases) {
        BoardSettings.http_port = c.port;
        QwkWebLinksServedForTests = c.served;
        Node& n = AtOfflineMail(c.kind);
        Key(n, "U");
        const std::string s = Screen(n);
        EXPECT_NE(s.find(c.line + "(Q to stop) "), std::string::npos) << s;
        EXPECT_EQ(n.state, kStateQwkUpload);
        Key(n, "W");  // with no web port W does nothing; otherwise (not served) the same
        // The second case, with a port and links served, is the one left out here; its Q must
        // still end at the Offline mail screen.
        if (c.port == 0 || c.served == 0) {
            EXPECT_EQ(n.state, kStateQwkUpload);
        }
        Key(n, "Q");
        EXPECT_EQ(n.state, kStateQwk);
    }
}

TEST_F(QwkScreenTest, PacketCountsAsReadOnlyOnceSent) {
    const int64_t mail = Mail(ann, "Bob", "Hi", "Hello");
    const int64_t last = Post(area, "Bob", 0, "One", "b");
    Node& n = AtOfflineMail();
    Key(n, "D");
    Key(n, "Z");
    EXPECT_NE(Screen(n).find("Start your ZMODEM download now. (Ctrl-X a few times to cancel.)"),
              std::string::npos);
    EXPECT_EQ(Var(n, "xferFor"), "qwk");
    EXPECT_EQ(n.state, kStateTransfer);
    // A failed send must clear xferFor and leave both the mail and the area's mark untouched, so
    // that the next D packs the same messages again.
    FinishTransfer(n, false, "The transfer was cancelled.");
    EXPECT_EQ(Var(n, "xferFor"), "");
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", mail}}), 0);
    EXPECT_EQ(Mark(ann, area), 0);

    GoToState(n, kStateQwk);
    Key(n, "D");
    Key(n, "X");
    Screen(n);
    FinishTransfer(n, true, "Sent TESTBBS.QWK.");
    EXPECT_NE(Screen(n).find("The messages in it count as read now."), std::string::npos);
    EXPECT_EQ(QueryInt("SELECT isread FROM mail WHERE id = :i", {{":i", mail}}), 1);
    // The mark moves from 0 to the id of the newest post in the packet.
    EXPECT_EQ(Mark(ann, area), last);
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));
    // A packet is not counted as a file download, unlike a file sent from an area.
    EXPECT_EQ(QueryInt("SELECT downloads FROM users WHERE id = :u", {{":u", ann}}), 0);
    const auto logs = Logged();
    EXPECT_NE(std::find(logs.begin(), logs.end(), "qwk: Ann downloaded a packet"), logs.end());
}

TEST_F(QwkScreenTest, ASendThatCannotStartComesBackHere) {
    SomethingNew();
    Node& n = AtOfflineMail();
    Key(n, "D");
    // Takes the packet away between packing and the choice of a protocol, so the start itself
    // fails.
    ASSERT_TRUE(DeleteFile(Var(n, "qwkFile")));
    Key(n, "Y");
    EXPECT_NE(Screen(n).find("That file can't be read."), std::string::npos);
    EXPECT_EQ(Var(n, "xferFor"), "");
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));
}

TEST_F(QwkScreenTest, ReceivedRepliesAreImportedAndTheFileGoes) {
    Node& n = AtOfflineMail();
    Key(n, "U");
    Key(n, "z");
    EXPECT_NE(Screen(n).find("Start your ZMODEM upload now. (Ctrl-X a few times to cancel.)"),
              std::string::npos);
    EXPECT_EQ(Var(n, "xferFor"), "rep");
    const std::string path = QwkUserFolder(ann) + "upload.rep";
    EXPECT_EQ(n.transferFile, path);
    const std::string msg =
        Block0("OTHER") + Reply(' ', std::to_string(area), "All", "|12Red@USER@", "Text");
    // The entry holds a pointer to msg, so msg must outlive both WriteQwkZip calls.
    std::vector<ZipEntryBytes> entries = {{"TESTBBS.MSG", &msg}};
    // Puts the packet where the engine would have stored the upload, since no bytes are received
    // in this test.
    ASSERT_TRUE(WriteQwkZip(path, entries, 0));
    FinishTransfer(n, true, "Received upload.rep.");
    const std::string s = Screen(n);
    EXPECT_NE(s.find("(The packet says it's for OTHER, not TESTBBS: taken anyway.)\n"
                     "1 posted, 0 sent as private mail."),
              std::string::npos)
        << s;
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(Var(n, "next"), std::to_string(kStateQwk));
    // The subject is stored as it was sent, with |12 and @USER@ still in it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages WHERE subject = '|12Red@USER@'"), 1);

    // A failed upload imports nothing.
    GoToState(n, kStateQwk);
    Key(n, "U");
    Key(n, "X");
    // A readable packet is in place, so a count that stays at 1 is due to the failed transfer and
    // not to a missing file.
    ASSERT_TRUE(WriteQwkZip(path, entries, 0));
    FinishTransfer(n, false, "The transfer was cancelled.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(Var(n, "xferFor"), "");
}

}  // namespace
