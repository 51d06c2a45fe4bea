// HTTP signatures (the draft-cavage form, "rsa-sha256") with the Digest header: signing the
// board's outgoing requests and checking incoming ones. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http_client.h"

struct WaitingActivity;

// The IMF-fixdate form of the current UTC time ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string HttpDateNow();
// The same of Unix seconds.
std::string HttpDateOf(int64_t unixSeconds);
// Unix seconds of an IMF-fixdate text; -1 when it is not one.
int64_t ParseHttpDate(const std::string& text);
// "SHA-256=" + Base64 of the SHA-256 digest of the body.
std::string DigestHeaderValue(const std::string& body);
// Base64 of the bytes a hex text spells; empty when it is not hex.
std::string HexToBase64(const std::string& hex);
// Base64 of the board key's signature over the text; empty without a key.
std::string SignRsaSha256(const std::string& text);

// What a signed request carries: the header lines and, for tests, the signing string.
struct SignedRequest {
    std::string method, host, target, signingString;
    std::vector<std::string> headers;  // "Name: value", Host first
};
SignedRequest BuildSignedRequest(const std::string& url, const std::string& body,
                                 const std::string& keyId, const std::string& date);
// Starts the signed GET (empty body) or POST.
HttpRequestHandle StartSignedRequest(const std::string& url, const std::string& body,
                                     const std::string& keyId);

// The value of a header of a raw request head; name in lower case; "" when absent.
std::string RequestHeaderValue(const std::string& head, const std::string& name);
// The value of name="value" in a Signature header; "" when absent.
std::string SignatureParam(const std::string& signature, const std::string& name);
// The signing string of a received request for its header list.
std::string ReceivedSigningString(const std::string& head, const std::string& headerList);
// True when the activity is signed by the key in the PEM (SubjectPublicKeyInfo or PKCS#1),
// its Digest matches its body, and the signature covers (request-target), host, date and
// digest with a Date within 12 hours of now.
bool VerifyHttpSignature(const WaitingActivity& activity, const std::string& pem);
