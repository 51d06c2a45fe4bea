// Finds or makes the TLS key and certificate the TLS listeners use. An automatic certificate
// that has expired is made anew, so a long-running board does not start with a dead one.
#include "terminal/tls_credentials.h"

#include <sys/stat.h>

#include <vector>

#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/tls.h"

std::string TlsKeyPath;
std::string TlsCertPath;

namespace {

constexpr int64_t kCertificateDays = 397;

bool IsAuto(const std::string& value) {
    return LowerAscii(value) == "auto";
}

bool NonEmptyFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

bool PrepareTlsKeyAndCert() {
    const std::string& key = BoardSettings.key;
    const std::string& cert = BoardSettings.cert;
    if (key.empty() || cert.empty()) return false;
    if (!IsAuto(key) && !IsAuto(cert)) {
        if (NonEmptyFile(key) && NonEmptyFile(cert)) {
            TlsKeyPath = key;
            TlsCertPath = cert;
            return true;
        }
        LogLine("tls: no " + key + " or " + cert + ": no TLS listeners");
        return false;
    }
    std::string keyPath = BoardSettings.data_dir + "tls-key.pem";
    std::string certPath = BoardSettings.data_dir + "tls-cert.pem";
    if (NonEmptyFile(keyPath) && NonEmptyFile(certPath) && TlsCertificateFileCurrent(certPath)) {
        TlsKeyPath = keyPath;
        TlsCertPath = certPath;
        return true;
    }
    std::string host = BoardSettings.hostname;
    size_t a = host.find_first_not_of(" \t");
    size_t b = host.find_last_not_of(" \t");
    host = a == std::string::npos ? std::string() : LowerAscii(host.substr(a, b - a + 1));
    std::string names = "localhost, 127.0.0.1, ::1";
    std::vector<std::string> list = {"localhost", "127.0.0.1", "::1"};
    if (!host.empty() && host != "localhost" && names.find(host) == std::string::npos) {
        names = host + ", " + names;
        list.insert(list.begin(), host);
    }
    std::string keyPem, certPem;
    // Valid from an hour ago, so a caller whose clock runs a little behind takes a certificate
    // made a moment ago; it still ends 397 days from now.
    constexpr int64_t kBackdateSeconds = 3600;
    if (!MakeTlsKeyAndCertificate(list, -kBackdateSeconds,
                                  kCertificateDays * 86400 + kBackdateSeconds, keyPem, certPem)) {
        LogLine("tls: can't make a certificate for " + names + " (is hostname a name?)");
        return false;
    }
    if (!WriteFileWithMode(keyPath, keyPem, 0600)) {
        LogLine("tls: can't write " + keyPath);
        return false;
    }
    if (!WriteFileWithMode(certPath, certPem, 0644)) {
        LogLine("tls: can't write " + certPath);
        return false;
    }
    LogLine("tls: made a key and a self-signed certificate for " + names + " (" + certPath + ")");
    TlsKeyPath = keyPath;
    TlsCertPath = certPath;
    return true;
}
