// The systemd unit -install writes: paths that systemd would read otherwise (spaces, quotes,
// backslashes, "%" specifiers, "$" variables) reach it as they are.
#include <gtest/gtest.h>

#include <string>

#include "wiring/startup_service.h"

namespace {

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
