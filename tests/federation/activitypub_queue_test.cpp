// The service on a pinned clock with requests caught: key fetches for waiting activities, the
// delivery queue's places, its retry schedule and the limit on a delivery that never ends.
#include "federation/activitypub_queue.h"

#include <gmock/gmock.h>

#include "ap_fixture.h"
#include "core/settings.h"
#include "core/text.h"
#include "federation/activitypub.h"
#include "federation/activitypub_inbox.h"
#include "platform/files.h"

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Drives the service by hand: a test fills ap_queue or WaitingActivities, calls PumpActivityPub,
// finds the caught requests in sent, and answers them with End. An answer takes effect only at the
// next pump. Two clocks matter: Advance moves the millisecond tick behind polling and time limits,
// while the pinned seconds, which decide when a row is due, move only through SetTestNowSeconds.
class ApQueueTest : public ApTest {
  protected:
    // The body can be "{}" because these tests look only at the delivery. Tries and next are left
    // to the table's defaults, both 0, so a new row is due at once.
    int64_t Queue(const std::string& inbox) {
        EXPECT_TRUE(ExecSql("INSERT INTO ap_queue(inbox, slug, body) VALUES(:i, 'general', '{}')",
                            {{":i", inbox}}));
        return LastInsertId();
    }
    // Gives the tries and the seconds from kNow to the next try, as in "1 60" after one failure.
    // An untried row has next 0 and so shows minus kNow, and a deleted row gives an empty string.
    std::string Row(int64_t id) {
        return QueryText("SELECT tries || ' ' || (next - " + std::to_string(kNow) +
                         ") FROM ap_queue WHERE id = " + std::to_string(id));
    }
};

TEST_F(ApQueueTest, DeliveriesTakeFourPlacesAndAnswersSettleThem) {
    AddArea("General");
    int64_t ids[6];
    // Six rows for four places, each with its own host so that the URLs show which were picked.
    for (int i = 0; i < 6; ++i) ids[i] = Queue("https://r" + std::to_string(i) + ".example/inbox");
    PumpActivityPub();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0]->method, "POST");
    EXPECT_EQ(sent[0]->url, "https://r0.example/inbox");
    // The slug in the row decides whose key signs the request.
    EXPECT_THAT(sent[0]->headers,
                Contains(HasSubstr("keyId=\"https://bbs.example.org/ap/a/general#main-key\"")));
    End(sent[0], 202);
    End(sent[1], 500);
    End(sent[2], 0);  // no connection
    Advance(1000);
    PumpActivityPub();  // answers taken; no new poll before 2 s
    EXPECT_EQ(sent.size(), 4u);
    // A 202 removes the row, while a 500 and a missing connection both count as a failed try and
    // wait 60 s.
    EXPECT_EQ(Row(ids[0]), "");
    EXPECT_EQ(Row(ids[1]), "1 60");
    EXPECT_EQ(Row(ids[2]), "1 60");
    Advance(1000);
    PumpActivityPub();  // 3 places free: the two rows never tried, not the one in flight
    // Four earlier requests plus two. Row 3 is still unanswered and keeps its place, and rows 1
    // and 2 aren't due yet, so one place stays empty.
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[4]->url, "https://r4.example/inbox");
    EXPECT_EQ(sent[5]->url, "https://r5.example/inbox");
}

TEST_F(ApQueueTest, RetryScheduleAndTheTwelfthFailure) {
    const int64_t id = Queue("https://r.example/inbox");
    int64_t now = kNow;
    // Each wait is twice the one before: 60 s after the first failure, 60 * 1024 = 61440 s after
    // the eleventh. The twelfth has no entry because the row is then deleted.
    const int64_t waits[] = {60, 120, 240, 480, 960, 1920, 3840, 7680, 15360, 30720, 61440};
    for (int attempt = 0; attempt < 12; ++attempt) {
        // The queue is polled only when this much tick time has passed, so without it the pump
        // would send nothing.
        Advance(kPollEveryMs);
        PumpActivityPub();
        ASSERT_EQ(sent.size(), static_cast<size_t>(attempt + 1));
        End(sent.back(), 404);
        PumpActivityPub();
        // After the twelfth failure there is no row left to read, and waits[11] would be past the
        // end of the array.
        if (attempt == 11) break;
        EXPECT_EQ(QueryInt("SELECT tries FROM ap_queue WHERE id = " + std::to_string(id)),
                  attempt + 1);
        EXPECT_EQ(QueryInt("SELECT next FROM ap_queue WHERE id = " + std::to_string(id)) - now,
                  waits[attempt]);
        // Not due a second early.
        SetTestNowSeconds(now + waits[attempt] - 1);
        // Lets a poll really happen; otherwise an unchanged count would prove nothing about the
        // due time.
        Advance(kPollEveryMs);
        PumpActivityPub();
        EXPECT_EQ(sent.size(), static_cast<size_t>(attempt + 1));
        now += waits[attempt];
        // Now exactly due, so the next round's pump must send it again.
        SetTestNowSeconds(now);
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 0);
}

TEST_F(ApQueueTest, ADeliveryThatNeverEndsIsAFailedTryAfterAMinute) {
    const int64_t id = Queue("https://slow.example/inbox");
    PumpActivityPub();
    ASSERT_EQ(sent.size(), 1u);
    // Exactly at the limit the delivery still runs and its row is untouched; one millisecond more
    // ends it.
    Advance(kDeliveryLimitMs);
    PumpActivityPub();
    EXPECT_EQ(Row(id), "0 -" + std::to_string(kNow));
    Advance(1);
    PumpActivityPub();
    EXPECT_TRUE(sent[0]->cancelled);
    // Counted like any other failure, with the same first wait of 60 s.
    EXPECT_EQ(Row(id), "1 60");
}

TEST_F(ApQueueTest, UnknownSendersKeysAreFetchedSignedThenChecked) {
    const int64_t area = AddArea("General");
    const std::string bob = "https://bob.example/users/bob";
    const std::string follow = "{\"type\":\"Follow\",\"actor\":\"" + bob +
                               "\",\"object\":\"https://bbs.example.org/ap/a/general\"}";
    // Bob isn't cached, so the signature can't be checked until his key has been fetched.
    WaitingActivities.push_back(Signed(follow, bob + "#main-key"));
    WaitingActivities.back().arrived = tick;
    WaitingActivities.push_back(Signed(follow, bob + "#main-key"));
    WaitingActivities.back().arrived = tick;
    PumpActivityPub();
    ASSERT_EQ(sent.size(), 2u);  // each activity its own fetch
    EXPECT_EQ(sent[0]->method, "GET");
    // The actor's address is the key id without its "#main-key" part.
    EXPECT_EQ(sent[0]->url, bob);
    EXPECT_THAT(sent[0]->headers,
                Contains(HasSubstr("keyId=\"https://bbs.example.org/ap/a/general#main-key\"")));
    // Bob's document carries the board's own public key, since that is the one the test's
    // signatures check against. QuoteJson is needed for the line breaks in the PEM text.
    const std::string doc = "{\"id\":\"" + bob + "\",\"inbox\":\"" + bob +
                            "/inbox\",\"preferredUsername\":\"bob\",\"publicKey\":{"
                            "\"publicKeyPem\":" +
                            QuoteJson(ApSettings.publicPem) + "}}";
    End(sent[0], 200, doc);
    // The second fetch fails, yet neither activity may be left waiting, and the good answer alone
    // is enough for the follow to be stored.
    End(sent[1], 410);
    PumpActivityPub();
    EXPECT_TRUE(WaitingActivities.empty());
    EXPECT_EQ(QueryText("SELECT inbox FROM ap_followers WHERE area = " + std::to_string(area)),
              bob + "/inbox");
    EXPECT_THAT(Logged(), Contains("activitypub: bob@bob.example follows General"));

    // A fetch that fails leaves the key unknown; one that never ends is dropped after 60 s.
    WaitingActivities.push_back(Signed(follow, "https://c.example/u/c#k"));
    WaitingActivities.back().arrived = tick;
    WaitingActivities.push_back(Signed(follow, "https://d.example/u/d#k"));
    WaitingActivities.back().arrived = tick;
    PumpActivityPub();
    ASSERT_EQ(sent.size(), 4u);
    End(sent[2], 404);
    // One pump then deals with both: the 404 already given for the first key, and the second
    // fetch, now past its limit.
    Advance(kKeyFetchLimitMs + 1);
    PumpActivityPub();
    EXPECT_THAT(Logged(),
                Contains("activitypub: couldn't get the key https://c.example/u/c#k (404)"));
    EXPECT_TRUE(sent[3]->cancelled);
    EXPECT_TRUE(WaitingActivities.empty());

    // A cached sender whose signature doesn't check out.
    WaitingActivity forged = Signed(follow, bob + "#main-key");
    // Changed after signing, so the signature no longer fits the body. Bob's key is cached by now,
    // and no fetch is needed.
    forged.body += " ";
    WaitingActivities.push_back(forged);
    PumpActivityPub();
    EXPECT_THAT(Logged(), Contains("activitypub: an activity from " + bob +
                                   " wasn't signed by them: dropped"));
}

TEST_F(ApQueueTest, OffDoesNothing) {
    // An ini without [activitypub]: off, no key made, the tables there all the same.
    const std::string ini = (dir / "orvik.ini").string();
    ASSERT_TRUE(WriteWholeFile(ini, "[system]\r\nname = Quiet\r\n"));
    BoardSettings.iniPath = ini;
    // Points the board at the test's directory, so a key file, if one were made, would show up
    // where the check below looks.
    BoardSettings.data_dir = dir.string() + "/";
    // Dropped first so that the count further down works only if loading the settings creates the
    // table again.
    ASSERT_TRUE(ExecSql("DROP TABLE ap_queue"));
    LoadActivityPubConfig();
    EXPECT_FALSE(ActivityPubOn());
    EXPECT_FALSE(PathExists(dir.string() + "/ap-key.pem"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ap_queue"), 0);
    // A row that is due at once: with the service on, this pump would send it.
    Queue("https://r.example/inbox");
    PumpActivityPub();
    EXPECT_TRUE(sent.empty());
}

}  // namespace
