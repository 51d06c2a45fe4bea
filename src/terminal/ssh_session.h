// The SSH server's session record and the functions of its stages: transport and packets
// (ssh_transport.cpp), key exchange (ssh_kex.cpp), the host key (ssh_host_key.cpp),
// authentication (ssh_auth.cpp) and the session channel (ssh_channel.cpp).
// Invariants: SshSessions holds one session per live SSH connection, keyed by the connection's
// identity as decimal text; a session's node is a node number whose node is bound to the same
// connection, or 0. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "platform/crypto.h"
#include "platform/net.h"
#include "terminal/ssh_wire.h"

enum SshMessage : uint8_t {
    kSshDisconnect = 1,
    kSshIgnore = 2,
    kSshUnimplemented = 3,
    kSshDebug = 4,
    kSshServiceRequest = 5,
    kSshServiceAccept = 6,
    kSshKexInit = 20,
    kSshNewKeys = 21,
    kSshKexEcdhInit = 30,
    kSshKexEcdhReply = 31,
    kSshUserAuthRequest = 50,
    kSshUserAuthFailure = 51,
    kSshUserAuthSuccess = 52,
    kSshUserAuthPkOk = 60,
    kSshGlobalRequest = 80,
    kSshRequestFailure = 82,
    kSshChannelOpen = 90,
    kSshChannelOpenConfirmation = 91,
    kSshChannelOpenFailure = 92,
    kSshChannelWindowAdjust = 93,
    kSshChannelData = 94,
    kSshChannelExtendedData = 95,
    kSshChannelEof = 96,
    kSshChannelClose = 97,
    kSshChannelRequest = 98,
    kSshChannelSuccess = 99,
    kSshChannelFailure = 100
};

constexpr const char* kSshServerVersion = "SSH-2.0-Orvik_1.1.0";

struct SshSession {
    Connection connection = 0;
    std::string address;
    bool versionSeen = false;
    std::string clientVersion;
    std::string serverVersion = kSshServerVersion;
    std::vector<uint8_t> inBuf;
    size_t inLen = 0;
    uint32_t packetLength = 0;
    bool firstBlockDone = false;
    AesCtr inCipher, outCipher;
    std::string inMacKey, outMacKey;
    bool incomingEncrypted = false, outgoingEncrypted = false;
    uint32_t inSeq = 0, outSeq = 0;
    std::string clientKexInit, serverKexInit;
    std::string sessionId;
    std::string cipherName;
    int keyBits = 0;
    bool kexPending = false;
    // Keys derived by the last KEX_ECDH_INIT and not yet taken by the client's NEWKEYS.
    bool newKeysReady = false;
    std::string ivC2S, ivS2C, keyC2S, keyS2C, macC2S, macS2C;
    bool authenticated = false;
    // A password check is out on a worker: requests wait for its answer.
    bool authPending = false;
    std::string userName;
    int64_t userId = 0;
    int64_t failures = 0, requests = 0;
    uint32_t peerChannel = 0;
    bool channelOpen = false;
    uint64_t peerWindow = 0;
    uint32_t peerMaxPacket = 0;
    int64_t localWindow = 0;
    std::string termName;
    int64_t cols = 80, rows = 24;
    int64_t node = 0;
    bool closing = false;
};

extern std::map<std::string, std::unique_ptr<SshSession>> SshSessions;

// Transport (ssh_transport.cpp).
void OpenSshSession(Connection connection);
void ReadSshTransport(Connection connection, const uint8_t* bytes, size_t count);
void DropClosedSshSession(Connection connection);
bool IsSshConnection(Connection connection);
SshSession* SshSessionOf(Connection connection);
// The node bound to the session, or nullptr.
Node* SshNodeOf(SshSession& session);
void DispatchSshMessage(SshSession& session, const uint8_t* payload, size_t length,
                        uint32_t sequence);
// False when the connection could not take the whole packet (the session is then closing).
bool SendSshPacket(SshSession& session, const uint8_t* payload, size_t length);
bool SendSshPayload(SshSession& session, ByteBuffer& buffer);
bool SendSshMessage(SshSession& session, uint8_t message, int64_t channel);
void SendSshDisconnect(SshSession& session, uint32_t reason, const std::string& description);
void FreeSshSession(SshSession& session);
// Forgets every session (tests).
void ResetSshSessions();

// Key exchange (ssh_kex.cpp).
void SendServerKexInit(SshSession& session);
void HandleKexInit(SshSession& session, const uint8_t* payload, size_t length);
void HandleKexEcdhInit(SshSession& session, const uint8_t* payload, size_t length);
void HandleNewKeys(SshSession& session);
std::string PickSshAlgorithm(const std::string& clientList, const std::string& serverList);
void DeriveSshKey(std::string_view mpintK, std::string_view h, char letter,
                  std::string_view sessionId, std::string& out, size_t length);

// Host key (ssh_host_key.cpp).
bool LoadOrMakeHostKey();
std::string HostKeyFingerprint();
void PutHostKeyBlob(ByteBuffer& buffer);
// The blob without its outer length: string "ssh-ed25519", string public key.
std::string HostKeyBlob();
std::string SignWithHostKey(std::string_view data);
// Sets the host key from PEM text (tests); false when it is no Ed25519 key.
bool UseHostKeyPem(const std::string& pem);

// Authentication (ssh_auth.cpp).
void HandleUserAuthRequest(SshSession& session, SshReader& reader);
// The one place an SSH password is judged.
// Starts the check of a password log-on off the loop; the answer completes the request later.
void StartSshPasswordCheck(SshSession& session, int64_t userId, const std::string& password);

// Channel (ssh_channel.cpp).
void HandleChannelOpen(SshSession& session, SshReader& reader);
void HandleChannelRequest(SshSession& session, SshReader& reader);
void HandleChannelData(SshSession& session, SshReader& reader);
void SetSshTerminalSize(SshSession& session, int64_t columns, int64_t rows);
// Tops the local window up to 1 MiB once it is below half, unless a key exchange runs.
void TopUpSshWindow(SshSession& session);
void StartSshNode(SshSession& session);
