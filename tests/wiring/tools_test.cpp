// The systemd unit -install writes: paths that systemd would read otherwise (spaces, quotes,
// backslashes, "%" specifiers, "$" variables) reach it as they are; and what a refused
// -install says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wiring/startup_service.h"

namespace {

// Returns the text after "key=" up to the end of that line. The leading newline ties the key to a
// line's start, and the "=" keeps "Restart" from matching "RestartSec". The 2 added to the key's
// size skips those two characters. On a last line without a newline, substr stops at the end of
// the text.
std::string LineOf(const std::string& unit, const std::string& key) {
    const size_t at = unit.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return unit.substr(from, unit.find('\n', from) - from);
}

}  // namespace

TEST(StartupServiceUnit, PathsAreWrittenSoSystemdReadsThemAsTheyAre) {
    struct Case {
        std::string folder, program, user;
        std::string workingDirectory, execStart, userLine;
    };
    // The two paths follow different rules. WorkingDirectory is unquoted and loses its trailing
    // slash, except for "/" itself; spaces stay and "%" is doubled, so "/srv/100%/" becomes
    // "/srv/100%%". In ExecStart the program is quoted, a quote or backslash gets a backslash
    // before it, and "$" and "%" are doubled, so that $HOME and %n are not expanded.
    const Case cases[] = {
        {"/srv/bbs/", "/usr/local/bin/orvik", "bbs", "/srv/bbs",
         "\"/usr/local/bin/orvik\" -noconsole orvik.ini", "bbs"},
        {"/home/ann/My BBS/", "/home/ann/My BBS/orvik", "ann", "/home/ann/My BBS",
         "\"/home/ann/My BBS/orvik\" -noconsole orvik.ini", "ann"},
        {"/srv/100%/", "/opt/a\"b\\c$HOME%n/orvik", "bbs", "/srv/100%%",
         "\"/opt/a\\\"b\\\\c$$HOME%%n/orvik\" -noconsole orvik.ini", "bbs"},
        {"/", "/orvik", "root", "/", "\"/orvik\" -noconsole orvik.ini", "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const std::string unit = OrvikServiceUnit(c.folder, c.program, c.user);
        EXPECT_EQ(LineOf(unit, "WorkingDirectory"), c.workingDirectory);
        EXPECT_EQ(LineOf(unit, "ExecStart"), c.execStart);
        EXPECT_EQ(LineOf(unit, "User"), c.userLine);
        EXPECT_EQ(LineOf(unit, "Restart"), "always");
        EXPECT_EQ(LineOf(unit, "RestartSec"), "10");
    }
}

// Each line systemctl wrote comes first under its own prefix, with line endings stripped and blank
// lines dropped. The closing advice then depends on root and status: without root it is the same
// for 1 and -1, while for root -1 and 127 both mean no systemctl was found, and other statuses are
// quoted in the message.
TEST(StartupServiceUnit, ARefusedInstallShowsSystemctlsReasonAndTellsOnlyOthersToBeRoot) {
    struct Case {
        bool root;
        int status;
        std::string said;
        std::vector<std::string> lines;
    };
    const std::string asRoot =
        "Linux said no: making a start-up service needs root and a running systemd. As root,";
    // The folder here has to match the one passed to InstallRefusalLines below.
    const std::string goThere = "go to /srv/bbs/ and run orvik -install again.";
    const Case cases[] = {
        {false,
         1,
         "Failed to link unit: Access denied\n",
         {"systemctl: Failed to link unit: Access denied", asRoot, goThere}},
        {false, -1, "", {asRoot, goThere}},
        {true,
         1,
         "System has not been booted with systemd as init system (PID 1). Can't operate.\r\n"
         "Failed to connect to bus: Host is down\n\n",
         {"systemctl: System has not been booted with systemd as init system (PID 1). Can't "
          "operate.",
          "systemctl: Failed to connect to bus: Host is down",
          "Linux said no: systemd didn't take the start-up service (status 1). Is systemd "
          "running?"}},
        {true,
         -1,
         "",
         {"Linux said no: there's no systemctl here, and the start-up service is made with "
          "systemd."}},
        {true,
         127,
         "",
         {"Linux said no: there's no systemctl here, and the start-up service is made with "
          "systemd."}},
        // What it wrote reaches the console without its control characters.
        {true,
         5,
         "Unit \x1b[2Jgone\n",
         {"systemctl: Unit  [2Jgone",
          "Linux said no: systemd didn't take the start-up service (status 5). Is systemd "
          "running?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.root) + " " + std::to_string(c.status));
        // In the last row the escape character turns into a blank and the rest of its sequence
        // stays, hence the two blanks before "[2Jgone".
        EXPECT_EQ(InstallRefusalLines(c.root, c.status, c.said, "/srv/bbs/"), c.lines);
    }
}
