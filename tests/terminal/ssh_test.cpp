// The SSH server in process: the wire buffers, negotiation, packet framing both ways, the
// version line, authentication verdicts and limits, the channel before and after it opens,
// and output held by the peer's window, a key exchange and a full send queue.
#include <gtest/gtest.h>

#include "accounts/passwords.h"
#include "core/database.h"
#include "platform/crypto.h"
#include "platform/work_pool.h"
#include "support/node_harness.h"
#include "support/temp_db.h"
#include "terminal/bans.h"
#include "terminal/ssh_channel.h"
#include "terminal/ssh_session.h"

namespace {

std::string Bytes(const ByteBuffer& b) {
    return std::string(b.View());
}

// Each byte goes through uint8_t first because char may be signed: 0x80 would otherwise widen to a
// negative value and fill the upper bits with ones. Nothing checks the length, so the caller makes
// sure that at + 3 is inside s.
uint32_t Be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint8_t(s[at + 3]);
}

// The payloads of the unencrypted packets in sent, after the version line when there is one.
std::vector<std::string> Payloads(std::string sent) {
    // With no line feed in sent, find gives npos, npos + 1 wraps to 0 and nothing is erased.
    if (sent.rfind("SSH-", 0) == 0) sent.erase(0, sent.find('\n') + 1);
    std::vector<std::string> out;
    // A packet is taken only when it is there in full, so a cut one at the end is dropped without
    // a word.
    while (sent.size() >= 5 && sent.size() >= 4 + Be32(sent, 0)) {
        const uint32_t n = Be32(sent, 0);
        // The length field counts the padding-length byte, the payload and the padding, but not
        // itself. With n = 12 and 10 bytes of padding the payload is 12 - 10 - 1 = 1 byte,
        // starting at offset 5.
        out.push_back(sent.substr(5, n - uint8_t(sent[4]) - 1));
        sent.erase(0, 4 + n);
    }
    return out;
}

// Builds a message from its number and a list of length-prefixed strings. The flag byte is written
// only when withFlag is set, and then straight after the third string, which in an authentication
// request is the method name.
std::string Message(uint8_t number, const std::vector<std::string>& strings, bool flag = false,
                    bool withFlag = false) {
    ByteBuffer b;
    PutByte(b, number);
    for (size_t i = 0; i < strings.size(); ++i) {
        PutSshText(b, strings[i]);
        if (withFlag && i == 2) PutByte(b, flag ? 1 : 0);
    }
    return Bytes(b);
}

TEST(SshWire, WritersAndTheStickyReader) {
    // Leading zero bytes are dropped, zero itself has an empty body, and a value whose top bit is
    // set gets a zero byte in front so that it doesn't read as negative: 80 becomes length 2, then
    // 00 80. Inputs and results with zero bytes give their length, since a plain literal would end
    // at the first one.
    const struct {
        std::string in, out;
    } mpints[] = {
        {std::string("\0\0", 2), std::string("\0\0\0\0", 4)},
        {std::string("\0\x7f", 2), std::string("\0\0\0\x01\x7f", 5)},
        {"\x80", std::string("\0\0\0\x02\0\x80", 6)},
        {"", std::string("\0\0\0\0", 4)},
    };
    for (const auto& m : mpints) {
        ByteBuffer b;
        PutMpint(b, reinterpret_cast<const uint8_t*>(m.in.data()), m.in.size());
        EXPECT_EQ(Bytes(b), m.out);
    }
    ASSERT_TRUE(UseHostKeyPem(MakeEd25519PrivatePem()));
    ByteBuffer b;
    PutUint32(b, 0x01020304);
    PutSshText(b, "hi");
    // A count of 0 adds nothing, so the host key blob starts at offset 10: 4 for the number, 4 for
    // the text's length and 2 for "hi".
    PutBytes(b, "x", 0);
    PutHostKeyBlob(b);
    EXPECT_EQ(Bytes(b).substr(0, 10), std::string("\x01\x02\x03\x04\0\0\0\x02hi", 10));
    // The blob is itself a string of 51 bytes: 4 + 11 for the name ssh-ed25519 and 4 + 32 for the
    // public key.
    EXPECT_EQ(Be32(Bytes(b), 10), 51u);
    // The size of bytes is the room there is and length is how much of it is filled, so reserving
    // grows the first and leaves the text as it was.
    ReserveByteBuffer(b, 5000);
    EXPECT_GE(b.bytes.size(), b.length + 5000);
    FreeByteBuffer(b);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(b.bytes.size(), 0u);

    // The literal is in two pieces because a, b and c are hex digits and would otherwise be read
    // as part of the \x05 escape.
    const std::string data(
        "\0\0\0\x05"
        "abc",
        7);
    // A string that is too short puts the position back before its length field and sets the
    // error. The error sticks: the next GetUint32 gives 0 although four readable bytes lie at
    // position 0.
    SshReader r = MakeSshReader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0);
    EXPECT_EQ(GetSshString(r), "");  // claims 5 bytes, 3 are there
    EXPECT_TRUE(r.error);
    EXPECT_EQ(r.position, 0u);
    EXPECT_EQ(GetUint32(r), 0u);
    EXPECT_FALSE(GetSshBool(r));
    // Reading 4 + 1 bytes leaves two, too few for another number, so that read fails and the
    // position stays at 5.
    SshReader ok = MakeSshReader(reinterpret_cast<const uint8_t*>(data.data()), data.size(), 0);
    EXPECT_EQ(GetUint32(ok), 5u);
    EXPECT_EQ(GetByte(ok), 'a');
    EXPECT_EQ(GetUint32(ok), 0u);
    EXPECT_TRUE(ok.error);
    EXPECT_EQ(ok.position, 5u);
}

TEST(SshWire, Base64BothWays) {
    // The lengths cover two, one and no padding characters, and the last pair needs both + and /,
    // the two signs that other Base64 alphabets replace.
    const struct {
        std::string bytes, text;
    } pairs[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {std::string("\xfb\xff\0", 3), "+/8A"}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Base64Encode(p.bytes), p.text);
        std::string out;
        EXPECT_TRUE(Base64Decode(p.text, out)) << p.text;
        EXPECT_EQ(out, p.bytes) << p.text;
    }
    // Line breaks and blanks are skipped, decoding stops at "="; a stray letter or other
    // character gives nothing.
    const struct {
        const char* text;
        bool ok;
        const char* bytes;
    } lenient[] = {{"Zm9v\r\nYmFy", true, "foobar"},
                   {"Zm 8=trailing", true, "fo"},
                   {"Zm9vY", false, ""},
                   {"Zm9v!", false, ""},
                   {"Zm-v", false, ""}};
    // The preset "x" shows that a failed decode empties the output instead of leaving what was
    // there. In "Zm9vY" the fifth letter carries only 6 bits, less than a byte, so the good first
    // group is given up too.
    for (const auto& l : lenient) {
        std::string out = "x";
        EXPECT_EQ(Base64Decode(l.text, out), l.ok) << l.text;
        EXPECT_EQ(out, l.bytes) << l.text;
    }
}

// The order of the client's list decides, not the server's. Names are compared whole, so neither
// "aes128-ctr-x" nor the prefix "aes12" matches aes128-ctr, and empty names between commas are
// passed over.
TEST(SshWire, PickTakesTheClientsFirstNameTheServerHas) {
    const struct {
        const char *client, *server, *picked;
    } cases[] = {
        {"aes128-ctr,aes256-ctr", "aes256-ctr,aes128-ctr", "aes128-ctr"},
        {"chacha20-poly1305@openssh.com,aes256-ctr", "aes256-ctr,aes128-ctr", "aes256-ctr"},
        {"aes128-ctr-x,aes12", "aes256-ctr,aes128-ctr", ""},
        {"", "ssh-ed25519", ""},
        {",,ssh-ed25519", "ssh-ed25519", "ssh-ed25519"},
        {"curve25519-sha256@libssh.org", "curve25519-sha256,curve25519-sha256@libssh.org",
         "curve25519-sha256@libssh.org"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickSshAlgorithm(c.client, c.server), c.picked) << c.client;
}

// Gives each test a fresh database with one account, Alice with id 2, and one open SSH session.
// The server's version line and first key exchange packet are still waiting in the harness, so a
// test that looks at later replies has to take them first.
class SshServerTest : public ::testing::Test {
  protected:
    NodeHarness harness;
    TempDb temp;
    Connection conn = 0;
    SshSession* s = nullptr;
    int64_t alice = 0;

    void SetUp() override {
        ASSERT_TRUE(temp.Open());
        ResetSshSessions();
        ResetAccountFailures();
        ResetIntake();
        ASSERT_TRUE(UseHostKeyPem(MakeEd25519PrivatePem()));
        ASSERT_TRUE(ExecSql("INSERT INTO users(id, handle, pass) VALUES(2, 'Alice', :p)",
                            {{":p", HashPassword("secret")}}));
        alice = 2;
        conn = harness.nextConnection++;
        OpenSshSession(conn);
        s = SshSessionOf(conn);
        ASSERT_NE(s, nullptr);
    }
    void TearDown() override {
        ResetSshSessions();
        ResetAccountFailures();
        ResetIntake();
        CloseDatabase();
    }
    // As if the keys were in use: later messages are in their phase.
    void PastKeys() {
        // Only the incoming side is marked as encrypted. The outgoing side stays in clear text,
        // which is what lets Payloads take the replies apart.
        s->incomingEncrypted = true;
        s->kexPending = false;
        // Throws away the version line and the key exchange offer, so that the next Replies holds
        // only answers to the test's own messages.
        harness.TakeSent(conn);
    }
    // Hands a payload straight to the message dispatcher, past framing and decryption, so a test
    // needs no real keys.
    void Dispatch(const std::string& payload) {
        DispatchSshMessage(*s, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), 7);
    }
    std::vector<std::string> Replies() { return Payloads(harness.TakeSent(conn)); }
    void OpenChannel(uint32_t window, uint32_t maxPacket) {
        ByteBuffer b;
        PutByte(b, kSshChannelOpen);
        PutSshText(b, "session");
        PutUint32(b, 5);
        PutUint32(b, window);
        PutUint32(b, maxPacket);
        Dispatch(Bytes(b));
    }
    // Always asks for a reply, so a request can be judged by its success or failure answer. The
    // text comes before the numbers, as in a pty-req with its terminal name and then columns and
    // rows. An empty text is left out altogether, which window-change needs because it carries
    // numbers only.
    void Request(const std::string& type, const std::vector<uint32_t>& numbers,
                 const std::string& text = "") {
        ByteBuffer b;
        PutByte(b, kSshChannelRequest);
        PutUint32(b, 0);
        PutSshText(b, type);
        PutByte(b, 1);
        if (!text.empty()) PutSshText(b, text);
        for (uint32_t n : numbers) PutUint32(b, n);
        Dispatch(Bytes(b));
    }
};

TEST_F(SshServerTest, ServerPacketsArePaddedToTheBlockAndMacked) {
    const std::string sent = harness.TakeSent(conn);
    ASSERT_EQ(sent.rfind("SSH-2.0-Orvik_1.1.0\r\n", 0), 0u);
    // The version line is 19 characters and its CR LF, 21 bytes in all. The length check below
    // also shows that exactly one packet follows it.
    const std::string packet = sent.substr(21);
    EXPECT_EQ(packet.size() % 8, 0u);
    EXPECT_EQ(Be32(packet, 0) + 4, packet.size());
    EXPECT_GE(uint8_t(packet[4]), 4);
    EXPECT_LE(uint8_t(packet[4]), 11);
    const std::string kexinit = Payloads(sent).at(0);
    EXPECT_EQ(kexinit[0], kSshKexInit);
    EXPECT_NE(kexinit.find("curve25519-sha256,curve25519-sha256@libssh.org"), std::string::npos);
    EXPECT_NE(kexinit.find("aes256-ctr,aes128-ctr"), std::string::npos);
    EXPECT_TRUE(s->kexPending);

    // With keys: a multiple of 16 with 4..19 bytes of padding, then the MAC of the clear text.
    const std::string key(16, 'k'), iv(16, 'i'), mac(32, 'm');
    s->outCipher = MakeAesCtr(key, iv);
    s->outMacKey = mac;
    s->outgoingEncrypted = true;
    // The counter runs on from packet to packet, so this one reader has to decrypt each packet in
    // the order sent. Skipping one would turn all later ones into noise.
    AesCtr reader = MakeAesCtr(key, iv);
    for (size_t length = 1; length <= 40; ++length) {
        // Read before sending, because the MAC covers the number this packet goes out with.
        const uint32_t seq = s->outSeq;
        const std::string payload(length, 'p');
        ASSERT_TRUE(SendSshPacket(*s, reinterpret_cast<const uint8_t*>(payload.data()), length));
        std::string wire = harness.TakeSent(conn);
        ASSERT_GE(wire.size(), 32u + 16u);
        // The last 32 bytes are the MAC, which is sent unencrypted. Running it through the cipher
        // would move the reader's counter too far.
        std::string clear = wire.substr(0, wire.size() - 32);
        ApplyAesCtr(reader, reinterpret_cast<uint8_t*>(clear.data()), clear.size());
        EXPECT_EQ(clear.size() % 16, 0u) << length;
        EXPECT_EQ(Be32(clear, 0) + 4, clear.size());
        // A payload of 7 needs the least padding: 5 + 7 + 4 = 16. One of 8 would need only 3,
        // below the minimum of 4, so it gets 19 and fills 32 bytes.
        const int padding = uint8_t(clear[4]);
        EXPECT_GE(padding, 4);
        EXPECT_LE(padding, 19);
        EXPECT_EQ(clear.substr(5, length), payload);
        const std::string seqBytes = {char(seq >> 24), char(seq >> 16), char(seq >> 8), char(seq)};
        EXPECT_EQ(HmacSha256(mac, seqBytes + clear), wire.substr(wire.size() - 32)) << length;
    }
}

TEST_F(SshServerTest, VersionLines) {
    // Lines before the version are skipped, and 1.99 counts as able to speak version 2 while 1.5
    // doesn't. Without a line end, 1000 bytes are still waited on and the 1001st ends the
    // connection.
    const struct {
        std::string bytes;
        bool served;
        int reason;
    } cases[] = {
        {"hello\r\nSSH-2.0-Client\r\n", true, 0}, {"SSH-1.99-Client\n", true, 0},
        {"SSH-1.5-Client\r\n", false, 8},         {std::string(1001, 'x'), false, 2},
        {std::string(1000, 'x'), true, 0},
    };
    for (const auto& c : cases) {
        const Connection other = harness.nextConnection++;
        OpenSshSession(other);
        // Takes the greeting away, so that a refused client's disconnect is the only packet left
        // to find.
        harness.TakeSent(other);
        ReadSshTransport(other, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(IsSshConnection(other), c.served) << c.bytes.substr(0, 20);
        if (c.served) continue;
        const auto replies = Payloads(harness.TakeSent(other));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0][0], kSshDisconnect);
        EXPECT_EQ(Be32(replies[0], 1), uint32_t(c.reason));
        EXPECT_NE(std::find(harness.closed.begin(), harness.closed.end(), other),
                  harness.closed.end());
    }
}

TEST_F(SshServerTest, WhoPassesWithWhichMethod) {
    PastKeys();
    // A name with no account behind it gets in by whatever method it tries, even hostbased.
    // Alice's name, in any case of letters, needs her password. Methods that carry no password are
    // refused without counting as a failure, while an empty or wrong password counts as one.
    const struct {
        const char* name;
        const char* method;
        const char* password;
        uint8_t answer;
        int64_t failures;
    } cases[] = {
        {"guest", "none", nullptr, kSshUserAuthSuccess, 0},
        {"  Bbs ", "password", "", kSshUserAuthSuccess, 0},
        {"", "none", nullptr, kSshUserAuthSuccess, 0},
        {"nobody here", "hostbased", nullptr, kSshUserAuthSuccess, 0},
        {"alice", "none", nullptr, kSshUserAuthFailure, 0},
        {"ALICE", "keyboard-interactive", nullptr, kSshUserAuthFailure, 0},
        {"alice", "password", "", kSshUserAuthFailure, 1},
        {"alice", "password", "wrong", kSshUserAuthFailure, 1},
        {"alice", "password", "secret", kSshUserAuthSuccess, 0},
    };
    for (const auto& c : cases) {
        // Both are put back for each case: after a success further requests get no answer, and the
        // failures column is the count from this one request.
        s->authenticated = false;
        s->failures = 0;
        ByteBuffer b;
        PutByte(b, kSshUserAuthRequest);
        PutSshText(b, c.name);
        PutSshText(b, "ssh-connection");
        PutSshText(b, c.method);
        // A null password leaves out both the flag and the string, while "" sends an empty
        // password, which is a real attempt.
        if (c.password) {
            PutByte(b, 0);
            PutSshText(b, c.password);
        }
        Dispatch(Bytes(b));
        FinishAllWork(5000);  // a password is checked off the loop
        const auto replies = Replies();
        ASSERT_EQ(replies.size(), 1u) << c.name << " " << c.method;
        EXPECT_EQ(uint8_t(replies[0][0]), c.answer) << c.name << " " << c.method;
        EXPECT_EQ(s->failures, c.failures) << c.name << " " << c.method;
        if (c.answer == kSshUserAuthFailure) {
            // The list of methods starts after the message number and its 4-byte length, and is 18
            // characters long.
            EXPECT_EQ(replies[0].substr(5, 18), "publickey,password");
        }
    }
    // The failures are kept by user id as text, so "2" is Alice, whatever spelling of her name was
    // used.
    EXPECT_EQ(AccountFailures.count("2"), 0u);  // the right password cleared them
    // After success nothing more is answered.
    Dispatch(Message(kSshUserAuthRequest, {"alice", "ssh-connection", "none"}));
    EXPECT_TRUE(Replies().empty());
}

TEST_F(SshServerTest, ThirtyRequestsAndSixFailuresAreTheLimits) {
    PastKeys();
    // The none method adds nothing to the failure count, so it is the number of requests alone
    // that reaches its limit here. The 30th is still refused in the normal way and the 31st gets a
    // disconnect in place of that answer.
    for (int i = 1; i <= 30; ++i) {
        Dispatch(Message(kSshUserAuthRequest, {"alice", "ssh-connection", "none"}));
        ASSERT_EQ(uint8_t(Replies().at(0)[0]), kSshUserAuthFailure) << i;
    }
    Dispatch(Message(kSshUserAuthRequest, {"alice", "ssh-connection", "none"}));
    const auto last = Replies();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0][0], kSshDisconnect);
    EXPECT_EQ(Be32(last[0], 1), 14u);
    EXPECT_TRUE(s->closing);

    // A service other than ssh-connection is refused at once.
    const Connection other = harness.nextConnection++;
    OpenSshSession(other);
    SshSession* t = SshSessionOf(other);
    t->incomingEncrypted = true;
    harness.TakeSent(other);
    // The guest name would pass with ssh-connection, so the service name alone causes the refusal.
    const std::string wrongService = Message(kSshUserAuthRequest, {"guest", "ssh-other", "none"});
    DispatchSshMessage(*t, reinterpret_cast<const uint8_t*>(wrongService.data()),
                       wrongService.size(), 0);
    EXPECT_EQ(Be32(Payloads(harness.TakeSent(other)).at(0), 1), 7u);
}

TEST_F(SshServerTest, ChannelRequestsNeedAnOpenChannel) {
    PastKeys();
    // With no channel open the shell request is answered with a failure and takes no node.
    Request("shell", {});
    auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(uint8_t(replies[0][0]), kSshChannelFailure);
    EXPECT_EQ(s->node, 0);

    OpenChannel(1 << 20, 32768);  // not authenticated yet
    replies = Replies();
    ASSERT_EQ(uint8_t(replies.at(0)[0]), kSshChannelOpenFailure);
    EXPECT_NE(replies[0].find("Only one terminal session"), std::string::npos);

    Dispatch(Message(kSshUserAuthRequest, {"guest", "ssh-connection", "none"}));
    OpenChannel(1 << 20, 32768);
    OpenChannel(1 << 20, 32768);
    replies = Replies();
    // The three replies are the authentication success, the first channel's confirmation and the
    // refusal of a second channel.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(uint8_t(replies[1][0]), kSshChannelOpenConfirmation);
    EXPECT_EQ(uint8_t(replies[2][0]), kSshChannelOpenFailure);

    Request("pty-req", {10, 50}, "vt100");
    Request("exec", {}, "ls");
    Request("subsystem", {}, "sftp");
    Request("env", {}, "LANG");
    Request("shell", {});
    Request("shell", {});
    replies = Replies();
    // There may be more than six, as the started shell can send output of its own. The answers
    // still come first and in the order of the requests.
    ASSERT_GE(replies.size(), 6u);
    const uint8_t expected[] = {kSshChannelSuccess, kSshChannelFailure, kSshChannelFailure,
                                kSshChannelSuccess, kSshChannelSuccess, kSshChannelFailure};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(replies[i][0]), expected[i]) << i;
    Node* node = SshNodeOf(*s);
    ASSERT_NE(node, nullptr);
    // Columns and rows are judged apart: the 10 is dropped for the default of 80 while the 50 is
    // kept.
    EXPECT_EQ(node->cols, 80);  // 10 columns are too few
    EXPECT_EQ(node->rows, 50);
    EXPECT_EQ(node->charset, kCharsetUtf8);
    EXPECT_EQ(node->ansi, 1);
    const auto lines = CaughtLog::Lines();
    // The two blanks after "from" are there because the harness connection has no address.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "node 1: connection from  (ssh, vt100 80x50)"),
              lines.end());
    Request("window-change", {200, 60});
    EXPECT_EQ(node->cols, 200);
    EXPECT_EQ(node->rows, 60);
    EXPECT_FALSE(s->closing);
}

TEST_F(SshServerTest, OutputWaitsForWindowKeysAndQueue) {
    PastKeys();
    Dispatch(Message(kSshUserAuthRequest, {"guest", "ssh-connection", "none"}));
    OpenChannel(100, 64);
    Request("shell", {});
    Node* node = SshNodeOf(*s);
    ASSERT_NE(node, nullptr);
    // Clears the answers to the set-up, so that whatever is taken from here on was sent by
    // FlushSshOutput.
    Replies();
    const std::string screen(5000, 'z');
    // The buffer is filled by hand to have exactly 5000 bytes pending, without anything the
    // shell's start had printed.
    node->outLen = node->outSent = 0;
    node->outBuf.assign(screen.begin(), screen.end());
    node->outLen = static_cast<int64_t>(screen.size());
    node->outCap = node->outLen;

    FlushSshOutput(*node);  // a maximum packet of 64 lets nothing through
    EXPECT_TRUE(Replies().empty());
    s->peerMaxPacket = 32768;
    s->kexPending = true;
    FlushSshOutput(*node);
    EXPECT_TRUE(Replies().empty());
    s->kexPending = false;
    FlushSshOutput(*node);  // the window of 100
    auto replies = Replies();
    // The window cuts the output to one packet of 100 bytes and is then used up, leaving 5000 -
    // 100 = 4900 in the node. In the payload the data's length sits at offset 5, after the message
    // number and the channel.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(uint8_t(replies[0][0]), kSshChannelData);
    EXPECT_EQ(Be32(replies[0], 5), 100u);
    EXPECT_EQ(PendingOutput(*node), 4900);

    ByteBuffer adjust;
    PutByte(adjust, kSshChannelWindowAdjust);
    PutUint32(adjust, 0);
    // The amount is added to the window, which is at 0 by now, and is ample for the 4900 bytes
    // still held.
    PutUint32(adjust, 1 << 20);
    Dispatch(Bytes(adjust));
    FlushSshOutput(*node);
    EXPECT_EQ(PendingOutput(*node), 0);

    // A packet the connection can't take whole ends the session rather than cutting it.
    node->outBuf.assign(screen.begin(), screen.end());
    node->outLen = static_cast<int64_t>(screen.size());
    // Neither limit of the peer is in the way this time: over a million bytes of window are left
    // and the maximum packet is 32768. Only the connection holds back, taking 10 bytes. A packet
    // cut there would leave the peer unable to tell where the next one starts, so both the session
    // and its node are marked as ending.
    harness.SetAccept(conn, 10);
    FlushSshOutput(*node);
    EXPECT_TRUE(s->closing);
    EXPECT_TRUE(node->hangingUp);
}

}  // namespace
