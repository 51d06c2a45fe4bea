// SSH user authentication with the board's own accounts: a real handle proves itself with its
// password or an ed25519 key of its sshkeys rows; the reserved names and names that are no
// handle pass by any method and meet the login screen. At most 30 requests and 6 failures.
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "terminal/bans.h"
#include "terminal/ssh_keys.h"
#include "terminal/ssh_session.h"

namespace {

// Requests 1 to 30 are handled; the 31st gets the disconnect. Requests that cost no failure, such
// as key offers, count here too.
constexpr int64_t kMaxRequests = 30;
constexpr int64_t kMaxFailures = 6;
// Counted in code points, not bytes.
constexpr size_t kMaxNameChars = 20;

// The comparison ignores ASCII case, so "Guest" and "GUEST" are both reserved. An empty name
// counts as reserved too, which covers a name of spaces only once CutName has trimmed it.
bool IsReservedName(const std::string& name) {
    const std::string upper = UpperAscii(name);
    return upper.empty() || upper == "NEW" || upper == "GUEST" || upper == "BBS" ||
           upper == "ORVIK";
}

// Decoding before the cut keeps a multi-byte character whole: 25 two-byte letters become 20
// letters, 40 bytes.
std::string CutName(const std::string& raw) {
    std::u32string chars = DecodeUtf8(TrimSpaces(raw));
    if (chars.size() > kMaxNameChars) chars.resize(kMaxNameChars);
    return ToUtf8(chars);
}

// The key column holds the Base64 of the whole wire blob, type name included, so rows must be
// written in that same form to match.
bool IsListedKey(int64_t userId, const std::string& blob) {
    return QueryInt("SELECT COUNT(*) FROM sshkeys WHERE user = :u AND key = :k",
                    {{":u", userId}, {":k", Base64Encode(blob)}}) > 0;
}

// kFailure refuses without using up a try, kCountedFailure uses one, and kAnswered means that the
// reply has gone out already or will come from the password check's callback.
enum class Verdict { kSuccess, kFailure, kCountedFailure, kAnswered };

// A wrong password counts twice: here against the address, and through the returned verdict
// against this session.
Verdict WrongPassword(SshSession& session) {
    LogLine("ssh: wrong password for " + session.userName + " from " + session.address);
    CountAddressFailure(session.address);
    return Verdict::kCountedFailure;
}

Verdict PasswordMethod(SshSession& session, SshReader& reader) {
    // The flag comes before the password on the wire, so it has to be read to reach it; its value
    // is not used.
    GetSshBool(reader);
    const std::string password = GetSshText(reader);
    if (reader.error || password.empty()) return WrongPassword(session);
    StartSshPasswordCheck(session, session.userId, password);
    return Verdict::kAnswered;  // the check's answer replies
}

// Replies to a request by its verdict: success, or failure with the methods left, and the
// disconnect after too many failures.
void AnswerUserAuth(SshSession& session, Verdict verdict) {
    if (verdict == Verdict::kAnswered) return;
    if (verdict == Verdict::kSuccess) {
        session.authenticated = true;
        SendSshMessage(session, kSshUserAuthSuccess, -1);
        return;
    }
    // The sixth counted failure gets the disconnect in place of a failure reply.
    if (verdict == Verdict::kCountedFailure) ++session.failures;
    if (session.failures >= kMaxFailures) {
        SendSshDisconnect(session, 14, "Too many tries");
        return;
    }
    ByteBuffer out;
    PutByte(out, kSshUserAuthFailure);
    PutSshText(out, "publickey,password");
    // Partial success is false: no method counts as one step of several.
    PutByte(out, 0);
    SendSshPayload(session, out);
}

Verdict PublicKeyMethod(SshSession& session, SshReader& reader, const uint8_t* payload) {
    const bool hasSignature = GetSshBool(reader);
    const std::string algorithm = GetSshText(reader);
    const std::string blob = GetSshString(reader);
    // The client's signature covers the request up to the end of the key blob, so the position
    // must be taken before the signature is read.
    const size_t signedEnd = reader.position;
    const bool known = !reader.error && algorithm == "ssh-ed25519" && IsEd25519KeyBlob(blob) &&
                       IsListedKey(session.userId, blob);
    if (!hasSignature) {
        // A client may offer several keys in turn without signing, so an unlisted one costs no
        // try.
        if (!known) return Verdict::kFailure;
        ByteBuffer out;
        PutByte(out, kSshUserAuthPkOk);
        PutSshText(out, algorithm);
        PutSshString(out, blob);
        SendSshPayload(session, out);
        return Verdict::kAnswered;
    }
    if (!known) return Verdict::kCountedFailure;
    const std::string sigBlob = GetSshString(reader);
    SshReader sig =
        MakeSshReader(reinterpret_cast<const uint8_t*>(sigBlob.data()), sigBlob.size(), 0);
    const std::string sigType = GetSshText(sig);
    const std::string signature = GetSshString(sig);
    if (reader.error || sig.error || sigType != "ssh-ed25519" || signature.size() != 64)
        return Verdict::kCountedFailure;
    ByteBuffer data;
    // The signed data is the session id with its length, then the request's own bytes without one.
    // The session id ties the signature to this connection, so it can't be replayed on another.
    PutSshString(data, session.sessionId);
    PutBytes(data, payload, static_cast<int64_t>(signedEnd));
    // The raw public key is the last 32 bytes of the blob, after the type name and the lengths;
    // IsEd25519KeyBlob has checked the blob by then.
    if (!Ed25519Verify(std::string_view(blob).substr(blob.size() - 32), data.View(), signature))
        return Verdict::kCountedFailure;
    LogLine("ssh: " + session.userName + " logged in with a key from " + session.address);
    return Verdict::kSuccess;
}

}  // namespace

void StartSshPasswordCheck(SshSession& session, int64_t userId, const std::string& password) {
    session.authPending = true;
    // The callback captures the connection id by value, never the session, which may be freed
    // before the answer comes.
    const Connection connection = session.connection;
    StartLoginPasswordCheck(userId, password, session.address, [connection](bool ok, bool) {
        // The session may have gone while bcrypt ran; connection ids are never reused.
        SshSession* s = SshSessionOf(connection);
        if (s == nullptr || !s->authPending) return;
        s->authPending = false;
        AnswerUserAuth(*s, ok ? Verdict::kSuccess : WrongPassword(*s));
    });
}

void HandleUserAuthRequest(SshSession& session, SshReader& reader) {
    const std::string name = GetSshText(reader);
    const std::string service = GetSshText(reader);
    const std::string method = GetSshText(reader);
    // While a password check runs, further requests are dropped without a reply and without being
    // counted, so only one check per session is under way.
    if (session.authenticated || session.authPending) return;
    if (++session.requests >= kMaxRequests + 1) {
        SendSshDisconnect(session, 14, "Too many tries");
        return;
    }
    if (reader.error || service != "ssh-connection") {
        SendSshDisconnect(session, 7, "Unknown service");
        return;
    }
    // Each request may name another user, so name and id are set anew every time; the counts of
    // requests and failures stay with the session.
    session.userName = CutName(name);
    session.userId = IsReservedName(session.userName) ? 0 : UserIdByHandle(session.userName);
    Verdict verdict = Verdict::kFailure;
    // Id 0 stands for a reserved name or one without an account; StartSshNode then sets no
    // autoLogin.
    if (session.userId == 0)
        verdict = Verdict::kSuccess;
    else if (method == "password")
        verdict = PasswordMethod(session, reader);
    else if (method == "publickey")
        verdict = PublicKeyMethod(session, reader, reader.bytes);
    AnswerUserAuth(session, verdict);
}
