// The board and peer of activitypub_support.h.
#include "activitypub_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Makes text one single-quoted shell word. A quote inside closes the string, adds an escaped quote
// and reopens it, so d['x'] becomes 'd['\''x'\'']'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The counter gives each call its own file, ctl1.json, then ctl2.json. The unnamed stream closes
// at the end of its statement, so the text is on disk before the path is returned.
std::string TempFile(const TempFolder& dir, const std::string& text) {
    static int n = 0;
    std::string path = dir.path + "/ctl" + std::to_string(++n) + ".json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

ApBoard::~ApBoard() {
    if (server.pid > 0) StopServer(server);
}

std::string ApBoard::Base() const {
    return "http://" + Domain();
}

std::string ApBoard::Domain() const {
    return address + ":" + std::to_string(http);
}

std::string ApBoard::Log() const {
    return AllLogText(dir.path);
}

bool ApBoard::Start(bool loopback, const std::string& extraIni) {
    if (dir.path.empty()) return false;
    // Ports are picked on the first start only, so a restarted board keeps the domain its peers
    // already know.
    if (http == 0) {
        http = FreeTcpPort();
        telnet = FreeTcpPort();
    }
    std::string ini = ReadTextFile(WriteMinimalIni(
        dir.path, {{"http_port", http}, {"telnet_port", telnet}},
        "[activitypub]\r\ndomain = " + Domain() + "\r\nscheme = http\r\n\r\n" + extraIni));
    size_t at = ini.find("bind = 127.0.0.1");
    ini.replace(at, 16, "bind = " + address);
    std::ofstream(dir.path + "/orvik.ini", std::ios::binary) << ini;
    // The server takes this setting from the environment of the test process, so it must be in
    // place before StartServer and is cleared afterwards to keep it from later children.
    if (loopback)
        setenv("ORVIK_TEST_AP_LOOPBACK", "1", 1);
    else
        unsetenv("ORVIK_TEST_AP_LOOPBACK");
    server = StartServer(dir.path);
    unsetenv("ORVIK_TEST_AP_LOOPBACK");
    // Counts the starts of this board: after a restart the wait is for a second "is up:" line, as
    // the first one would match at once.
    return WaitForLogCount(dir.path, "is up:", ++starts, kBoardUpMs);
}

// No extraIni is passed on, so the ini is written again with that parameter's default.
bool ApBoard::Restart(bool loopback) {
    if (Stop() != 0) return false;
    return Start(loopback);
}

int ApBoard::Stop() {
    return StopServer(server);
}

ApPeer::~ApPeer() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        // Reaps the child, so that no zombie is left behind.
        waitpid(pid, &status, 0);
    }
}

bool ApPeer::Start() {
    const std::string portFile = dir.path + "/port";
    const std::string script = std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/ap_peer.py";
    pid = fork();
    if (pid == 0) {
        int out = open((dir.path + "/peer.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The full path as argv[0] too: a python named without one finds its prefix (and its
        // modules) through PATH, which may lead to another install.
        execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), "--bind", address.c_str(),
              "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent.
        _exit(127);
    }
    // The port file doubles as the ready signal: up to 200 looks, 50 ms apart, about 10 seconds.
    // Text that is no number gives port 0 and so false.
    for (int i = 0; i < 200; ++i) {
        std::string text = ReadTextFile(portFile);
        if (!text.empty()) {
            port = std::atoi(text.c_str());
            return port > 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string ApPeer::Base() const {
    return "http://" + address + ":" + std::to_string(port);
}

std::string ApPeer::Control(const std::string& path, const std::string& json) const {
    return ShellOutput("curl -s --max-time 120 -X POST --data-binary @" + TempFile(dir, json) +
                       " " + Base() + path);
}

// activity goes in unquoted and must be JSON itself; extra, if not empty, must begin with a comma,
// as in ,"key":1. An answer without a readable status gives 0, since atoi finds no number in
// Python's error text.
int ApPeer::Send(const std::string& user, const std::string& to, const std::string& activity,
                 const std::string& extra) const {
    std::string answer = Control("/ctl/send", "{\"actor\":\"" + user + "\",\"to\":\"" + to +
                                                  "\",\"activity\":" + activity + extra + "}");
    return std::atoi(JsonEval(answer, "d['status']").c_str());
}

std::string ApPeer::Log() const {
    return ShellOutput("curl -s --max-time 10 " + Base() + "/ctl/log");
}

// The expression is Python and sees the parsed document as d. Errors come back as the result text,
// because stderr is joined to stdout.
std::string JsonEval(const std::string& json, const std::string& expression) {
    static int n = 0;
    std::string path = "/tmp/orvik-ap-json-" + std::to_string(getpid()) + "-" + std::to_string(++n);
    std::ofstream(path, std::ios::binary) << json;
    std::string out = ShellOutput(
        "/usr/bin/python3 -c " +
        Quote("import json,sys\nd=json.load(open(sys.argv[1]))\nprint(" + expression + ")") + " " +
        path + " 2>&1");
    unlink(path.c_str());
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}
