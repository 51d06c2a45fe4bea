// FidoNet end to end: the real board with two links and one echo, a nodelist imported once per
// file, a telnet post scanned out into bundles that python3 checks against the packet tables,
// Debian's crashmail tossing the bundles into JAM, Debian's jamnntpd serving them to a news
// reader, and the board's -import-jam bringing them back; imported users logging in over telnet.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Wraps a string in single quotes for the shell, where nothing inside is expanded. A quote in it
// closes the string, adds an escaped quote and opens it again, so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Script(const std::string& name) {
    return std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/" + name;
}

// Runs one statement with the sqlite3 program on the board's database. The board may be writing at
// the same moment, so it waits up to 5 s for a lock. Each row comes back with a line break after
// it, which is why the expected texts end in one.
std::string Sql(const std::string& folder, const std::string& sql) {
    return ShellOutput("sqlite3 -cmd '.timeout 5000' " + Quoted(folder + "/data/orvik.db") + " " +
                       Quoted(sql));
}

// Lists the finished files in an outbound folder. A folder that doesn't exist yet gives an empty
// list through ec instead of an exception, and .tmp files are passed over. The order is whatever
// the directory gives, so callers take the first entry only when there is just one.
std::vector<std::string> Bundles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() != ".tmp") out.push_back(e.path().string());
    return out;
}

// Looks every 200 ms until a bundle shows, so a timeout of 1000 means five looks, at 0 to 800 ms.
// With a timeout of 0 it returns false without looking.
bool WaitForBundle(const std::string& folder, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 200) {
        if (!Bundles(folder).empty()) return true;
        SleepMs(200);
    }
    return false;
}

TEST(FidonetE2eTest, PostGoesOutAsBundlesThatCrashmailTossesAndTheImporterBringsBack) {
    ASSERT_TRUE(fs::exists("/usr/bin/crashmail")) << "crashmail comes from scripts/lib/deps.sh";
    Board board;
    const std::string dir = board.dir.path;
    // There's no Host line, so nodes 3 and 4 fall under the zone's own net and become 21:21/3 and
    // 21:21/4. Only node 3 has an IBN flag, hence one system on BinkP, and the underscore in
    // Zone_21 is stored as a space.
    std::ofstream(dir + "/NODELIST.001") << ";A nodelist\r\nZone,21,Zone_21,Here,Z,-,300,CM\r\n"
                                            ",3,Third,There,Tom_T,-,300,CM,IBN:127.0.0.1:24999\r\n"
                                            "Hub,4,Fourth,There,F,-,300,CM\r\n";
    // Link 1 names no areas and link 2 names general in lower case, yet both must get the post in
    // GENERAL.
    const std::string ini =
        "[fido]\naddress = 21:1/100@fidonet\norigin = The Test Board\nnodelist = " + dir +
        "/NODELIST.*\n[fido.link.1]\naddress = 21:1/1\npassword = pw\n[fido.link.2]\n"
        "address = 21:1/2\nareas = general\n[fido.areas]\nGENERAL = General\n";
    ASSERT_TRUE(board.Start(ini));
    const std::string log = board.Log();
    EXPECT_NE(log.find("fido: 21:1/100 with 2 links, 1 echo"), std::string::npos) << log;
    EXPECT_NE(log.find("fido: nodelist NODELIST.001: 3 systems, 1 of them on BinkP"),
              std::string::npos)
        << log;
    // An ordinary node has an empty kind, which leaves two spaces in the row of 21:21/3.
    EXPECT_EQ(Sql(dir,
                  "SELECT addr || ' ' || kind || ' ' || name || ' ' || host FROM nodelist "
                  "ORDER BY node"),
              "21:21/0 Zone Zone 21 \n21:21/3  Third 127.0.0.1:24999\n21:21/4 Hub Fourth \n");
    EXPECT_EQ(Sql(dir, "SELECT echotag FROM areas WHERE name = 'General'"), "GENERAL\n");
    // Whatever is in General at the start must count as exported already. Otherwise it would go
    // out with Ann's post and upset the message counts below.
    EXPECT_EQ(Sql(dir,
                  "SELECT COUNT(*) FROM messages m JOIN areas a ON a.id = m.area WHERE "
                  "a.echotag = 'GENERAL' AND m.exported = 0"),
              "0\n");

    // A restart with the same nodelist imports nothing; a touched one is imported again.
    ASSERT_EQ(StopServer(board.server), 0);
    board.server = StartServer(dir);
    // The log goes on across restarts, so the second start is the second "is up:" line, and a wait
    // for just one would return at once.
    ASSERT_TRUE(WaitForLogCount(dir, "is up:", 2, kBoardUpMs));
    EXPECT_EQ(CountOf(board.Log(), "fido: nodelist NODELIST.001"), 1);
    ASSERT_EQ(StopServer(board.server), 0);
    // Only the file's time changes, not its contents, and it moves backwards. The import must
    // therefore react to a different time and not just to a newer one.
    ShellOutput("touch -d '2001-02-03 04:05:06' " + Quoted(dir + "/NODELIST.001"));
    board.server = StartServer(dir);
    ASSERT_TRUE(WaitForLogCount(dir, "is up:", 3, kBoardUpMs));
    EXPECT_EQ(CountOf(board.Log(), "fido: nodelist NODELIST.001"), 2);

    Caller ann;
    ASSERT_TRUE(ann.Connect(board.port, Probes::kXterm));
    ASSERT_TRUE(ann.Join("Ann"));
    ASSERT_TRUE(ann.StartPost(2, ""));
    // The literal is split because a hex escape takes every hex digit that follows, and the e of
    // the word would become part of \x9F.
    ASSERT_TRUE(
        ann.Type("Gr\xC3\xBC\xC3\x9F"
                 "e from here\r"));
    ASSERT_TRUE(ann.Type("The first line.\r"));
    ASSERT_TRUE(ann.Type("And done."));
    // Ctrl-Z (0x1a) ends the message and posts it.
    ASSERT_TRUE(ann.Answer("\x1a", "Posted in General."));

    const std::string out1 = dir + "/data/fido/out/21.1.1", out2 = dir + "/data/fido/out/21.1.2";
    // The log line comes once the rows' marks are committed.
    ASSERT_TRUE(WaitForLogLine(dir, "fido: scanned out 2 messages", 25000)) << board.Log();
    ASSERT_TRUE(WaitForBundle(out1, 1000));
    ASSERT_TRUE(WaitForBundle(out2, 1000));
    const std::string msgid =
        Sql(dir, "SELECT msgid FROM messages WHERE fromname = 'Ann' AND exported = 1");
    // The MSGID starts with the board's address and a space, nine characters in all, before its
    // serial part.
    ASSERT_EQ(msgid.compare(0, 9, "21:1/100 "), 0) << msgid;
    const std::string bundle = Bundles(out1).at(0);
    const std::string listing = ShellOutput("unzip -l " + Quoted(bundle));
    // The packet inside shares the bundle's first eight characters: 0000abcd.mo0 would hold
    // 0000abcd.pkt.
    EXPECT_NE(listing.find(fs::path(bundle).filename().string().substr(0, 8) + ".pkt"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find("1 file"), std::string::npos) << listing;
    int code = -1;
    // sqlite3 ends the MSGID with a line break, which is cut off so the script compares the bare
    // value.
    const std::string check = ShellOutput(
        "/usr/bin/python3 " + Quoted(Script("fido_bundle_check.py")) + " " + Quoted(bundle) +
            " 21:1/100 21:1/1 pw " + Quoted(msgid.substr(0, msgid.size() - 1)),
        &code);
    EXPECT_EQ(code, 0) << check;
    EXPECT_EQ(check.compare(0, 3, "ok\n"), 0) << check;
    EXPECT_NE(check.find("SUBJECT Gr\xC3\xBC\xC3\x9F"
                         "e from here"),
              std::string::npos)
        << check;

    // Debian's crashmail as 21:1/1 tosses the bundle into a JAM area.
    TempFolder cm;
    const std::string d = cm.path;
    for (const char* sub : {"/inb", "/outb", "/tmp", "/msg"}) fs::create_directories(d + sub);
    // crashmail plays link 1: its AKA is 21:1/1, and it knows 21:1/100 with the same password pw
    // as the board's ini. Mail it can't place goes to BAD, which the log check below expects to
    // stay empty.
    std::ofstream(d + "/crashmail.prefs")
        << "SYSOP \"Test Sysop\"\nLOGFILE \"" << d << "/cm.log\"\nLOGLEVEL 6\nDUPEFILE \"" << d
        << "/cm.dupes\" 200\nDUPEMODE BAD\nINBOUND \"" << d << "/inb\"\nOUTBOUND \"" << d
        << "/outb\"\nTEMPDIR \"" << d << "/tmp\"\nCREATEPKTDIR \"" << d << "/tmp\"\nPACKETDIR \""
        << d << "/outb\"\nSTATSFILE \"" << d << "/cm.stats\"\n"
        << "PACKER \"ZIP\" \"/usr/bin/zip -j %a %f\" \"/usr/bin/unzip -j %a\" \"PK\"\n"
        << "AKA 21:1/1\nDOMAIN \"FidoNet\"\nNODE 21:1/100.0 \"ZIP\" \"pw\" PACKNETMAIL\n"
        << "NETMAIL \"NETMAIL\" 21:1/1 JAM \"" << d << "/msg/netmail\"\nAREA \"BAD\" 21:1/1 JAM \""
        << d << "/msg/bad\"\nAREA \"GENERAL\" 21:1/1 JAM \"" << d << "/msg/general\"\n"
        << "EXPORT 21:1/100\n";
    // The bundle is copied and not moved, so the board's outbound stays as it was and the second
    // bundle can be counted beside it.
    fs::copy_file(bundle, d + "/inb/" + fs::path(bundle).filename().string());
    ShellOutput("cd " + Quoted(d) + " && crashmail SETTINGS " + Quoted(d + "/crashmail.prefs") +
                    " TOSS </dev/null >/dev/null 2>&1",
                &code);
    EXPECT_EQ(code, 0);
    const std::string cmLog = ReadTextFile(d + "/cm.log");
    EXPECT_NE(cmLog.find("Area GENERAL -- 1 messages"), std::string::npos) << cmLog;
    EXPECT_NE(cmLog.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos)
        << cmLog;
    // A post from a writer with a non-ASCII name (as the web or NNTP would store it) goes too.
    Sql(dir,
        "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
        "VALUES((SELECT id FROM areas WHERE name = 'General'), 1, '\xC3\x85sa Berg', 'All', "
        "'Hej d\xC3\xA4r', 'R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s', strftime('%s', 'now'))");
    // Nothing collects link 1's mail in this test, so the first bundle stays and the new post must
    // show up as a second file.
    for (int waited = 0; waited < 25000 && Bundles(out1).size() < 2; waited += 200) SleepMs(200);
    ASSERT_EQ(Bundles(out1).size(), 2u) << board.Log();
    // The first bundle is left out because crashmail has tossed it already and would meet the same
    // message again.
    for (const std::string& b : Bundles(out1))
        if (b != bundle) fs::copy_file(b, d + "/inb/" + fs::path(b).filename().string());
    ShellOutput("cd " + Quoted(d) + " && crashmail SETTINGS " + Quoted(d + "/crashmail.prefs") +
                    " TOSS </dev/null >/dev/null 2>&1",
                &code);
    // crashmail adds to its log, so 2 means one message from each of the two runs.
    EXPECT_EQ(CountOf(ReadTextFile(d + "/cm.log"), "Area GENERAL -- 1 messages"), 2);
    // Debian's jamnntpd serves the tossed messages to a news reader as the board wrote them.
    // (It shows a crashmail base one message short, the newest: the first is read.)
    const std::string served =
        ShellOutput("/usr/bin/python3 " + Quoted(Script("jam_nntp_check.py")) + " " +
                        Quoted(d + "/msg/general") + " GENERAL " + std::to_string(FreeTcpPort()) +
                        " " + Quoted(d) + " 2>&1",
                    &code);
    EXPECT_EQ(code, 0) << served;
    EXPECT_NE(served.find("SUBJECT Gr\xC3\xBC\xC3\x9F"
                          "e from here\n"),
              std::string::npos)
        << served;
    // The check script prints a slash for each line break in the body.
    EXPECT_NE(served.find("BODY The first line./And done./--- Orvik "), std::string::npos)
        << served;

    // The board's own importer brings the JAM base back.
    ToolRun run = RunTool(dir, {"-import-jam", d + "/msg/general", "Imported"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Made the area Imported."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Imported 2 messages into Imported."), std::string::npos) << run.out;
    // Line breaks inside a body become slashes, which keeps each message on one row of output.
    const std::string rows =
        Sql(dir,
            "SELECT m.fromname || '|' || m.subject || '|' || replace(m.body, char(10), '/') "
            "FROM messages m JOIN areas a ON a.id = m.area WHERE a.name = 'Imported' "
            "ORDER BY m.id");
    EXPECT_NE(rows.find("Ann|Gr\xC3\xBC\xC3\x9F"
                        "e from here|The first line./And done./--- Orvik "),
              std::string::npos)
        << rows;
    EXPECT_NE(rows.find("\xC3\x85sa Berg|Hej d\xC3\xA4r|R\xC3\xA4ksm\xC3\xB6rg\xC3\xA5s/"),
              std::string::npos)
        << rows;
    // The same base again: both messages are recognised, so an import can be repeated without
    // doubling them.
    run = RunTool(dir, {"-import-jam", d + "/msg/general", "Imported"});
    EXPECT_NE(run.out.find("2 were here already."), std::string::npos) << run.out;
}

TEST(FidonetE2eTest, ImportedUsersLogOnWithTheirPasswords) {
    Board board;
    const std::string dir = board.dir.path;
    // One start and stop sets up the board's database, so the import tools below find it with no
    // server running.
    ASSERT_TRUE(board.Start());
    ASSERT_EQ(board.Stop(), 0);
    std::ofstream(dir + "/users.csv") << "handle,password,location,level,real name,email\n"
                                         "Carla,secret12,\"Leeds, UK\",200,Carla C,c@example.org\n"
                                         "\nEve\n";
    // Slot 0 is left unused so that each index is the field's number counted from 1: 51 slots make
    // a line of 50 fields.
    std::vector<std::string> f(51);
    f[2] = "Dora";
    f[17] = "0";
    f[48] = "SECRET12";
    f[50] = "60";
    std::string line;
    // Fields are joined with tabs, empty ones included, since their place gives them their
    // meaning. Only field 50 is followed by a line break.
    for (size_t i = 1; i < f.size(); ++i) line += f[i] + (i + 1 < f.size() ? "\t" : "\n");
    std::ofstream(dir + "/user.tab") << line;
    ToolRun run = RunTool(dir, {"-import-users", dir + "/users.csv"});
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("Imported 1 users."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  line 3: blank, left out\n  line 4: Eve: no password field"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Left out 2 lines of " + dir + "/users.csv (named above).\n"),
              std::string::npos);
    run = RunTool(dir, {"-import-sbbs-users", dir + "/user.tab"});
    EXPECT_NE(run.out.find("Imported 1 users."), std::string::npos) << run.out;
    board.server = StartServer(dir);
    ASSERT_TRUE(WaitForLogCount(dir, "is up:", 2, kBoardUpMs));
    for (const char* handle : {"Carla", "Dora"}) {
        Caller c;
        ASSERT_TRUE(c.Connect(board.port, Probes::kXterm));
        // LogOn is given just the handle, so both accounts must accept the one password it types,
        // although Dora's is in capitals in the file.
        EXPECT_TRUE(c.LogOn(handle)) << handle << c.Screen();  // Dora typed it in lower case
    }
    // Dora is stored at level 50, not at the 60 in field 50.
    EXPECT_EQ(Sql(dir, "SELECT level FROM users WHERE handle = 'Dora'"), "50\n");
}

}  // namespace
