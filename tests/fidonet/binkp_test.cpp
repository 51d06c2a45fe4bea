// BinkP sessions driven by a scripted peer in memory: the password check (CRAM-MD5 and plain),
// callers that aren't links, the names and sizes of received files, sending with M_GOT,
// M_GET and M_SKIP, the time limits on a pinned clock, and input split at every byte.
#include "fidonet/binkp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_setup.h"
#include "fidonet/scan_out.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "support/temp_db.h"

namespace fs = std::filesystem;

namespace {

// One BinkP frame taken apart. The default comparison lets a test check command and text in one
// expectation.
struct Frame {
    int command;  // -1 for data
    std::string text;
    bool operator==(const Frame&) const = default;
};

// The first two bytes hold a 15-bit length, with the top bit marking a command. The length counts
// the command byte too: for Cmd(2, "Secret") it is 7, giving the bytes 80 07 02 and then the text.
std::string Cmd(int number, const std::string& text) {
    const size_t n = text.size() + 1;
    return std::string{char(0x80 | (n >> 8)), char(n & 0xff), char(number)} + text;
}

// The top bit stays clear for data, so "hi" becomes 00 02 and the two letters. The bytes must
// number fewer than 32,768, or the length would run into the command bit.
std::string Data(const std::string& bytes) {
    return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xff)} + bytes;
}

// Takes the captured output apart again, the reverse of Cmd and Data. It expects complete frames,
// and at least the command byte in a command frame, since it takes n - 1 bytes as its text.
std::vector<Frame> Frames(const std::string& bytes) {
    std::vector<Frame> out;
    size_t at = 0;
    while (at + 2 <= bytes.size()) {
        // The casts to uint8_t matter: where char is signed, a byte of 0x80 or more would
        // otherwise turn into a negative number.
        const size_t n = (size_t(uint8_t(bytes[at]) & 0x7f) << 8) | uint8_t(bytes[at + 1]);
        if (uint8_t(bytes[at]) & 0x80)
            out.push_back({uint8_t(bytes[at + 2]), bytes.substr(at + 3, n - 1)});
        else
            out.push_back({-1, bytes.substr(at + 2, n)});
        // The length doesn't include the two header bytes, so they are added to reach the next
        // frame.
        at += 2 + n;
    }
    return out;
}

// Stands in for the socket. Returning the full count tells the session that everything was taken,
// so nothing is left to be sent again.
int64_t Capture(void* context, const uint8_t* bytes, size_t count) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
    return int64_t(count);
}

// Holds one session and plays its peer: Load writes the settings, Answer opens the session, Feed
// passes in what the peer says, and the replies gather in wire. A test that starts a second
// session must free the first and clear wire itself.
class BinkpTest : public ::testing::Test {
  protected:
    TempDb temp;
    std::string dir;
    std::string wire;  // what the session sent
    BinkpSession s;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        dir = temp.dir.string() + "/";
        ResetFidoService();
        // The clock stands still from here on, so a time limit can only run out where a test moves
        // the tick.
        SetTestTickMs(5000000);
    }
    void TearDown() override {
        // The session may still hold a half-received file in the temporary folder, so it is freed
        // here, before that folder goes with the fixture.
        FreeBinkpSession(s);
        ResetFidoSettings();
        ResetCrashDestinations();
        SetTestTickMs(-1);
    }
    // The extra text follows straight after the [fido] keys, so it can add keys to that section or
    // open sections of its own. Both mail folders lie in the temporary folder.
    void Load(const std::string& extra) {
        BoardSettings.iniPath = dir + "orvik.ini";
        BoardSettings.name = "Test BBS";
        std::ofstream(BoardSettings.iniPath)
            << "[system]\nname = Test BBS\n[fido]\naddress = 21:1/100@fidonet\ninbound = " << dir
            << "in\noutbound = " << dir << "out\n"
            << extra;
        LoadFidoConfig();
        // A failed ASSERT in a helper only leaves the helper; the test that called Load still goes
        // on.
        ASSERT_TRUE(FidoSettings.on);
    }
    void Answer() {
        // The sender has to be in place before the flush, which is what moves the queued opening
        // into wire.
        s.sender = Capture;
        s.senderContext = &wire;
        SendBinkpOpening(s);
        FlushBinkpOutput(s);
    }
    // One round of a connection: take the input, let the session act on it, then send what it
    // queued. Without the flush the replies wouldn't be in wire when a test looks for them.
    void Feed(const std::string& bytes) {
        BinkpInput(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        PumpBinkpSession(s);
        FlushBinkpOutput(s);
    }
    std::vector<Frame> Sent() { return Frames(wire); }
    // Searches what was sent since wire was last cleared, so an earlier reply with the same text
    // would match as well.
    bool SentCommand(int number, const std::string& text) {
        for (const Frame& f : Sent())
            if (f.command == number && f.text == text) return true;
        return false;
    }
    // The prefix "OPT CRAM-MD5-" is 13 characters long; the rest is the challenge in hex. The
    // result is empty if none was sent or wire has been cleared since.
    std::string Challenge() {
        for (const Frame& f : Sent())
            if (f.command == 0 && f.text.rfind("OPT CRAM-MD5-", 0) == 0) return f.text.substr(13);
        return {};
    }
    std::vector<std::string> Inbound(const std::string& sub = "") {
        std::vector<std::string> names;
        // With an error code, a folder that doesn't exist gives an empty list instead of an
        // exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir + "in/" + sub, ec))
            if (e.is_regular_file()) names.push_back(e.path().filename().string());
        // A directory is read in no particular order, so the names are sorted to be compared with
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Link 1 has a password and link 2 has none. They become FidoLinks[0] and FidoLinks[1], which the
// tests rely on.
const char kLinks[] =
    "[fido.link.1]\naddress = 21:1/1\npassword = Secret\n[fido.link.2]\naddress = 21:1/2\n";

TEST(CramMd5Test, DigestIsHmacMd5OfTheHexChallenge) {
    // RFC 2202's second HMAC-MD5 case, its data given as hex.
    EXPECT_EQ(CramMd5Digest(HexText("what do ya want for nothing?"), "Jefe"),
              "750c783e6ab0b503eaa86e310a5db738");
    // The challenge is decoded from hex first, so capitals in it make no difference: both texts
    // stand for the bytes 00 and FF.
    EXPECT_EQ(CramMd5Digest("00FF", "k"), CramMd5Digest("00ff", "k"));
}

TEST_F(BinkpTest, TheOpeningSaysWhoWeAreAndChallenges) {
    Load(kLinks);
    Answer();
    const auto f = Sent();
    // Stops the test on a wrong count, since the lines below index up to f[7].
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[0], (Frame{0, "SYS Test BBS"}));
    EXPECT_EQ(f[3], (Frame{0, "NDL 115200,TCP,BINKP"}));
    // Only the length is compared, because the time itself changes from run to run.
    EXPECT_EQ(f[4].text.size(), std::string("TIME 05 Mar 2026 14:07:09").size());
    EXPECT_EQ(f[5], (Frame{0, "VER Orvik/1.1.0 binkp/1.0"}));
    // 32 hex digits, which is a challenge of 16 bytes.
    EXPECT_EQ(Challenge().size(), 32u);
    EXPECT_EQ(f[7], (Frame{1, "21:1/100@fidonet"}));
}

TEST_F(BinkpTest, PasswordsCramOrPlainAndTheWrongOne) {
    Load(kLinks);
    struct Case {
        std::string adr, pwd;  // "cram" = the right digest; "CRAM" = it in capitals
        std::string ok, failure;
    };
    // The password is compared with regard to case, so "secret" fails where "Secret" passes, while
    // the hex digits of a digest may be in either case. A link without a password is let in as
    // non-secure.
    const Case cases[] = {
        {"21:1/1@fidonet", "cram", "secure", ""},
        {"21:1/1@fidonet", "CRAM", "secure", ""},
        {"21:1/1", "Secret", "secure", ""},  // a plain answer to the challenge
        {"21:1/1", "secret", "", "Bad password"},
        {"21:1/1", "CRAM-MD5-00000000000000000000000000000000", "", "Bad password"},
        {"21:1/2", "-", "non-secure", ""},         // a link without password
        {"2:5/5 21:1/1", "Secret", "secure", ""},  // the first address that is a link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pwd);
        // Each case needs a session of its own. The old one is freed before it is overwritten, and
        // wire is cleared so that Challenge finds the new challenge and not the last one.
        FreeBinkpSession(s);
        s = BinkpSession{};
        wire.clear();
        Answer();
        std::string pwd = c.pwd;
        if (pwd == "cram" || pwd == "CRAM") {
            // The digest can only be made now, because it depends on the challenge this session
            // has just sent.
            pwd = "CRAM-MD5-" + CramMd5Digest(Challenge(), "Secret");
            // The loop starts at 9, the length of "CRAM-MD5-", so only the digits after it are
            // changed.
            if (c.pwd == "CRAM")
                for (size_t i = 9; i < pwd.size(); ++i) pwd[i] = char(toupper(pwd[i]));
        }
        Feed(Cmd(1, c.adr) + Cmd(2, pwd));
        EXPECT_EQ(s.authorized, c.failure.empty());
        if (c.failure.empty()) {
            EXPECT_TRUE(SentCommand(4, c.ok));
            // Both secure and non-secure links store in the main inbound folder. Only callers that
            // aren't links are sent to unsecure/, as the next test shows.
            EXPECT_EQ(s.inboundFolder, dir + "in/");
        } else {
            EXPECT_TRUE(SentCommand(7, c.failure));
            EXPECT_EQ(s.failureText, c.failure);
            EXPECT_TRUE(s.finished);
        }
    }
}

TEST_F(BinkpTest, CallersThatArentLinksGoToUnsecureAndNeverGetCrashMail) {
    Load(kLinks);
    // The node is in the nodelist with a host but isn't a configured link, which is what makes it
    // a destination for crash mail.
    ExecSql(
        "INSERT INTO nodelist(addr, zone, net, node, kind, host) VALUES('21:1/7', 21, 1, 7, "
        "'', '127.0.0.1:24999')");
    FidoLink* crash = CrashDestinationFor(FidoAddress{21, 1, 7, 0});
    ASSERT_NE(crash, nullptr);
    MakeFolders(crash->outboundFolder);
    // Mail waiting for the very address the caller is about to claim. Nothing proves the claim, so
    // the file must neither be offered nor removed.
    std::ofstream(crash->outboundFolder + "0000aaaa.pkt") << "netmail";
    Answer();
    Feed(Cmd(1, "21:1/7@fidonet") + Cmd(2, "whatever"));
    ASSERT_TRUE(s.authorized);
    EXPECT_TRUE(SentCommand(4, "non-secure"));
    // The link is the session's own record, not the crash record with the same address, and so
    // doesn't lead to that record's outbound folder.
    EXPECT_EQ(s.link, &s.peerRecord);
    EXPECT_EQ(s.peerRecord.addressText, "21:1/7");
    EXPECT_EQ(s.inboundFolder, dir + "in/unsecure/");
    // Nothing of the crash mail is offered; a small file lands in unsecure/, a big one doesn't.
    for (const Frame& f : Sent()) EXPECT_NE(f.command, 3) << f.text;
    // The second file is refused on its announced size of 5,000,000 alone, before a byte of it is
    // sent. The answer is M_SKIP, command 10.
    Feed(Cmd(3, "a.pkt 2 100 0") + Data("hi") + Cmd(3, "big.zip 5000000 100 0"));
    EXPECT_EQ(Inbound("unsecure"), std::vector<std::string>{"a.pkt"});
    EXPECT_TRUE(SentCommand(10, "big.zip 5000000 100 0"));
    EXPECT_TRUE(fs::exists(crash->outboundFolder + "0000aaaa.pkt"));

    // With unsecure set to 0, the same caller is turned away instead of being let in with limits.
    FidoSettings.unsecure = 0;
    FreeBinkpSession(s);
    s = BinkpSession{};
    wire.clear();
    Answer();
    Feed(Cmd(1, "21:1/7@fidonet") + Cmd(2, "x"));
    // The refusal repeats the address as the caller wrote it, with its domain, unlike the
    // shortened form kept in peerRecord.
    EXPECT_TRUE(SentCommand(7, "No link for 21:1/7@fidonet here"));
}

TEST_F(BinkpTest, ReceivedNamesAreCleanedOrSkipped) {
    Load(kLinks);
    Answer();
    // A file announced before the password ends the session, so a fresh one is needed for the
    // names below.
    Feed(Cmd(3, "x.pkt 1 1 0"));
    EXPECT_EQ(s.failureText, "Files before a password");
    FreeBinkpSession(s);
    s = BinkpSession{};
    wire.clear();
    Answer();
    Feed(Cmd(1, "21:1/1") + Cmd(2, "Secret"));
    ASSERT_TRUE(s.authorized);
    struct Case {
        std::string announce, data, stored, got;  // stored "" = skipped
    };
    const Case cases[] = {
        // M_GOT repeats the name as it was announced, whatever it is stored as.
        {"../x 3 1700000000 0", "abc", "x", "../x 3 1700000000"},
        {"../../a/y.pkt 2 5 0", "yy", "y.pkt", "../../a/y.pkt 2 5"},
        {"..\\..\\z.zip 1 5 0", "z", "z.zip", "..\\..\\z.zip 1 5"},
        // Names come escaped as \xHH: a space, letters beyond ASCII (escaped or not), a
        // backslash (removed, as a folder separator is).
        {"my\\x20file.txt 2 5 0", "mf", "my file.txt", "my\\x20file.txt 2 5"},
        {"caf\\xC3\\xA9.txt 1 5 0", "c", "caf\xc3\xa9.txt", "caf\\xC3\\xA9.txt 1 5"},
        {"na\xc3\xafve.txt 1 5 0", "n", "na\xc3\xafve.txt", "na\xc3\xafve.txt 1 5"},
        {"back\\x5cslash.txt 1 5 0", "b", "backslash.txt", "back\\x5cslash.txt 1 5"},
        {"odd\\x2.txt 1 5 0", "o", "oddx2.txt", "odd\\x2.txt 1 5"},
        {"same.pkt 1 5 0", "1", "same.pkt", "same.pkt 1 5"},
        {"same.pkt 1 5 0", "2", "same-1.pkt", "same.pkt 1 5"},
        {"empty.pkt 0 5 0", "", "empty.pkt", "empty.pkt 0 5"},
        {".hidden 1 5 0", "h", "", ""},
        {"a/.. 1 5 0", "h", "", ""},
        {std::string("bell\x07.pkt 1 5 0"), "h", "", ""},
        {"c:x.pkt 1 5 0", "h", "", ""},
        // What the escapes undo is checked like any name: no control bytes, no bytes that
        // aren't UTF-8, no "." in front.
        {"bell\\x07.pkt 1 5 0", "h", "", ""},
        {"cp437\\x82.txt 1 5 0", "h", "", ""},
        {"cp437\x82.txt 1 5 0", "h", "", ""},
        {"\\x2ehidden 1 5 0", "h", "", ""},
        {"neg.pkt -1 5 0", "h", "", ""},
        {"nan.pkt 12abc 5 0", "h", "", ""},
        {std::string(256, 'n') + " 1 5 0", "h", "", ""},
    };
    // The cases share one session and one folder, so their order matters: the second same.pkt
    // becomes same-1.pkt only because the first is already there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announce);
        wire.clear();
        // A file of 0 bytes gets no data frame and must be complete as soon as it is announced.
        // For a skipped file the data is sent all the same, and must be dropped without upsetting
        // the next case.
        Feed(Cmd(3, c.announce) + (c.data.empty() ? "" : Data(c.data)));
        if (c.stored.empty()) {
            // M_SKIP repeats the whole announcement, offset included, while M_GOT leaves the
            // offset out.
            EXPECT_TRUE(SentCommand(10, c.announce));
        } else {
            EXPECT_TRUE(SentCommand(6, c.got));
            std::string got;
            EXPECT_TRUE(ReadWholeFile(dir + "in/" + c.stored, got));
            EXPECT_EQ(got, c.data);
        }
    }
    EXPECT_EQ(Inbound(),
              (std::vector<std::string>{"backslash.txt", "caf\xc3\xa9.txt", "empty.pkt",
                                        "my file.txt", "na\xc3\xafve.txt", "oddx2.txt",
                                        "same-1.pkt", "same.pkt", "x", "y.pkt", "z.zip"}));
    // Eleven cases have a stored name, the empty file and the renamed one among them. Skipped
    // files aren't counted.
    EXPECT_EQ(s.receivedCount, 11);
    // Nothing was written outside the inbound folder.
    EXPECT_FALSE(fs::exists(dir + "x"));
    EXPECT_FALSE(fs::exists(dir + "a"));
    // A file cut off by a hang-up leaves no .part behind.
    Feed(Cmd(3, "cut.pkt 10 5 0") + Data("12345"));
    // Until its last byte arrives a file carries the extra ending .part, so a cut-off file can't
    // be taken for a complete one.
    EXPECT_TRUE(fs::exists(dir + "in/cut.pkt.part"));
    BinkpConnectionLost(s);
    EXPECT_EQ(BinkpResultText(s), "failed: they hung up");
    FreeBinkpSession(s);
    EXPECT_FALSE(fs::exists(dir + "in/cut.pkt.part"));
}

// A file stays in the outbound folder until the peer confirms it with M_GOT. Having sent its last
// byte isn't enough, because the peer may still ask for it again.
TEST_F(BinkpTest, SendingWaitsForGotAndSendsAgainOnGet) {
    Load(kLinks);
    const std::string out = FidoLinks[0].outboundFolder;
    MakeFolders(out);
    const std::string big(20000, 'b');
    std::ofstream(out + "a.su0") << big;
    // Neither a .tmp file nor one with a leading dot may be offered. The comparison of body with
    // big would fail if their bytes were sent too.
    std::ofstream(out + "b.tmp") << "not yet";
    std::ofstream(out + ".hidden") << "no";
    Answer();
    Feed(Cmd(1, "21:1/1") + Cmd(2, "Secret"));
    auto f = Sent();
    std::string body;
    int eobs = 0, datas = 0;
    for (const Frame& x : f) {
        if (x.command == -1) body += x.text, ++datas;
        if (x.command == 5) ++eobs;
    }
    EXPECT_EQ(body, big);
    // 20,000 bytes go out as 8,192 + 8,192 + 3,616.
    EXPECT_EQ(datas, 3);  // 8,192-byte frames at most
    EXPECT_EQ(eobs, 1);
    const std::string name = "a.su0 20000 ";
    bool announced = false;
    for (const Frame& x : f)
        announced = announced || (x.command == 3 && x.text.rfind(name, 0) == 0);
    EXPECT_TRUE(announced);
    // M_GET: the whole file again and a second M_EOB.
    wire.clear();
    // M_GET asks for the file from offset 0. Its time of 1 isn't the real one of a file just
    // written, so the request is matched without it.
    Feed(Cmd(9, "a.su0 20000 1 0"));
    body.clear();
    eobs = 0;
    for (const Frame& x : Sent()) {
        if (x.command == -1) body += x.text;
        if (x.command == 5) ++eobs;
    }
    EXPECT_EQ(body, big);
    EXPECT_EQ(eobs, 1);
    // A hang-up before the peer's M_EOB fails and keeps the file.
    Feed(Cmd(6, "other 1 1"));
    EXPECT_TRUE(fs::exists(out + "a.su0"));
    // The matching M_GOT removes the file, and the peer's M_EOB then lets the session finish.
    Feed(Cmd(6, "a.su0 20000 1") + Cmd(5, ""));
    EXPECT_FALSE(fs::exists(out + "a.su0"));
    EXPECT_TRUE(fs::exists(out + "b.tmp"));
    EXPECT_TRUE(s.finished && s.succeeded);
    // The file counts once, although it went over the wire twice.
    EXPECT_EQ(BinkpResultText(s), "done: 1 sent, 0 received");
}

TEST_F(BinkpTest, SentNamesAreEscapedAndTheirAnswersMatchedUnescaped) {
    Load(kLinks);
    const std::string out = FidoLinks[0].outboundFolder;
    MakeFolders(out);
    // The name on disk, the form it must be announced in, and the form the peer answers with. They
    // are kept apart because the peer may write its escapes differently.
    struct Case {
        std::string name, wire, answer;  // answer: the peer's M_GOT name ("" sends M_SKIP)
    };
    // Escapes are sent with small hex digits, but the second answer uses capitals. It only matches
    // if both names are compared after the escapes are undone.
    const Case cases[] = {
        {"my file.txt", "my\\x20file.txt", "my\\x20file.txt"},
        {"caf\xc3\xa9.txt", "caf\\xc3\\xa9.txt", "caf\\xC3\\xA9.txt"},
        {"back\\slash.txt", "back\\x5cslash.txt", "back\\x5cslash.txt"},
        {"plain.pkt", "plain.pkt", "plain.pkt"},
        {"kept one.txt", "kept\\x20one.txt", ""},
    };
    for (const Case& c : cases) std::ofstream(out + c.name) << "x";
    Answer();
    Feed(Cmd(1, "21:1/1") + Cmd(2, "Secret"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool announced = false;
        // Each file holds one byte, so the size after the name is 1. Including it in the match
        // also shows that the name ends there.
        for (const Frame& f : Sent())
            announced = announced || (f.command == 3 && f.text.rfind(c.wire + " 1 ", 0) == 0);
        EXPECT_TRUE(announced);
    }
    for (const Case& c : cases)
        Feed(c.answer.empty() ? Cmd(10, c.wire + " 1 1") : Cmd(6, c.answer + " 1 1"));
    Feed(Cmd(5, ""));
    // Only the file answered with M_SKIP may still be on disk.
    for (const Case& c : cases) EXPECT_EQ(fs::exists(out + c.name), c.answer.empty()) << c.name;
    EXPECT_TRUE(s.finished && s.succeeded);
    // Four of the five files were confirmed; the skipped one isn't counted as sent, and doesn't
    // make the session fail.
    EXPECT_EQ(BinkpResultText(s), "done: 4 sent, 0 received");
}

TEST_F(BinkpTest, AGoodSessionWithALinkEndsTheLongerWaitsOfItsFailedCalls) {
    Load(kLinks);
    // Runs a whole call through the global table of sessions rather than the fixture's own,
    // because the link's failure count is checked after CloseBinkpSession.
    const auto session = [&](const std::string& password) {
        // Looking up the key creates the session. The reference must not be used after the close
        // below, which removes the entry.
        BinkpSession& a = BinkpSessions[7001];
        a.sender = Capture;
        a.senderContext = &wire;
        SendBinkpOpening(a);
        const std::string in = Cmd(1, "21:1/1") + Cmd(2, password) + Cmd(5, "");
        BinkpInput(a, reinterpret_cast<const uint8_t*>(in.data()), in.size());
        PumpBinkpSession(a);
        CloseBinkpSession(7001);
    };
    FidoLinks[0].failedInARow = 4;
    session("Wrong");
    // An incoming call with a wrong password leaves the count at 4: it neither clears it nor adds
    // to it.
    EXPECT_EQ(FidoLinks[0].failedInARow, 4);
    session("Secret");
    EXPECT_EQ(FidoLinks[0].failedInARow, 0);
    EXPECT_TRUE(BinkpSessions.empty());
}

TEST_F(BinkpTest, SkippedFilesStayAndAHangUpBeforeEobFails) {
    Load(kLinks);
    const std::string out = FidoLinks[0].outboundFolder;
    MakeFolders(out);
    std::ofstream(out + "a.pkt") << "aa";
    Answer();
    Feed(Cmd(1, "21:1/1") + Cmd(2, "Secret"));
    // Sent in full, but still waiting for the peer's answer.
    EXPECT_EQ(s.awaiting.size(), 1u);
    Feed(Cmd(10, "a.pkt 2 1"));
    EXPECT_TRUE(s.awaiting.empty());
    // No file is waiting any more, yet the peer hasn't sent its M_EOB, so the hang-up still counts
    // as a failure.
    BinkpConnectionLost(s);
    EXPECT_EQ(s.failureText, "they hung up");
    EXPECT_TRUE(fs::exists(out + "a.pkt"));
}

TEST_F(BinkpTest, TimeLimitsOnAPinnedClock) {
    Load(kLinks);
    Answer();
    // The limit itself is still allowed: at exactly kBinkpAuthMs after the opening the session
    // goes on, and one millisecond later it fails.
    SetTestTickMs(5000000 + kBinkpAuthMs);
    PumpBinkpSession(s);
    EXPECT_FALSE(s.finished);
    SetTestTickMs(5000001 + kBinkpAuthMs);
    PumpBinkpSession(s);
    // The pump only queues the error; the flush puts it into wire, where the next check looks.
    FlushBinkpOutput(s);
    EXPECT_EQ(s.failureText, "Timed out");
    EXPECT_TRUE(SentCommand(7, "Timed out"));

    FreeBinkpSession(s);
    s = BinkpSession{};
    Answer();
    Feed(Cmd(1, "21:1/1") + Cmd(2, "Secret"));
    ASSERT_TRUE(s.authorized);
    // The tick is still pinned, so this is exactly when the last input came in. The idle limit is
    // counted from there and no longer from the opening.
    const int64_t t = TickMs();
    SetTestTickMs(t + kBinkpIdleMs);
    PumpBinkpSession(s);
    EXPECT_FALSE(s.finished);
    SetTestTickMs(t + kBinkpIdleMs + 1);
    PumpBinkpSession(s);
    EXPECT_EQ(s.failureText, "Timed out");
}

TEST_F(BinkpTest, InputSplitAtEveryByteGivesTheSameSession) {
    Load(kLinks);
    // A file of many frames of many sizes: pieces of each length below cut frames anywhere,
    // and a whole piece holds more data frames than are written at once.
    std::string big, bigFrames;
    for (int i = 0; i < 40; ++i) {
        // The sizes run from 1 to 3,000 without a simple pattern: 1, 978, 1,955, 2,932, 909 and so
        // on. The changing letter makes lost or swapped pieces visible in the contents.
        const std::string part(size_t(i * 977 % 3000 + 1), char('a' + i % 26));
        big += part;
        bigFrames += Data(part);
    }
    // p.pkt is announced with 5 bytes, so "hel" and "lo" complete it, and the data frame after
    // them must be dropped and not end up in p.pkt or r.bin.
    const std::string script = Cmd(0, "SYS Peer") + Cmd(0, "OPT CRAM-MD5-abcdef NDA") +
                               Cmd(1, "21:1/1@fidonet") + Cmd(2, "Secret") + Cmd(3, "p.pkt 5 7 0") +
                               Data("hel") + Data("lo") + Data("past the end") +
                               Cmd(3, "r.bin " + std::to_string(big.size()) + " 7 0") + bigFrames +
                               Cmd(3, "q.pkt 0 7 0") + Cmd(5, "");
    // The results are compared inside EXPECT_TRUE, so that a mismatch doesn't print the tens of
    // thousands of bytes in r.bin.
    const auto contents = [&] {
        std::string p, r;
        EXPECT_TRUE(ReadWholeFile(dir + "in/p.pkt", p) && ReadWholeFile(dir + "in/r.bin", r));
        return p + "|" + r;
    };
    Answer();
    Feed(script);
    const std::vector<std::string> whole = Inbound();
    const int64_t received = s.receivedCount;
    const bool succeeded = s.succeeded;
    // The challenge ends at the space; "NDA" is a separate option in the same frame.
    EXPECT_EQ(s.peerChallenge, "abcdef");
    EXPECT_EQ(whole, (std::vector<std::string>{"p.pkt", "q.pkt", "r.bin"}));
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(contents() == "hello|" + big);
    // Pieces of one byte split even the two-byte headers, so the session has to keep an unfinished
    // frame from one call to the next.
    for (size_t piece : {size_t(1), size_t(3), size_t(8193), size_t(65536)}) {
        // The files of the last round have to go, or the new ones would be stored under other
        // names, as same-1.pkt was above.
        fs::remove_all(dir + "in");
        MakeFolders(dir + "in");
        FreeBinkpSession(s);
        s = BinkpSession{};
        wire.clear();
        Answer();
        for (size_t at = 0; at < script.size(); at += piece) Feed(script.substr(at, piece));
        EXPECT_EQ(Inbound(), whole) << piece;
        EXPECT_EQ(s.receivedCount, received) << piece;
        EXPECT_EQ(s.succeeded, succeeded) << piece;
        EXPECT_TRUE(contents() == "hello|" + big) << piece;
    }
}

TEST_F(BinkpTest, TheCallingSideChecksTheAddressAndSendsItsPassword) {
    Load(kLinks);
    struct Case {
        size_t link;
        std::string opt, adr, pwd, failure;
    };
    // An answer is the digest if the peer sent a challenge, the plain password if not, and "-" for
    // a link without one. In the last case the peer has the address of another configured link,
    // but not of the one that was called.
    const Case cases[] = {
        {0, "OPT CRAM-MD5-0a0b", "21:1/1@fidonet", "CRAM-MD5-" + CramMd5Digest("0a0b", "Secret"),
         ""},
        {0, "OPT NR", "21:1/1", "Secret", ""},  // no challenge: the plain password
        {1, "OPT NR", "21:1/2", "-", ""},
        {0, "OPT CRAM-MD5-0a0b", "21:1/9 21:1/2", "", "You aren't 21:1/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adr);
        FreeBinkpSession(s);
        s = BinkpSession{};
        // Both must be set before the opening goes out: a caller sends no challenge, and needs to
        // know which link's address and password to use.
        s.weCalled = true;
        s.link = &FidoLinks[c.link];
        wire.clear();
        Answer();
        EXPECT_TRUE(s.ourChallenge.empty());
        // Drops our own opening, so that only the replies to the peer are searched.
        wire.clear();
        // The options come before the address because the address sets off the password, and by
        // then the challenge must be known.
        Feed(Cmd(0, c.opt) + Cmd(1, c.adr));
        if (c.failure.empty()) {
            EXPECT_TRUE(SentCommand(2, c.pwd));
            // The calling side counts as authorized once the peer has accepted its password with
            // M_OK.
            Feed(Cmd(4, "secure"));
            EXPECT_TRUE(s.authorized);
        } else {
            EXPECT_TRUE(SentCommand(7, c.failure));
        }
    }
}

}  // namespace
