// A board for the web BBS's unit tests: the reader fixture (message base, pinned clock, test
// nodes), a files folder, members with cheap password hashes, and requests run through the real
// route table on connection records the test makes, the answer's status, head and body split
// out. BbsMemberTest adds Ann (level 50), logged in.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../messages/reader_fixture.h"
#include "accounts/passwords.h"
#include "core/text.h"
#include "messages/message_base.h"
#include "platform/file_link.h"
#include "platform/files.h"
#include "platform/work_pool.h"
#include "web/bbs/bbs_login.h"
#include "web/routes.h"
#include "web/web_server.h"
#include "web/web_sessions.h"

struct BbsAnswer {
    std::string status, head, body;
    std::string Header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const size_t at = head.find(key);
        if (at == std::string::npos) return "";
        const size_t start = at + key.size();
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class BbsTest : public ReaderTest {
  protected:
    std::filesystem::path files = dir / "files";
    int64_t nextConnection = 700000;

    void SetUp() override {
        ReaderTest::SetUp();
        std::filesystem::create_directories(files);
        BoardSettings.files_dir = files.string() + "/";
        BbsSessions.clear();
        WebLoginFailures.clear();
        ResetAccountFailures();
    }
    void TearDown() override {
        BbsSessions.clear();
        WebLoginFailures.clear();
        WebConnections.clear();
        ReaderTest::TearDown();
    }
    // A member whose password is "secret" (a cheap hash the check accepts).
    int64_t Member(const std::string& handle, int64_t level) {
        EXPECT_TRUE(ExecSql("INSERT INTO users(handle, pass, created, level) VALUES(:h, :p, 0, :l)",
                            {{":h", handle}, {":p", HashPassword("secret", 4)}, {":l", level}}));
        return LastInsertId();
    }
    // A logged-in session for the user straight in the map; its cookie header.
    std::string LogIn(int64_t user, const std::string& token = "") {
        const std::string t = token.empty() ? RandomWebToken(kSessionTokenLength) : token;
        WebSession s;
        s.userId = user;
        s.handle = HandleByUserId(user);
        s.level = QueryInt("SELECT level FROM users WHERE id = :id", {{":id", user}});
        s.formToken = RandomWebToken(kFormTokenLength);
        s.expires = NowSeconds() + kBbsSessionSeconds;
        BbsSessions[t] = s;
        return "ovbbs=" + t;
    }
    const WebSession& SessionOf(const std::string& cookie) {
        return BbsSessions.at(cookie.substr(6));
    }
    std::string Form(const std::string& cookie) { return SessionOf(cookie).formToken; }

    // Runs one request through the route table (and any password check it started).
    BbsAnswer Request(const std::string& method, const std::string& target,
                      const std::string& cookie = "", const std::string& body = "",
                      const std::string& peer = "10.1.2.3") {
        const int64_t number = nextConnection++;
        HttpConnection& http = WebConnections[std::to_string(number)];
        http.connection = number;
        http.peerAddress = peer;
        http.acceptedMs = number;
        std::string request = method + " " + target + " HTTP/1.1\r\nHost: x\r\n";
        if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        http.headEnd = static_cast<int64_t>(request.size());
        request += body;
        http.inputBuffer = request;
        http.received = http.expectedTotal = static_cast<int64_t>(request.size());
        http.bodyLength = static_cast<int64_t>(body.size());
        RouteRequest(http);
        EXPECT_TRUE(FinishAllWork(10000));
        HttpConnection& done = WebConnections[std::to_string(number)];
        BbsAnswer answer;
        const std::string& out = done.outputBuffer;
        const size_t headEnd = out.find("\r\n\r\n");
        answer.head = out.substr(0, headEnd == std::string::npos ? out.size() : headEnd + 2);
        if (headEnd != std::string::npos) answer.body = out.substr(headEnd + 4);
        const size_t lineEnd = out.find("\r\n");
        if (out.size() > 9) answer.status = out.substr(9, lineEnd - 9);
        WebConnections.erase(std::to_string(number));
        return answer;
    }
    BbsAnswer Get(const std::string& target, const std::string& cookie) {
        return Request("GET", target, cookie);
    }
    // A POST of the form fields with the session's form token in front.
    BbsAnswer Post(const std::string& target, const std::string& cookie,
                   const std::string& fields) {
        return Request("POST", target, cookie,
                       "f=" + Form(cookie) + (fields.empty() ? "" : "&" + fields));
    }
    // A message straight into the table, posted an hour before the pinned now.
    int64_t AddMessage(int64_t area, const std::string& subject, const std::string& body,
                       int64_t replyto = 0, int64_t fromuser = 0, const std::string& from = "Bob") {
        return ReaderTest::Post(area, from, fromuser, subject, body, replyto, kNow - 3600);
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

class BbsMemberTest : public BbsTest {
  protected:
    int64_t ann = 0;
    std::string cookie;
    void SetUp() override {
        BbsTest::SetUp();
        ann = Member("Ann", 50);
        cookie = LogIn(ann);
    }
    const WebSession& Me() { return SessionOf(cookie); }
};
