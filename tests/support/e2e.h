// End-to-end test support: run the real orvik binary in a temporary folder and talk to it.
//
//   TempFolder dir;                                  // mkdtemp folder, removed at scope end
//   int port = FreeTcpPort();
//   WriteMinimalIni(dir.path, {{"telnet_port", port}});  // every other listener port is 0
//   ServerProcess server = StartServer(dir.path);   // "<dir>/orvik.ini -noconsole"
//   ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
//   TcpClient client;
//   ASSERT_TRUE(client.Connect(port, 2000));
//   std::string seen;
//   EXPECT_TRUE(client.ReadUntil("login", 3000, &seen));
//   EXPECT_EQ(StopServer(server), 0);              // SIGTERM, then the exit code
//
// Every wait is bounded; nothing here blocks longer than the time-out it is given.
// The server's stdout and stderr go to <dir>/stdout.txt and <dir>/stderr.txt.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.h"

// A TCP port that was free on every address a moment ago, outside the range the kernel gives
// outgoing connections; never the same twice in one process.
int FreeTcpPort();

// A test's sockets are close-on-exec, so a board started later never holds one open. A script
// that is given a socket by its number gets it through this: the descriptor's number as text,
// made inheritable.
std::string FdForChild(int fd);

// Every listener port key of [network] and [tls], in ini order.
const std::vector<std::string>& ListenerPortKeys();

// Writes <folder>/orvik.ini: [system] with the data and pages folders, [network] and [tls]
// with every listener port 0 except those given (key -> port), then the extra text as is
// (further sections). Returns the ini's path.
std::string WriteMinimalIni(const std::string& folder, const std::map<std::string, int>& ports,
                            const std::string& extra = "");

struct ServerProcess {
    pid_t pid = -1;
    std::string folder;
    int exitCode = -1;  // once collected; 128 + signal when killed by one
};

// Starts ORVIK_BINARY with the given arguments (default: "<folder>/orvik.ini -noconsole"),
// in the folder, with stdout and stderr captured to files there.
ServerProcess StartServer(const std::string& folder, const std::vector<std::string>& args = {});
// Waits up to timeoutMs for the process to end; its exit code, or -1 while it still runs.
int WaitForExit(ServerProcess& server, int timeoutMs);
// SIGTERM, then waits up to timeoutMs (SIGKILL after that); the exit code.
int StopServer(ServerProcess& server, int timeoutMs = 5000);
// Runs the binary to its end (killed after timeoutMs); the exit code.
int RunServerToEnd(const std::string& folder, const std::vector<std::string>& args,
                   int timeoutMs = 10000);

// A one-shot tool run (orvik -import ...) to its end: the exit code and what it printed
// (stdout, then stderr).
struct ToolRun {
    int code;
    std::string out;
};
ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args);

// How long a board may take to come up: about a second on a quiet machine, many more on a
// loaded one running the whole suite at once. Waits end as soon as the line is there.
constexpr int kBoardUpMs = 60000;

// The board's log: the dated logs of data/logs oldest first, then the day's orvik.log, so a
// run that passes midnight still finds its early lines.
std::string AllLogText(const std::string& folder);
// Waits up to timeoutMs until the log (AllLogText) holds the text.
bool WaitForLogLine(const std::string& folder, const std::string& text, int timeoutMs);
// Waits up to timeoutMs until the log holds the text at least count times.
bool WaitForLogCount(const std::string& folder, const std::string& text, int count, int timeoutMs);
// What a shell command line printed on its standard output (run by /bin/sh, to its end);
// *exitCode gets its exit status (-1 when it did not exit normally).
std::string ShellOutput(const std::string& command, int* exitCode = nullptr);
// The whole file, or "" when it can't be read.
std::string ReadTextFile(const std::string& path);
// The captured stdout and stderr of a server started in the folder.
std::string CapturedStdout(const std::string& folder);
std::string CapturedStderr(const std::string& folder);

// A loopback TCP client with time-outs on every call.
struct TcpClient {
    int fd = -1;
    // Above 0: the socket's receive buffer (SO_RCVBUF), set before Connect so the window is
    // small from the start: a reader whose link is slower than the server's sending.
    int receiveBuffer = 0;
    std::string received;     // everything read so far
    bool peerClosed = false;  // the other end closed (seen by a read)
    ~TcpClient();
    bool Connect(int port, int timeoutMs);
    bool Send(const std::string& bytes, int timeoutMs = 2000);
    // Reads until the received bytes hold needle (searched from the start of received) or the
    // time-out passes; copies what was received into *seen when given. False on time-out or
    // when the peer closed before the needle came.
    bool ReadUntil(const std::string& needle, int timeoutMs, std::string* seen = nullptr);
    // Waits up to timeoutMs for bytes and appends what came; false when none came in time or
    // the peer closed.
    bool ReadSome(int timeoutMs);
    // Reads until the peer closes the connection; true when it did within the time-out.
    bool WaitForClose(int timeoutMs);
    void Close();
};

// What a caller sees: the bytes with telnet commands (IAC ...) and escape sequences removed.
std::string VisibleText(const std::string& bytes);
