// A board for the sysop panel's end-to-end tests: telnet and HTTP on free ports, seeded
// before a second start when asked, curl for requests and a panel login that gives the
// session cookie and its form token.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "support/board_db.h"
#include "support/e2e.h"

// The length characters of text after the first from; "" when from is not there.
inline std::string Between(const std::string& text, const std::string& from, size_t length) {
    const size_t at = text.find(from);
    return at == std::string::npos ? "" : text.substr(at + from.size(), length);
}

// A board with telnet and HTTP on free ports, seeded before its second start when asked.
struct PanelBoard {
    TempFolder dir;
    int telnet = 0, http = 0;
    ServerProcess server;
    ~PanelBoard() {
        if (server.pid > 0 && server.exitCode < 0) StopServer(server);
    }
    bool Start(const std::string& extra = "", const std::function<void(BoardDb&)>& seed = {}) {
        telnet = FreeTcpPort();
        http = FreeTcpPort();
        WriteMinimalIni(dir.path, {{"telnet_port", telnet}, {"http_port", http}}, extra);
        server = StartServer(dir.path);
        if (!WaitForLogLine(dir.path, "is up:", kBoardUpMs)) return false;
        if (!seed) return true;
        if (StopServer(server) != 0) return false;
        {
            BoardDb db(dir.path);
            seed(db);
            if (!db.ok) return false;
        }
        return Restart();
    }
    // Starts the stopped server again, its old log gone so the wait sees the new start.
    bool Restart() {
        std::remove((dir.path + "/data/orvik.log").c_str());
        server = StartServer(dir.path);
        return WaitForLogLine(dir.path, "is up:", kBoardUpMs);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(http) + path;
    }
    // curl -si with the arguments, the address last.
    std::string Curl(const std::string& args, const std::string& path) const {
        return ShellOutput("curl -si --max-time 10 " + args + " '" + Url(path) + "'");
    }
    // A panel login: the session cookie ("ovsysop=...") and its form token.
    std::pair<std::string, std::string> LogIn(const std::string& handle) const {
        const std::string answer = Curl("-d 'u=" + handle + "&p=secret12'", "/sysop/login");
        const std::string token = Between(answer, "Set-Cookie: ovsysop=", 32);
        const std::string cookie = "ovsysop=" + token;
        const std::string page = Curl("-b '" + cookie + "'", "/sysop");
        return {cookie, Between(page, "name=f value=", 24)};
    }
    std::string Log() const { return ReadTextFile(dir.path + "/data/orvik.log"); }
};
