// The SSH transport: the session map, the version exchange, the binary packet protocol
// (AES-CTR and HMAC-SHA-256 once keys exist), the message dispatcher and disconnects.
// Packets are read in place in the session's input buffer; consumed bytes move to its front
// once per read. Every packet goes whole to the socket layer's queue, which never blocks.
#include <cstring>

#include "core/log.h"
#include "core/node_io.h"
#include "terminal/ssh_session.h"

// Turns the raw bytes of an SSH connection into messages for the stage handlers and wraps their
// replies into packets. OpenSshSession enters the session in the map and sends the version line
// and KEXINIT; ReadSshTransport then buffers what arrives and takes off first the version line,
// then packets, each of which must pass InPhase before DispatchSshMessage hands it on. Replies go
// out through SendSshPacket and SendWhole. The closing flag is the common stop signal: the read
// loop ends on it, SendSshPacket refuses more output, and ReadSshTransport tears the session down
// or leaves that to the node's hang-up.
std::map<std::string, std::unique_ptr<SshSession>> SshSessions;

namespace {

// Room for the largest accepted packet, 4 + 65536 + 32 = 65572 bytes with its length field and
// MAC. ReadSshTransport grows the buffer when one read brings more.
constexpr size_t kInitialInput = 66560;
// Counts the bytes waiting without a line feed, so it bounds one unfinished line, not all the
// lines before the version.
constexpr size_t kMaxVersionWait = 1000;
// Bounds for the packet's length field, which counts the padding-length byte, the payload and the
// padding, but neither itself nor the MAC.
constexpr uint32_t kMinPacket = 5, kMaxPacket = 65536;
constexpr size_t kMacLength = 32;

uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Puts the sequence number in front of the MAC input; the number itself is never sent, so both
// ends must count alike.
std::string Be32(uint32_t v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return std::string(b, 4);
}

// A packet cut short would corrupt the stream for good, so a queue that can't take a whole
// packet ends the session instead.
bool SendWhole(SshSession& session, const uint8_t* bytes, size_t count) {
    int64_t taken = SendToConnection(session.connection, bytes, count);
    if (taken == static_cast<int64_t>(count)) return true;
    LogLine("ssh: " + session.address + " isn't taking what we send, closing");
    // Set before HangUp, so that anything sent to this session during the hang-up stops at
    // SendSshPacket.
    session.closing = true;
    if (Node* node = SshNodeOf(session); node && !node->hangingUp) HangUp(*node);
    return false;
}

// Until the first NEWKEYS only the transport's own messages count (else a client could reach
// a shell unencrypted); NEWKEYS needs keys, and KEX_ECDH_INIT the client's KEXINIT.
bool InPhase(const SshSession& session, uint8_t message) {
    switch (message) {
        case kSshDisconnect:
        case kSshIgnore:
        case kSshUnimplemented:
        case kSshDebug:
        case kSshKexInit:
            return true;
        case kSshNewKeys:
            return session.newKeysReady;
        case kSshKexEcdhInit:
            return !session.clientKexInit.empty();
        default:
            // Unknown numbers land here too: before encryption they end the session, afterwards
            // the dispatcher answers them with UNIMPLEMENTED.
            return session.incomingEncrypted;
    }
}

void HandleServiceRequest(SshSession& session, SshReader& reader) {
    std::string service = GetSshText(reader);
    if (reader.error || service != "ssh-userauth") {
        SendSshDisconnect(session, 7, "Unknown service");
        return;
    }
    ByteBuffer out;
    PutByte(out, kSshServiceAccept);
    PutSshText(out, service);
    SendSshPayload(session, out);
}

// Refuses every global request, and stays silent when the client asked for no reply. The -1 leaves
// out the channel number, which REQUEST_FAILURE does not carry.
void HandleGlobalRequest(SshSession& session, SshReader& reader) {
    GetSshText(reader);
    bool wantReply = GetSshBool(reader);
    if (!reader.error && wantReply) SendSshMessage(session, kSshRequestFailure, -1);
}

void HandleWindowAdjust(SshSession& session, SshReader& reader) {
    // The channel number is read only to get past it; a session has a single channel.
    GetUint32(reader);
    uint32_t more = GetUint32(reader);
    if (reader.error || !session.channelOpen) return;
    // The window is held in 64 bits, so adding a 32-bit amount cannot wrap before the clamp to
    // 4294967295.
    session.peerWindow += more;
    if (session.peerWindow > 0xFFFFFFFFull) session.peerWindow = 0xFFFFFFFFull;
}

// With a node the hang-up does the ending and closing stays unset here. Without one, closing makes
// ReadSshTransport close the connection once its loop stops.
void HandleChannelClose(SshSession& session) {
    if (Node* node = SshNodeOf(session)) {
        if (!node->hangingUp) HangUp(*node);
        return;
    }
    session.closing = true;
}

// One packet starting at p with avail bytes buffered: its total size on the wire when it was
// whole and handled, 0 when more bytes are needed; sets closing on a packet that makes no sense.
size_t ReadOnePacket(SshSession& session, uint8_t* p, size_t avail) {
    const bool enc = session.incomingEncrypted;
    // An encrypted length can only be read after decrypting a whole 16-byte AES block; a plain one
    // needs just its own four bytes.
    if (avail < (enc ? 16u : 4u)) return 0;
    // The block is decrypted in place and the CTR stream moves on with it, so it must happen once
    // per packet. The flag remembers that across reads when the rest of the packet has yet to
    // come.
    if (enc && !session.firstBlockDone) {
        ApplyAesCtr(session.inCipher, p, 16);
        session.firstBlockDone = true;
    }
    uint32_t length = ReadBe32(p);
    // The last test keeps 4 + length - 16 below from wrapping: an encrypted length of 11 would
    // make 15 bytes, less than the block already decrypted.
    if (length < kMinPacket || length > kMaxPacket || (enc && length + 4 < 16)) {
        LogLine("ssh: " + session.address + " sent a packet that doesn't make sense");
        session.closing = true;
        return 0;
    }
    size_t total = 4 + size_t(length) + (enc ? kMacLength : 0);
    if (avail < total) return 0;
    if (enc) {
        // Runs only when the whole packet is there, so an incomplete packet never moves the cipher
        // past its first block.
        ApplyAesCtr(session.inCipher, p + 16, 4 + length - 16);
        // The MAC covers the sequence number and the decrypted packet, so both decryption steps
        // must come first.
        std::string data = Be32(session.inSeq);
        data.append(reinterpret_cast<const char*>(p), 4 + length);
        std::string mac = HmacSha256(session.inMacKey, data);
        if (!ConstantTimeEqual(
                mac, std::string_view(reinterpret_cast<const char*>(p) + 4 + length, kMacLength))) {
            LogLine("ssh: " + session.address + " sent a packet with a bad MAC");
            session.closing = true;
            return 0;
        }
    }
    // Plain packets count as well. The number before the increment is passed on, because an
    // UNIMPLEMENTED reply has to name the packet it answers.
    uint32_t sequence = session.inSeq++;
    session.firstBlockDone = false;
    // Signed, because the padding byte comes from the client and may exceed the length: length 12
    // with padding 4 leaves 7 payload bytes, length 5 with padding 200 gives -196. Such a packet
    // is consumed without being dispatched.
    int64_t payload = int64_t(length) - p[4] - 1;
    if (payload > 0) DispatchSshMessage(session, p + 5, size_t(payload), sequence);
    return total;
}

// The version line, or 0 while it has not come; the bytes consumed otherwise.
size_t ReadVersionLine(SshSession& session, const uint8_t* p, size_t avail) {
    const void* lf = std::memchr(p, '\n', avail);
    if (!lf) {
        if (avail > kMaxVersionWait) SendSshDisconnect(session, 2, "No version line");
        return 0;
    }
    size_t end = static_cast<size_t>(static_cast<const uint8_t*>(lf) - p);
    std::string line(reinterpret_cast<const char*>(p), end);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    // Any other line is consumed and ignored; versionSeen stays false, so the next pass looks for
    // the version again.
    if (line.rfind("SSH-", 0) == 0) {
        session.clientVersion = line;
        session.versionSeen = true;
        // 1.99 is how a peer that speaks both SSH 1 and SSH 2 announces itself, so it is accepted
        // like 2.0.
        if (line.rfind("SSH-2.0-", 0) != 0 && line.rfind("SSH-1.99-", 0) != 0)
            SendSshDisconnect(session, 8, "SSH 2 only");
    }
    return end + 1;
}

}  // namespace

// The pointer is borrowed from the map and is valid until the entry is erased; adding other
// sessions does not move it.
SshSession* SshSessionOf(Connection connection) {
    if (SshSessions.empty()) return nullptr;  // asked for every input event of every caller
    auto it = SshSessions.find(std::to_string(connection));
    return it == SshSessions.end() ? nullptr : it->second.get();
}

bool IsSshConnection(Connection connection) {
    return SshSessionOf(connection) != nullptr;
}

// The stored number alone is not enough: the slot may meanwhile serve another caller, so the node
// must be in use, of the SSH kind and on this same connection.
Node* SshNodeOf(SshSession& session) {
    if (session.node <= 0 || session.node >= kNodeSlots) return nullptr;
    Node& node = Nodes[session.node];
    if (!node.inUse || node.connKind != kConnSsh || node.connection != session.connection)
        return nullptr;
    return &node;
}

void OpenSshSession(Connection connection) {
    auto session = std::make_unique<SshSession>();
    session->connection = connection;
    session->address = ConnectionAddress(connection);
    session->inBuf.assign(kInitialInput, 0);
    // Taken before the move below empties the unique_ptr; the session itself stays where it is on
    // the heap.
    SshSession& s = *session;
    SshSessions[std::to_string(connection)] = std::move(session);
    const std::string hello = std::string(kSshServerVersion) + "\r\n";
    SendWhole(s, reinterpret_cast<const uint8_t*>(hello.data()), hello.size());
    // Goes out right behind the version line, without waiting for the client's.
    SendServerKexInit(s);
    LogLine("ssh: connection from " + s.address);
}

void ReadSshTransport(Connection connection, const uint8_t* bytes, size_t count) {
    SshSession* found = SshSessionOf(connection);
    if (!found) return;
    SshSession& s = *found;
    // Bytes for a closing session are dropped, but the call still goes on to the teardown below.
    if (!s.closing && count > 0) {
        if (s.inBuf.size() < s.inLen + count) s.inBuf.resize(s.inLen + count + 1024);
        std::memcpy(s.inBuf.data() + s.inLen, bytes, count);
        s.inLen += count;
    }
    size_t pos = 0;
    // One read may hold several packets or only part of one. A result of 0 means wait for more, or
    // that closing was set.
    while (!s.closing) {
        size_t used = s.versionSeen ? ReadOnePacket(s, s.inBuf.data() + pos, s.inLen - pos)
                                    : ReadVersionLine(s, s.inBuf.data() + pos, s.inLen - pos);
        if (used == 0) break;
        pos += used;
    }
    if (pos > 0) {
        // The unfinished rest must start at the front for the next read, and its first block may
        // already be decrypted. The ranges can overlap, hence memmove.
        std::memmove(s.inBuf.data(), s.inBuf.data() + pos, s.inLen - pos);
        s.inLen -= pos;
    }
    if (!s.closing) return;
    if (Node* node = SshNodeOf(s)) {
        // The node's hang-up frees the session; a broken stream must not keep the call open.
        if (!node->hangingUp) HangUp(*node);
        return;
    }
    CloseConnectionHook(connection);
    FreeSshSession(s);
    // Destroys the session behind s, so nothing may use s after this.
    SshSessions.erase(std::to_string(connection));
}

void DispatchSshMessage(SshSession& session, const uint8_t* payload, size_t length,
                        uint32_t sequence) {
    if (length == 0) return;
    const uint8_t message = payload[0];
    if (!InPhase(session, message)) {
        SendSshDisconnect(session, 2, "Message out of order");
        return;
    }
    // Starts behind the message number. The two key exchange handlers get the whole payload
    // instead, number included.
    SshReader reader = MakeSshReader(payload, length, 1);
    switch (message) {
        case kSshDisconnect:
            session.closing = true;
            if (Node* node = SshNodeOf(session); node && !node->hangingUp) HangUp(*node);
            break;
        case kSshIgnore:
        case kSshUnimplemented:
        case kSshDebug:
        case kSshChannelExtendedData:
        case kSshChannelEof:
        case kSshChannelSuccess:
        case kSshChannelFailure:
            break;
        case kSshServiceRequest:
            HandleServiceRequest(session, reader);
            break;
        case kSshKexInit:
            HandleKexInit(session, payload, length);
            break;
        case kSshNewKeys:
            HandleNewKeys(session);
            break;
        case kSshKexEcdhInit:
            HandleKexEcdhInit(session, payload, length);
            break;
        case kSshUserAuthRequest:
            HandleUserAuthRequest(session, reader);
            break;
        case kSshGlobalRequest:
            HandleGlobalRequest(session, reader);
            break;
        case kSshChannelOpen:
            HandleChannelOpen(session, reader);
            break;
        case kSshChannelWindowAdjust:
            HandleWindowAdjust(session, reader);
            break;
        case kSshChannelData:
            HandleChannelData(session, reader);
            break;
        case kSshChannelClose:
            HandleChannelClose(session);
            break;
        case kSshChannelRequest:
            HandleChannelRequest(session, reader);
            break;
        default: {
            ByteBuffer out;
            PutByte(out, kSshUnimplemented);
            PutUint32(out, sequence);
            SendSshPayload(session, out);
        }
    }
}

bool SendSshPacket(SshSession& session, const uint8_t* payload, size_t length) {
    if (session.closing) return false;
    const size_t block = session.outgoingEncrypted ? 16 : 8;
    // Fills length field, padding byte, payload and padding up to a multiple of the block, with at
    // least 4 padding bytes. A 10-byte payload under encryption gives 16 - 15 = 1, too few, so 17:
    // 5 + 10 + 17 = 32, and the length field says 28.
    size_t padding = block - (length + 5) % block;
    if (padding < 4) padding += block;
    ByteBuffer packet;
    ReserveByteBuffer(packet, 4 + 1 + length + padding + kMacLength);
    PutUint32(packet, static_cast<uint32_t>(length + padding + 1));
    PutByte(packet, static_cast<uint8_t>(padding));
    PutBytes(packet, payload, static_cast<int64_t>(length));
    std::string pad = RandomBytes(padding);
    // Keeps the number of bytes equal to the padding length already written, whatever RandomBytes
    // returned.
    pad.resize(padding);
    PutBytes(packet, pad.data(), static_cast<int64_t>(padding));
    if (session.outgoingEncrypted) {
        // Computed before the cipher overwrites the packet in place, and appended after it, since
        // the MAC covers the plain bytes and travels unencrypted.
        std::string mac =
            HmacSha256(session.outMacKey, Be32(session.outSeq) + std::string(packet.View()));
        ApplyAesCtr(session.outCipher, packet.bytes.data(), packet.length);
        PutBytes(packet, mac.data(), static_cast<int64_t>(mac.size()));
    }
    ++session.outSeq;
    return SendWhole(session, packet.bytes.data(), packet.length);
}

// Empties the buffer whether or not the send worked, but keeps its storage, so the caller can
// build the next payload in it.
bool SendSshPayload(SshSession& session, ByteBuffer& buffer) {
    bool ok = SendSshPacket(session, buffer.bytes.data(), buffer.length);
    buffer.length = 0;
    return ok;
}

// Sends a message that is only its number, or its number and a channel; a negative channel leaves
// the field out.
bool SendSshMessage(SshSession& session, uint8_t message, int64_t channel) {
    ByteBuffer out;
    PutByte(out, message);
    if (channel >= 0) PutUint32(out, static_cast<uint32_t>(channel));
    return SendSshPayload(session, out);
}

void SendSshDisconnect(SshSession& session, uint32_t reason, const std::string& description) {
    ByteBuffer out;
    PutByte(out, kSshDisconnect);
    PutUint32(out, reason);
    PutSshText(out, description);
    PutSshText(out, "");
    SendSshPayload(session, out);
    // Must follow the send, because SendSshPacket refuses a closing session.
    session.closing = true;
}

// Releases the buffer and ciphers and empties the key strings, but leaves the map entry to the
// caller.
void FreeSshSession(SshSession& session) {
    std::vector<uint8_t>().swap(session.inBuf);
    session.inLen = 0;
    session.inCipher.reset();
    session.outCipher.reset();
    for (std::string* s :
         {&session.clientKexInit, &session.serverKexInit, &session.sessionId, &session.ivC2S,
          &session.ivS2C, &session.keyC2S, &session.keyS2C, &session.macC2S, &session.macS2C,
          &session.inMacKey, &session.outMacKey}) {
        // Overwritten first, because clear() only sets the length to 0 and leaves the old bytes in
        // the storage.
        std::fill(s->begin(), s->end(), '\0');
        s->clear();
    }
}

// Only forgets the session: it neither hangs up a node nor closes the connection, and does nothing
// for a connection without one.
void DropClosedSshSession(Connection connection) {
    auto it = SshSessions.find(std::to_string(connection));
    if (it == SshSessions.end()) return;
    FreeSshSession(*it->second);
    SshSessions.erase(it);
}

void ResetSshSessions() {
    for (auto& [key, session] : SshSessions) FreeSshSession(*session);
    SshSessions.clear();
}
