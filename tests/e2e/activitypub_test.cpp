// ActivityPub against the real binary: WebFinger and the documents (checked with curl, python3
// and openssl), and a python3 peer with its own key (python3-cryptography) that follows,
// replies and unfollows with signed requests and checks the board's signed requests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "activitypub_support.h"
#include "support/board_db.h"
#include "support/e2e_caller.h"

namespace {

// The arguments are pasted into a shell command, so a URL with a ? in it comes in single quotes.
// -s keeps the progress meter out, which leaves the body alone, or the headers and body when a
// caller adds -i.
std::string Curl(const std::string& args) {
    return ShellOutput("curl -s --max-time 10 " + args);
}

// Waits until the expression over the peer's log is true.
bool PeerSees(const ApPeer& peer, const std::string& expression, int timeoutMs) {
    // The expression has to give a Python bool, since the printed text is compared with "True".
    // Only the sleeps are counted: 10000 means 100 tries, and the real wait is longer by the time
    // each log fetch and python run takes.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (JsonEval(peer.Log(), expression) == "True") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits until the first value of the query on the board's database is the text.
bool BoardValueBecomes(const ApBoard& board, const std::string& sql, const std::string& value,
                       int timeoutMs) {
    // Counts its sleeps as PeerSees does. A timeout records a test failure itself, with the value
    // from a fresh query, which may be newer than the last one compared.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (QueryBoardValue(board.dir.path, sql) == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << sql << " gives " << QueryBoardValue(board.dir.path, sql);
    return false;
}

// Nothing is escaped here, so the user and the object must hold no quote or backslash. The id
// depends on the user alone: a second Follow from ann carries the same /f/ann as her first.
std::string Follow(const ApPeer& peer, const std::string& user, const std::string& object) {
    return "{\"@context\":\"https://www.w3.org/ns/activitystreams\",\"id\":\"" + peer.Base() +
           "/f/" + user + "\",\"type\":\"Follow\",\"actor\":\"" + peer.Base() + "/users/" + user +
           "\",\"object\":\"" + object + "\"}";
}

// The inner Follow has no id, so the board has to find the follower by the actor and the area's
// URL.
std::string Undo(const ApPeer& peer, const std::string& user, const std::string& object) {
    return "{\"type\":\"Undo\",\"actor\":\"" + peer.Base() + "/users/" + user +
           "\",\"object\":{\"type\":\"Follow\",\"object\":\"" + object + "\"}}";
}

// The content goes into the JSON as it is, so quotes inside its HTML must come already escaped for
// JSON: \\\" in the C++ source arrives here as \".
std::string Reply(const ApPeer& peer, const std::string& user, const std::string& inReplyTo,
                  const std::string& id, const std::string& content) {
    return "{\"type\":\"Create\",\"actor\":\"" + peer.Base() + "/users/" + user +
           "\",\"object\":{\"type\":\"Note\",\"id\":\"" + id + "\",\"inReplyTo\":\"" + inReplyTo +
           "\",\"content\":\"" + content + "\"}}";
}

TEST(ActivityPubE2e, WebFingerDocumentsRedirectsAndTheKey) {
    ApBoard board;
    ASSERT_TRUE(board.Start());
    {
        BoardDb db(board.dir.path);
        // Three areas that ActivityPub must not show, each set apart in its own way: Club by its
        // group, Upstairs by read level 20 and Fido Echo by its echotag. The loop further down
        // asks for them by lower-case names, with the space of Fido Echo as an underscore.
        db.Exec(
            "INSERT INTO areas(name, readlevel, rgroup, sort) VALUES('Club', 10, 'club', 9),"
            "('Upstairs', 20, '', 9); INSERT INTO areas(name, echotag, sort) "
            "VALUES('Fido Echo', 'FIDO.ECHO', 9)");
        db.Message(100, 2, 0, "Sysop", "First", "Hello");
    }
    const std::string base = board.Base();
    // The name is asked for in capitals and must come back in small letters. The document is
    // compared as plain text, so the order of its members and its spacing count too.
    const std::string jrd =
        Curl("'" + base + "/.well-known/webfinger?resource=acct:GENERAL@" + board.Domain() + "'");
    EXPECT_EQ(jrd, "{\"subject\":\"acct:general@" + board.Domain() +
                       "\",\"links\":[{\"rel\":\"self\",\"type\":\"application/activity+json\","
                       "\"href\":\"" +
                       base + "/ap/a/general\"}]}");
    // An account at another host gets an empty object, even though the area's name exists here.
    EXPECT_EQ(Curl("'" + base + "/.well-known/webfinger?resource=acct:general@elsewhere'"), "{}");

    const std::string actor =
        Curl("-H 'Accept: application/activity+json' " + base + "/ap/a/general");
    // Python keeps the members in the order of the text, so this checks their order as well as
    // their names.
    EXPECT_EQ(JsonEval(actor, "','.join(d.keys())"),
              "@context,id,type,preferredUsername,name,summary,url,inbox,outbox,followers,"
              "manuallyApprovesFollowers,discoverable,endpoints,publicKey");
    // The expression's bare commas become separate arguments of print, which is why the expected
    // text has single spaces between the values. An expression that is one tuple prints with its
    // parentheses instead.
    EXPECT_EQ(JsonEval(actor,
                       "d['type'], d['name'], d['endpoints']['sharedInbox'], "
                       "','.join(d['publicKey'].keys())"),
              "Service General (E2E Test BBS) " + base + "/ap/inbox id,owner,publicKeyPem");
    const std::string pemFile = board.dir.path + "/pub.pem";
    // The stream is a temporary and closes at the end of this statement, so openssl reads a
    // complete file. JsonEval trimmed the newline after the key's last line; it is put back here.
    std::ofstream(pemFile) << JsonEval(actor, "d['publicKey']['publicKeyPem']") << "\n";
    int code = -1;
    // openssl has to parse the PEM as a public key and prints nothing; the exit status is the
    // result. code starts at -1, so a status that was never filled in fails as well.
    ShellOutput("openssl pkey -pubin -noout -in " + pemFile, &code);
    EXPECT_EQ(code, 0);

    // Browsers go to the web pages.
    EXPECT_NE(
        Curl("-i -H 'Accept: text/html' " + base + "/ap/a/general").find("HTTP/1.1 302 Found\r\n"),
        std::string::npos);
    EXPECT_NE(Curl("-i -H 'Accept: text/html' " + base + "/ap/a/general").find("Location: /\r\n"),
              std::string::npos);
    EXPECT_NE(
        Curl("-i -H 'Accept: text/html' " + base + "/ap/m/100").find("Location: /msg/100\r\n"),
        std::string::npos);
    // A caller that accepts both kinds gets the JSON, although text/html stands first in its list.
    EXPECT_EQ(JsonEval(Curl("-H 'Accept: text/html, application/json' " + base + "/ap/m/100"),
                       "d['@context'], d['type'], d['url']"),
              "https://www.w3.org/ns/activitystreams Note " + base + "/msg/100");
    // The closed areas, the echo area and a name that doesn't exist get the same text, so the
    // answer doesn't tell which of them are real.
    for (const char* name : {"club", "upstairs", "fido_echo", "nothing"})
        EXPECT_EQ(Curl(base + "/ap/a/" + name), "No such area.") << name;
    EXPECT_NE(Curl("-i -X POST -d x " + base + "/ap/inbox").find("401 Unauthorized"),
              std::string::npos);
    EXPECT_NE(Curl("-i -X POST -d x " + base + "/ap/inbox").find("Signed requests only."),
              std::string::npos);
    EXPECT_NE(Curl("-i -X POST -d x " + base + "/ap/a/general/outbox").find("405"),
              std::string::npos);
    // 1,100,000 bytes, a little over 1 MiB (1,048,576); tr turns the zero bytes into x. The
    // made-up Signature header matters: a POST without one is answered 401, as above, and the size
    // would go unchecked.
    const std::string big = board.dir.path + "/big.json";
    ShellOutput("head -c 1100000 /dev/zero | tr '\\0' x > " + big);
    EXPECT_NE(
        Curl("-i -H 'Signature: keyId=\"x\"' --data-binary @" + big + " " + base + "/ap/inbox")
            .find("413 Content Too Large"),
        std::string::npos);

    // The mask drops the file type bits and leaves the permissions: the owner may read and write
    // the key, nobody else may do anything.
    struct stat st {};
    ASSERT_EQ(stat((board.dir.path + "/data/ap-key.pem").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(board.Log().find("activitypub: made a signing key ("), std::string::npos);
    EXPECT_NE(board.Log().find("activitypub: warning: ORVIK_TEST_AP_LOOPBACK"), std::string::npos);
    ASSERT_TRUE(board.Restart());
    // The whole actor must be the same text after the restart, public key included. That holds
    // only if the board reads its key file again instead of making a new key.
    EXPECT_EQ(Curl("-H 'Accept: application/activity+json' " + base + "/ap/a/general"), actor);
    EXPECT_EQ(board.Stop(), 0);
}

TEST(ActivityPubE2e, PeerFollowsGetsPostsRepliesAndUndoes) {
    // The peer is declared first, so it is destroyed last and outlives the board that sends
    // requests to it. The steps below build on each other: the request counts and the message ids
    // carry through to the end of the test.
    ApPeer peer;
    ASSERT_TRUE(peer.Start());
    ApBoard board;
    ASSERT_TRUE(board.Start());
    const std::string general = board.Base() + "/ap/a/general";
    const std::string inbox = board.Base() + "/ap/inbox";

    // 202 says only that the activity was taken in. Its signature is judged afterwards, so each
    // outcome is awaited in the log, on the peer or in the database.
    ASSERT_EQ(peer.Send("ann", inbox, Follow(peer, "ann", general)), 202);
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "activitypub: ann@127.0.0.1 follows General", 10000))
        << board.Log();
    // The key fetch was a signed GET, made with the board's published key (as its first open
    // area, News).
    EXPECT_EQ(JsonEval(peer.Log(),
                       "[(r['verified'], r['headers'], r['key_id']) for r in d if "
                       "r['method'] == 'GET'][0]"),
              "(True, '(request-target) host date', '" + board.Base() + "/ap/a/news#main-key')");
    // The stored inbox is the peer's shared one, not one under /users/ann. This is what lets one
    // delivery serve both ann and bob later on.
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT inbox FROM ap_followers"),
              peer.Base() + "/inbox");
    ASSERT_TRUE(PeerSees(peer, "any(r['path'] == '/inbox' for r in d)", 10000)) << peer.Log();
    // The Accept carries the Follow it answers: the actor inside its object is the follower, ann,
    // not the area.
    EXPECT_EQ(JsonEval(peer.Log(),
                       "[(r['verified'], r['digest_ok'], r['headers'], "
                       "json.loads(r['body'])['type'], json.loads(r['body'])['object']"
                       "['actor']) for r in d if r['path'] == '/inbox'][0]"),
              "(True, True, '(request-target) host date digest', 'Accept', '" + peer.Base() +
                  "/users/ann')");
    ASSERT_EQ(peer.Send("bob", inbox, Follow(peer, "bob", general)), 202);
    ASSERT_TRUE(
        WaitForLogLine(board.dir.path, "activitypub: bob@127.0.0.1 follows General", 10000));
    // Waits for bob's Accept too, so that the peer's inbox stands at exactly two requests before
    // anything is posted.
    ASSERT_TRUE(PeerSees(peer, "len([r for r in d if r['path'] == '/inbox']) == 2", 10000));

    // A post over telnet reaches the shared inbox once for both followers.
    Caller alice;
    ASSERT_TRUE(alice.Connect(board.telnet, Probes::kSilent));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(alice.StartPost(2, ""));
    ASSERT_TRUE(alice.Type("Soup & bread\r"));
    ASSERT_TRUE(alice.Type("Who's in?\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in General."));
    // Python source that is pasted into several expressions below. The path is tested first, so
    // json.loads sees only bodies that were sent to /inbox.
    const std::string creates =
        "[r for r in d if r['path'] == '/inbox' and "
        "json.loads(r['body'])['type'] == 'Create']";
    // One Create for two followers. This wait ends as soon as the first arrives; a late second
    // copy would show in the count near the end of the test, which must still be 1.
    ASSERT_TRUE(PeerSees(peer, "len(" + creates + ") == 1", 10000)) << peer.Log();
    // The subject becomes a bold heading with the poster's name, the body a paragraph with its
    // line end as a br tag. The & and the apostrophe must arrive escaped.
    EXPECT_EQ(
        JsonEval(peer.Log(),
                 "[(r['verified'], r['digest_ok'], json.loads(r['body'])"
                 "['object']['content']) for r in " +
                     creates + "][0]"),
        "(True, True, '<p><strong>Soup &amp; bread</strong> &middot; from Alice</p><p>Who&#39;s "
        "in?<br></p>')");
    const std::string noteId =
        JsonEval(peer.Log(), "json.loads(" + creates + "[0]['body'])['object']['id']");
    // The note's URL ends in the message's number on the board: .../ap/m/101 would give "101". The
    // reply's replyto column is compared with it.
    const std::string msgId = noteId.substr(noteId.rfind('/') + 1);

    // A reply comes back as a post from ann@127.0.0.1, once, and isn't sent out again.
    const std::string reply =
        Reply(peer, "ann", noteId, peer.Base() + "/n/1",
              "<p><a href=\\\"" + general + "\\\">@general</a> Me! &amp;lt;3</p><p>Soon.</p>");
    ASSERT_EQ(peer.Send("ann", inbox, reply), 202);
    // The same note goes to the area's own inbox as well. Both requests are accepted, but the
    // note's id may give just one message.
    ASSERT_EQ(peer.Send("ann", board.Base() + "/ap/a/general/inbox", reply), 202);
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "activitypub: a reply from ann@127.0.0.1 in General",
                               10000));
    // A second copy that shouldn't appear can't be waited for, so the board gets half a second in
    // which to store one wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The mention at the front is gone, the paragraphs are parted by an empty line, and entities
    // are decoded once: &amp;lt;3 becomes &lt;3 and not <3. The recipient and the subject come
    // from the parent message, and msgid is "ap:" plus the note's id.
    EXPECT_EQ(QueryBoardDb(board.dir.path,
                           "SELECT fromname, toname, subject, body, replyto, msgid FROM messages "
                           "WHERE fromuser = 0 AND fromname LIKE '%@%'"),
              (std::vector<std::vector<std::string>>{{"ann@127.0.0.1", "Alice", "Re: Soup & bread",
                                                      "Me! &lt;3\n\nSoon.\n", msgId,
                                                      "ap:" + peer.Base() + "/n/1"}}));
    // A reply to that reply finds it as its parent.
    ASSERT_EQ(peer.Send("bob", inbox,
                        Reply(peer, "bob", peer.Base() + "/n/1", peer.Base() + "/n/2", "Same")),
              202);
    ASSERT_TRUE(WaitForLogLine(board.dir.path, "activitypub: a reply from bob@127.0.0.1 in General",
                               10000));
    // replyto holds the board's own message number, so the join leads from bob's message to its
    // parent and shows the parent's msgid.
    EXPECT_EQ(QueryBoardValue(board.dir.path,
                              "SELECT p.msgid FROM messages m JOIN messages p ON "
                              "p.id = m.replyto WHERE m.fromname = 'bob@127.0.0.1'"),
              "ap:" + peer.Base() + "/n/1");

    // Dropped after the check: a changed body, an old Date, header lists without host or digest.
    const std::string unsigned_ = "activitypub: an activity from " + peer.Base() +
                                  "/users/ann wasn't signed by them: dropped";
    const std::string undo = Undo(peer, "ann", general);
    EXPECT_EQ(peer.Send("ann", inbox, undo, ",\"tamper\":\"body\""), 202);
    // 46800 seconds make the Date 13 hours old.
    EXPECT_EQ(peer.Send("ann", inbox, undo, ",\"age\":46800"), 202);
    EXPECT_EQ(peer.Send("ann", inbox, undo, ",\"headers\":\"(request-target) date digest\""), 202);
    EXPECT_EQ(peer.Send("ann", inbox, undo, ",\"headers\":\"(request-target) host date\""), 202);
    // With no signature at all the request is refused at once with 401 and not queued for a check,
    // so the log count below is four for these five requests.
    EXPECT_EQ(peer.Send("ann", inbox, undo, ",\"unsigned\":true"), 401);
    // Waiting for all four drops before counting the followers matters: a count taken sooner could
    // pass while a bad Undo was still to be handled.
    EXPECT_TRUE(WaitForLogCount(board.dir.path, unsigned_, 4, 10000)) << board.Log();
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM ap_followers"), "2");

    // After both Undos nothing more is delivered.
    ASSERT_EQ(peer.Send("ann", inbox, undo), 202);
    ASSERT_EQ(peer.Send("bob", inbox, Undo(peer, "bob", general)), 202);
    ASSERT_TRUE(WaitForLogLine(board.dir.path,
                               "activitypub: bob@127.0.0.1 stopped following General", 10000));
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM ap_followers"), "0");
    ASSERT_TRUE(alice.Answer(" ", "[P] Post a message"));
    ASSERT_TRUE(alice.Answer("P", "To (Enter for All): "));
    ASSERT_TRUE(alice.Answer("\r", "Subject: "));
    ASSERT_TRUE(alice.Type("Nobody hears\r"));
    ASSERT_TRUE(alice.Type("Quiet now\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in General."));
    // Nothing marks a delivery that doesn't happen, so three seconds are allowed for a wrong one
    // to reach the peer before the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    EXPECT_EQ(JsonEval(peer.Log(), "len(" + creates + ")"), "1");
    EXPECT_EQ(QueryBoardValue(board.dir.path, "SELECT COUNT(*) FROM ap_queue"), "0");

    // A failing inbox: the row stays with one failed try and its next minute later.
    peer.Control("/ctl/status/500", "{}");
    ASSERT_EQ(peer.Send("ann", inbox, Follow(peer, "ann", general)), 202);
    // The fourth request to /inbox: two Accepts, one Create and now the Accept for ann's new
    // Follow, which the peer answers with 500.
    ASSERT_TRUE(PeerSees(peer, "len([r for r in d if r['path'] == '/inbox']) == 4", 10000));
    // The comparison in brackets gives 1 when the next try is 55 to 61 seconds away, so "1 1"
    // means one failed try and a wait of about a minute. A row due in 60 seconds and read 2
    // seconds later gives 58. 'localtime' shifts the query's clock to the local time that the next
    // column is compared in.
    EXPECT_TRUE(BoardValueBecomes(board,
                                  "SELECT tries || ' ' || (next - strftime('%s','now',"
                                  "'localtime') BETWEEN 55 AND 61) FROM ap_queue",
                                  "1 1", 5000));

    // A moderated area holds a reply.
    {
        // The area is changed in the database while the board runs, so the next reply has to meet
        // the new setting without a restart.
        BoardDb db(board.dir.path);
        db.Exec("UPDATE areas SET moderated = 1 WHERE id = 2");
    }
    ASSERT_EQ(peer.Send("ann", inbox, Reply(peer, "ann", noteId, peer.Base() + "/n/9", "Held?")),
              202);
    EXPECT_TRUE(WaitForLogLine(board.dir.path,
                               "activitypub: a reply from ann@127.0.0.1 in General (held)", 10000));
    EXPECT_EQ(board.Stop(), 0);
}

TEST(ActivityPubE2e, BusyInboxAndNoInternalRequestsOutsideTests) {
    ApPeer peer;
    ASSERT_TRUE(peer.Start());
    ApBoard board;
    ASSERT_TRUE(board.Start());
    const std::string inbox = board.Base() + "/ap/inbox";
    const std::string follow = Follow(peer, "held", board.Base() + "/ap/a/general");
    // Key fetches held open by the peer keep the activities waiting.
    std::string codes = peer.Control(
        "/ctl/burst", "{\"count\":201,\"actor\":\"held\",\"to\":\"" + inbox + "\",\"key_id\":\"" +
                          peer.Base() + "/hold/held#k\",\"activity\":" + follow + "}");
    // The set folds equal codes together: 201 answers, and each of them 202.
    EXPECT_EQ(JsonEval(codes, "len(d), set(d)"), "201 {202}");
    // With those 201 still waiting, one more is turned away with 503 instead of being queued.
    EXPECT_EQ(peer.Send("held", inbox, follow, ",\"key_id\":\"" + peer.Base() + "/hold/x#k\""),
              503);
    peer.Control("/ctl/release", "{}");
    // Once released, the held fetches end in 404 and each accepted activity must log its own
    // failure, so 201 lines show that none was lost. The refused one named another key and isn't
    // counted.
    ASSERT_TRUE(WaitForLogCount(
        board.dir.path, "activitypub: couldn't get the key " + peer.Base() + "/hold/held#k (404)",
        201, 20000));
    ASSERT_EQ(board.Stop(), 0);

    // Without the test variable the board sends nothing to an address on loopback.
    ASSERT_TRUE(board.Start(/*loopback=*/false));
    // The peer's count before the Follow is sent. Comparing it again afterwards works only because
    // the /ctl requests that drive the peer aren't in its log.
    const size_t before = static_cast<size_t>(std::atoi(JsonEval(peer.Log(), "len(d)").c_str()));
    // inbox was built before the restart, so this also relies on the board coming back on the same
    // port.
    ASSERT_EQ(peer.Send("ann", inbox, Follow(peer, "ann", board.Base() + "/ap/a/general")), 202);
    // The bracketed number was the HTTP status 404 above; 0 here goes with a fetch that never
    // reached the peer, as the unchanged count confirms.
    EXPECT_TRUE(WaitForLogLine(
        board.dir.path,
        "activitypub: couldn't get the key " + peer.Base() + "/users/ann#main-key (0)", 10000))
        << board.Log();
    EXPECT_EQ(JsonEval(peer.Log(), "len(d)"), std::to_string(before));
    // The log runs on across both starts, so the one warning belongs to the first start and the
    // second added none.
    EXPECT_EQ(CountOf(board.Log(), "warning: ORVIK_TEST_AP_LOOPBACK"), 1);
    EXPECT_EQ(board.Stop(), 0);
}

// Two boards on 127.0.0.1 and 127.0.0.2: a reply written over telnet on the first to a message
// that came from the second goes there signed, and the second posts it under its parent.
TEST(ActivityPubE2e, TwoBoardsFederate) {
    ApBoard there;
    there.address = "127.0.0.2";
    ASSERT_TRUE(there.Start());
    ApBoard here;
    ASSERT_TRUE(here.Start());
    {
        // Both boards are given the same message by hand, so no Follow or delivery has to run
        // first. The numbers match by choice; what links the copies is the msgid set below.
        BoardDb db(there.dir.path);
        db.Message(100, 2, 0, "Bob", "Lunch", "Soup?");
    }
    {
        BoardDb db(here.dir.path);
        db.Message(100, 2, 0, "general@127.0.0.2", "Lunch", "Soup?");
        // The msgid names the original on the other board, which lets a reply refer to it. The
        // ap_followers row makes that board's General a follower of area 2 here, so the reply has
        // somewhere to go.
        db.Exec("UPDATE messages SET msgid = 'ap:" + there.Base() +
                "/ap/m/100', exported = 1 WHERE id = 100; INSERT INTO ap_followers VALUES(2, '" +
                there.Base() + "/ap/a/general', '" + there.Base() + "/ap/inbox', 0)");
    }
    Caller alice;
    ASSERT_TRUE(alice.Connect(here.telnet, Probes::kSilent));
    ASSERT_TRUE(alice.Join("Alice"));
    ASSERT_TRUE(alice.Answer("M", "Area number, N new scan, Q quit: "));
    ASSERT_TRUE(alice.Answer("2\r", "you haven't read."));
    ASSERT_TRUE(alice.Answer("R", "Lunch"));
    ASSERT_TRUE(alice.Answer("R", "/S"));
    ASSERT_TRUE(alice.Type("Count me in.\r"));
    ASSERT_TRUE(alice.Answer("/S\r", "Posted in General."));
    ASSERT_TRUE(WaitForLogLine(there.dir.path,
                               "activitypub: a reply from general@127.0.0.1 in General", 15000))
        << there.Log() << here.Log();
    EXPECT_EQ(QueryBoardDb(there.dir.path,
                           "SELECT toname, subject, replyto, substr(msgid, 1, 25) "
                           "FROM messages WHERE fromname = 'general@127.0.0.1'"),
              (std::vector<std::vector<std::string>>{
                  {"Bob", "Re: Lunch", "100", ("ap:" + here.Base() + "/ap/m/").substr(0, 25)}}));
    EXPECT_NE(QueryBoardValue(there.dir.path,
                              "SELECT body FROM messages WHERE fromname = "
                              "'general@127.0.0.1'")
                  .find("Count me in."),
              std::string::npos);
    EXPECT_EQ(QueryBoardValue(here.dir.path, "SELECT COUNT(*) FROM ap_queue"), "0");
    EXPECT_EQ(there.Stop(), 0);
    EXPECT_EQ(here.Stop(), 0);
}

}  // namespace
