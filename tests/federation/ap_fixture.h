// A message base with ActivityPub on for the domain bbs.example.org over https: the tables made,
// a signing key (made once for the whole test run), the queue and waiting list empty, requests
// caught by a hook instead of going out, and both clocks pinned.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../messages/message_fixture.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_queue.h"
#include "federation/activitypub_signing.h"
#include "platform/http_client.h"

inline const std::string& TestApKeyPem() {
    static const std::string pem = MakeRsaPrivatePem(2048);
    return pem;
}

class ApTest : public MessageBaseTest {
  protected:
    static constexpr const char* kBase = "https://bbs.example.org";
    std::vector<HttpRequestHandle> sent;  // every request started, in order
    int64_t tick = 1000000;

    void SetUp() override {
        MessageBaseTest::SetUp();
        ResetActivityPubForTests();
        ResetActivityPubQueueForTests();
        CreateActivityPubTables();
        ApSettings.domain = "bbs.example.org";
        ApSettings.privatePem = TestApKeyPem();
        ApSettings.key = RsaPrivateKeyOfPem(TestApKeyPem());
        ApSettings.publicPem = RsaPublicPem(ApSettings.key);
        SetHttpStartHookForTests([this](const HttpRequestHandle& r) { sent.push_back(r); });
        SetTestTickMs(tick);
    }
    void TearDown() override {
        ResetActivityPubQueueForTests();
        SetHttpStartHookForTests(nullptr);
        ResetActivityPubForTests();
        SetTestTickMs(-1);
        MessageBaseTest::TearDown();
    }
    void Advance(int64_t ms) { SetTestTickMs(tick += ms); }
    static void End(const HttpRequestHandle& r, long status, const std::string& answer = "") {
        r->status = status;
        r->answer = answer;
        r->state = static_cast<int>(status ? HttpRequestState::Finished : HttpRequestState::Failed);
    }
    // A request head as it reaches the board, from a signed request of ours.
    static std::string HeadOf(const SignedRequest& r) {
        std::string head = r.method + " " + r.target + " HTTP/1.1";
        for (const std::string& h : r.headers) head += "\r\n" + h;
        return head;
    }
    // A signed inbox POST of the body by the key id, as a waiting activity.
    WaitingActivity Signed(const std::string& body, const std::string& keyId) {
        SignedRequest r =
            BuildSignedRequest(std::string(kBase) + "/ap/inbox", body, keyId, HttpDateNow());
        WaitingActivity a;
        a.head = HeadOf(r);
        a.body = body;
        a.keyId = keyId;
        return a;
    }
    // A remote actor cached with the board's own test key.
    void CacheActor(const std::string& id, const std::string& name,
                    const std::string& shared = "") {
        ASSERT_TRUE(ExecSql("INSERT OR REPLACE INTO ap_actors VALUES(:id, :i, :s, :p, :n, 0)",
                            {{":id", id},
                             {":i", id + "/inbox"},
                             {":s", shared},
                             {":p", ApSettings.publicPem},
                             {":n", name}}));
    }
};
