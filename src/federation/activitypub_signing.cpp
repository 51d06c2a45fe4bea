// Signing and checking HTTP signatures; see activitypub_signing.h.
#include "federation/activitypub_signing.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "core/text.h"
#include "core/version.h"
#include "federation/activitypub_keys.h"
#include "federation/activitypub_queue.h"
#include "platform/clock.h"
#include "platform/crypto.h"

namespace {

// Signs outgoing requests and checks the signatures of received ones, in the HTTP Signature header
// form with RSA and SHA-256. Both sides build the same text, one "name: value" line per signed
// header: BuildSignedRequest from the values it sends, ReceivedSigningString from the stored
// request head. VerifyHttpSignature adds the rules on the digest, the signed names and the Date's
// age. Signing uses ApSettings.key, so the key has to be loaded first. The day and month names are
// spelled out here because HTTP dates are English whatever the locale; the days start at Sunday to
// match tm_wday.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// A replayed request is refused once its Date is further than this from now.
constexpr int64_t kDateSlackSeconds = 12 * 3600;
// An RSA signature is as long as its key's modulus, so this admits keys up to 8192 bits.
constexpr size_t kMaxSignatureBytes = 1024;
constexpr size_t kKeyCacheMax = 256;

// host[:port] and /path[?query] of an http(s) URL.
void SplitUrl(const std::string& url, std::string& host, std::string& target) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t slash = url.find_first_of("/?#", start);
    host = url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    size_t at = host.rfind('@');
    // The user part goes, but the port stays, as the Host header carries it.
    if (at != std::string::npos) host = host.substr(at + 1);
    std::string rest = slash == std::string::npos ? "" : url.substr(slash);
    size_t hash = rest.find('#');
    // A fragment is never sent to a server, so it mustn't be signed either. It is cut before the
    // slash is added: "#main-key" without a path becomes "" and then "/", and "?x=1" becomes
    // "/?x=1".
    if (hash != std::string::npos) rest.resize(hash);
    if (rest.empty() || rest[0] != '/') rest = "/" + rest;
    target = rest;
}

// OpenSSL 3 takes about a millisecond to read a PEM key, several times the check itself, so
// the keys of recent senders are kept read.
const RsaKey& CachedPublicKey(const std::string& pem) {
    // Keyed by the PEM text itself, so a sender with a new key gets a new entry and an old one
    // can't be used for it by mistake. A PEM that can't be read is remembered too.
    static std::map<std::string, RsaKey> keys;
    auto it = keys.find(pem);
    if (it != keys.end()) return it->second;
    // The whole cache is emptied when full, which ends the life of references handed out before;
    // use the result at once and don't keep it.
    if (keys.size() >= kKeyCacheMax) keys.clear();
    return keys.emplace(pem, RsaPublicKeyOfPem(pem)).first->second;
}

}  // namespace

std::string HttpDateOf(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    tm u{};
    gmtime_r(&t, &u);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[u.tm_wday],
                  u.tm_mday, kMonths[u.tm_mon], u.tm_year + 1900, u.tm_hour, u.tm_min, u.tm_sec);
    return buf;
}

std::string HttpDateNow() {
    // NowSeconds is local time, while an HTTP date is in GMT.
    return HttpDateOf(LocalToUtcSeconds(NowSeconds()));
}

int64_t ParseHttpDate(const std::string& text) {
    // Each buffer has room for the three characters that %3s may store and the closing null.
    char day[4] = {}, month[4] = {};
    int d = 0, y = 0, h = 0, mi = 0, s = 0;
    char zone[4] = {};
    // All eight fields must be there, and only GMT is taken. The day name is read but not compared
    // with the date.
    if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", day, &d, month, &y, &h, &mi, &s,
                    zone) != 8 ||
        std::strcmp(zone, "GMT") != 0)
        return -1;
    int m = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, kMonths[i]) == 0) m = i;
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (m < 0 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return -1;
    tm u{};
    u.tm_year = y - 1900;
    u.tm_mon = m;
    u.tm_mday = d;
    u.tm_hour = h;
    u.tm_min = mi;
    u.tm_sec = s;
    return static_cast<int64_t>(timegm(&u));
}

std::string DigestHeaderValue(const std::string& body) {
    return "SHA-256=" + Base64Encode(Sha256(body));
}

std::string HexToBase64(const std::string& hex) {
    // Each pair of digits becomes one byte: "4869" gives the bytes "Hi" and so "SGk=". An odd
    // length or a pair that can't be read gives "" and no partial result.
    if (hex.size() % 2) return {};
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &v) != 1) return {};
        bytes += static_cast<char>(v);
    }
    return Base64Encode(bytes);
}

std::string SignRsaSha256(const std::string& text) {
    return Base64Encode(RsaSha256Sign(ApSettings.key, text));
}

SignedRequest BuildSignedRequest(const std::string& url, const std::string& body,
                                 const std::string& keyId, const std::string& date) {
    SignedRequest r;
    SplitUrl(url, r.host, r.target);
    // Host and Date are set here, not left to the HTTP client, because the signature covers
    // exactly these values.
    r.headers = {"Host: " + r.host, "Date: " + date, "Accept: application/activity+json",
                 std::string("User-Agent: Orvik/") + kSoftwareVersion + " (+" + ApBaseUrl() + "/)"};
    std::string headerList;
    // The body alone decides the method: with one it is a POST and its digest is signed as well,
    // without one a GET.
    if (!body.empty()) {
        r.method = "POST";
        const std::string digest = DigestHeaderValue(body);
        r.headers.push_back("Content-Type: application/activity+json");
        r.headers.push_back("Digest: " + digest);
        // The lines must stand in the order of headerList below, since the receiver rebuilds the
        // text from that list. A header added to one has to be added to the other.
        r.signingString = "(request-target): post " + r.target + "\nhost: " + r.host +
                          "\ndate: " + date + "\ndigest: " + digest;
        headerList = "(request-target) host date digest";
    } else {
        r.method = "GET";
        r.signingString =
            "(request-target): get " + r.target + "\nhost: " + r.host + "\ndate: " + date;
        headerList = "(request-target) host date";
    }
    r.headers.push_back("Signature: keyId=\"" + keyId + "\",algorithm=\"rsa-sha256\",headers=\"" +
                        headerList + "\",signature=\"" + SignRsaSha256(r.signingString) + "\"");
    return r;
}

HttpRequestHandle StartSignedRequest(const std::string& url, const std::string& body,
                                     const std::string& keyId) {
    SignedRequest r = BuildSignedRequest(url, body, keyId, HttpDateNow());
    return StartHttpRequest(r.method, url, body, r.headers);
}

std::string RequestHeaderValue(const std::string& head, const std::string& name) {
    // Starting at the first line end skips the request line. The name must be given in lower case,
    // as only the header's side is lowered; the first match counts, and a missing header reads the
    // same as an empty one.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos) {
        pos += 2;
        size_t end = head.find("\r\n", pos);
        std::string line = head.substr(pos, end == std::string::npos ? end : end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos && LowerAscii(TrimSpaces(line.substr(0, colon))) == name)
            return TrimSpaces(line.substr(colon + 1));
        pos = end;
    }
    return "";
}

std::string SignatureParam(const std::string& signature, const std::string& name) {
    size_t at = signature.find(name + "=\"");
    if (at == std::string::npos) return "";
    // The 2 steps over the equals sign and the opening quote: for keyId found at 0 the value
    // starts at 7.
    size_t start = at + name.size() + 2;
    size_t end = signature.find('"', start);
    if (end == std::string::npos) return "";
    return signature.substr(start, end - start);
}

std::string ReceivedSigningString(const std::string& head, const std::string& headerList) {
    std::string requestLine = head.substr(0, head.find("\r\n"));
    std::vector<std::string> fields = SplitAt(requestLine, ' ');
    std::string method = LowerAscii(fields[0]);
    std::string target = fields.size() > 1 ? fields[1] : "";
    std::string out;
    bool first = true;
    // Follows the signer's order and puts the newline between lines, not after the last: "host
    // date" gives the host line, a newline and the date line. One character more or less and the
    // check fails.
    for (const std::string& raw : SplitAt(headerList, ' ')) {
        const std::string name = LowerAscii(raw);
        if (!first) out += '\n';
        first = false;
        if (name == "(request-target)")
            out += "(request-target): " + method + " " + target;
        else
            out += name + ": " + RequestHeaderValue(head, name);
    }
    return out;
}

bool VerifyHttpSignature(const WaitingActivity& activity, const std::string& pem) {
    const std::string signature = RequestHeaderValue(activity.head, "signature");
    std::string headerList = SignatureParam(signature, "headers");
    // Without a list only the date counts as signed, which then fails the test for the four names
    // below.
    if (headerList.empty()) headerList = "date";
    const std::string digest = RequestHeaderValue(activity.head, "digest");
    // The signature covers the Digest header, not the body, so this comparison is what ties the
    // body to it. The text must match exactly, so a header with another algorithm or several
    // digests is refused.
    if (digest.empty() || digest != DigestHeaderValue(activity.body)) return false;
    // Without these signed, and a fresh Date, a captured request could be sent again.
    bool named[4] = {};
    const char* const needed[] = {"(request-target)", "host", "date", "digest"};
    for (const std::string& name : SplitAt(LowerAscii(headerList), ' '))
        for (int i = 0; i < 4; ++i)
            if (name == needed[i]) named[i] = true;
    for (bool n : named)
        if (!n) return false;
    int64_t date = ParseHttpDate(RequestHeaderValue(activity.head, "date"));
    int64_t now = LocalToUtcSeconds(NowSeconds());
    // A Date that can't be read is -1 and fails here as well. The slack runs both ways, 43200
    // seconds before and after now.
    if (date < 0 || date > now + kDateSlackSeconds || date < now - kDateSlackSeconds) return false;
    std::string bytes;
    // Text that decodes to nothing is caught by the test for empty bytes, as is a missing
    // signature parameter.
    Base64Decode(SignatureParam(signature, "signature"), bytes);
    if (bytes.empty() || bytes.size() > kMaxSignatureBytes) return false;
    return RsaSha256Verify(CachedPublicKey(pem), ReceivedSigningString(activity.head, headerList),
                           bytes);
}
