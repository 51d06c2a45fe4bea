// The inbox: fetched actors, Follow with its Accept, Undo, replies through the posting entry,
// and HTML to text.
#include "federation/activitypub_inbox.h"

#include <gmock/gmock.h>

#include "ap_fixture.h"
#include "federation/activitypub_actors.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Feeds JSON activities to HandleInboxActivity and reads the effect from the tables and the log:
// ap_followers and ap_queue for Follow and Undo, messages and heldposts for replies. Nearly all of
// them come from this one sender, whose actor is cached before each test, so no key or inbox has
// to be fetched. Storing a fetched actor and turning HTML into text are tested directly.
constexpr const char* kAnn = "https://far.example/users/ann";

// The helpers build activities by joining strings, so whatever is passed in must already be valid
// inside a JSON string.
class ApInboxTest : public ApTest {
  protected:
    int64_t area = 0;
    // The base SetUp runs first because the area and the cached actor are both written to the
    // tables. The inbox given here is where an Accept to this sender must go.
    void SetUp() override {
        ApTest::SetUp();
        area = AddArea("General");
        CacheActor(kAnn, "ann@far.example", "https://far.example/inbox");
    }
    // The actor argument stands for the signer that the signature check would have found. It is
    // apart from the "actor" inside the body, so a test can make the two disagree.
    void Handle(const std::string& body, const std::string& actor = kAnn) {
        WaitingActivity a;
        a.body = body;
        HandleInboxActivity(a, actor);
    }
    std::string Follow(const std::string& object) {
        return std::string("{\"type\":\"Follow\",\"id\":\"https://far.example/f/1\",\"actor\":\"") +
               kAnn + "\",\"object\":\"" + object + "\"}";
    }
    std::string ReplyTo(const std::string& inReplyTo, const std::string& id,
                        const std::string& content) {
        return std::string("{\"type\":\"Create\",\"actor\":\"") + kAnn +
               "\",\"object\":{\"type\":\"Note\",\"id\":\"" + id + "\",\"inReplyTo\":\"" +
               inReplyTo + "\",\"content\":\"" + content + "\"}}";
    }
};

TEST_F(ApInboxTest, StoredActorsAreCheckedAndTheirNamesCleaned) {
    // The name carries a pipe color code and an escape character, both of which could change a
    // caller's screen if they were kept.
    const std::string doc =
        "{\"id\":\"https://x.example/u/bo\",\"inbox\":\"https://x.example/u/bo/inbox\","
        "\"preferredUsername\":\"b|12o\\u001b[5m\",\"endpoints\":{\"sharedInbox\":\"https://"
        "x.example/inbox\"},\"publicKey\":{\"publicKeyPem\":\"PEM\"}}";
    // The key's URL without its "#k" must equal the document's id; here it names another user.
    EXPECT_FALSE(StoreFetchedActor("https://x.example/u/other#k", doc));
    EXPECT_FALSE(StoreFetchedActor("https://x.example/u/bo#k", "not json"));
    // The id matches this time, but there is no inbox and no key.
    EXPECT_FALSE(
        StoreFetchedActor("https://x.example/u/bo#k", "{\"id\":\"https://x.example/u/bo\"}"));
    ASSERT_TRUE(StoreFetchedActor("https://x.example/u/bo#k", doc));
    // "|12" and the escape character are gone, while "[5m" stays as ordinary text. The host is
    // taken from the actor's id.
    EXPECT_EQ(QueryText("SELECT inbox || ' ' || shared || ' ' || pem || ' ' || name FROM "
                        "ap_actors WHERE id = 'https://x.example/u/bo'"),
              "https://x.example/u/bo/inbox https://x.example/inbox PEM bo[5m@x.example");
}

TEST_F(ApInboxTest, FollowQueuesAnAcceptAndUndoEndsIt) {
    const std::string follow = Follow(std::string(kBase) + "/ap/a/general");
    Handle(follow);
    EXPECT_EQ(QueryText("SELECT area || ' ' || inbox || ' ' || since FROM ap_followers"),
              std::to_string(area) + " https://far.example/inbox " + std::to_string(kNow));
    // The Accept returns the Follow exactly as it was received, and its own id ends in the time it
    // was made.
    EXPECT_EQ(QueryText("SELECT inbox || ' ' || slug || ' ' || body FROM ap_queue"),
              "https://far.example/inbox general "
              "{\"@context\":\"https://www.w3.org/ns/activitystreams\",\"id\":\"https://"
              "bbs.example.org/ap/a/general#accept-" +
                  std::to_string(kNow) +
                  "\",\"type\":\"Accept\",\"actor\":\"https://bbs.example.org/ap/a/general\","
                  "\"object\":" +
                  follow + "}");
    EXPECT_THAT(Logged(), Contains("activitypub: ann@far.example follows General"));

    // Not the signer, a trailing "/", another board or no area: nothing.
    ASSERT_TRUE(ExecSql("DELETE FROM ap_followers; DELETE FROM ap_queue"));
    // The body still names Ann, but the signer is someone else on the same host.
    Handle(follow, "https://far.example/users/other");
    for (const std::string& object :
         {std::string(kBase) + "/ap/a/general/", std::string("https://other.example/ap/a/general"),
          std::string(kBase) + "/ap/a/nothing"})
        Handle(Follow(object));
    Handle("{not json");
    // The sum is 0 only if both tables are empty, so a refused Follow leaves no follower and gets
    // no answer.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_followers") + Count("SELECT COUNT(*) FROM ap_queue"),
              0);

    Handle(follow);
    // A second follower of the same area, there to show that an Undo leaves other people's follows
    // alone.
    ASSERT_TRUE(ExecSql("INSERT INTO ap_followers VALUES(:ar, 'https://b.example/u/x', 'i', 0)",
                        {{":ar", area}}));
    // An Undo naming another board's actor of the same URL length still removes only the
    // sender's own follow.
    Handle(
        std::string("{\"type\":\"Undo\",\"actor\":\"") + kAnn +
        "\",\"object\":{\"type\":\"Follow\",\"object\":\"https://xxx.example.com/ap/a/general\"}}");
    EXPECT_EQ(QueryText("SELECT group_concat(actor) FROM ap_followers"), "https://b.example/u/x");
    EXPECT_THAT(Logged(), Contains("activitypub: ann@far.example stopped following General"));
    // The slug matches no area, so the log shows "?" and the remaining follower stays.
    Handle(std::string("{\"type\":\"Undo\",\"actor\":\"") + kAnn +
           "\",\"object\":{\"type\":\"Follow\",\"object\":\"https://bbs.example.org/ap/a/none\"}}");
    EXPECT_THAT(Logged(), Contains("activitypub: ann@far.example stopped following ?"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_followers"), 1);
}

TEST_F(ApInboxTest, RepliesArePostedOnceWithTheirParent) {
    ASSERT_TRUE(
        ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, "
                "posted) VALUES(:a, 1, 'Bob', 'All', 'Lunch', 'b', 0)",
                {{":a", area}}));
    const int64_t parent = LastInsertId();
    // The quotes are escaped twice, once for C++ and once for the JSON string they end up in. The
    // leading mention of the area's actor must not appear in the posted text.
    const std::string mention =
        "<p><span class=\\\"h-card\\\"><a href=\\\"https://bbs.example.org/ap/a/general\\\">"
        "@<span>general</span></a></span> Soup &amp; bread</p>";
    const std::string note = ReplyTo(std::string(kBase) + "/ap/m/" + std::to_string(parent),
                                     "https://far.example/n/1", mention);
    Handle(note);
    Handle(note);  // the same note again
    // The parent and one reply: the repeat is recognized and adds no row.
    ASSERT_EQ(Count("SELECT COUNT(*) FROM messages"), 2);
    // Writer 0 means no local account. The addressee and the subject come from the parent, and
    // msgid keeps the note id so that repeats and later replies can find this message.
    EXPECT_EQ(QueryText("SELECT fromuser || '|' || fromname || '|' || toname || '|' || subject || "
                        "'|' || body || '|' || replyto || '|' || msgid || '|' || exported FROM "
                        "messages WHERE id > " +
                        std::to_string(parent)),
              "0|ann@far.example|Bob|Re: Lunch|Soup & bread\n|" + std::to_string(parent) +
                  "|ap:https://far.example/n/1|1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 0);
    EXPECT_THAT(Logged(), Contains("activitypub: a reply from ann@far.example in General"));

    // A reply to that reply finds it by its note id; "Re: " is not doubled.
    Handle(ReplyTo("https://far.example/n/1", "https://far.example/n/2", "@general"));
    // The text was only the mention, so just the line end is left. The parent is the first reply,
    // whose id directly follows the original's because the repeat used none.
    EXPECT_EQ(QueryText("SELECT subject || '|' || body || '|' || replyto FROM messages ORDER BY id "
                        "DESC LIMIT 1"),
              "Re: Lunch|\n|" + std::to_string(parent + 1));
    // Unknown parents and non-notes are dropped.
    Handle(ReplyTo("https://far.example/n/404", "https://far.example/n/3", "x"));
    // "x1" is on this board's own path but isn't a message number.
    Handle(ReplyTo(std::string(kBase) + "/ap/m/x1", "https://far.example/n/4", "x"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM messages"), 3);

    // In a moderated area the reply is held and keeps no note id.
    ASSERT_TRUE(ExecSql("UPDATE areas SET moderated = 1"));
    Handle(ReplyTo("https://far.example/n/1", "https://far.example/n/5", "later"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM heldposts"), 1);
    EXPECT_THAT(Logged(), Contains("activitypub: a reply from ann@far.example in General (held)"));
}

// Entities are decoded once, so "&amp;lt;" becomes "&lt;" and not "<", and unknown ones such as
// "&copy;" stay. The break tag is matched in lower case only: "<BR>" vanishes without a new line.
// A tag that never closes takes the rest of the text with it. Line ends are trimmed at both ends,
// but a trailing space is kept.
TEST_F(ApInboxTest, HtmlToTextCases) {
    struct Case {
        std::string html, text;
    } cases[] = {
        {"<p>One</p><p>Two</p>", "One\n\nTwo"},
        {"a<br>b<br/>c<br />d<BR>e", "a\nb\nc\nde"},
        {"&amp;lt; &lt;b&gt; &quot;q&quot; &#39;s&apos; x&nbsp;y &copy;",
         "&lt; <b> \"q\" 's' x y &copy;"},
        {"<a href=\"https://x\">link</a> text <unclosed", "link text "},
        {"\n\n<p>pad</p>\n", "pad"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
}

}  // namespace
