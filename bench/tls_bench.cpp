// TLS benchmark, run by hand: connect to the first screen bytes over telnet-over-TLS of the
// built orvik (its own made key), one caller at a time, against the handshake of
// `openssl s_server` with the same key and certificate in the same run. Prints p50 and p99.
#include <fcntl.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/floods.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 100;

// Milliseconds from connect to the handshake's end (and, when firstBytes, to the first bytes
// the server sends); -1 on failure.
double OneCall(SSL_CTX* ctx, int port, bool firstBytes) {
    const auto start = Clock::now();
    TcpClient c;
    if (!c.Connect(port, 3000)) return -1;
    int flags = fcntl(c.fd, F_GETFL);
    fcntl(c.fd, F_SETFL, flags & ~O_NONBLOCK);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, c.fd);
    double ms = -1;
    if (SSL_connect(ssl) == 1) {
        char buf[256];
        if (!firstBytes || SSL_read(ssl, buf, sizeof buf) > 0)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    SSL_free(ssl);
    return ms;
}

std::vector<double> Calls(SSL_CTX* ctx, int port, bool firstBytes) {
    std::vector<double> v;
    for (int i = 0; i < kRounds; ++i) {
        double ms = OneCall(ctx, port, firstBytes);
        if (ms >= 0) v.push_back(ms);
        usleep(20 * 1000);  // the server side of the last call ends meanwhile
    }
    return v;
}

void Print(const char* who, const std::vector<double>& v) {
    std::printf("%-44s %3zu calls  p50 %6.2f ms  p99 %6.2f ms\n", who, v.size(), Percentile(v, 50),
                Percentile(v, 99));
}

}  // namespace

int main() {
    TempFolder dir;
    const int port = FreeTcpPort();
    std::string ini = WriteMinimalIni(dir.path, {{"telnets_port", port}});
    {
        std::string text = ReadTextFile(ini);
        text.insert(text.find("[tls]\r\n") + 7, "key = auto\r\ncert = auto\r\n");
        std::ofstream(ini, std::ios::binary) << text;
    }
    ServerProcess server = StartServer(dir.path);
    if (!WaitForLogLine(dir.path, "is up:", 15000)) {
        std::fprintf(stderr, "tls_bench: the server did not come up\n");
        return 1;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    const std::string key = dir.path + "/data/tls-key.pem", cert = dir.path + "/data/tls-cert.pem";

    const int refPort = FreeTcpPort();
    pid_t ref = fork();
    if (ref == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        const std::string accept = std::to_string(refPort);
        execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-key",
               key.c_str(), "-cert", cert.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(500 * 1000);
    Print("openssl s_server, handshake (reference)", Calls(ctx, refPort, false));
    kill(ref, SIGTERM);
    waitpid(ref, nullptr, 0);

    Print("orvik telnets, connect to first screen bytes", Calls(ctx, port, true));
    Print("orvik telnets, handshake alone", Calls(ctx, port, false));
    SSL_CTX_free(ctx);
    std::printf("server exit code after SIGTERM: %d\n", StopServer(server));
    return 0;
}
