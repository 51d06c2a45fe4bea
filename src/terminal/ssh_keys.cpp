// The ssh-ed25519 key blob check and the SHA256 fingerprint, as ssh-keygen -l prints it.
#include "terminal/ssh_keys.h"

#include "platform/crypto.h"

bool IsEd25519KeyBlob(std::string_view blob) {
    static constexpr std::string_view kHead("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19);
    return blob.size() == kEd25519BlobLength && blob.substr(0, kHead.size()) == kHead;
}

std::string SshKeyFingerprint(std::string_view blob) {
    std::string text = Base64Encode(Sha256(blob));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return "SHA256:" + text;
}
