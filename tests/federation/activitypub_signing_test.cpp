// HTTP signatures: the signing strings the board sends, the header readers, and the checks of
// received requests (digest, signed header list, date, the key itself).
#include "federation/activitypub_signing.h"

#include <gmock/gmock.h>

#include "ap_fixture.h"
#include "core/version.h"
#include "platform/files.h"
#include "support/e2e.h"

namespace {

class ApSigningTest : public ApTest {};

constexpr const char* kDate = "Tue, 07 Jun 2026 20:51:35 GMT";

// The three URLs cover a port, which stays in the host; a query, which stays in the target; a
// fragment, which is dropped; and a missing path, which becomes "/". A body adds the digest line
// and its entry in the header list.
TEST_F(ApSigningTest, SigningStringsOfGetAndPost) {
    struct Case {
        std::string url, body, method, host, signing, headers;
    } cases[] = {
        {"https://remote.example:8443/users/ann?page=2#main-key", "", "GET", "remote.example:8443",
         std::string("(request-target): get /users/ann?page=2\nhost: remote.example:8443\ndate: ") +
             kDate,
         "(request-target) host date"},
        {"https://remote.example/inbox", "{\"a\":1}", "POST", "remote.example",
         std::string("(request-target): post /inbox\nhost: remote.example\ndate: ") + kDate +
             "\ndigest: " + DigestHeaderValue("{\"a\":1}"),
         "(request-target) host date digest"},
        {"https://remote.example", "", "GET", "remote.example",
         std::string("(request-target): get /\nhost: remote.example\ndate: ") + kDate,
         "(request-target) host date"},
    };
    for (const Case& c : cases) {
        SignedRequest r =
            BuildSignedRequest(c.url, c.body, "https://bbs.example.org/ap/a/g#main-key", kDate);
        EXPECT_EQ(r.method, c.method) << c.url;
        EXPECT_EQ(r.host, c.host) << c.url;
        EXPECT_EQ(r.signingString, c.signing) << c.url;
        // HeadOf puts a request line above the headers, so the reader meant for received requests
        // can check what the board sends.
        std::string head = HeadOf(r);
        EXPECT_EQ(RequestHeaderValue(head, "host"), c.host);
        EXPECT_EQ(RequestHeaderValue(head, "user-agent"),
                  std::string("Orvik/") + kSoftwareVersion + " (+https://bbs.example.org/)");
        std::string sig = RequestHeaderValue(head, "signature");
        // Matched up to the opening quote of the signature, since what follows depends on the key
        // made for this run.
        EXPECT_THAT(sig, ::testing::StartsWith(
                             "keyId=\"https://bbs.example.org/ap/a/g#main-key\",algorithm=\"rsa-"
                             "sha256\",headers=\"" +
                             c.headers + "\",signature=\""));
        // A header that isn't there reads as "", so this also shows that the GETs carry no digest.
        EXPECT_EQ(RequestHeaderValue(head, "digest"),
                  c.body.empty() ? "" : DigestHeaderValue(c.body));
    }
}

TEST_F(ApSigningTest, DigestDateAndHex) {
    EXPECT_EQ(DigestHeaderValue(""), "SHA-256=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(HexToBase64("e3b0c442"), "47DEQg==");
    EXPECT_EQ(HexToBase64("zz"), "");
    EXPECT_EQ(HttpDateOf(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    // The older form with dashes and a two-digit year is refused. Failure is -1 because 0 is
    // itself a time, the start of 1970.
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), -1);
    EXPECT_EQ(ParseHttpDate(""), -1);
}

TEST_F(ApSigningTest, HeaderAndParameterReaders) {
    const std::string head =
        "POST /ap/inbox HTTP/1.1\r\nHost: a.example\r\n  Content-TYPE :  text/x \r\n"
        "X-Empty:\r\nhost: second\r\nNoColon\r\nSignature: keyId=\"k#1\",headers=\"date\"";
    // Header names match in any case and the first of two equal names counts; an absent header and
    // an empty one both read as "".
    struct Case {
        std::string name, value;
    } headers[] = {{"host", "a.example"}, {"content-type", "text/x"},      {"x-empty", ""},
                   {"noColon", ""},       {"post /ap/inbox http/1.1", ""}, {"missing", ""}};
    for (const Case& c : headers) EXPECT_EQ(RequestHeaderValue(head, c.name), c.value) << c.name;
    const std::string sig = RequestHeaderValue(head, "signature");
    // Unlike header names, parameter names must match in case: "keyId" is found and "keyid" isn't.
    Case params[] = {{"keyId", "k#1"}, {"headers", "date"}, {"keyid", ""}, {"signature", ""}};
    for (const Case& c : params) EXPECT_EQ(SignatureParam(sig, c.name), c.value) << c.name;
    EXPECT_EQ(SignatureParam("keyId=\"open", "keyId"), "");
}

TEST_F(ApSigningTest, ReceivedSigningStringUsesTheRequestAsReceived) {
    const std::string head =
        "POST /ap/a/general/inbox?x=1 HTTP/1.1\r\nHost: bbs.example.org:8080\r\nDate: D";
    // The method and the listed names come out in lower case, the values as received. A listed
    // header that the request lacks still gives its line, here "digest: " with nothing after it.
    EXPECT_EQ(ReceivedSigningString(head, "(request-target) Host date digest"),
              "(request-target): post /ap/a/general/inbox?x=1\nhost: bbs.example.org:8080\n"
              "date: D\ndigest: ");
}

TEST_F(ApSigningTest, VerificationAcceptsOnlyWholeFreshSignatures) {
    const std::string body = "{\"type\":\"Follow\"}";
    const std::string pem = ApSettings.publicPem;
    WaitingActivity good = Signed(body, "https://r.example/u#k");
    EXPECT_TRUE(VerifyHttpSignature(good, pem));

    // The same key as PKCS#1 is taken too.
    const std::string pemFile = (dir / "pub.pem").string();
    ASSERT_TRUE(WriteWholeFile(pemFile, pem));
    std::string pkcs1 =
        ShellOutput("openssl rsa -pubin -in " + pemFile + " -RSAPublicKey_out 2>/dev/null");
    ASSERT_NE(pkcs1.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
    EXPECT_TRUE(VerifyHttpSignature(good, pkcs1));

    // Only the body changes: the head still carries the old digest, which no longer fits it.
    WaitingActivity changed = good;
    changed.body = "{\"type\":\"Undo\"}";
    EXPECT_FALSE(VerifyHttpSignature(changed, pem));

    WaitingActivity otherKey = good;
    std::string otherPem = RsaPublicPem(RsaPrivateKeyOfPem(MakeRsaPrivatePem(2048)));
    EXPECT_FALSE(VerifyHttpSignature(otherKey, otherPem));
    EXPECT_FALSE(VerifyHttpSignature(good, "not a key"));

    // A request of 13 hours ago (or ahead) is a replay.
    for (int64_t shift : {-13 * 3600, 13 * 3600}) {
        // The clock is moved for the signing alone, so the Date is part of a genuine signature and
        // 13 hours off when checked at kNow.
        SetTestNowSeconds(kNow + shift);
        WaitingActivity old = Signed(body, "https://r.example/u#k");
        SetTestNowSeconds(kNow);
        EXPECT_FALSE(VerifyHttpSignature(old, pem)) << shift;
    }
    // Eleven hours pass and thirteen don't, so the limit lies between.
    SetTestNowSeconds(kNow - 11 * 3600);
    WaitingActivity recent = Signed(body, "https://r.example/u#k");
    SetTestNowSeconds(kNow);
    EXPECT_TRUE(VerifyHttpSignature(recent, pem));

    // Header lists that leave out what ties the signature to this request.
    for (const char* list :
         {"(request-target) date digest", "(request-target) host date", "", "host date digest"}) {
        // In turn the list lacks the host, the digest, the whole headers parameter and the request
        // target.
        WaitingActivity a = good;
        const std::string sig = RequestHeaderValue(a.head, "signature");
        std::string changedSig = sig;
        size_t at = changedSig.find("headers=\"");
        size_t end = changedSig.find('"', at + 9);
        // The 9 is the length of headers=" and the replaced stretch runs through the closing
        // quote; for the empty list the parameter itself goes.
        changedSig.replace(at, end - at + 1, *list ? std::string("headers=\"") + list + "\"" : "");
        size_t s = a.head.find(sig);
        a.head.replace(s, sig.size(), changedSig);
        EXPECT_FALSE(VerifyHttpSignature(a, pem)) << list;
    }
}

}  // namespace
