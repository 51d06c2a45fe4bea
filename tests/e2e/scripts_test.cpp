// The scripts' own logic, run by bash with stand-ins first on PATH: the command line scripts/run
// hands to orvik, which packages each script installs, and that an install starts no service
// and leaves none enabled. Nothing here calls apt, dpkg or systemctl for real.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

const std::string kScripts = std::string(ORVIK_SOURCE_DIR) + "/scripts/lib/";

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

// What bash prints for the command, the scripts' library sourced, in the folder given.
std::string Bash(const std::string& folder, const std::string& command,
                 const std::string& path = "") {
    std::string line = "cd '" + folder + "' && ";
    if (!path.empty()) line += "PATH='" + path + "':\"$PATH\" ";
    return ShellOutput(line + "bash -c '. " + kScripts + "deps.sh; . " + kScripts +
                       "run_args.sh; " + command + "' 2>&1");
}

// The list printed (words and a line end) holds the word.
bool Has(std::string list, const std::string& word) {
    for (char& c : list)
        if (c == '\n') c = ' ';
    return (" " + list + " ").find(" " + word + " ") != std::string::npos;
}

}  // namespace

// scripts/run passes the caller's ini (from the caller's folder) and adds work/orvik.ini only
// when none is given; a tool, the help or a mistyped option goes to orvik as it is.
TEST(ScriptsTest, RunPassesTheCallersIniOrWorksOwn) {
    TempFolder dir;
    const std::string here = fs::canonical(dir.path).string();
    const struct {
        std::string args, orvik;
    } cases[] = {
        {"", "orvik.ini"},
        {"-console", "-console orvik.ini"},
        {"other.ini", here + "/other.ini"},
        {"-noconsole boards/b.ini", "-noconsole " + here + "/boards/b.ini"},
        {"/srv/bbs/orvik.ini -console", "/srv/bbs/orvik.ini -console"},
        {"-hatch FILES new.zip", "-hatch FILES new.zip"},
        {"-font mosaic.ttf", "-font mosaic.ttf"},
        {"-h", "-h"},
        {"-bogus x.ini", "-bogus x.ini"},
        {"-console -bogus", "-console -bogus orvik.ini"},
        {"x.ini -install y.ini", here + "/x.ini -install y.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(Bash(here, "orvik_run_arguments " + c.args +
                                 "; printf \"%s|\" \"${ORVIK_RUN_ARGS[@]}\""),
                  [&] {
                      std::string want;
                      size_t at = 0;
                      while (at <= c.orvik.size()) {
                          const size_t space = c.orvik.find(' ', at);
                          const size_t end = space == std::string::npos ? c.orvik.size() : space;
                          want += c.orvik.substr(at, end - at) + "|";
                          at = end + 1;
                      }
                      return want;
                  }());
    }
}

// scripts/run installs what building and running need; the suite's clients and servers come
// with scripts/test, clang with scripts/test and scripts/fuzz.
TEST(ScriptsTest, RunInstallsNoTestServers) {
    TempFolder dir;
    const std::string bin = dir.path + "/bin";
    fs::create_directory(bin);
    WriteScript(bin + "/dpkg-query", "exit 1\n");  // nothing is installed
    const std::string build = Bash(dir.path, "orvik_missing_packages build", bin);
    const std::string test = Bash(dir.path, "orvik_missing_packages test", bin);
    const std::string fuzz = Bash(dir.path, "orvik_missing_packages fuzz", bin);
    for (const char* p : {"g++", "cmake", "libsqlite3-dev", "libssl-dev", "libcurl4-openssl-dev",
                          "nlohmann-json3-dev", "libarchive-dev", "libcrypt-dev"})
        EXPECT_TRUE(Has(build, p)) << p << " not in " << build;
    for (const char* p : {"openssh-server", "ngircd", "binkd", "jamnntpd", "chromium", "stockfish",
                          "libgtest-dev", "sshpass", "irssi", "crashmail", "lrzsz", "clang"}) {
        EXPECT_FALSE(Has(build, p)) << p << " in " << build;
        EXPECT_TRUE(Has(test, p) || Has(fuzz, p)) << p;
    }
    EXPECT_TRUE(Has(fuzz, "clang"));
    EXPECT_TRUE(Has(fuzz, "libclang-rt-14-dev"));
    EXPECT_EQ(Bash(dir.path, "orvik_missing_packages bogus; echo $?", bin),
              "orvik_missing_packages: no package set bogus\n2\n");
}

// An install starts no service (Debian's policy-rc.d denies it for the time of the install) and
// disables those the new packages brought; a package that was there before keeps its own.
TEST(ScriptsTest, AnInstallLeavesNoServiceOfItsOwnRunning) {
    for (bool booted : {false, true}) {
        SCOPED_TRACE(booted ? "systemd running" : "no systemd");
        TempFolder dir;
        const std::string bin = dir.path + "/bin";
        const std::string policy = dir.path + "/policy-rc.d";
        const std::string calls = dir.path + "/calls.txt";
        fs::create_directory(bin);
        if (booted) fs::create_directory(dir.path + "/systemd");
        // Before the install only ssh (the machine's own server) is there; after it, ngircd too.
        WriteScript(bin + "/id", "echo 0\n");
        WriteScript(bin + "/dpkg-query",
                    "if [ \"$1\" = -W ] && [ \"$2\" = -f='${Status}' ]; then exit 1; fi\n"
                    "echo 'ii  openssh-server'\n"
                    "[ -e '" +
                        dir.path + "/installed' ] && echo 'ii  ngircd'\nexit 0\n");
        WriteScript(bin + "/dpkg",
                    "case \"$2\" in\n"
                    "  ngircd) echo /lib/systemd/system/ngircd.service; "
                    "echo /etc/init.d/orvik-test-no-such-ircd ;;\n"
                    "  openssh-server) echo /lib/systemd/system/ssh.service ;;\n"
                    "esac\n");
        WriteScript(bin + "/apt-get", "echo \"apt-get $*\" >> '" + calls +
                                          "'\n"
                                          "if [ \"$1\" = install ]; then\n"
                                          "  sh '" +
                                          policy + "' x start; echo \"policy $?\" >> '" + calls +
                                          "'\n"
                                          "  touch '" +
                                          dir.path +
                                          "/installed'\n"
                                          "fi\n");
        WriteScript(bin + "/systemctl", "echo \"systemctl $*\" >> '" + calls + "'\n");
        WriteScript(bin + "/update-rc.d", "echo \"update-rc.d $*\" >> '" + calls + "'\n");
        const std::string out =
            Bash(dir.path,
                 "ORVIK_POLICY_RC=" + policy + " ORVIK_SYSTEMD_DIR=" + dir.path + "/systemd; . " +
                     kScripts + "deps.sh; ORVIK_TEST_PACKAGES=(ngircd); " +
                     "orvik_install_packages test; echo \"left: $(ls " + policy + " 2>/dev/null)\"",
                 bin);
        EXPECT_NE(out.find("Installing: ngircd\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Stopped and disabled the services these packages brought (the tests "
                           "start their own):\n  ngircd.service orvik-test-no-such-ircd\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("left: \n"), std::string::npos) << out;  // the policy is gone again
        const std::string disable = booted
                                        ? "systemctl disable --now ngircd.service\nsystemctl stop "
                                          "orvik-test-no-such-ircd\n"
                                        : "systemctl disable ngircd.service\n";
        // apt's progress shows: no -qq on the install.
        EXPECT_EQ(ReadTextFile(calls),
                  "apt-get -q update\napt-get install -y ngircd\npolicy 101\n" + disable +
                      "update-rc.d orvik-test-no-such-ircd disable\n");
    }
}

// A policy-rc.d the machine has already is its own: kept as it is.
TEST(ScriptsTest, AMachinesOwnPolicyRcIsLeftAlone) {
    TempFolder dir;
    const std::string policy = dir.path + "/policy-rc.d";
    std::ofstream(policy) << "#!/bin/sh\nexit 0\n";
    const std::string out =
        Bash(dir.path, "ORVIK_POLICY_RC=" + policy + "; . " + kScripts +
                           "deps.sh; orvik_deny_service_starts; orvik_allow_service_starts; cat " +
                           policy);
    EXPECT_EQ(out, "#!/bin/sh\nexit 0\n");
}
