// What the panel and setup tests share: a temporary board database, a node table, requests
// built in memory and handed to the route table, and the answers taken apart.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "accounts/accounts.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/work_pool.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "teletext/page_store.h"
#include "web/routes.h"
#include "web/web_server.h"
#include "web/web_sessions.h"

struct PanelAnswer {
    std::string status;   // "303 See Other"
    std::string headers;  // the head's lines after the status line
    std::string body;
    std::string Header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const std::string all = "\r\n" + headers;
        const size_t at = all.find(key);
        if (at == std::string::npos) return "";
        const size_t from = at + key.size();
        return all.substr(from, all.find("\r\n", from) - from);
    }
};

// Runs one request through the route table as if it came from peer on the listener.
inline PanelAnswer Request(const std::string& method, const std::string& target,
                           const std::string& cookie = "", const std::string& body = "",
                           const std::string& peer = "127.0.0.1",
                           const std::string& moreHeaders = "", int listener = 3) {
    // Kept in the connection map while it is routed, as a real one is, so that an answer
    // that comes back from the worker pool finds it.
    static Connection next = 990000;
    const Connection connection = ++next;
    HttpConnection& http = WebConnections[std::to_string(connection)];
    http.connection = connection;
    // moreHeaders may name a Host of its own.
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    if (moreHeaders.find("Host:") == std::string::npos) head += "Host: 127.0.0.1:8080\r\n";
    if (!cookie.empty()) head += "Cookie: " + cookie + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n" + moreHeaders + "\r\n";
    http.inputBuffer = head + body;
    http.headEnd = static_cast<int64_t>(head.size());
    http.bodyLength = static_cast<int64_t>(body.size());
    http.expectedTotal = static_cast<int64_t>(http.inputBuffer.size());
    http.received = http.expectedTotal;
    http.peerAddress = peer;
    http.listener = listener;
    RouteRequest(http);
    FinishAllWork(5000);
    const std::string out = http.outputBuffer;
    WebConnections.erase(std::to_string(connection));
    PanelAnswer answer;
    const size_t lineEnd = out.find("\r\n");
    const size_t headEnd = out.find("\r\n\r\n");
    if (lineEnd == std::string::npos || headEnd == std::string::npos) return answer;
    answer.status = out.substr(9, lineEnd - 9);
    answer.headers = out.substr(lineEnd + 2, headEnd - lineEnd - 2);
    answer.body = out.substr(headEnd + 4);
    return answer;
}

// The ok value of a panel redirect, decoded.
std::string OkOf(const PanelAnswer& answer);

class PanelTest : public ::testing::Test {
  protected:
    TempDb temp;
    NodeHarness nodes;
    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        SetTestNowSeconds(1800000000);
        BbsSessions.clear();
        SysopSessions.clear();
        WebLoginFailures.clear();
        ResetAccountFailures();
    }
    void TearDown() override {
        BbsSessions.clear();
        SysopSessions.clear();
        WebLoginFailures.clear();
        SetTestNowSeconds(-1);
    }
    // A local account with a cheap hash of password.
    int64_t AddUser(const std::string& handle, int64_t level,
                    const std::string& password = "secret12") {
        const int64_t id = CreateUserWithHash(handle, HashPassword(password, 4), "", level, "");
        EXPECT_GT(id, 0);
        ExecSql("UPDATE users SET level = :l WHERE id = :id", {{":l", level}, {":id", id}});
        return id;
    }
    // A panel session for the user, as a login would make it; the cookie text.
    std::string SessionFor(int64_t id, const std::string& token = "") {
        WebSession s;
        s.userId = id;
        s.handle = HandleByUserId(id);
        s.level = QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}});
        s.formToken = RandomWebToken(kFormTokenLength);
        s.expires = NowSeconds() + 3600;
        const std::string name = token.empty() ? RandomWebToken(kSessionTokenLength) : token;
        SysopSessions[name] = s;
        return "ovsysop=" + name;
    }
    std::string FormTokenOf(const std::string& cookie) {
        return SysopSessions[cookie.substr(cookie.find('=') + 1)].formToken;
    }
    // A POST of the action with the session's token and the fields.
    PanelAnswer Act(const std::string& cookie, const std::string& action,
                    const std::string& fields = "") {
        return Request("POST", "/sysop/" + action, cookie,
                       "f=" + FormTokenOf(cookie) + (fields.empty() ? "" : "&" + fields));
    }
};

// A panel test whose board keeps its files, screens and bulletins in folders of the temporary
// one (root), with a sysop's session open (cookie).
class PanelFoldersTest : public PanelTest {
  protected:
    std::string root, cookie;
    int64_t boss = 0;
    void SetUp() override {
        PanelTest::SetUp();
        root = temp.dir.string() + "/";
        BoardSettings.files_dir = root + "files/";
        BoardSettings.screens_dir = root + "screens/";
        BoardSettings.bulletins_dir = root + "bulletins/";
        boss = AddUser("Boss", 100);
        cookie = SessionFor(boss);
    }
    void TearDown() override {
        ClearPageStore();
        PanelTest::TearDown();
    }
};
