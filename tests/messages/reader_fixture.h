// A message base with a test node for the reading screens: callers are set up by hand
// (user, level, ANSI, screen size), messages are put straight into the table, and the
// node's output is read as plain text with the escape sequences taken out.
#pragma once
#include <string>

#include "core/database.h"
#include "core/node.h"
#include "message_fixture.h"
#include "support/node_harness.h"

class ReaderTest : public MessageBaseTest {
  protected:
    NodeHarness harness;

    // The main menu's own screen is not what these tests look at: a quiet stand-in shows
    // that a screen went back to it.
    ReaderTest() {
        ScreenTable[10] = {[](Node&) {}, nullptr, ""};
    }

    Node& Caller(int64_t user, int64_t level, const std::string& handle = "reader") {
        Node& n = harness.Open();
        n.userId = user;
        n.level = level;
        n.handle = handle;
        n.ansi = 1;
        n.state = 10;
        n.step = kStepKey;
        return n;
    }
    int64_t Post(int64_t area, const std::string& from, int64_t fromuser,
                 const std::string& subject, const std::string& body, int64_t replyto = 0,
                 int64_t posted = kNow) {
        EXPECT_TRUE(ExecSql(
            "INSERT INTO messages(area, fromuser, fromname, subject, body, posted, replyto) "
            "VALUES(:a, :u, :f, :s, :b, :p, :r)",
            {{":a", area},
             {":u", fromuser},
             {":f", from},
             {":s", subject},
             {":b", body},
             {":p", posted},
             {":r", replyto}}));
        return LastInsertId();
    }
    // The output since the last call as plain text: escape sequences dropped, CR LF as LF.
    static std::string Screen(Node& n) {
        std::string raw = NodeHarness::Pending(n);
        n.outLen = n.outSent = 0;
        std::string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\x1b') {
                if (i + 1 < raw.size() && raw[i + 1] == '[') {
                    i += 2;
                    while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
                } else {
                    ++i;
                }
                continue;
            }
            if (raw[i] == '\r') continue;
            out += raw[i];
        }
        return out;
    }
    void Key(Node& n, const std::string& key) { harness.Input(n, key); }
    int64_t Mark(int64_t user, int64_t area) {
        return QueryInt("SELECT msgid FROM lastread WHERE user = :u AND area = :a",
                        {{":u", user}, {":a", area}});
    }
};
