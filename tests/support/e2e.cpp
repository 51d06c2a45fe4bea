// End-to-end support over POSIX: mkdtemp, fork/exec, waitpid with polling, and poll() sockets.
#include "support/e2e.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Runs the server binary as a child process and drives it from outside through its exit status,
// its files and loopback TCP. A test takes a port, writes it into the ini, starts the child and
// then polls the log, because a process that was forked isn't yet a board that listens.
// ServerProcess carries the pid from the start to the wait and stop calls, which set it to -1 once
// the child is collected. Waits with a time-out turn it into a deadline on this steady clock, so
// many short polls don't add up to more than was asked.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pause between two looks at a child or a log. It keeps the polling loops from spinning and
// lets a wait overrun its deadline by roughly this much.
void Nap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Uses the shell's convention: an exit with 3 gives 3, an end by SIGKILL (9) gives 128 + 9 = 137.
// Both are 0 or more, so callers can use -1 for a process that hasn't been collected.
int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

namespace {
// Whether nothing holds the port on any address now.
bool PortBindable(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // A bind to the wildcard address conflicts with a socket bound to any single IPv4 address, so
    // one try covers them all.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // The socket never listens, so closing it leaves the port free for the board.
    close(fd);
    return ok;
}
}  // namespace

namespace {
// A claim on a port that other test processes see too: an flock on a file named after it, held
// until this process ends. Two suites (or two tests of one suite) on the machine then never hand
// out the same port between one's check and its board's bind.
// Returns the claim's descriptor, kNoClaimFolder when there is no shared folder (the bind check
// alone decides then), or -1 when another process holds the port.
constexpr int kNoClaimFolder = -2;
int ClaimPortAcrossProcesses(int port) {
    static const std::string folder = [] {
        const std::string f = "/tmp/orvik-test-ports";
        mkdir(f.c_str(), 01777);
        // The umask cuts the mode given to mkdir (022 would leave 01755), so it is set again for
        // test runs of other users.
        chmod(f.c_str(), 01777);
        return f;
    }();
    const std::string path = folder + "/" + std::to_string(port);
    // Close-on-exec matters here: a server that inherited the descriptor would keep the lock after
    // the test process has ended.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return kNoClaimFolder;
    // Without LOCK_NB the call would sit until the other test process ends, where the caller can
    // simply try the next port.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    // The file itself stays behind. Only the lock on the open descriptor is the claim, and the
    // kernel drops that when the process ends, even by a crash.
    return fd;
}
}  // namespace

int FreeTcpPort() {
    // Below the kernel's range for outgoing connections (32768 and up): a port found free in
    // that range can be taken by any client's connect on the machine before the board binds
    // it. Each process starts at its own place and never hands a port out twice.
    constexpr int kFirst = 20000, kCount = 12000;
    // Neighbouring pids start far apart: pid 1000 gives 7919000 % 12000 = 11000, so port 31000,
    // while pid 1001 gives 6919, so port 26919.
    static int next = static_cast<int>((static_cast<unsigned>(getpid()) * 7919u) % kCount);
    for (int tries = 0; tries < kCount; ++tries) {
        const int port = kFirst + next;
        // Moves on before any check, so a port that fails is not tried again until the range has
        // wrapped round.
        next = (next + 1) % kCount;
        const int claim = ClaimPortAcrossProcesses(port);
        // Only -1 skips the port; kNoClaimFolder (-2) goes on to the bind check.
        if (claim == -1) continue;
        // A port handed out keeps its claim open until this process exits.
        if (PortBindable(port)) return port;
        // Something that makes no claims holds the port, so the claim is given back. With
        // kNoClaimFolder there is no descriptor to close.
        if (claim >= 0) close(claim);
    }
    // All 12000 ports were tried without luck; callers get 0 in place of a port.
    return 0;
}

// A descriptor keeps its number across exec, so the number as text is enough for the child to find
// it. Every child started from now on inherits it, not just the next one.
std::string FdForChild(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    return std::to_string(fd);
}

// The order is part of the contract: WriteMinimalIni opens [tls] when it meets nntps_port, so that
// key must stay the first of the TLS ones and the [network] keys must all come before it.
const std::vector<std::string>& ListenerPortKeys() {
    static const std::vector<std::string> keys = {
        // [network]
        "telnet_port", "raw_port", "viewdata_port", "minitel_port", "http_port", "ssh_port",
        "rlogin_port", "gopher_port", "finger_port", "nntp_port", "pop3_port", "smtp_port",
        "irc_port",
        // [tls]
        "nntps_port", "pop3s_port", "smtps_port", "ircs_port", "gemini_port", "telnets_port",
        "https_port"};
    return keys;
}

// With {"telnet_port", 20005} this writes "telnet_port = 20005" and "raw_port = 0". A key in ports
// that ListenerPortKeys doesn't have is left out without a word.
std::string WriteMinimalIni(const std::string& folder, const std::map<std::string, int>& ports,
                            const std::string& extra) {
    auto portOf = [&](const std::string& key) {
        auto it = ports.find(key);
        return it == ports.end() ? 0 : it->second;
    };
    std::ostringstream ini;
    ini << "[system]\r\nname = E2E Test BBS\r\ndata_dir = data/\r\npages_dir = pages/\r\n\r\n";
    ini << "[network]\r\nbind = 127.0.0.1\r\n";
    const auto& keys = ListenerPortKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == "nntps_port") ini << "\r\n[tls]\r\n";
        ini << keys[i] << " = " << portOf(keys[i]) << "\r\n";
    }
    // The extra text follows the [tls] keys, so lines in it before its first section header count
    // as part of [tls].
    ini << "\r\n" << extra;
    std::string path = folder + "/orvik.ini";
    // The unnamed stream is closed at the end of this statement, so the file is complete before a
    // server can be started on it.
    std::ofstream(path, std::ios::binary) << ini.str();
    return path;
}

// Returns right after the fork, with no sign yet of whether the binary runs. A failure in the
// child shows up later as exit code 127.
ServerProcess StartServer(const std::string& folder, const std::vector<std::string>& args) {
    ServerProcess server;
    server.folder = folder;
    std::vector<std::string> argv = {ORVIK_BINARY};
    if (args.empty()) {
        argv.push_back(folder + "/orvik.ini");
        argv.push_back("-noconsole");
    } else {
        // Arguments given by the caller replace both defaults, so -noconsole has to be among them
        // when it is wanted.
        argv.insert(argv.end(), args.begin(), args.end());
    }
    std::string out = folder + "/stdout.txt", err = folder + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        // O_TRUNC means a second start in the same folder wipes the output captured from the
        // first.
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be written twice.
        if (o < 0 || e < 0 || in < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    // A failed fork leaves -1 here, which the wait and stop calls take as nothing to wait for.
    server.pid = pid;
    return server;
}

// Once the child is collected, further calls return the stored code at once.
int WaitForExit(ServerProcess& server, int timeoutMs) {
    if (server.pid <= 0) return server.exitCode;
    int64_t until = NowMs() + timeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(server.pid, &status, WNOHANG);
        if (r == server.pid) {
            server.exitCode = DecodeStatus(status);
            // After collection the kernel may give the number to another process, so it must not
            // stay around for a later kill.
            server.pid = -1;
            return server.exitCode;
        }
        if (r < 0 || NowMs() >= until) return -1;
        Nap();
    }
}

int StopServer(ServerProcess& server, int timeoutMs) {
    if (server.pid <= 0) return server.exitCode;
    kill(server.pid, SIGTERM);
    int code = WaitForExit(server, timeoutMs);
    // A code of -1 with the pid still set means the child outlived the time-out, and only then
    // does SIGKILL follow.
    if (code >= 0 || server.pid <= 0) return code;
    kill(server.pid, SIGKILL);
    int status = 0;
    // SIGKILL can't be caught or ignored, so this wait has no time limit. The code is then
    // normally 137, which tells a test that the polite stop failed.
    waitpid(server.pid, &status, 0);
    server.pid = -1;
    server.exitCode = DecodeStatus(status);
    return server.exitCode;
}

int RunServerToEnd(const std::string& folder, const std::vector<std::string>& args, int timeoutMs) {
    ServerProcess server = StartServer(folder, args);
    int code = WaitForExit(server, timeoutMs);
    // A run past its time gets SIGTERM and 2 more seconds before SIGKILL. A tool that dies of the
    // SIGTERM itself gives 128 + 15 = 143.
    if (code < 0) code = StopServer(server, 2000);
    return code;
}

std::string ShellOutput(const std::string& command, int* exitCode) {
    std::string out;
    if (exitCode) *exitCode = -1;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    // Unlike DecodeStatus, an end by a signal is -1 here.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitForLogLine(const std::string& folder, const std::string& text, int timeoutMs) {
    return WaitForLogCount(folder, text, 1, timeoutMs);
}

std::string AllLogText(const std::string& folder) {
    std::vector<std::string> dated;
    std::error_code ec;
    // With the error code a missing log folder gives an empty loop, not an exception, so waits can
    // begin before the server has made it.
    for (const auto& e : std::filesystem::directory_iterator(folder + "/data/logs", ec))
        dated.push_back(e.path().string());
    // The directory comes in no fixed order, and the log text must run from old to new.
    std::sort(dated.begin(), dated.end());
    std::string text;
    for (const std::string& path : dated) text += ReadTextFile(path);
    return text + ReadTextFile(folder + "/data/orvik.log");
}

// Reads the whole log anew on each poll, so lines written before the call count too: to wait for a
// fresh one, ask for one more than is already there. The log is looked at before the clock, so
// even a time-out of 0 checks once.
bool WaitForLogCount(const std::string& folder, const std::string& text, int count, int timeoutMs) {
    int64_t until = NowMs() + timeoutMs;
    for (;;) {
        const std::string log = AllLogText(folder);
        int seen = 0;
        // The search moves on by one character, so overlapping matches count: "aa" is found twice
        // in "aaa".
        for (size_t at = log.find(text); at != std::string::npos && seen < count;
             at = log.find(text, at + 1))
            ++seen;
        if (seen >= count) return true;
        if (NowMs() >= until) return false;
        Nap();
    }
}

std::string CapturedStdout(const std::string& folder) {
    return ReadTextFile(folder + "/stdout.txt");
}
std::string CapturedStderr(const std::string& folder) {
    return ReadTextFile(folder + "/stderr.txt");
}

TcpClient::~TcpClient() {
    Close();
}

// Can be called repeatedly. What was received stays, so a test can still look at it afterwards.
void TcpClient::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

bool TcpClient::Connect(int port, int timeoutMs) {
    Close();
    received.clear();
    peerClosed = false;
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINPROGRESS) {
        Close();
        return false;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A refused connection makes the socket ready as well, so only SO_ERROR tells success from
    // failure.
    if (poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0) {
        Close();
        return false;
    }
    return true;
}

// On false, part of the bytes may already have gone out.
bool TcpClient::Send(const std::string& bytes, int timeoutMs) {
    if (fd < 0) return false;
    size_t sent = 0;
    int64_t until = NowMs() + timeoutMs;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; SIGPIPE would end the
        // whole test process.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        int left = static_cast<int>(until - NowMs());
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, left);
    }
    return true;
}

bool TcpClient::ReadSome(int timeoutMs) {
    int64_t until = NowMs() + timeoutMs;
    while (fd >= 0 && !peerClosed) {
        int left = static_cast<int>(until - NowMs());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupting signal goes back to the top, where the time left decides.
        if (poll(&p, 1, left) <= 0) continue;
        char buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) {
            received.append(buf, static_cast<size_t>(n));
            return true;
        }
        // A reset or other hard error counts as closed, just like an orderly end.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            peerClosed = true;
            return false;
        }
    }
    return false;
}

bool TcpClient::ReadUntil(const std::string& needle, int timeoutMs, std::string* seen) {
    int64_t until = NowMs() + timeoutMs;
    while (received.find(needle) == std::string::npos) {
        int left = static_cast<int>(until - NowMs());
        if (left <= 0 || !ReadSome(left)) break;
    }
    // Copied on failure too, so the test can show what came instead.
    if (seen) *seen = received;
    return received.find(needle) != std::string::npos;
}

// Pending bytes must be read before the close shows, so they are added to received on the way. A
// client with no socket counts as closed.
bool TcpClient::WaitForClose(int timeoutMs) {
    int64_t until = NowMs() + timeoutMs;
    while (fd >= 0 && !peerClosed) {
        int left = static_cast<int>(until - NowMs());
        if (left <= 0) return false;
        ReadSome(left);
    }
    return true;
}

// Works on the whole byte string at once. A lone 255 or ESC as the last byte is kept as text,
// since what it starts isn't known yet.
std::string VisibleText(const std::string& bytes) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 255 && i + 1 < bytes.size()) {
            unsigned char cmd = static_cast<unsigned char>(bytes[i + 1]);
            if (cmd == 250) {  // subnegotiation up to IAC SE
                // For FF FA 1F 00 50 00 18 FF F0 all nine bytes go. Without the closing pair
                // everything to the end is dropped.
                size_t end = bytes.find("\xff\xf0", i + 2);
                i = end == std::string::npos ? bytes.size() : end + 2;
            } else if (cmd >= 251 && cmd <= 254) {
                // WILL, WONT, DO and DONT carry an option byte, so three bytes go.
                i += 3;
            } else {
                i += 2;
            }
            continue;
        }
        if (c == 27 && i + 1 < bytes.size()) {
            if (bytes[i + 1] == '[') {
                // Skips parameters up to the final byte: in ESC [ 2 J that is J (0x4a).
                size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7e)) ++j;
                i = j + 1;
            } else {
                i += 2;
            }
            continue;
        }
        out += bytes[i];
        ++i;
    }
    return out;
}

// The server start empties both capture files, so the text is from this run alone.
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args) {
    const int code = RunServerToEnd(folder, args);
    return {code, CapturedStdout(folder) + CapturedStderr(folder)};
}
