// The binkd peer of the BinkP tests.
#include "e2e/binkd_peer.h"

#include <filesystem>
#include <fstream>

#include "platform/clock.h"
#include "support/e2e.h"

namespace fs = std::filesystem;

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty
// string becomes '', which still counts as an argument.
std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string PythonScript(const std::string& name) {
    return "/usr/bin/python3 " + ShellQuoted(std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/" + name);
}

// The board may be writing at the same time, so sqlite3 waits up to 5 seconds for a lock before it
// gives up.
std::string BoardSql(const std::string& folder, const std::string& sql) {
    return ShellOutput("sqlite3 -cmd '.timeout 5000' " + ShellQuoted(folder + "/data/orvik.db") +
                       " " + ShellQuoted(sql));
}

std::vector<std::string> RegularFilesIn(const std::string& folder) {
    std::vector<std::string> out;
    // With the error code a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Checks every 100 ms, and once more after the last sleep, so a condition met during that sleep
// still counts. A timeout of 0 checks once.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (ready()) return true;
        SleepMs(100);
    }
    return ready();
}

Binkd::Binkd(const std::string& addr) : address(addr), port(FreeTcpPort()) {
    for (const char* sub : {"/in", "/insec", "/tmp", "/outb"})
        fs::create_directories(dir.path + sub);
}

Binkd::~Binkd() {
    // The server was started in the background of a shell that has since ended, so the pid file is
    // the way to find it. dir is a member and outlives this body, so the file can still be read.
    const std::string pid = ReadTextFile(dir.path + "/binkd.pid");
    if (!pid.empty() && std::stoi(pid) > 0)
        ShellOutput("kill " + std::to_string(std::stoi(pid)) + " 2>/dev/null");
}

void Binkd::Configure(const std::string& node) {
    const std::string& d = dir.path;
    // Opening the file empties it, so a second call replaces the node line and its password. The
    // domain line takes the zone from the address: "21" from "21:1/1".
    std::ofstream(d + "/binkd.cfg")
        << "domain fidonet " << d << "/outb " << address.substr(0, address.find(':'))
        << "\naddress " << address << "@fidonet\nsysname \"Peer\"\nsysop \"Peer Sysop\"\n"
        << "location \"Here\"\nnodeinfo 115200,TCP,BINKP\ninbound " << d
        << "/in\ninbound-nonsecure " << d << "/insec\ntemp-inbound " << d << "/tmp\nlog " << d
        << "/binkd.log\nloglevel 6\nconlog 0\niport " << port << "\npid-file " << d
        << "/binkd.pid\nnode " << node << "\n";
}

void Binkd::Serve() {
    // The redirections detach the background server from the shell's input and output, so that it
    // holds no pipe open.
    ShellOutput("cd " + ShellQuoted(dir.path) +
                " && /usr/sbin/binkd -s binkd.cfg </dev/null >/dev/null 2>&1 &");
    WaitUntil([&] { return Log().find("servmgr listen on") != std::string::npos; }, 10000);
}

int Binkd::Poll(const std::string& node, const std::string& flags) {
    int code = -1;
    // timeout ends a hung session after 60 seconds with exit code 124, which a test expecting 0
    // reports as a failure.
    ShellOutput("cd " + ShellQuoted(dir.path) + " && timeout 60 /usr/sbin/binkd -p " + flags +
                    " -P " + node + " binkd.cfg </dev/null >/dev/null 2>&1",
                &code);
    return code;
}

std::string Binkd::Log() const {
    return ReadTextFile(dir.path + "/binkd.log");
}
