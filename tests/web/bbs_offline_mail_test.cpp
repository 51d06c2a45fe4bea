// Offline mail over the web: the packet link (sent every time, marking only the first time),
// the reply upload page and the upload, and the refusals of expired or wrong-kind links.
#include <gtest/gtest.h>

#include "bbs_fixture.h"
#include "files/qwk_links.h"

namespace {

class BbsOfflineMailTest : public BbsMemberTest {
  protected:
    std::string packet;
    void SetUp() override {
        BbsMemberTest::SetUp();
        packet = (dir / "ORVIK.QWK").string();
        // The length is spelled out because of the NUL inside: 3 + 1 + 5 = 9 bytes. Without it the
        // string would end after QWK.
        WriteWholeFile(packet, std::string("QWK\0bytes", 9));
        QwkLinkTable.clear();
        const std::string expiry = std::to_string(kNow + 1800);
        // A link row holds expiry, user id, packet path and the pending part, separated by bars.
        // In a reply link the word rep stands in place of the path.
        QwkLinkTable["q"] = expiry + "|" + std::to_string(ann) + "|" + packet + "|4;3:10";
        QwkLinkTable["r"] = expiry + "|" + std::to_string(ann) + "|rep|";
    }
    void TearDown() override {
        QwkLinkTable.clear();
        BbsMemberTest::TearDown();
    }
};

TEST_F(BbsOfflineMailTest, PacketSentTwiceThePendingPartOnlyOnce) {
    const BbsAnswer first = Get("/qwk/q", "");
    EXPECT_EQ(first.status, "200 OK");
    EXPECT_EQ(first.body, std::string("QWK\0bytes", 9));
    EXPECT_EQ(first.Header("Content-Disposition"), "attachment; filename=\"ORVIK.QWK\"");
    // The first download empties only the last field. The row stays, so the packet can be fetched
    // again, but nothing is left to mark a second time.
    EXPECT_EQ(QwkLinkTable["q"],
              std::to_string(kNow + 1800) + "|" + std::to_string(ann) + "|" + packet + "|");
    EXPECT_EQ(Get("/qwk/q", "").body, first.body);
}

TEST_F(BbsOfflineMailTest, ExpiredAndWrongKindLinks) {
    EXPECT_EQ(Get("/qwk/r", "").body, "That link has expired.");
    // Asking for a link through the wrong address refuses it without using it up.
    EXPECT_TRUE(QwkLinkTable.count("r"));
    EXPECT_EQ(Get("/qwk/none", "").status, "404 Not Found");
    const BbsAnswer page = Get("/rep/q", "");
    EXPECT_EQ(page.status, "404 Not Found");
    EXPECT_EQ(page.body, "That link has expired: ask for a new one at the Offline mail menu.");
    EXPECT_EQ(Request("POST", "/rep/q", "", "x").body, "That link has expired.");
    // The clock now stands exactly on the expiry second, which already counts as expired.
    SetTestNowSeconds(kNow + 1800);
    EXPECT_EQ(Get("/qwk/q", "").body, "That link has expired.");
    // An expired packet link is removed when it is asked for, while the expired reply link below
    // is refused but stays in the table.
    EXPECT_FALSE(QwkLinkTable.count("q"));
    EXPECT_EQ(Get("/rep/r", "").status, "404 Not Found");
    EXPECT_TRUE(QwkLinkTable.count("r"));
}

TEST_F(BbsOfflineMailTest, ReplyPageAndUpload) {
    // No cookie is sent: the user id in the link's row decides whose mail this is.
    const BbsAnswer page = Get("/rep/r", "");
    EXPECT_EQ(page.status, "200 OK");
    EXPECT_TRUE(Has(page.body, "<p>Offline mail for Ann.</p>"));
    EXPECT_TRUE(Has(page.body, ".REP</b> file your offline reader made"));
    EXPECT_TRUE(Has(page.body, "accept='.rep,.REP,.zip'"));
    const BbsAnswer empty = Request("POST", "/rep/r", "", "");
    EXPECT_EQ(empty.status, "400 Bad Request");
    EXPECT_EQ(empty.body, "Nothing came.");
    const BbsAnswer sent = Request("POST", "/rep/r", "", "not a zip");
    EXPECT_EQ(sent.status, "200 OK");
    // The upload is answered with 200 even though it isn't a zip, and the working copy in the
    // user's folder must not remain.
    EXPECT_FALSE(std::filesystem::exists(dir / ("qwk/u" + std::to_string(ann)) / "web.rep"));
    EXPECT_TRUE(QwkLinkTable.count("r"));  // a reply link lives until its expiry
}

}  // namespace
