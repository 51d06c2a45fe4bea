// The web BBS's writing actions: posting (signature, held, rejected, the reply rule), mail
// sending and uploads with their checks.
#include "web/bbs/bbs_actions.h"

#include <gtest/gtest.h>

#include "bbs_fixture.h"
#include "messages/moderation.h"
#include "support/e2e.h"

namespace {

class BbsActionsTest : public BbsMemberTest {
  protected:
    int64_t area = 0;
    void SetUp() override {
        BbsMemberTest::SetUp();
        area = AddArea("General");
        std::filesystem::create_directories(files / "uploads");
    }
    void TearDown() override {
        // The writer is a global hook that a test may replace with a failing one; without this the
        // next test would inherit it.
        UploadWriter = WriteNewFile;
        BbsMemberTest::TearDown();
    }
    // Gives the address the action redirects to, which is how posting reports its outcome: the new
    // message, the form again, or an area page with a note.
    std::string PostTo(int64_t a, const std::string& fields) {
        return Post("/bbs/post", cookie, "area=" + std::to_string(a) + "&" + fields)
            .Header("Location");
    }
    // The body is the file itself, so the form token and the fields travel in the query instead.
    std::string Upload(const std::string& query, const std::string& body) {
        return Request("POST", "/bbs/upload?f=" + Form(cookie) + "&" + query, cookie, body).body;
    }
};

TEST_F(BbsActionsTest, PostStoresWithSignatureAndGoesToTheMessage) {
    ExecSql("UPDATE users SET signature = 'sig' WHERE id = :u", {{":u", ann}});
    // An empty addressee becomes All, the pluses decode to spaces that are trimmed off the
    // subject, and CR LF in the body is stored as a plain line feed.
    const std::string location =
        PostTo(area, "to=&subject=+Hello+&body=hello%0D%0Aworld&replyto=0");
    const int64_t id = QueryInt("SELECT MAX(id) FROM messages");
    EXPECT_EQ(location, "/bbs/msg/" + std::to_string(id));
    const auto row =
        QueryRow("SELECT toname, subject, body FROM messages WHERE id = :id", {{":id", id}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text(0), "All");
    EXPECT_EQ(row->Text(1), "Hello");
    EXPECT_EQ(row->Text(2), "hello\nworld\n-- \nsig\n");
    // The writer's own post counts as read, so it isn't offered back as new.
    EXPECT_EQ(LastReadId(ann, area), id);
}

TEST_F(BbsActionsTest, PostFieldsAndRefusals) {
    // A subject or body of nothing but spaces is empty after trimming and leads back to the form.
    EXPECT_EQ(PostTo(area, "subject=+++&body=x"), "/bbs/post?area=" + std::to_string(area));
    EXPECT_EQ(PostTo(area, "subject=s&body=+++"), "/bbs/post?area=" + std::to_string(area));
    // Ann's level of 50 doesn't reach the 90 this area asks for, so she is sent to the front page,
    // not back to the form.
    EXPECT_EQ(PostTo(AddArea("High", 10, 90), "subject=s&body=x"), "/bbs");
    // Overlong fields are cut, not refused: 40 characters become 30 for the addressee and 80
    // become 72 for the subject.
    PostTo(area, "to=" + std::string(40, 'x') + "&subject=" + std::string(80, 's') + "&body=x");
    const auto row = QueryRow("SELECT toname, subject FROM messages ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text(0), std::string(30, 'x'));
    EXPECT_EQ(row->Text(1), std::string(72, 's'));
}

TEST_F(BbsActionsTest, ReplyToAnotherAreaIsStoredAsNone) {
    const int64_t here = AddMessage(area, "Here", "x\n");
    const int64_t elsewhere = AddMessage(AddArea("Closed", 90), "Hidden", "x\n");
    PostTo(area, "subject=Re&body=x&replyto=" + std::to_string(here));
    EXPECT_EQ(Count("SELECT replyto FROM messages ORDER BY id DESC LIMIT 1"), here);
    // The post itself still goes through. The newest row before it had a nonzero replyto, so
    // reading 0 here proves that a new row was stored without the link.
    PostTo(area, "subject=Re&body=x&replyto=" + std::to_string(elsewhere));
    EXPECT_EQ(Count("SELECT replyto FROM messages ORDER BY id DESC LIMIT 1"), 0);
}

TEST_F(BbsActionsTest, HeldAndRejectedPostsSaySo) {
    const int64_t moderated = AddArea("Moderated", 10, 20, 1);
    EXPECT_EQ(PostTo(moderated, "subject=s&body=x"),
              "/bbs/area/" + std::to_string(moderated) + "?note=held");
    // A held post waits in its own table; the count of messages at the end of the test covers it
    // as well as the rejected one.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM heldposts"), 1);
    ModerationSettings.words = {"badword"};
    ModerationSettings.action = "reject";
    EXPECT_EQ(PostTo(area, "subject=s&body=a+badword"),
              "/bbs/area/" + std::to_string(area) + "?note=rejected");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 0);
}

TEST_F(BbsActionsTest, MailToHandleInOtherCapitalsAndToNobody) {
    const int64_t bob = Member("Bob", 50);
    EXPECT_EQ(Post("/bbs/mail/send", cookie, "to=bOB&subject=Hi&body=there").Header("Location"),
              "/bbs/mail?sent=1");
    // The handle is matched without regard to capitals, and the body gains a closing line feed.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM mail WHERE touser = " + std::to_string(bob) +
                    " AND body = 'there\n'"),
              1);
    // An unknown name goes back to the form with bad=1, which brings up the note checked below; an
    // empty subject returns without that mark. The typed name is kept in both cases.
    EXPECT_EQ(Post("/bbs/mail/send", cookie, "to=No+Body&subject=Hi&body=x").Header("Location"),
              "/bbs/mail/new?to=No%20Body&bad=1");
    EXPECT_EQ(Post("/bbs/mail/send", cookie, "to=Bob&subject=&body=x").Header("Location"),
              "/bbs/mail/new?to=Bob");
    const BbsAnswer note = Get("/bbs/mail/new?to=No%20Body&bad=1", cookie);
    EXPECT_TRUE(Has(note.body, "There's nobody called No Body here."));
    EXPECT_TRUE(Has(note.body, "value='No Body'"));
}

TEST_F(BbsActionsTest, UploadStoresListsAndCounts) {
    // The size in the answer is that of the body, 8 bytes. The control character %01 in the
    // description is gone from the list line, which gains the uploader's handle.
    EXPECT_EQ(Upload("area=uploads&name=a.zip&desc=Demo%01", "PK-bytes"),
              "Uploaded: a.zip is in uploads (8B). Thank you!");
    EXPECT_EQ(ReadTextFile((files / "uploads" / "a.zip").string()), "PK-bytes");
    EXPECT_EQ(ReadTextFile((files / "uploads" / "FILES.BBS").string()),
              "a.zip         Demo [Ann]\r\n");
    EXPECT_EQ(Count("SELECT uploads FROM users WHERE id = " + std::to_string(ann)), 1);
}

TEST_F(BbsActionsTest, UploadRefusalsWriteNothing) {
    std::filesystem::create_directories(files / "readonly");
    // Ann's level 50 is below 90, and the answer is the same as for an area that doesn't exist, so
    // the refusal doesn't reveal the folder.
    WriteWholeFile((files / "readonly" / "area.txt").string(), "RO\r\nupload_level = 90\r\n");
    WriteWholeFile((files / "uploads" / "taken.zip").string(), "old");
    struct Case {
        const char *query, *body, *answer;
    } cases[] = {
        {"area=uploads&name=files.bbs", "x", "That name can't be used."},
        {"area=uploads&name=AREA.TXT", "x", "That name can't be used."},
        {"area=uploads&name=.hidden", "x", "That name can't be used."},
        {"area=uploads&name=", "x", "That name can't be used."},
        {"area=uploads&name=my%20file", "x", "Letters, digits, . - and _ only in the name."},
        {"area=uploads&name=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "x",
         "That name can't be used."},
        {"area=uploads&name=taken.zip", "x", "There's a file called that already."},
        {"area=uploads&name=empty.zip", "", "Nothing came."},
        {"area=readonly&name=a.zip", "x", "There's no such file area."},
        {"area=nowhere&name=a.zip", "x", "There's no such file area."},
        {"area=..&name=a.zip", "x", "There's no such file area."},
    };
    for (const Case& c : cases) EXPECT_EQ(Upload(c.query, c.body), c.answer) << c.query;
    EXPECT_EQ(ReadTextFile((files / "uploads" / "taken.zip").string()), "old");
    EXPECT_FALSE(std::filesystem::exists(files / "uploads" / "FILES.BBS"));
    // The one entry left is taken.zip, so no refused upload left a file or a partial one behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files / "uploads"),
                            std::filesystem::directory_iterator{}),
              1);
    // Forty characters are allowed.
    EXPECT_EQ(Upload("area=uploads&name=" + std::string(40, 'b'), "x").substr(0, 9), "Uploaded:");
    // The session was made while Ann had level 50, and only the table changes here, so the refusal
    // shows that a new level counts without another login.
    ExecSql("UPDATE users SET level = 10 WHERE id = :u", {{":u", ann}});
    EXPECT_EQ(Upload("area=uploads&name=g.zip", "x"), "Uploads are for members.");
}

TEST_F(BbsActionsTest, FailedWriteLeavesNothing) {
    // With the writer failing, the folder must stay empty, which also means no line in FILES.BBS
    // for a file that isn't there, and the upload isn't counted.
    UploadWriter = [](const std::string&, const char*, size_t) { return false; };
    EXPECT_EQ(Upload("area=uploads&name=a.zip&desc=Demo", "x"), "It couldn't be written.");
    EXPECT_TRUE(std::filesystem::is_empty(files / "uploads"));
    EXPECT_EQ(Count("SELECT uploads FROM users WHERE id = " + std::to_string(ann)), 0);
}

}  // namespace
