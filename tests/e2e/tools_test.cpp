// The command-line tools against the real binary in a temporary folder: usage lines and exit
// codes, what each tool opens, and -install / -uninstall with a stand-in systemctl first on
// PATH, so the suite never touches the machine's services.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// The tests pair this link with a bad page number, or with a folder that has no ini, so each run
// stops before a page is imported from it.
const std::string kLink = "https://edit.tf/#0:QIECBAgQ";
const std::string kImportUsage = "usage: orvik -import <edit.tf link> <page 100-8FF> [description]";
const std::string kHatchUsage = "usage: orvik -hatch <file echo tag> <file> [description]";
const std::string kJamUsage =
    "usage: orvik -import-jam <base (the path without its extension)> <area number or name>";
const std::string kSmbUsage =
    "usage: orvik -import-smb <base (the path without its extension)> <area number or name>";
// Looked for only to be absent: the -hatch test checks that the tool gives its real answer and not
// this line.
const std::string kStandIn = "This tool isn't available yet.";

bool Exists(const std::string& path) {
    return fs::exists(path);
}

// PATH with a folder first for the time of a test.
struct PathFirst {
    std::string old;
    // With keepRest false the folder becomes the whole PATH, so a systemctl installed on the
    // machine can't be found either.
    explicit PathFirst(const std::string& folder, bool keepRest = true) {
        const char* p = std::getenv("PATH");
        old = p ? p : "";
        const std::string value = keepRest ? folder + ":" + old : folder;
        // The 1 lets setenv overwrite the PATH already there. setenv copies the text, so the local
        // string may go out of scope. The change is to the test process itself, which is why the
        // destructor has to put the old value back.
        setenv("PATH", value.c_str(), 1);
    }
    ~PathFirst() { setenv("PATH", old.c_str(), 1); }
};

const std::string kRefusal = "Failed to link unit: Access denied";

// A board folder with a stand-in systemctl that notes its arguments and answers status, with
// systemd's own words on its standard error when the status is not 0.
struct ServiceBoard {
    TempFolder dir;
    std::string folder;  // as the board sees it: no links, ending in "/"
    explicit ServiceBoard(bool withIni = true) {
        // Without the ini the folder is no board, which is what the test of tools run outside a
        // board needs.
        if (withIni) WriteMinimalIni(dir.path, {});
        // canonical resolves links and needs the folder to exist. It gives no slash at the end, so
        // one is added; the expected messages and unit paths are built from this form.
        folder = fs::canonical(dir.path).string() + "/";
        fs::create_directory(dir.path + "/bin");
        const std::string script = dir.path + "/bin/systemctl";
        // Each call appends its arguments as one line to calls.txt, then reads the status file
        // afresh, so Answer can change the outcome between two runs. After Answer(1), for example,
        // the script writes kRefusal to standard error and exits with 1. The stream is a
        // temporary, so the script is closed and complete before it is run.
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << dir.path
                              << "/calls.txt'\ns=$(cat '" << dir.path << "/status')\n"
                              << "[ \"$s\" = 0 ] || echo '" << kRefusal << "' >&2\nexit $s\n";
        fs::permissions(script, fs::perms::owner_all);
        Answer(0);
    }
    // Opening the stream empties the file, so the last status given is the one that counts.
    void Answer(int status) { std::ofstream(dir.path + "/status") << status << "\n"; }
    // One line per systemctl call, oldest first, adding up over all the runs on this board. Tests
    // expect an empty string when systemctl was never called and the file doesn't exist.
    std::string Calls() const { return ReadTextFile(dir.path + "/calls.txt"); }
    std::string Unit() const { return ReadTextFile(folder + "orvik.service"); }
};

std::string UserName() {
    passwd* pw = getpwuid(getuid());
    // A user id with no entry in the password database is given as its number.
    return pw && pw->pw_name ? pw->pw_name : std::to_string(getuid());
}

}  // namespace

TEST(ToolsE2e, MissingOrBadArgumentsPrintTheUsageLineAndEndWithOne) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
        bool opensDatabase;  // the importers open it before they read their arguments
    };
    // Page numbers are hexadecimal: 0FF is 255, one below 100 (256), while 900 and 999 lie above
    // 8FF. An empty link or base counts as a missing argument.
    const Case cases[] = {
        {{"-import"}, kImportUsage, false},
        {{"-import", kLink, "900"}, kImportUsage, false},
        {{"-import", kLink, "0FF"}, kImportUsage, false},
        {{"-import", "", "100"}, kImportUsage, false},
        {{"-edittf"}, "usage: orvik -edittf <page>", false},
        {{"-edittf", "1000"},
         "1000 isn't a page: pages are 100 to 8FF.\nusage: orvik -edittf <page>",
         false},
        {{"-edittf", "999"},
         "999 isn't a page: pages are 100 to 8FF.\nusage: orvik -edittf <page>",
         false},
        {{"-hatch"}, kHatchUsage, false},
        {{"-hatch", "FILES"}, kHatchUsage, false},
        {{"-font"}, "usage: orvik -font <file.ttf>", false},
        {{"-import-jam"}, kJamUsage, true},
        {{"-import-jam", "msgs/general"}, kJamUsage, true},
        {{"-import-smb", "", "1"}, kSmbUsage, true},
        {{"-import-users"}, "usage: orvik -import-users <file>", true},
        {{"-import-sbbs-users"}, "usage: orvik -import-sbbs-users <file>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.args.size() - 1) + " arguments");
        // A new folder for each case, so a database found afterwards was made by this run.
        TempFolder dir;
        WriteMinimalIni(dir.path, {});
        const ToolRun run = RunTool(dir.path, c.args);
        EXPECT_EQ(run.code, 1);
        // The whole output is compared, so a log line or a second message would fail the case too.
        EXPECT_EQ(run.out, c.line + "\n");
        EXPECT_FALSE(Exists(dir.path + "/data/orvik.log"));
        EXPECT_EQ(Exists(dir.path + "/data/orvik.db"), c.opensDatabase);
    }
}

TEST(ToolsE2e, ToolsPastAGoodArgumentCheckOpenWhatTheyNeedAndSayWhatIsMissing) {
    struct Case {
        std::vector<std::string> args;
        bool opensLog, opensDatabase;
        std::string says;
    };
    const Case cases[] = {
        {{"-hatch", "files", "none.zip"}, true, true, "There's no none.zip"},
        {{"-import-jam", "msgs/general", "1"},
         false,
         true,
         "There's no JAM base msgs/general (msgs/general.jhr and .jdt)."},
        {{"-import-smb", "msgs/general", "General"},
         false,
         true,
         "There's no Synchronet base msgs/general (msgs/general.shd, .sdt and .sid)."},
        {{"-import-users", "users.csv"}, false, true, "Can't read users.csv"},
        {{"-import-sbbs-users", "user.tab"}, false, true, "Can't read user.tab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempFolder dir;
        // The address takes -hatch past its FidoNet check, so that it gets as far as looking for
        // the file.
        WriteMinimalIni(dir.path, {}, "[fido]\r\naddress = 2:250/1\r\n");
        const ToolRun run = RunTool(dir.path, c.args);
        EXPECT_EQ(run.code, 1);
        // Searched for, not compared whole: other lines may stand around the message.
        EXPECT_NE(run.out.find(c.says + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(Exists(dir.path + "/data/orvik.log"), c.opensLog);
        EXPECT_EQ(Exists(dir.path + "/data/orvik.db"), c.opensDatabase);
    }
}

TEST(ToolsE2e, HatchWithoutAFidoAddressSaysFidoNetIsNotSetUp) {
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    const ToolRun run = RunTool(dir.path, {"-hatch", "FILES", "none.zip"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("FidoNet isn't set up: [fido] address in orvik.ini\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find(kStandIn), std::string::npos);
    // The log is opened even though the tool ends at the missing address.
    EXPECT_TRUE(Exists(dir.path + "/data/orvik.log"));
}

TEST(ToolsE2e, InstallWritesTheServiceAndEnablesIt) {
    ServiceBoard board;
    PathFirst path(board.dir.path + "/bin");
    const ToolRun run = RunTool(board.dir.path, {"-install"});
    EXPECT_EQ(run.code, 0) << run.out;
    const std::string user = UserName();
    EXPECT_EQ(run.out, "Orvik will start when the computer does (the service orvik.service, as " +
                           user + ", from " + board.folder +
                           ").\nTo start it now: systemctl start orvik.service   To stop it: "
                           "orvik -uninstall, or systemctl stop orvik.service\n");
    // The order matters: the unit lies in the board's folder, outside systemd's own folders, so it
    // must be linked before it can be enabled by name.
    EXPECT_EQ(board.Calls(), "link " + board.folder + "orvik.service\nenable orvik.service\n");
    const std::string program = fs::canonical(ORVIK_BINARY).string();
    const std::string unit = board.Unit();
    // Each piece is searched for by itself, so their order in the file is not checked. The
    // newlines around a piece tie it to whole lines: "\nUser=ann\n" would not match a User=anna
    // line. The plain literals are wrapped in std::string because the elements of the list must
    // share one type.
    for (const std::string& line : {
             std::string("[Unit]\nDescription=Orvik BBS\nAfter=network.target\n"),
             "\n[Service]\nWorkingDirectory=" + board.folder.substr(0, board.folder.size() - 1) +
                 "\n",
             "\nExecStart=\"" + program + "\" -noconsole orvik.ini\n",
             std::string("\nRestart=always\nRestartSec=10\n"),
             "\nUser=" + user + "\n",
             std::string("\n[Install]\nWantedBy=multi-user.target\n"),
         })
        EXPECT_NE(unit.find(line), std::string::npos) << line << "\nnot in\n" << unit;

    std::string verdict;
    const int verified =
        RunProcessAndWait({"systemd-analyze", "verify", board.folder + "orvik.service"}, &verdict);
    // -1 and 127 are taken to mean that systemd-analyze could not be run, and the check is then
    // passed over. PathFirst kept the rest of PATH, so an installed one is found.
    if (verified != -1 && verified != 127) {
        EXPECT_EQ(verified, 0) << verdict;
    }

    // Run again, it replaces the file.
    std::ofstream(board.folder + "orvik.service") << "old";
    EXPECT_EQ(RunTool(board.dir.path, {"-install"}).code, 0);
    // Equal to the first unit as a whole, so neither the old text nor a second copy is left in it.
    EXPECT_EQ(board.Unit(), unit);
}

// systemctl's own reason is shown; root is not told to run it as root.
TEST(ToolsE2e, InstallRefusedOrWithoutSystemctlSaysLinuxSaidNo) {
    // The suite may run as root or not, and the advice in the expected message depends on it.
    const bool root = geteuid() == 0;
    for (bool haveSystemctl : {true, false}) {
        SCOPED_TRACE(haveSystemctl ? "systemctl refuses" : "no systemctl");
        ServiceBoard board;
        board.Answer(1);
        // The folder "none" is never made and the rest of PATH is dropped, so no systemctl can be
        // found.
        PathFirst path(haveSystemctl ? board.dir.path + "/bin" : board.dir.path + "/none",
                       haveSystemctl);
        const ToolRun run = RunTool(board.dir.path, {"-install"});
        EXPECT_EQ(run.code, 1);
        std::string want = haveSystemctl ? "systemctl: " + kRefusal + "\n" : "";
        if (!root)
            want +=
                "Linux said no: making a start-up service needs root and a running systemd. "
                "As root,\ngo to " +
                board.folder + " and run orvik -install again.\n";
        else if (haveSystemctl)
            want +=
                "Linux said no: systemd didn't take the start-up service (status 1). Is "
                "systemd running?\n";
        else
            want +=
                "Linux said no: there's no systemctl here, and the start-up service is made "
                "with systemd.\n";
        EXPECT_EQ(run.out, want);
        // Once link fails, enable is not tried.
        EXPECT_EQ(board.Calls(), haveSystemctl ? "link " + board.folder + "orvik.service\n" : "");
        EXPECT_NE(board.Unit().find("ExecStart="), std::string::npos);  // written all the same
    }
}

TEST(ToolsE2e, InstallThatCannotWriteTheFileSaysSo) {
    ServiceBoard board;
    // A folder under the unit's name makes opening it for writing fail even for root, whom file
    // permissions would not stop.
    fs::create_directory(board.folder + "orvik.service");
    PathFirst path(board.dir.path + "/bin");
    const ToolRun run = RunTool(board.dir.path, {"-install"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "Couldn't write " + board.folder + "orvik.service\n");
    // The file is written before systemctl is called, so a failed write leaves systemd untouched.
    EXPECT_EQ(board.Calls(), "");
}

TEST(ToolsE2e, UninstallDisablesExactlyTheServiceAndRemovesItsFile) {
    ServiceBoard board;
    PathFirst path(board.dir.path + "/bin");
    std::ofstream(board.folder + "orvik.service") << "[Unit]\n";
    ToolRun run = RunTool(board.dir.path, {"-uninstall"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "The start-up task is gone, and the running Orvik is being stopped.\n");
    EXPECT_EQ(board.Calls(), "disable --now orvik.service\n");
    EXPECT_FALSE(Exists(board.folder + "orvik.service"));

    std::ofstream(board.folder + "orvik.service") << "[Unit]\n";
    // From here on systemctl fails; the unit file must then stay, as the last check shows.
    board.Answer(1);
    run = RunTool(board.dir.path, {"-uninstall"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "There's no start-up task, or taking it away needs root.\n");
    EXPECT_TRUE(Exists(board.folder + "orvik.service"));
}

// A tool run where there is no board makes none: no default ini, no data or pages folder. The
// tools that need no board (-font, -uninstall) run all the same.
TEST(ToolsE2e, ToolsOutsideABoardsFolderMakeNoBoard) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;  // "@" stands for the folder
    };
    const Case cases[] = {
        {{"-hatch", "FILES", "none.zip"},
         1,
         "There's no orvik.ini in @: run orvik -hatch in the "
         "board's folder.\n"},
        {{"-import", kLink, "100"},
         1,
         "There's no orvik.ini in @: run orvik -import in the "
         "board's folder.\n"},
        {{"-edittf", "100"},
         1,
         "There's no orvik.ini in @: run orvik -edittf in the board's "
         "folder.\n"},
        {{"-import-users", "users.csv"},
         1,
         "There's no orvik.ini in @: run orvik -import-users "
         "in the board's folder.\n"},
        {{"-install"},
         1,
         "There's no orvik.ini in @: run orvik -install in the board's "
         "folder.\n"},
        {{"-uninstall"}, 0, "The start-up task is gone, and the running Orvik is being stopped.\n"},
        {{"-font", "mosaic.ttf"}, 0, "Wrote mosaic.ttf ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ServiceBoard board(false);
        PathFirst path(board.dir.path + "/bin");
        const ToolRun run = RunTool(board.dir.path, c.args);
        EXPECT_EQ(run.code, c.code);
        std::string says = c.says;
        if (says.find('@') != std::string::npos) says.replace(says.find('@'), 1, board.folder);
        // rfind from position 0 is a "starts with" check. The -font line goes on after its
        // bracket, so its full text isn't compared.
        EXPECT_EQ(run.out.rfind(says, 0), 0u) << run.out;
        EXPECT_FALSE(Exists(board.dir.path + "/orvik.ini"));
        EXPECT_FALSE(Exists(board.dir.path + "/data"));
        EXPECT_FALSE(Exists(board.dir.path + "/pages"));
        // -install stops at the missing ini, before any call to systemctl.
        EXPECT_EQ(board.Calls(), c.args[0] == "-uninstall" ? "disable --now orvik.service\n" : "");
    }
    // With the board's ini there, the same tool reads it and works on its folders.
    ServiceBoard board;
    // 7FE lies within 100 to 8FF, so it passes the argument check and the tool goes on to look for
    // the page. That opens the database, which a bad page number does not.
    const ToolRun run = RunTool(board.dir.path, {"-edittf", "7FE"});
    EXPECT_EQ(run.out, "No page 7FE\n");
    EXPECT_TRUE(Exists(board.dir.path + "/data/orvik.db"));
}
