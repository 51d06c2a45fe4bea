// Offline mail through the real binary on its raw-TCP port: mail and messages seeded with the
// sqlite3 program, a python3 caller at the Offline mail screen handing the socket to lrzsz's
// rz and sz, Debian's unzip listing and extracting the packet, and a python3 reader and REP
// writer working from the format's tables. The mail counts as read only after a packet went
// out; replies are taken once each.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/process.h"
#include "support/board_db.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/tmux_window.h"

namespace {

// Wraps s in single quotes for the shell, where everything but a single quote is literal. Each
// quote inside closes the string, adds an escaped quote and opens it again, so it's comes out as
// 'it'\''s'. An empty s gives '', which still counts as an argument.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// With code left null the exit status isn't looked at; callers that depend on the command pass a
// variable and check it.
std::string Output(const std::string& command, int* code = nullptr) {
    return ShellOutput(command, code);
}

std::string Script(const std::string& name) {
    return std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/" + name;
}

// The server's resident memory in kB, from the VmRSS line of its /proc status. stoll skips the
// blanks after the six characters of the label and stops at the unit. Gives -1 when the file can't
// be read or has no such line, as for a process that has ended.
int64_t ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// A running board for each test, with Sys and Ann joined and connected on the raw port. The tests
// seed the database behind the server's back with Sql, drive Ann's socket through Steps, then
// check the outcome in her output, the server's log and the database.
class QwkE2e : public ::testing::Test {
  protected:
    // dir belongs to the server (settings, database, log); peer is the caller's side, where
    // packets arrive and replies to upload are made. Both are declared before the server and the
    // callers, so they are destroyed after them.
    TempFolder dir, peer;
    int raw = FreeTcpPort();
    int telnet = FreeTcpPort();
    ServerProcess server;
    Caller sys, ann;

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        const std::string ini =
            WriteMinimalIni(dir.path, {{"raw_port", raw}, {"telnet_port", telnet}});
        std::string text = ReadTextFile(ini);
        // The 10 is the length of the section line with its CR LF. The id set here names the files
        // the tests look for, TESTBBS.QWK, TESTBBS.MSG and TESTBBS.REP, so change them together.
        // Without that section line find gives npos and replace throws.
        text.replace(text.find("[system]\r\n"), 10, "[system]\r\nqwk_id = TESTBBS\r\n");
        // The unnamed stream is closed at the end of this statement, so the whole text is on disk
        // before the server starts and reads it.
        std::ofstream(ini, std::ios::binary) << text;
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
        // The first to join is the sysop.
        ASSERT_TRUE(sys.Connect(raw, Probes::kCursorEnter));
        ASSERT_TRUE(sys.Join("Sys"));
        ASSERT_TRUE(ann.Connect(raw, Probes::kCursorEnter));
        ASSERT_TRUE(ann.Join("Ann"));
    }
    // googletest runs this even when an ASSERT in SetUp failed, so a half-started board is stopped
    // too.
    void TearDown() override { StopServer(server); }

    std::string Db() const { return dir.path + "/data/orvik.db"; }
    // The SQL goes through a file, so its own quotes need no shell quoting. The server has the
    // same database open, so the sqlite3 program waits up to 5000 ms for a lock instead of failing
    // at once.
    void Sql(const std::string& sql) {
        const std::string file = dir.path + "/seed.sql";
        std::ofstream(file) << sql;
        int code = -1;
        Output("sqlite3 -cmd '.timeout 5000' " + Quoted(Db()) + " < " + Quoted(file), &code);
        ASSERT_EQ(code, 0) << sql;
    }
    // Gives the sqlite3 program's plain output: columns joined by |, rows by a newline, the
    // trailing newlines cut. A single value can thus be compared directly, and the expected texts
    // below are written in this form.
    std::string Query(const std::string& sql) {
        std::string out =
            Output("sqlite3 -cmd '.timeout 5000' " + Quoted(Db()) + " " + Quoted(sql));
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }
    // The python caller on this caller's socket; what it saw. Fails the test when a wait or a
    // transfer program failed.
    std::string Steps(Caller& c, const std::vector<std::string>& steps) {
        std::string cmd = "/usr/bin/python3 " + Quoted(Script("qwk_caller.py")) + " " +
                          FdForChild(c.client.fd) + " " + Quoted(peer.path);
        // Each step is quoted into one argument, so a prompt with blanks or an apostrophe reaches
        // the script whole.
        for (const std::string& s : steps) cmd += " " + Quoted(s);
        int code = -1;
        std::string out = Output(cmd, &code);
        // EXPECT and not ASSERT, because an ASSERT can't return from a function that has a result.
        // The test goes on and has the output to show in its own checks.
        EXPECT_EQ(code, 0) << out << ReadTextFile(peer.path + "/peer.err");
        return out;
    }
    // The server keeps a user's packets under data/qwk/u followed by this id.
    std::string AnnId() { return Query("SELECT id FROM users WHERE handle = 'Ann'"); }
};

TEST_F(QwkE2e, PacketGoesOutByZmodemAndOnlyThenCountsAsRead) {
    const std::string longSubject = "A subject that is longer than the field allows";
    // Order matters: Ann's marks outside the QWK areas are set to the newest message before the
    // new ones go in, so older posts stay out of the packet. Hidden comes after the mark and is
    // unread by number, so only the area's read level keeps it out. That leaves 2 private mails
    // and 2 messages, the 4 expected below. The second message replies to the first across areas,
    // and the line ends are CR LF in one body and a bare LF in another.
    Sql("INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('QWK One', 10, 20, 90);"
        "INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('QWK Two', 10, 20, 91);"
        "INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('Sysops only', 100, 100, 92);"
        "UPDATE lastread SET msgid = 0;"
        "INSERT INTO lastread(user, area, msgid) SELECT (SELECT id FROM users WHERE handle = "
        "'Ann'), id, (SELECT COALESCE(MAX(id), 0) FROM messages) FROM areas WHERE name NOT LIKE "
        "'QWK%';"
        "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, replyto) "
        "SELECT id, 1, 'Sys', 'All', 'First one', 'Line one' || char(13, 10) || 'Line two', "
        "strftime('%s', 'now'), 0 FROM areas WHERE name = 'QWK One';"
        "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, replyto) "
        "SELECT id, 1, 'Sys', 'Ann', '" +
        longSubject +
        "', 'Long', strftime('%s', 'now'), "
        "(SELECT MAX(id) FROM messages) FROM areas WHERE name = 'QWK Two';"
        "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) SELECT id, "
        "1, 'Sys', 'All', 'Hidden', 'x', 0 FROM areas WHERE name = 'Sysops only';"
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) SELECT 1, 'Sys', id, "
        "'Welcome', 'Hello Ann' || char(10) || 'Second line', strftime('%s', 'now') FROM users "
        "WHERE handle = 'Ann';"
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) SELECT 1, 'Sys', id, "
        "'Again', 'More', strftime('%s', 'now') FROM users WHERE handle = 'Ann';");
    const std::string unread = "SELECT COUNT(*) FROM mail WHERE isread = 0";
    const std::string marks =
        "SELECT COUNT(*) FROM lastread l JOIN areas a ON a.id = l.area "
        "WHERE a.name LIKE 'QWK%' AND l.msgid > 0";

    // Packs twice and leaves the first packet without a transfer: packing alone must not mark
    // anything as read.
    std::string seen = Steps(ann, {"k:R", "w:Offline mail \xC2\xBB", "k:D", "w:neither ", "k:Q",
                                   "w:Offline mail \xC2\xBB", "k:D", "w:neither "});
    EXPECT_NE(seen.find("Waiting for you: 2 new messages, 2 private."), std::string::npos) << seen;
    EXPECT_NE(seen.find("Packing... 4 messages, "), std::string::npos) << seen;
    EXPECT_EQ(Query(unread), "2");
    // Starts ZMODEM and breaks it off with five CAN characters, its abort sequence. The doubled
    // backslash hands the script the written-out escape, not the control byte.
    seen = Steps(ann, {"k:Z", "w:cancel.)", "p:0.5", "k:\\x18\\x18\\x18\\x18\\x18", "w:Press a key",
                       "k: ", "w:Offline mail \xC2\xBB"});
    // The log line shows the server has dealt with the abort; querying earlier could find the old
    // state merely because nothing had happened yet.
    ASSERT_TRUE(WaitForLogLine(dir.path, "Ann: The transfer was cancelled.", 5000));
    EXPECT_EQ(Query(unread), "2");
    EXPECT_EQ(Query(marks), "0");

    Steps(ann, {"k:D", "w:neither ", "k:Z", "w:cancel.)", "rz"});
    ASSERT_TRUE(WaitForLogLine(dir.path, "qwk: Ann downloaded a packet", 5000))
        << ReadTextFile(dir.path + "/data/orvik.log");
    // Back at the menu before the marks are read, so the queries see the state after the whole
    // download.
    Steps(ann, {"k: ", "w:Offline mail \xC2\xBB"});
    EXPECT_EQ(Query(unread), "0");
    EXPECT_EQ(Query(marks), "2");

    const std::string packet = peer.path + "/TESTBBS.QWK";
    ASSERT_TRUE(std::filesystem::exists(packet)) << ReadTextFile(peer.path + "/peer.err");
    // The packet is its zip's own length, nothing after the end record.
    int zipCode = -1;
    const std::string zipCheck = Output(
        "/usr/bin/python3 " + Quoted(Script("zip_length.py")) + " " + Quoted(packet), &zipCode);
    EXPECT_EQ(zipCode, 0) << zipCheck;
    // The blank before the 4 keeps a count such as 14 from matching.
    EXPECT_NE(zipCheck.find(" 4 entries"), std::string::npos) << zipCheck;
    const std::string list = Output("unzip -l " + Quoted(packet));
    // Positions in the listing stand for the order in the archive. Only HELLO needs its own check:
    // npos is the largest size_t, so if one of the others were missing, the chain of comparisons
    // below would fail.
    const size_t m = list.find("MESSAGES.DAT"), c = list.find("CONTROL.DAT"),
                 d = list.find("DOOR.ID"), h = list.find("HELLO");
    ASSERT_NE(h, std::string::npos) << list;
    EXPECT_TRUE(m < c && c < d && d < h) << list;
    Output("unzip -p " + Quoted(packet) + " MESSAGES.DAT > " + Quoted(peer.path + "/M.DAT"));
    Output("unzip -p " + Quoted(packet) + " CONTROL.DAT > " + Quoted(peer.path + "/C.DAT"));
    EXPECT_EQ(Output("unzip -p " + Quoted(packet) + " DOOR.ID"),
              "DOOR = Orvik\r\nVERSION = 1.1.0\r\nSYSTEM = Orvik 1.1.0\r\nCONTROLNAME = "
              "TESTBBS\r\nMIXEDCASE = YES\r\n");

    int code = -1;
    const std::string json =
        Output("/usr/bin/python3 " + Quoted(Script("qwk_reader.py")) + " " +
                   Quoted(peer.path + "/M.DAT") + " " + Quoted(peer.path + "/C.DAT"),
               &code);
    ASSERT_EQ(code, 0) << json;
    const auto q = nlohmann::json::parse(json);
    // The text is 40 characters and the padding 88, which fills the format's 128-byte block
    // exactly.
    EXPECT_EQ(q["block0"].get<std::string>(),
              std::string("Produced by Orvik 1.1.0, written in C++.") + std::string(88, ' '));
    const auto& msgs = q["messages"];
    ASSERT_EQ(msgs.size(), 4u);
    // Private mail comes first, in conference 0, with the names in capitals; the area messages
    // follow from index 2.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(msgs[i]["status"], "*");
        EXPECT_EQ(msgs[i]["conference"], 0);
        EXPECT_EQ(msgs[i]["to"], "ANN");
        EXPECT_EQ(msgs[i]["from"], "SYS");
        EXPECT_EQ(msgs[i]["reference"], 0);
        EXPECT_EQ(msgs[i]["password"], std::string(12, ' '));
    }
    EXPECT_EQ(msgs[0]["subject"], "Welcome");
    EXPECT_EQ(msgs[0]["lines"], nlohmann::json::array({"Hello Ann", "Second line"}));
    EXPECT_EQ(msgs[2]["status"], " ");
    EXPECT_EQ(msgs[2]["to"], "ALL");
    EXPECT_EQ(msgs[2]["lines"], nlohmann::json::array({"Line one", "Line two"}));
    EXPECT_EQ(msgs[3]["subject"], "A subject that is longer");  // 25 characters, blanks trimmed
    // The reply sits in another conference than the message it answers, yet its reference still
    // gives that message's number.
    EXPECT_EQ(msgs[3]["reference"], msgs[2]["number"]);
    // The header field holds 25 characters, of which the last is the blank after "longer". The
    // full subject therefore travels as the first line of the body, with an empty line before the
    // real text.
    EXPECT_EQ(msgs[3]["lines"], nlohmann::json::array({"Subject: " + longSubject, "", "Long"}));
    EXPECT_NE(msgs[2]["conference"], msgs[3]["conference"]);
    const auto& control = q["control"];
    ASSERT_GE(control.size(), 16u);
    EXPECT_EQ(control[0], "E2E Test BBS");
    EXPECT_EQ(control[4], "00000,TESTBBS");
    EXPECT_EQ(control[6], "ANN");
    EXPECT_EQ(control[9], "4");
    const int areas = std::stoi(control[10].get<std::string>());
    ASSERT_EQ(control.size(), size_t(16 + 2 * areas));
    EXPECT_EQ(control[11], "0");
    EXPECT_EQ(control[12], "Private mail");
    const std::string listed = control.dump();
    EXPECT_NE(listed.find("\"QWK One\""), std::string::npos);
    // An area Ann may not read must not even be named in the conference list.
    EXPECT_EQ(listed.find("Sysops only"), std::string::npos);
    EXPECT_EQ(control[control.size() - 3], "HELLO");
    EXPECT_EQ(control[control.size() - 1], "GOODBYE");
}

TEST_F(QwkE2e, AllUnreadMailGoesInWhateverTheLimitAndGuestsAreTurnedAway) {
    // The recursive query counts from 1 to 2500 and gives Ann one mail for each number. Every area
    // gets an unread message as well, so the packet has something to leave out: the checks want
    // 2500 messages, all in conference 0.
    Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
        "INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) SELECT 1, 'Sys', "
        "(SELECT id FROM users WHERE handle = 'Ann'), 'Mail ' || i, 'Body', 0 FROM n;"
        "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) SELECT id, 1, "
        "'Sys', 'Area news', 'x', 0 FROM areas;");
    const std::string seen = Steps(ann, {"k:R", "w:Offline mail \xC2\xBB", "k:D", "w:neither "});
    EXPECT_NE(seen.find("Packing... 2500 messages, "), std::string::npos) << seen;
    // Read straight from the server's folder: the packet is complete once the prompt after packing
    // shows, so no transfer is needed here.
    const std::string packet = dir.path + "/data/qwk/u" + AnnId() + "/TESTBBS.QWK";
    Output("unzip -p " + Quoted(packet) + " MESSAGES.DAT > " + Quoted(peer.path + "/M.DAT"));
    Output("unzip -p " + Quoted(packet) + " CONTROL.DAT > " + Quoted(peer.path + "/C.DAT"));
    int code = -1;
    const auto q = nlohmann::json::parse(
        Output("/usr/bin/python3 " + Quoted(Script("qwk_reader.py")) + " " +
                   Quoted(peer.path + "/M.DAT") + " " + Quoted(peer.path + "/C.DAT"),
               &code));
    ASSERT_EQ(code, 0);
    ASSERT_EQ(q["messages"].size(), 2500u);
    for (const auto& msg : q["messages"]) EXPECT_EQ(msg["conference"], 0);

    Caller guest;
    ASSERT_TRUE(guest.Connect(raw, Probes::kCursorEnter));
    ASSERT_TRUE(guest.LookAround());
    EXPECT_TRUE(guest.Answer("R", "Offline mail is for members: type NEW at the login to join."));
}

TEST_F(QwkE2e, RepliesUploadOnceAndBadPacketsGetTheirSentence) {
    // Zed is a second user at level 100, so the check below that the sysop's mail went to Sys can
    // tell the two apart. Cy's message gives the REP writer something to answer from another area.
    Sql("INSERT INTO users(handle, pass, created, level) VALUES('Zed', 'x', 0, 100);"
        "INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('Replies', 10, 20, 90);"
        "INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('Elsewhere', 10, 20, 91);"
        "INSERT INTO messages(area, fromuser, fromname, subject, body, posted) SELECT id, 0, "
        "'Cy', 'Elsewhere', 'x', 0 FROM areas WHERE name = 'Elsewhere';");
    const std::string area = Query("SELECT id FROM areas WHERE name = 'Replies'");
    // The message just seeded has the highest id, so this is Cy's.
    const std::string other = Query("SELECT MAX(id) FROM messages");
    const std::string msg = peer.path + "/TESTBBS.MSG";
    int code = -1;
    Output("/usr/bin/python3 " + Quoted(Script("qwk_rep_writer.py")) + " " + Quoted(msg) +
               " TESTBBS " + area + " " + other,
           &code);
    ASSERT_EQ(code, 0);
    // The cd holds only for this command's shell, and -j stores the bare file name without
    // folders.
    Output("cd " + Quoted(peer.path) + " && zip -q -j TESTBBS.REP TESTBBS.MSG", &code);
    ASSERT_EQ(code, 0);

    const std::string report =
        "Not sent: private mail to NOBODY HERE, who isn't a user here.\n"
        "5 posted, 1 sent as private mail, 1 not taken.";
    // Waits for the last words of the report, so all of it is in seen.
    std::string seen =
        Steps(ann, {"k:R", "w:Offline mail \xC2\xBB", "k:U", "w:(Q to stop) ", "k:Z", "w:cancel.)",
                    "sz:TESTBBS.REP", "w:not taken.", "k: ", "w:Offline mail \xC2\xBB"});
    EXPECT_NE(seen.find(report), std::string::npos) << seen;
    EXPECT_TRUE(WaitForLogLine(dir.path, "qwk: Ann uploaded replies: 5 posted, 1 mailed", 2000));
    EXPECT_TRUE(sys.WaitFor("** New private mail from Ann **", 5000));
    EXPECT_EQ(Query("SELECT u.handle, m.subject, m.body FROM mail m JOIN users u ON u.id = "
                    "m.touser"),
              "Sys|For the sysop|Private words\nfor you");
    // Both encoded replies end up as UTF-8. An answer to a message in another area keeps its
    // addressee but gets no link, hence replyto 0. The literal is split before the 5 because a hex
    // escape takes in every hex digit that follows it.
    EXPECT_EQ(Query("SELECT toname, subject, body, replyto FROM messages WHERE fromname = 'Ann' "
                    "ORDER BY id"),
              "All|Hello all|A public reply|0\n"
              "Cy|Re: Elsewhere|Answering across areas|0\n"
              "All|A subject far longer than the field|Body after the header line|0\n"
              "All|UTF-8|Caf\xC3\xA9 \xE2\x82\xAC"
              "5\nzwei Zeilen|0\n"
              "All|CP437|Caf\xC3\xA9\nline two|0");
    EXPECT_EQ(Query("SELECT COUNT(DISTINCT area) FROM messages WHERE fromname = 'Ann'"), "1");
    // The uploaded file is gone once its replies are taken.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/data/qwk/u" + AnnId() + "/upload.rep"));

    // The same file again: the 5 posts and 1 mail taken before are now the 6 already here. The one
    // to an unknown user was never stored, so it is refused again and not counted as a duplicate.
    seen = Steps(ann, {"k:U", "w:(Q to stop) ", "k:Z", "w:cancel.)", "sz:TESTBBS.REP",
                       "w:not taken.", "k: ", "w:Offline mail \xC2\xBB"});
    EXPECT_NE(seen.find("Not sent: private mail to NOBODY HERE, who isn't a user here.\n"
                        "0 posted, 0 sent as private mail, 6 already here, 1 not taken."),
              std::string::npos)
        << seen;

    // Bad packets: each its own sentence, at once, and the server's memory stays where it was.
    std::ofstream(peer.path + "/SHORT.MSG") << std::string(100, ' ');
    Output("cd " + Quoted(peer.path) + " && zip -q -j short.rep SHORT.MSG");
    std::ofstream(peer.path + "/plain.rep") << "Not a zip, just words.\n";
    // 70,000,000 zero bytes shrink to a small zip, so the upload is quick while unpacking would be
    // large. The unpacked file is removed once zipped.
    Output("cd " + Quoted(peer.path) +
           " && head -c 70000000 /dev/zero > BOMB.MSG && zip -q -j "
           "bomb.rep BOMB.MSG && rm BOMB.MSG");
    const int64_t before = ResidentKb(server.pid);
    struct Case {
        std::string file, sentence;
    } const cases[] = {
        {"short.rep", "There's no .MSG file in that packet."},
        {"plain.rep", "That isn't a REP packet (a zip)."},
        {"bomb.rep", "There's no .MSG file in that packet."},
    };
    for (const Case& k : cases) {
        seen = Steps(ann, {"k:U", "w:(Q to stop) ", "k:Z", "w:cancel.)", "sz:" + k.file,
                           "w:" + k.sentence, "k: ", "w:Offline mail \xC2\xBB"});
        EXPECT_NE(seen.find(k.sentence), std::string::npos) << k.file << seen;
    }
    const int64_t after = ResidentKb(server.pid);
    // The limit is 32768 kB. The unpacked file would take about 68359 kB, so a server still
    // holding it would go well past this.
    EXPECT_LT(after - before, 32 * 1024) << before << " -> " << after;
}

// A reply whose body clears the screen and sets the window title: stored as it came, but a
// caller who finds it by search sees its words only (Debian's telnet in tmux, and the bytes
// that reached it).
TEST_F(QwkE2e, EscapesInAReplyNeverReachASearcher) {
    if (!TmuxAndTelnetPresent())
        GTEST_SKIP() << "tmux or telnet missing (scripts/lib/deps.sh installs them)";
    Sql("INSERT INTO areas(name, readlevel, writelevel, sort) VALUES('Replies', 10, 20, 90);");
    const std::string area = Query("SELECT id FROM areas WHERE name = 'Replies'");
    const std::string msg = peer.path + "/TESTBBS.MSG";
    int code = -1;
    Output("/usr/bin/python3 " + Quoted(Script("qwk_rep_writer.py")) + " " + Quoted(msg) +
               " TESTBBS " + area + " 0 escapes",
           &code);
    ASSERT_EQ(code, 0);
    Output("cd " + Quoted(peer.path) + " && zip -q -j TESTBBS.REP TESTBBS.MSG", &code);
    ASSERT_EQ(code, 0);
    const std::string seen =
        Steps(ann, {"k:R", "w:Offline mail \xC2\xBB", "k:U", "w:(Q to stop) ", "k:Z", "w:cancel.)",
                    "sz:TESTBBS.REP", "w:1 posted", "k: ", "w:Offline mail \xC2\xBB"});
    // Makes sure the clear-screen sequence really is in the stored body; otherwise its absence
    // from Sue's output would prove nothing.
    ASSERT_EQ(Query("SELECT instr(body, char(27) || '[2J') > 0 FROM messages WHERE subject = "
                    "'Painted'"),
              "1")
        << seen;
    {
        // The block ends this connection's life before Sue logs on.
        BoardDb db(dir.path);
        ASSERT_TRUE(db.User(50, "Sue", 50));
    }
    TmuxWindow sue("sue");
    ASSERT_TRUE(sue.Start(telnet));
    const std::string capture = dir.path + "/sue.bin";
    // Started before the logon, so the capture holds the raw bytes of the search as well; the
    // screen alone would show only their effect.
    ASSERT_TRUE(sue.CaptureTo(capture));
    ASSERT_TRUE(sue.LogOn("Sue", kCallerPassword));
    sue.Keys("X");
    ASSERT_TRUE(sue.WaitFor("Find:"));
    sue.Keys("zanzibar\r");
    ASSERT_TRUE(sue.WaitFor("zanzibar after"));
    const std::string screen = sue.Joined();
    // The heading and the hit's line above the snippet are still there: nothing cleared them.
    EXPECT_NE(screen.find("Messages: 1"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Painted"), std::string::npos) << screen;
    EXPECT_NE(screen.find("before zanzibar after"), std::string::npos) << screen;
    std::string title;
    // Asks tmux itself, since a title sequence changes the pane's title and leaves nothing on the
    // screen. The socket name picks the tmux server that Sue's window runs in.
    RunProcessAndWait({"tmux", "-L", sue.socket, "display-message", "-p", "#{pane_title}"}, &title);
    EXPECT_EQ(title.find("Owned"), std::string::npos) << title;
    const std::string bytes = ReadTextFile(capture);
    const size_t hit = bytes.find("Painted");
    ASSERT_NE(hit, std::string::npos);
    // Only what follows the hit's heading is judged, as the board's own screens may clear the
    // display earlier.
    const std::string after = bytes.substr(hit);
    EXPECT_EQ(after.find("\x1b]"), std::string::npos);
    // The title's words must be gone too, not just the escape that starts them.
    EXPECT_EQ(after.find("Owned title"), std::string::npos);
    // Looks only from the heading to the snippet's match, since later drawing may clear the screen
    // rightly. If the word were missing, npos would make this cover all the rest.
    EXPECT_EQ(after.substr(0, after.find("zanzibar")).find("\x1b[2J"), std::string::npos);
}

}  // namespace
