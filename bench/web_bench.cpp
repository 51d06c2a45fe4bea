// Web benchmark, run by hand (as root: it installs nginx-light and wrk when they are missing).
// The built orvik serves the 404 page and the mosaic font on one loopback port; nginx (one
// worker, keepalive_timeout 0, no access log) serves the same bytes, with the same statuses,
// on another. Each gets `wrk -t2 -c64 -d15s -H 'Connection: close'` for both paths. Then 8
// curls fetch a 1 GB public file from orvik at once while its memory is sampled. Prints
// requests a second, socket errors and p99 beside nginx's, and orvik's resident memory.
// Usage: web_bench [SECONDS]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Asks the shell through command -v, whose exit status is 0 just when the name resolves, so
// system() returning 0 means found.
bool Have(const char* command) {
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Each absent package is appended with a leading space, so the same string fits both the message
// and the apt-get command: with both absent it is " nginx-light wrk". Returns true at once when
// nothing is missing.
bool InstallMissing() {
    std::string missing;
    // /usr/sbin is often left out of PATH, so nginx is also looked for there by its full path.
    if (!Have("nginx") && !fs::exists("/usr/sbin/nginx")) missing += " nginx-light";
    if (!Have("wrk")) missing += " wrk";
    if (missing.empty()) return true;
    std::printf("installing%s\n", missing.c_str());
    // Installs from the package lists already present and refreshes them for a second try just
    // when that fails. The noninteractive frontend keeps apt from stopping at a question.
    const std::string cmd = "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq" + missing +
                            " >/dev/null || (apt-get update -qq && "
                            "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq" +
                            missing + " >/dev/null)";
    return std::system(cmd.c_str()) == 0;
}

// Resident and peak memory of a process in MB, from /proc.
double MemoryMb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The field is matched at the start of a line and includes its colon. The kernel gives kB, and
    // atof skips the blanks and stops at the unit: "VmRSS:   20480 kB" gives 20.0.
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024;
    // Reached when the process is gone or has no such field; the sampling loop in main ignores it,
    // since its peak starts at 0.
    return -1;
}

// The defaults stand for whatever wrk's output leaves out: it prints a socket error line just when
// there were some, so "none" survives a clean run.
struct WrkFigures {
    double perSecond = 0, p99Ms = 0;
    std::string errors = "none";
    long long non2xx = 0;
};

// Brings wrk's changing units to milliseconds: 850us gives 0.85, 1.20s gives 1200, and ms passes
// through.
double Millis(const std::string& number, const std::string& unit) {
    const double v = std::atof(number.c_str());
    if (unit == "us") return v / 1000;
    if (unit == "s") return v * 1000;
    return v;
}

WrkFigures Wrk(const std::string& url, int seconds) {
    // --latency makes wrk print the percentile table that the 99% pattern reads, and 2>&1 brings
    // its error messages into the same text.
    const std::string out = ShellOutput("wrk -t2 -c64 -d" + std::to_string(seconds) +
                                        "s --latency -H 'Connection: close' " + url + " 2>&1");
    WrkFigures f;
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Requests/sec:\s+([0-9.]+))")))
        f.perSecond = std::atof(m[1].str().c_str());
    if (std::regex_search(out, m, std::regex(R"(99%\s+([0-9.]+)(us|ms|s))")))
        f.p99Ms = Millis(m[1].str(), m[2].str());
    if (std::regex_search(out, m, std::regex(R"(Socket errors:([^\n]*))"))) f.errors = m[1].str();
    if (std::regex_search(out, m, std::regex(R"(Non-2xx or 3xx responses:\s+(\d+))")))
        f.non2xx = std::atoll(m[1].str().c_str());
    // Zero means no rate was parsed or nothing was served, so the raw output is shown to tell why.
    if (f.perSecond == 0) std::printf("wrk said:\n%s\n", out.c_str());
    return f;
}

// The prefix folder must exist already, since the configuration is written straight into it.
// "daemon off" keeps nginx from detaching, so the pid returned here is the master that main later
// signals and waits for.
pid_t StartNginx(const std::string& prefix, int port) {
    // The stream is a temporary, closed at the end of this statement, so the whole configuration
    // is written before the fork.
    std::ofstream(prefix + "/nginx.conf")
        << "user root;\nworker_processes 1;\ndaemon off;\npid " << prefix << "/nginx.pid;\n"
        << "error_log " << prefix << "/error.log;\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n  access_log off;\n  keepalive_timeout 0;\n  default_type text/html;\n"
        << "  types { font/ttf ttf; }\n"
        << "  client_body_temp_path " << prefix << "/tmp;\n  proxy_temp_path " << prefix
        << "/tmp;\n  fastcgi_temp_path " << prefix << "/tmp;\n  uwsgi_temp_path " << prefix
        << "/tmp;\n  scgi_temp_path " << prefix << "/tmp;\n"
        << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << prefix << "/www;\n"
        << "    error_page 404 /404.html;\n"
        << "    location = /404.html { internal; }\n"
        << "    location /font/ { add_header Cache-Control max-age=86400; }\n  }\n}\n";
    fs::create_directories(prefix + "/tmp");
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", (prefix + "/nginx.conf").c_str(),
               static_cast<char*>(nullptr));
        // Reached just when exec fails. _exit ends the child without running on into the parent's
        // code or flushing its copied output buffers; the parent notices through WaitForPort.
        _exit(127);
    }
    return pid;
}

// Only the 50 ms pauses are counted, not the time spent connecting, so 5000 means up to 100
// attempts.
bool WaitForPort(int port, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        TcpClient c;
        if (c.Connect(port, 200)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (!InstallMissing()) {
        std::printf("could not install nginx-light and wrk\n");
        return 1;
    }
    TempFolder dir;
    // A 1 GB public file, sparse, so that making it costs nothing.
    fs::create_directories(dir.path + "/files/Area");
    const std::string big = dir.path + "/files/Area/big.bin";
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(big).close();
    fs::resize_file(big, 1ull << 30);
    const int port = FreeTcpPort();
    WriteMinimalIni(dir.path, {{"http_port", port}});
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 10000)) {
        std::printf("orvik did not start\n");
        return 1;
    }
    const std::string orvik = "http://127.0.0.1:" + std::to_string(port);

    // nginx gets the bytes orvik answers.
    const std::string www = dir.path + "/nginx/www";
    // Also creates the nginx folder above it, which StartNginx relies on.
    fs::create_directories(www + "/font");
    // Without -f curl saves the body of an error answer too, which is what is wanted here: the 404
    // page itself.
    ShellOutput("curl -s -o '" + www + "/404.html' " + orvik + "/nosuch");
    ShellOutput("curl -s -o '" + www + "/font/orvik-mosaic.ttf' " + orvik +
                "/font/orvik-mosaic.ttf");
    const int nginxPort = FreeTcpPort();
    const pid_t nginx = StartNginx(dir.path + "/nginx", nginxPort);
    if (!WaitForPort(nginxPort, 5000)) {
        std::printf("nginx did not start: %s\n",
                    ReadTextFile(dir.path + "/nginx/error.log").c_str());
        StopServer(server);
        return 1;
    }
    const std::string nginxBase = "http://127.0.0.1:" + std::to_string(nginxPort);
    // The hashes cover the bodies alone, not headers or statuses. A "NO" does not stop the run.
    for (const char* path : {"/nosuch", "/font/orvik-mosaic.ttf"}) {
        const std::string a = ShellOutput("curl -s " + orvik + path + " | sha256sum");
        const std::string b = ShellOutput("curl -s " + nginxBase + path + " | sha256sum");
        std::printf("%-24s same bytes from both: %s\n", path, a == b ? "yes" : "NO");
    }

    std::printf("\nwrk -t2 -c64 -d%ds -H 'Connection: close'\n", seconds);
    std::printf("%-24s %12s %10s %12s %10s  %s\n", "path", "orvik req/s", "p99 ms", "nginx req/s",
                "p99 ms", "orvik / nginx, socket errors (orvik | nginx)");
    // The two servers are loaded one after the other, so neither wrk run competes with the other.
    for (const char* path : {"/nosuch", "/font/orvik-mosaic.ttf"}) {
        const WrkFigures o = Wrk(orvik + path, seconds);
        const WrkFigures n = Wrk(nginxBase + path, seconds);
        std::printf("%-24s %12.0f %10.2f %12.0f %10.2f  %.2f, %s |%s\n", path, o.perSecond, o.p99Ms,
                    n.perSecond, n.p99Ms, n.perSecond > 0 ? o.perSecond / n.perSecond : 0,
                    o.errors.c_str(), n.errors.c_str());
    }
    std::printf("orvik after wrk: resident %.1f MB, peak %.1f MB\n", MemoryMb(server.pid, "VmRSS:"),
                MemoryMb(server.pid, "VmHWM:"));

    // 8 curls of the 1 GB file at once; memory sampled while they run.
    std::vector<pid_t> curls;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("curl", "curl", "-s", "-o", "/dev/null", (orvik + "/file/Area/big.bin").c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        curls.push_back(pid);
    }
    const auto start = std::chrono::steady_clock::now();
    // Sampled afresh because VmHWM would still include the wrk runs; a spike between two samples
    // can go unseen.
    double peak = 0;
    size_t done = 0;
    while (done < curls.size()) {
        peak = std::max(peak, MemoryMb(server.pid, "VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Recounted from zero on each pass, since finished curls stay in the list as -1.
        done = 0;
        for (pid_t& pid : curls) {
            // The pid > 0 test matters: waitpid(-1) would reap any child, nginx included. WNOHANG
            // keeps the sampling going while curls run.
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
            if (pid <= 0) ++done;
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Eight files of 1024 MB each: 4 s would print 2048 MB/s.
    std::printf("8 curls of 1 GB: %.1f s (%.0f MB/s in all), orvik resident at most %.1f MB\n",
                took, 8 * 1024 / took, peak);
    std::printf("orvik at the end: resident %.1f MB\n", MemoryMb(server.pid, "VmRSS:"));

    kill(nginx, SIGTERM);
    // Waits for nginx to exit before the temporary folder's destructor runs at the return.
    waitpid(nginx, nullptr, 0);
    StopServer(server);
    return 0;
}
