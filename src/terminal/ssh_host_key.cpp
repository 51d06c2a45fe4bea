// The SSH host key: an Ed25519 key kept in <data_dir>ssh_host_ed25519.pem (PKCS#8 PEM, owner
// read and write only), made on the first start, its wire blob, signatures and fingerprint.
// Invariant: HostPublic is the 32-byte public key of HostKey whenever HostKey is set.
#include <sys/stat.h>

#include "core/log.h"
#include "core/settings.h"
#include "platform/files.h"
#include "terminal/ssh_keys.h"
#include "terminal/ssh_session.h"

namespace {
// Read from its PEM text once: parsing it costs far more than a signature.
Ed25519Key HostKey;
std::string HostPublic;
}  // namespace

bool UseHostKeyPem(const std::string& pem) {
    Ed25519Key key = Ed25519KeyOfPem(pem);
    std::string pub = Ed25519PublicKey(key);
    if (pub.size() != 32) return false;
    HostKey = std::move(key);
    HostPublic = pub;
    return true;
}

bool LoadOrMakeHostKey() {
    const std::string path = BoardSettings.data_dir + "ssh_host_ed25519.pem";
    std::string text;
    if (FileSize(path) > 0) ReadWholeFile(path, text);
    const bool labelled = text.find("PRIVATE KEY") != std::string::npos;
    if (labelled && UseHostKeyPem(text)) return true;
    text = MakeEd25519PrivatePem();
    if (!UseHostKeyPem(text)) {
        LogLine("ssh: can't make a host key");
        return false;
    }
    // A private key of another kind is the owner's file: it is left alone, the new key lasts
    // for this run only.
    if (!labelled) WriteFileWithMode(path, text, S_IRUSR | S_IWUSR);
    LogLine("ssh: made a host key in " + path);
    return true;
}

std::string HostKeyBlob() {
    ByteBuffer b;
    PutSshText(b, "ssh-ed25519");
    PutSshString(b, HostPublic);
    return std::string(b.View());
}

void PutHostKeyBlob(ByteBuffer& buffer) {
    PutSshString(buffer, HostKeyBlob());
}

std::string SignWithHostKey(std::string_view data) {
    return Ed25519Sign(HostKey, data);
}

std::string HostKeyFingerprint() {
    return SshKeyFingerprint(HostKeyBlob());
}
