// Actor names, published areas, the Note content and documents, and what FederatePost queues.
#include <gmock/gmock.h>

#include "ap_fixture.h"
#include "federation/activitypub_actors.h"
#include "federation/activitypub_inbox.h"
#include "federation/federate_post.h"
#include "messages/posting.h"

namespace {

// Builds its rows with plain SQL, or through PostMessage where queueing is under test, and
// compares whole strings: slugs, Note HTML, the Create and outbox documents, and what lands in
// ap_queue. The tests follow one path: an area's name gives its actor, a message in it becomes a
// Note, a Create wraps the Note, and FederatePost stores that Create for delivery to followers.
// The expected text is exact, so a changed key order or escape fails here.
class ApDocumentsTest : public ApTest {
  protected:
    // The sender, addressee and time are fixed, so expected documents can be written out in full.
    // A replyto of 0 means the message answers nothing. The failure check is EXPECT because ASSERT
    // can't be used in a function that returns a value.
    int64_t Post(int64_t area, const std::string& subject, const std::string& body,
                 int64_t replyto = 0) {
        EXPECT_TRUE(
            ExecSql("INSERT INTO messages(area, fromuser, fromname, toname, subject, body, posted, "
                    "replyto) VALUES(:a, 1, 'Ann', 'All', :s, :b, :p, :r)",
                    {{":a", area}, {":s", subject}, {":b", body}, {":p", kNow}, {":r", replyto}}));
        return LastInsertId();
    }
    // The values go in by column order: area, actor, inbox, since. A failed ASSERT here leaves
    // only this helper, and the calling test runs on.
    void Follower(int64_t area, const std::string& actor, const std::string& inbox) {
        ASSERT_TRUE(ExecSql("INSERT INTO ap_followers VALUES(:ar, :a, :i, 0)",
                            {{":ar", area}, {":a", actor}, {":i", inbox}}));
    }
};

TEST_F(ApDocumentsTest, ActorNamesAndPublishedAreas) {
    const int64_t chat = AddArea("General Chat");
    const int64_t twin = AddArea("general-chat");  // the same actor name: not published
    // The next three have slugs of their own, so a name clash can't be why they are unpublished.
    // It has to be the extra AddArea arguments, or the echotag set below.
    const int64_t guarded = AddArea("Members", 10, 20, 0, "club");
    const int64_t high = AddArea("High", 20);
    const int64_t echo = AddArea("Echo");
    ASSERT_TRUE(ExecSql("UPDATE areas SET echotag = 'FIDO.ECHO' WHERE id = :i", {{":i", echo}}));
    EXPECT_EQ(AreaActorSlug(chat), "general_chat");
    // A slug is made from the name alone: lower case, with a space or "-" turned into "_". Both
    // areas therefore get the same one, and only the publishing rule tells them apart.
    EXPECT_EQ(AreaActorSlug(twin), "general_chat");
    EXPECT_EQ(AreaActorSlug(9999), "");
    // The lookup ignores case and has to settle on the first area, not its twin.
    EXPECT_EQ(AreaIdByActorSlug("GENERAL_CHAT"), chat);
    // "members" is the slug of an existing area, but an unpublished one is answered like an
    // unknown one, with 0.
    EXPECT_EQ(AreaIdByActorSlug("members"), 0);
    EXPECT_EQ(AreaIdByActorSlug(""), 0);
    EXPECT_TRUE(IsPublishedArea(chat));
    for (int64_t a : {twin, guarded, high, echo}) EXPECT_FALSE(IsPublishedArea(a)) << a;
    // The message exists, so the empty result comes from its area: a message id must not open an
    // area that isn't published.
    EXPECT_EQ(NoteJson(Post(twin, "s", "b")), "");
    EXPECT_EQ(AreaActorUrl(chat), "https://bbs.example.org/ap/a/general_chat");
}

// The heading names the addressee unless it is exactly "All", so "all" is shown as a name. A blank
// line in the body starts a new paragraph, but blank lines at its end add none. The pipe code
// "|12" is removed, and HTML characters are escaped in the subject, the addressee and the body.
TEST_F(ApDocumentsTest, NoteContentRules) {
    struct Case {
        std::string to, body, content;
    } cases[] = {
        {"All", "Hello", "<p><strong>Subj &amp; co</strong> &middot; from Ann</p><p>Hello<br></p>"},
        {"all", "Hello",
         "<p><strong>Subj &amp; co</strong> &middot; from Ann to all</p><p>Hello<br></p>"},
        {"All", "a\n\nb\n\n",
         "<p><strong>Subj &amp; co</strong> &middot; from Ann</p><p>a<br></p><p>b<br></p>"},
        {"Bo <b>", "|12red <i>",
         "<p><strong>Subj &amp; co</strong> &middot; from Ann to Bo &lt;b&gt;</p><p>red "
         "&lt;i&gt;<br></p>"},
        {"All", "", "<p><strong>Subj &amp; co</strong> &middot; from Ann</p><p></p><p></p>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteContent("Subj & co", "Ann", c.to, c.body), c.content) << c.body;
}

TEST_F(ApDocumentsTest, NoteAndCreateDocuments) {
    const int64_t area = AddArea("General");
    ASSERT_TRUE(ExecSql("UPDATE areas SET description = 'Talk' WHERE id = :i", {{":i", area}}));
    const int64_t first = Post(area, "Hi", "Body");
    const int64_t remote = Post(area, "Re: Hi", "From afar");
    // The "ap:" prefix marks a message that came from the fediverse; the rest of msgid is its note
    // id there.
    ASSERT_TRUE(ExecSql("UPDATE messages SET msgid = 'ap:https://r.example/n/7' WHERE id = :i",
                        {{":i", remote}}));
    const int64_t reply = Post(area, "Re: Hi", "Back", remote);
    const int64_t local = Post(area, "Re: Hi", "Again", first);
    const std::string when = PublishedTime(kNow);
    const std::string actor = "https://bbs.example.org/ap/a/general";
    // Only the "/" after a "<" is escaped, as in "<\/p>"; those in the URLs stay plain. With
    // replyto 0 there is no inReplyTo key at all.
    EXPECT_EQ(NoteJson(first),
              "{\"id\":\"https://bbs.example.org/ap/m/" + std::to_string(first) +
                  "\",\"type\":\"Note\",\"attributedTo\":\"" + actor +
                  "\",\"content\":\"<p><strong>Hi<\\/strong> &middot; from "
                  "Ann<\\/p><p>Body<br><\\/p>\",\"published\":\"" +
                  when + "\",\"url\":\"https://bbs.example.org/msg/" + std::to_string(first) +
                  "\",\"to\":[\"https://www.w3.org/ns/activitystreams#Public\"],\"cc\":[\"" +
                  actor + "/followers\"]}");
    EXPECT_THAT(NoteJson(reply), ::testing::EndsWith(",\"inReplyTo\":\"https://r.example/n/7\"}"));
    EXPECT_THAT(NoteJson(local),
                ::testing::EndsWith(",\"inReplyTo\":\"https://bbs.example.org/ap/m/" +
                                    std::to_string(first) + "\"}"));
    // The Note goes in unchanged, without an @context of its own, and the activity's id is the
    // note's id plus "/activity".
    EXPECT_EQ(CreateActivityJson(first),
              "{\"@context\":\"https://www.w3.org/ns/activitystreams\",\"id\":\"https://"
              "bbs.example.org/ap/m/" +
                  std::to_string(first) + "/activity\",\"type\":\"Create\",\"actor\":\"" + actor +
                  "\",\"published\":\"" + when +
                  "\",\"to\":[\"https://www.w3.org/ns/activitystreams#Public\"],\"cc\":[\"" +
                  actor + "/followers\"],\"object\":" + NoteJson(first) + "}");
    EXPECT_EQ(NoteJson(99999), "");
    EXPECT_EQ(CreateActivityJson(99999), "");
    // The total counts all four messages, the remote one included. They share one posting time, so
    // putting the last inserted first can't rest on the time alone.
    EXPECT_THAT(OutboxJson(area),
                ::testing::StartsWith("{\"@context\":\"https://www.w3.org/ns/activitystreams\","
                                      "\"id\":\"" +
                                      actor +
                                      "/outbox\",\"type\":\"OrderedCollection\","
                                      "\"totalItems\":4,\"orderedItems\":[" +
                                      CreateActivityJson(local) + ","));
    EXPECT_THAT(
        ActorJson(area),
        ::testing::HasSubstr("\"summary\":\"<p>Talk<\\/p><p>A message area on Orvik BBS, a "
                             "teletext, videotex and BBS hybrid. Reply to post in it.<\\/p>\""));
}

TEST_F(ApDocumentsTest, FederatePostQueuesOncePerInbox) {
    const int64_t area = AddArea("General");
    const int64_t quiet = AddArea("Quiet");
    const int64_t writer = AddUser("Ann", 50);
    // Two followers share this inbox, so three followers must give two rows.
    Follower(area, "https://one.example/u/a", "https://one.example/inbox");
    Follower(area, "https://one.example/u/b", "https://one.example/inbox");
    Follower(area, "https://two.example/u/c", "https://two.example/u/c/inbox");
    const PostOutcome id = PostMessage(area, writer, "Ann", "All", "Hello", "Body", 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 2);
    EXPECT_EQ(QueryText("SELECT group_concat(inbox || ' ' || slug, ',') FROM ap_queue"),
              "https://one.example/inbox general,https://two.example/u/c/inbox general");
    // The queue holds the finished document, equal to what CreateActivityJson gives for the same
    // message.
    EXPECT_EQ(QueryText("SELECT body FROM ap_queue LIMIT 1"), CreateActivityJson(id));

    // Emptied so that the next count covers only the three posts that follow.
    ASSERT_TRUE(ExecSql("DELETE FROM ap_queue"));
    PostMessage(quiet, writer, "Ann", "All", "No followers", "Body", 0);
    // Messages from the fediverse, or from outside writers with "@", stay home.
    PostMessage(area, 0, "bob@far.example", "All", "Approved reply", "Body", 0);
    const PostOutcome tagged = PostMessage(area, writer, "Ann", "All", "x", "y", 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 2);  // the last post only
    // Both statements run in one call. The same message was queued a moment ago, so if
    // FederatePost now skips it, the "ap:" mark is the reason.
    ASSERT_TRUE(ExecSql("DELETE FROM ap_queue; UPDATE messages SET msgid = 'ap:x' WHERE id = :i",
                        {{":i", tagged}}));
    FederatePost(tagged);
    // While this flag is set, PostMessage queues nothing. It is a global, so it has to be cleared
    // again or later posts in the same process would stay unqueued too.
    ApFederatingFlag = true;
    PostMessage(area, writer, "Ann", "All", "x", "y", 0);
    ApFederatingFlag = false;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 0);
}

}  // namespace
