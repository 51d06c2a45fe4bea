// SSH key exchange: the server's KEXINIT, negotiation (the client's order wins), the
// curve25519-sha256 exchange signed with the ssh-ed25519 host key, key derivation and the
// switch to new keys each way. A key exchange started again by the client keeps the session id.
#include <algorithm>

#include "core/log.h"
#include "terminal/ssh_session.h"

namespace {

// Both names stand for the same exchange, so nothing later needs to know which one was picked.
constexpr const char* kKexMethods = "curve25519-sha256,curve25519-sha256@libssh.org";
constexpr const char* kHostKeyMethods = "ssh-ed25519";
constexpr const char* kCiphers = "aes256-ctr,aes128-ctr";
constexpr const char* kMacs = "hmac-sha2-256";

// Returns the number in SSH mpint form, length included. A 32-byte secret whose first byte is 0x80
// or more gets a zero byte in front, giving 4 + 33 = 37 bytes.
std::string MpintOf(std::string_view bigEndian) {
    ByteBuffer b;
    PutMpint(b, reinterpret_cast<const uint8_t*>(bigEndian.data()), bigEndian.size());
    return std::string(b.View());
}

}  // namespace

void SendServerKexInit(SshSession& session) {
    ByteBuffer out;
    PutByte(out, kSshKexInit);
    std::string cookie = RandomBytes(16);
    cookie.resize(16);
    PutBytes(out, cookie.data(), 16);
    // The order is fixed by the protocol: key exchange, host key, then ciphers, MACs, compression
    // and languages, each of these four once per direction.
    for (const char* list :
         {kKexMethods, kHostKeyMethods, kCiphers, kCiphers, kMacs, kMacs, "none", "none", "", ""})
        PutSshText(out, list);
    PutByte(out, 0);
    PutUint32(out, 0);
    // The exact payload is kept because the exchange hash covers it; a single differing byte would
    // make the client reject the signature.
    session.serverKexInit = std::string(out.View());
    session.kexPending = true;
    SendSshPayload(session, out);
}

// Returns the first name in the client's list that the server also has, or an empty string. For a
// client list "aes128-ctr,aes256-ctr" that is aes128-ctr, though the server names aes256-ctr
// first. The added commas make only whole names match.
std::string PickSshAlgorithm(const std::string& clientList, const std::string& serverList) {
    const std::string server = "," + serverList + ",";
    size_t start = 0;
    while (start <= clientList.size()) {
        size_t comma = clientList.find(',', start);
        if (comma == std::string::npos) comma = clientList.size();
        std::string name = clientList.substr(start, comma - start);
        if (!name.empty() && server.find("," + name + ",") != std::string::npos) return name;
        start = comma + 1;
    }
    return {};
}

void HandleKexInit(SshSession& session, const uint8_t* payload, size_t length) {
    session.clientKexInit.assign(reinterpret_cast<const char*>(payload), length);
    // The lists start after the message byte and the 16-byte cookie.
    SshReader reader = MakeSshReader(payload, length, 17);
    if (length < 17) reader.error = true;
    std::string lists[6];
    for (std::string& list : lists) list = GetSshText(reader);
    // Empty means that no KEXINIT of ours is outstanding: the client has started a new exchange,
    // and ours must go out before the hash can be made.
    if (session.serverKexInit.empty()) SendServerKexInit(session);
    const std::string kex = PickSshAlgorithm(lists[0], kKexMethods);
    const std::string hostKey = PickSshAlgorithm(lists[1], kHostKeyMethods);
    const std::string mac = PickSshAlgorithm(lists[4], kMacs);
    const std::string cipher = PickSshAlgorithm(lists[2], kCiphers);
    if (reader.error || kex.empty() || hostKey.empty() || mac.empty() || cipher.empty()) {
        LogLine("ssh: " + session.address + " has nothing in common with us (" + lists[0] + " / " +
                lists[1] + " / " + lists[2] + ")");
        SendSshDisconnect(session, 3, "No algorithms in common");
        return;
    }
    session.cipherName = cipher;
    session.keyBits = cipher == "aes256-ctr" ? 256 : 128;
}

// The first hash covers K, H, the letter and the session id; each further one covers K, H and all
// output so far. SHA-256 gives 32 bytes, so the 16 and 32 byte lengths used below need one hash
// and the loop serves longer ones.
void DeriveSshKey(std::string_view mpintK, std::string_view h, char letter,
                  std::string_view sessionId, std::string& out, size_t length) {
    std::string base = std::string(mpintK) + std::string(h);
    out = Sha256(base + letter + std::string(sessionId));
    while (out.size() < length) out += Sha256(base + out);
    out.resize(length);
}

void HandleKexEcdhInit(SshSession& session, const uint8_t* payload, size_t length) {
    SshReader reader = MakeSshReader(payload, length, 1);
    const std::string clientPublic = GetSshString(reader);
    if (reader.error || clientPublic.size() != 32) {
        SendSshDisconnect(session, 3, "Bad key exchange");
        return;
    }
    const std::string ephemeral = RandomBytes(32);
    const std::string serverPublic = X25519PublicKey(ephemeral);
    const std::string shared = X25519Shared(ephemeral, clientPublic);
    // An all-zero result comes from a degenerate client key and would make the secret known to
    // anyone, so the exchange ends here.
    if (serverPublic.size() != 32 || shared.size() != 32 ||
        std::all_of(shared.begin(), shared.end(), [](char c) { return c == 0; })) {
        SendSshDisconnect(session, 3, "Bad key exchange");
        return;
    }
    const std::string k = MpintOf(shared);
    ByteBuffer hash;
    // Client and server must hash the same fields in the same order, or their hashes differ and
    // the signature fails.
    PutSshText(hash, session.clientVersion);
    PutSshText(hash, session.serverVersion);
    PutSshString(hash, session.clientKexInit);
    PutSshString(hash, session.serverKexInit);
    PutHostKeyBlob(hash);
    PutSshString(hash, clientPublic);
    PutSshString(hash, serverPublic);
    // Added without a length, since MpintOf has put one in already.
    PutBytes(hash, k.data(), static_cast<int64_t>(k.size()));
    const std::string h = Sha256(hash.View());
    // Only the first exchange sets the id. Later ones have a new hash but derive their keys with
    // the old id, as the client does.
    if (session.sessionId.empty()) session.sessionId = h;
    const std::string signature = SignWithHostKey(h);
    if (signature.size() != 64) {
        SendSshDisconnect(session, 3, "Bad key exchange");
        return;
    }

    ByteBuffer reply;
    PutByte(reply, kSshKexEcdhReply);
    PutHostKeyBlob(reply);
    PutSshString(reply, serverPublic);
    ByteBuffer sigBlob;
    PutSshText(sigBlob, "ssh-ed25519");
    PutSshString(sigBlob, signature);
    PutSshString(reply, sigBlob.View());
    // The reply and NEWKEYS still go out under the old keys, or in the clear the first time; that
    // is why the outgoing cipher is replaced only after both.
    SendSshPayload(session, reply);

    const size_t keyBytes = static_cast<size_t>(session.keyBits / 8);
    DeriveSshKey(k, h, 'A', session.sessionId, session.ivC2S, 16);
    DeriveSshKey(k, h, 'B', session.sessionId, session.ivS2C, 16);
    DeriveSshKey(k, h, 'C', session.sessionId, session.keyC2S, keyBytes);
    DeriveSshKey(k, h, 'D', session.sessionId, session.keyS2C, keyBytes);
    DeriveSshKey(k, h, 'E', session.sessionId, session.macC2S, 32);
    DeriveSshKey(k, h, 'F', session.sessionId, session.macS2C, 32);
    session.newKeysReady = true;

    SendSshMessage(session, kSshNewKeys, -1);
    // Must be cleared before TopUpSshWindow below, which sends nothing while an exchange is
    // pending.
    session.kexPending = false;
    session.outCipher = MakeAesCtr(session.keyS2C, session.ivS2C);
    session.outMacKey = session.macS2C;
    session.outgoingEncrypted = true;
    // Emptying the server's copy makes HandleKexInit send a fresh KEXINIT when the client starts
    // the next exchange.
    session.serverKexInit.clear();
    session.clientKexInit.clear();
    TopUpSshWindow(session);
}

// Incoming packets change keys only here, at the client's own NEWKEYS, because what it sent before
// that is still under the old ones.
void HandleNewKeys(SshSession& session) {
    session.inCipher = MakeAesCtr(session.keyC2S, session.ivC2S);
    session.inMacKey = session.macC2S;
    session.incomingEncrypted = true;
    session.newKeysReady = false;
    if (!session.inCipher) SendSshDisconnect(session, 3, "Bad key exchange");
}
