// ssh-ed25519 public keys as the board handles them: the 51-byte wire blob (string
// "ssh-ed25519", string of 32 key bytes), its check and its fingerprint. Shared by the SSH
// server's log-on and the caller's key screen.
#pragma once
#include <string>
#include <string_view>

constexpr size_t kEd25519BlobLength = 51;

// True for a 51-byte blob that names ssh-ed25519 and holds a 32-byte key.
bool IsEd25519KeyBlob(std::string_view blob);
// "SHA256:" and the unpadded standard Base64 of the blob's SHA-256 (43 characters).
std::string SshKeyFingerprint(std::string_view blob);
