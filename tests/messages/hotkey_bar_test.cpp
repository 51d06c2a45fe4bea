// The RIPscrip footer buttons of the reading and mail screens: each screen draws its own keys
// right after its text and before its prompt, and only while a RIPscrip frame is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/area_list.h"
#include "messages/mailbox.h"
#include "messages/message_base.h"
#include "messages/reader.h"
#include "reader_fixture.h"

namespace {

class HotKeyBarTest : public ReaderTest {
  protected:
    // The raw output since the last call.
    static std::string Raw(Node& n) {
        std::string out = NodeHarness::Pending(n);
        n.outLen = n.outSent = 0;
        return out;
    }
    // Every key of the list has its mouse region, in order, and the last one comes before the
    // prompt.
    static void ExpectButtons(const std::string& out, const std::vector<std::string>& keys,
                              const std::string& prompt) {
        size_t at = 0;
        for (const std::string& key : keys) {
            size_t found = out.find("1000000" + key + "\r\n", at);
            ASSERT_NE(found, std::string::npos) << key << " in:\n" << out;
            at = found;
        }
        EXPECT_EQ(out.find("|1M00", at + 1), std::string::npos) << "more buttons than keys";
        EXPECT_NE(out.find(prompt, at), std::string::npos) << "the prompt follows the bar";
    }
};

TEST_F(HotKeyBarTest, EachScreenDrawsItsKeysUnderARipFrame) {
    const int64_t user = AddUser("ripper", 50);
    const int64_t area = AddArea("General");
    Post(area, "Someone", 0, "Hello", "Body");
    ASSERT_TRUE(
        ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject, body, sent) "
                "VALUES(0, 'System', :u, 'Welcome', 'Hi', 0)",
                {{":u", user}}));
    const int64_t mailId = LastInsertId();

    Node& n = Caller(user, 50, "ripper");
    n.vars["rip"] = "154000";  // the title bars draw RIPscrip frames

    ShowAreaList(n);
    ExpectButtons(Raw(n), {"N^M", "Q^M"}, "Area number");

    n.vars["area"] = std::to_string(area);
    ShowAreaMenu(n);
    ExpectButtons(Raw(n), {"R", "A", "L", "P", "Q"}, "General");

    LoadReadingList(n, area, 0);
    ShowMessage(n);  // the reader keeps the frame of the screen before it
    ExpectButtons(Raw(n), {"N", "P", "R", "J", "T", "K", "W", "Q"}, "]ext");

    ShowMailbox(n);
    ExpectButtons(Raw(n), {"S^M", "Q^M"}, "Number to read");

    n.vars["mailId"] = std::to_string(mailId);
    ShowMail(n);
    ExpectButtons(Raw(n), {"R", "D", "Q"}, "]eply");

    // A guest's reader offers neither reply, react nor watch.
    Node& guest = Caller(0, 10, "");
    guest.vars["ripFrame"] = "1";
    LoadReadingList(guest, area, 0);
    ShowMessage(guest);
    ExpectButtons(Raw(guest), {"N", "P", "J", "T", "Q"}, "]ext");
}

TEST_F(HotKeyBarTest, NoButtonsWithoutARipFrame) {
    const int64_t user = AddUser("plain", 50);
    const int64_t area = AddArea("General");
    Post(area, "Someone", 0, "Hello", "Body");
    Node& n = Caller(user, 50, "plain");
    ShowAreaList(n);
    n.vars["area"] = std::to_string(area);
    ShowAreaMenu(n);
    LoadReadingList(n, area, 0);
    ShowMessage(n);
    ShowMailbox(n);
    const std::string out = Raw(n);
    EXPECT_EQ(out.find("|1M"), std::string::npos) << out;
    EXPECT_EQ(out.find('!'), std::string::npos) << out;
}

}  // namespace
