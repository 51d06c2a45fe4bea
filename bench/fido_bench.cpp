// FidoNet benchmark, run by hand: (1) 10,000 new local posts in five echo areas carried by
// three links scanned out in one pass, beside Debian's crashmail tossing those three bundles
// into JAM; (2) a 40,000-line nodelist imported, beside the sqlite3 CLI inserting the same rows
// in one transaction; (3) a JAM base of 100,000 messages (written by crashmail from the board's
// own bundles) imported, beside the sqlite3 CLI inserting the same rows into a bare table and
// into a copy of the board's database (its indexes, triggers and search index kept up to date,
// as the import must); (4) 10,000 echomail messages from a link in ten bundles tossed (a pass at
// a time: the longest is the loop's stall), beside crashmail tossing the same bundles into JAM.
// Each figure is printed beside its reference from the same run.
//
//   fido_bench [--posts N] [--nodes N] [--jam N] [--toss N]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_stats.h"
#include "core/database.h"
#include "core/settings.h"
#include "fidonet/fido_calls.h"
#include "fidonet/fido_settings.h"
#include "fidonet/import_base.h"
#include "fidonet/nodelist.h"
#include "fidonet/scan_out.h"
#include "fidonet/toss.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "wiring/wiring.h"

namespace {

using Clock = std::chrono::steady_clock;

// The time includes starting the shell and the program. A failure is only noted and its time still
// returned, so a figure below such a note measures a command that failed. The number shown is the
// raw wait status: on Linux an exit code of 1 prints as 256.
double TimedShellMs(const std::string& command) {
    const auto start = Clock::now();
    const int rc = std::system(command.c_str());
    const double ms = MsSince(start);
    if (rc != 0) std::printf("  (%s gave %d)\n", command.c_str(), rc);
    return ms;
}

// VmHWM is the highest resident size of this process in kB. The label is six characters long, so
// atol starts after it and skips the blanks. The result is 0 if the line can't be found.
long PeakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Writing 5 here makes Linux set the peak resident size back to the present one. The temporary
// stream closes at the end of the statement, so the reset is done on return.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Quotes inside s are not escaped, so it must hold none; the callers pass only paths from Root.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// A quote is doubled, so it's becomes 'it''s'. Line breaks go through unchanged, as an SQL literal
// may span lines.
std::string SqlText(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// A crashmail set-up that is every link at once, with JAM areas ECHO1 to ECHO5.
void WriteCrashmailPrefs(const std::string& d, int areas) {
    for (const char* sub : {"/inb", "/outb", "/tmp", "/msg"}) MakeFolders(d + sub);
    std::ofstream p(d + "/crashmail.prefs");
    p << "SYSOP \"Bench\"\nLOGFILE \"" << d << "/cm.log\"\nLOGLEVEL 3\nDUPEFILE \"" << d
      << "/cm.dupes\" 20000\nDUPEMODE IGNORE\nINBOUND \"" << d << "/inb\"\nOUTBOUND \"" << d
      << "/outb\"\nTEMPDIR \"" << d << "/tmp\"\nCREATEPKTDIR \"" << d << "/tmp\"\nPACKETDIR \"" << d
      << "/outb\"\nSTATSFILE \"" << d << "/cm.stats\"\n"
      << "PACKER \"ZIP\" \"/usr/bin/zip -j %a %f\" \"/usr/bin/unzip -j %a\" \"PK\"\n";
    // All three addresses belong to this one set-up, so bundles for link 1, 2 or 3 can be tossed
    // by a single run.
    for (int l = 1; l <= 3; ++l) p << "AKA 21:1/" << l << "\nDOMAIN \"FidoNet\"\n";
    p << "NODE 21:1/100.0 \"ZIP\" \"\" PACKNETMAIL\nNETMAIL \"NETMAIL\" 21:1/1 JAM \"" << d
      << "/msg/netmail\"\nAREA \"BAD\" 21:1/1 JAM \"" << d << "/msg/bad\"\n";
    // The tags must match the echotags that AddPosts gives its areas, ECHO1 upwards.
    for (int a = 1; a <= areas; ++a)
        p << "AREA \"ECHO" << a << "\" 21:1/1 JAM \"" << d << "/msg/echo" << a
          << "\"\nEXPORT 21:1/100\n";
}

// The board is 21:1/100 and its links are 21:1/1 upwards, each with an outbound folder of its own:
// link 2 writes to out/21.1.2/. The reset comes first, as the settings below are laid over it.
void SetUpFido(const std::string& root, int links) {
    ResetFidoSettings();
    FidoSettings.on = true;
    FidoSettings.own = {21, 1, 100, 0};
    FidoSettings.address = "21:1/100";
    FidoSettings.origin = "Bench BBS";
    FidoSettings.outbound = root + "/out/";
    for (int l = 1; l <= links; ++l) {
        FidoLink link;
        link.address = {21, 1, l, 0};
        link.addressText = FormatFidoAddress(link.address);
        link.outboundFolder = FidoSettings.outbound + "21.1." + std::to_string(l) + "/";
        FidoLinks.push_back(link);
    }
}

// Makes the areas, then spreads count posts over them in turn. A count of 0 makes the areas alone,
// which the toss in part 4 relies on.
void AddPosts(int64_t count, int areas) {
    ExecSql("BEGIN");
    for (int a = 1; a <= areas; ++a)
        ExecSql("INSERT INTO areas(name, sort, echotag) VALUES(:n, 100, :t)",
                {{":n", "Echo " + std::to_string(a)}, {":t", "ECHO" + std::to_string(a)}});
    // The areas were just inserted one after another, so their ids follow on from this one. With
    // five areas, post 7 goes to first + 2, which is ECHO3.
    const int64_t first = QueryInt("SELECT MIN(id) FROM areas WHERE echotag = 'ECHO1'");
    for (int64_t i = 0; i < count; ++i)
        ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted) "
            "VALUES(:a, 1, 'Writer', 'All', :s, :b, :p)",
            {{":a", first + i % areas},
             {":s", "Subject " + std::to_string(i)},
             {":b", "A line of the message " + std::to_string(i) +
                        "\nand a second line that is a little longer than the first.\n"},
             {":p", NowSeconds()}});
    ExecSql("COMMIT");
}

// mkdtemp writes the chosen name over the X's, so the template must be a writable array. The name
// is copied into the returned string; a failure gives an empty one.
std::string Root() {
    char tmpl[] = "/tmp/fido-bench-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

// The folder has to exist before the database is opened, since SQLite creates a file but not its
// folder.
void OpenBoard(const std::string& root) {
    BoardSettings.data_dir = root + "/data/";
    MakeFolders(root + "/data");
    OpenDatabaseAt(root + "/data/orvik.db");
}

}  // namespace

int main(int argc, char** argv) {
    InstallWiring();
    int64_t posts = 10000, nodes = 40000, jam = 100000, toss = 10000;
    // Arguments are taken in pairs of option and number, so an unknown option is skipped together
    // with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--posts") posts = std::atoll(argv[i + 1]);
        if (a == "--nodes") nodes = std::atoll(argv[i + 1]);
        if (a == "--jam") jam = std::atoll(argv[i + 1]);
        if (a == "--toss") toss = std::atoll(argv[i + 1]);
    }
    // (1) The scan-out beside crashmail's toss of the same bundles.
    {
        // Each part works in a folder and database of its own and removes them at its end, so rows
        // from one part don't weigh on the next.
        const std::string root = Root();
        OpenBoard(root);
        SetUpFido(root, 3);
        AddPosts(posts, 5);
        // The reset comes after the posts are written, so their memory is not counted. The peak
        // read next is then about the present size, and the difference after the scan-out is what
        // the scan-out added.
        ResetPeak();
        const long before = PeakKb();
        const auto start = Clock::now();
        ScanOutFidoMail();
        const double ms = MsSince(start);
        const long extra = PeakKb() - before;
        WriteCrashmailPrefs(root + "/cm", 5);
        // The bundles of all the links go into one inbound folder. The copying is done before the
        // clock of the crashmail run starts.
        std::system(("cp " + root + "/out/*/* " + root + "/cm/inb/").c_str());
        const double ref = TimedShellMs("cd " + root + "/cm && crashmail SETTINGS " + root +
                                        "/cm/crashmail.prefs TOSS >/dev/null 2>&1");
        std::printf(
            "scan-out of %lld posts to 3 links: %.0f ms (%ld KB more memory at peak); "
            "crashmail tossing the bundles into JAM: %.0f ms\n",
            static_cast<long long>(posts), ms, extra, ref);
        CloseDatabase();
        std::system(("rm -rf " + root).c_str());
    }
    // (2) The nodelist import beside the sqlite3 CLI.
    {
        const std::string root = Root();
        OpenBoard(root);
        ResetFidoSettings();
        // The nodelist and the SQL script are written side by side in one loop, so the node
        // entries in both are the same.
        std::ofstream list(root + "/NODELIST.001");
        std::ofstream sql(root + "/ref.sql");
        sql << "CREATE TABLE nodelist (addr TEXT PRIMARY KEY, zone INTEGER, net INTEGER, node "
               "INTEGER, kind TEXT, name TEXT, location TEXT, sysop TEXT, flags TEXT, host "
               "TEXT);\nBEGIN;\n";
        // This zone line is the first of the nodes lines asked for; the loop starts at 1 and
        // writes the rest.
        list << "Zone,21,Zone_21,Here,Z,-,300,CM\r\n";
        int64_t net = 0;
        for (int64_t i = 1; i < nodes; ++i) {
            // Every hundredth line opens a new net: i = 1 is net 1, 101 net 2, 201 net 3, so i =
            // 250 becomes 21:3/50. Zone and host lines go to the list only, so 40,000 lines give
            // 39,599 rows in the script.
            if (i % 100 == 1) {
                ++net;
                list << "Host," << net << ",Net_" << net << ",City,H,-,300,CM\r\n";
                continue;
            }
            const std::string host = "n" + std::to_string(i) + ".example";
            // A nodelist writes spaces as underscores; the script below holds the names with the
            // spaces put back.
            list << "," << i % 100 << ",Some_BBS_" << i << ",Town,A_Sysop,-,300,CM,IBN,INA:" << host
                 << "\r\n";
            sql << "INSERT INTO nodelist VALUES('21:" << net << "/" << i % 100 << "', 21, " << net
                << ", " << i % 100 << ", '', 'Some BBS " << i
                << "', 'Town', 'A Sysop', 'CM,IBN,INA:" << host << "', '" << host << "');\n";
        }
        sql << "COMMIT;\n";
        // Both files are closed here so that what is still buffered reaches the disk before the
        // import and sqlite3 read them.
        list.close();
        sql.close();
        FidoSettings.on = true;
        FidoSettings.nodelist = root + "/NODELIST.001";
        const auto start = Clock::now();
        ImportNodelist();
        const double ms = MsSince(start);
        const double ref = TimedShellMs("sqlite3 " + root + "/ref.db < " + root + "/ref.sql");
        std::printf("nodelist of %lld lines imported: %.0f ms (%lld rows); sqlite3 CLI: %.0f ms\n",
                    static_cast<long long>(nodes), ms, static_cast<long long>(NodelistCount()),
                    ref);
        CloseDatabase();
        std::system(("rm -rf " + root).c_str());
    }
    // (3) A JAM base from crashmail imported, beside the sqlite3 CLI inserting the same rows.
    {
        const std::string root = Root();
        OpenBoard(root);
        SetUpFido(root, 1);
        // The posts go the whole way round: scanned out to one link, tossed by crashmail into its
        // JAM area echo1, and read from there into a second area. Only that last step is timed as
        // the import.
        AddPosts(jam, 1);
        ScanOutFidoMail();
        WriteCrashmailPrefs(root + "/cm", 1);
        std::system(("cp " + root + "/out/*/* " + root + "/cm/inb/").c_str());
        TimedShellMs("cd " + root + "/cm && crashmail SETTINGS " + root +
                     "/cm/crashmail.prefs TOSS >/dev/null 2>&1");
        // An area apart from ECHO1 lets the query below pick out the imported rows from the local
        // posts they began as.
        ExecSql("INSERT INTO areas(name, sort) VALUES('Imported', 200)");
        const int64_t area = LastInsertId();
        // The board as the import found it, for the second reference: the same rows into the
        // board's own tables, with their indexes, triggers and search index.
        ExecSql("VACUUM INTO :f", {{":f", root + "/ref-board.db"}});
        const auto start = Clock::now();
        const int64_t n = ReadJamBase(root + "/cm/msg/echo1", area);
        const double ms = MsSince(start);
        std::ofstream rows(root + "/rows.sql");
        // The reference rows are read back from what the import stored, after its time was taken.
        // They carry no id, so each target table numbers them itself.
        for (const SqlRow& r :
             QueryRows("SELECT fromname, toname, subject, body, posted, msgid FROM messages WHERE "
                       "area = :a",
                       {{":a", area}}))
            rows << "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, "
                    "msgid, exported, replyto) VALUES("
                 << area << ", 0, " << SqlText(r.Text(0)) << ", " << SqlText(r.Text(1)) << ", "
                 << SqlText(r.Text(2)) << ", " << SqlText(r.Text(3)) << ", " << r.Int(4) << ", "
                 << SqlText(r.Text(5)) << ", 1, 0);\n";
        rows.close();
        std::ofstream(root + "/bare.sql")
            << "CREATE TABLE messages (id INTEGER PRIMARY KEY, area INTEGER, fromuser INTEGER, "
               "fromname TEXT, toname TEXT, subject TEXT, body TEXT, posted INTEGER, msgid TEXT, "
               "exported INTEGER, replyto INTEGER);\n";
        // sqlite3 runs the -cmd options in the order given, which puts all the rows in one
        // transaction.
        const std::string insert = " -cmd BEGIN -cmd '.read " + root + "/rows.sql' -cmd COMMIT";
        // The -init file makes the bare table before the rows are read, and .quit ends the shell
        // afterwards.
        const double ref = TimedShellMs("sqlite3 -init " + root + "/bare.sql" + insert + " " +
                                        root + "/ref.db .quit 2>/dev/null");
        // The copied database already has its tables, so the init file is empty; naming one also
        // keeps sqlite3 from reading the user's own start-up file.
        const double refBoard =
            TimedShellMs("sqlite3 -init /dev/null" + insert + " " + root + "/ref-board.db .quit");
        std::printf(
            "JAM base of %lld messages imported: %.0f ms (%lld stored); sqlite3 CLI "
            "inserting the same rows: %.0f ms into a bare table, %.0f ms into the board's own "
            "tables\n",
            static_cast<long long>(jam), ms, static_cast<long long>(n), ref, refBoard);
        CloseDatabase();
        // A negative count means that the base could not be read, so crashmail's log and files are
        // shown while the folder still exists.
        if (n < 0)
            std::system(
                ("grep -iv scanning " + root + "/cm/cm.log | head -12; ls " + root + "/cm/*")
                    .c_str());
        std::system(("rm -rf " + Quoted(root)).c_str());
    }
    // (4) The toss of ten bundles from a link beside crashmail's toss of the same.
    {
        const std::string root = Root();
        OpenBoard(root);
        SetUpFido(root, 1);
        AddPosts(0, 5);
        const int64_t area = QueryInt("SELECT MIN(id) FROM areas WHERE echotag = 'ECHO1'");
        // Written by the scan-out as 21:1/1 for 21:1/100, ten passes of a tenth each.
        FidoSettings.own = {21, 1, 1, 0};
        FidoSettings.address = "21:1/1";
        // Only the addresses change places. The link's outbound folder stays out/21.1.1/, and the
        // bundles are copied from there later.
        FidoLinks[0].address = {21, 1, 100, 0};
        FidoLinks[0].addressText = "21:1/100";
        // Each round commits its messages before the scan-out runs. With 10,000 messages a round
        // has 1,000 of them, 200 to an area; the division drops any remainder, so --toss works
        // best as a multiple of ten.
        for (int b = 0; b < 10; ++b) {
            ExecSql("BEGIN");
            for (int64_t i = 0; i < toss / 10; ++i)
                ExecSql(
                    "INSERT INTO messages(area, fromuser, fromname, toname, subject, body, "
                    "posted) VALUES(:a, 1, 'Writer', 'All', 'Toss', :b, :p)",
                    {{":a", area + i % 5},
                     {":b", "Bundle " + std::to_string(b) + " message " + std::to_string(i) +
                                "\nand a second line, a little longer than the first.\n"},
                     {":p", NowSeconds()}});
            ExecSql("COMMIT");
            ScanOutFidoMail();
        }
        // The messages go but the areas stay: the toss needs the echotags, and the count at the
        // end then covers tossed messages only.
        ExecSql("DELETE FROM messages");
        // The addresses are turned back, so the board is again 21:1/100 and the bundles are mail
        // to it from its link 21:1/1.
        FidoSettings.own = {21, 1, 100, 0};
        FidoSettings.address = "21:1/100";
        FidoLinks[0].address = {21, 1, 1, 0};
        FidoLinks[0].addressText = "21:1/1";
        FidoLinks[0].areas = ",";  // nothing passed on: the toss alone is timed
        FidoSettings.inbound = root + "/in/";
        MakeFolders(root + "/in");
        WriteCrashmailPrefs(root + "/cm", 5);
        // Both tosses get their own copy of the same bundles before either starts, so neither
        // depends on what the other leaves in its folder.
        std::system(("cp " + root + "/out/21.1.1/* " + root + "/in/ && cp " + root +
                     "/out/21.1.1/* " + root + "/cm/inb/")
                        .c_str());
        const auto start = Clock::now();
        double stall = 0;
        int passes = 0;
        // A pass may leave work over, so the toss is called until it returns true. The counter
        // goes up after the last pass too: a toss done in one call counts as 1. The longest single
        // pass is kept apart from the total.
        for (bool done = false; !done; ++passes) {
            const auto pass = Clock::now();
            done = TossInboundFolder(FidoSettings.inbound, false);
            stall = std::max(stall, MsSince(pass));
        }
        const double ms = MsSince(start);
        const int64_t stored = QueryInt("SELECT COUNT(*) FROM messages");
        const double ref = TimedShellMs("cd " + root + "/cm && crashmail SETTINGS " + root +
                                        "/cm/crashmail.prefs TOSS >/dev/null 2>&1");
        std::printf(
            "toss of %lld echomail messages in ten bundles: %.0f ms in %d main-loop passes, the "
            "longest %.0f ms (%lld stored); crashmail tossing them into JAM: %.0f ms\n",
            static_cast<long long>(toss), ms, passes, stall, static_cast<long long>(stored), ref);
        // The database is closed before its folder is deleted.
        CloseDatabase();
        std::system(("rm -rf " + Quoted(root)).c_str());
    }
    return 0;
}
