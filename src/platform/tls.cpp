// TLS over the socket layer with OpenSSL 3: the server context, non-blocking sessions, and the
// self-signed certificate maker used when the board is set to make its own key.
#include "platform/tls.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace {

// The context new server sessions are made from; null while no credentials are loaded. SSL_new
// takes a reference of its own, so replacing or forgetting the context leaves running sessions
// intact.
SSL_CTX* ServerContext = nullptr;

bool IsIpAddress(const std::string& name) {
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 ||
           inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// Letters, digits, hyphens and dots in labels of 1..63 characters: what a DNS name may hold.
bool IsHostName(const std::string& name) {
    // label counts the characters since the last dot. A dot at count 0 refuses ".a" and "a..b",
    // and the test at the end refuses "a.". The allowed characters also keep commas and colons
    // out, which have a meaning in the alternative-name text that MakeTlsKeyAndCertificate builds.
    if (name.empty() || name.size() > 253) return false;
    size_t label = 0;
    for (char c : name) {
        if (c == '.') {
            if (label == 0) return false;
            label = 0;
            continue;
        }
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok || ++label > 63) return false;
    }
    return label > 0;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied out before the caller frees the
    // BIO.
    long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

}  // namespace

// The new context is loaded and its key matched with the certificate before it takes the old one's
// place. If a file is missing or the pair doesn't match, the credentials in use stay as they were.
bool SetTlsServerCredentials(const std::string& keyPath, const std::string& certPath) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Partial writes let TlsWrite report what has gone out so far instead of holding on until the
    // whole buffer is taken. The moving buffer lets a retry pass the same bytes from another
    // address, as happens when an output queue is reallocated.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    bool ok = SSL_CTX_use_certificate_chain_file(ctx, certPath.c_str()) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_check_private_key(ctx) == 1;
    // SSL_get_error looks at the thread's error queue, so an entry left here could make a later
    // session's plain "try again" look like a failure. The other functions clear the queue for the
    // same reason.
    ERR_clear_error();
    if (!ok) {
        SSL_CTX_free(ctx);
        return false;
    }
    if (ServerContext) SSL_CTX_free(ServerContext);
    ServerContext = ctx;
    return true;
}

bool HasTlsServerCredentials() {
    return ServerContext != nullptr;
}

void ForgetTlsServerCredentials() {
    if (ServerContext) SSL_CTX_free(ServerContext);
    ServerContext = nullptr;
}

TlsSession TlsStartServerSession(int fd) {
    if (!ServerContext) return nullptr;
    SSL* ssl = SSL_new(ServerContext);
    if (!ssl) return nullptr;
    // The session uses the descriptor without owning it: SSL_free doesn't close it, so that
    // remains the caller's task.
    SSL_set_fd(ssl, fd);
    SSL_set_accept_state(ssl);
    return ssl;
}

int TlsHandshake(TlsSession session) {
    int r = SSL_do_handshake(session);
    if (r == 1) return 1;
    int err = SSL_get_error(session, r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

int64_t TlsRead(TlsSession session, uint8_t* buffer, size_t max) {
    size_t got = 0;
    int r = SSL_read_ex(session, buffer, max, &got);
    if (r == 1) return static_cast<int64_t>(got);
    // A read can also want to write, and a write to read, because TLS exchanges messages of its
    // own between the data. Either case means "nothing yet", not a broken connection.
    int err = SSL_get_error(session, r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

bool TlsPending(TlsSession session) {
    return SSL_pending(session) > 0;
}

int64_t TlsWrite(TlsSession session, const uint8_t* bytes, size_t count) {
    if (count == 0) return 0;
    size_t put = 0;
    int r = SSL_write_ex(session, bytes, count, &put);
    if (r == 1) return static_cast<int64_t>(put);
    int err = SSL_get_error(session, r);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

void TlsEndSession(TlsSession session) {
    if (!session) return;
    // A close notice can't be sent before the handshake is done. SSL_shutdown is called once,
    // without waiting for the peer's own notice, so ending a session doesn't hold up the thread.
    if (SSL_is_init_finished(session)) SSL_shutdown(session);
    ERR_clear_error();
    SSL_free(session);
}

bool MakeTlsKeyAndCertificate(const std::vector<std::string>& names, int64_t startOffsetSeconds,
                              int64_t validSeconds, std::string& keyPem, std::string& certPem) {
    if (names.empty()) return false;
    // Builds the list for the subject alternative name extension: the names a and b.c give
    // "DNS:a,DNS:b.c". IP addresses are tested first, since a dotted IPv4 address would pass as a
    // host name too. One unusable name refuses the whole request.
    std::string alt;
    for (const auto& n : names) {
        if (!alt.empty()) alt += ",";
        if (IsIpAddress(n))
            alt += "IP:" + n;
        else if (IsHostName(n))
            alt += "DNS:" + n;
        else
            return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) return false;
    // The field counts from 0, so 2 means X.509 version 3, the version that allows the extensions
    // added below.
    bool ok = X509_set_version(cert.get(), 2) == 1;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_new(), BN_free);
    // A random serial of up to 120 bits fits in 15 bytes, within the 20 that X.509 allows, and
    // makes it very unlikely that two certificates made here share one.
    ok = ok && bn && BN_rand(bn.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
         BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) != nullptr;
    // Both times are taken from now: an offset of -3600 with 86400 seconds of validity runs from
    // an hour ago to 23 hours ahead.
    ok = ok &&
         X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(startOffsetSeconds)) &&
         X509_gmtime_adj(X509_getm_notAfter(cert.get()),
                         static_cast<long>(startOffsetSeconds + validSeconds));
    ok = ok && X509_set_pubkey(cert.get(), key.get()) == 1;
    X509_NAME* subject = X509_get_subject_name(cert.get());
    ok = ok && X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                          reinterpret_cast<const unsigned char*>(names[0].c_str()),
                                          -1, -1, 0) == 1;
    // The issuer is a copy of the subject, so this has to follow the CN entry.
    ok = ok && X509_set_issuer_name(cert.get(), subject) == 1;
    if (ok) {
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, cert.get(), cert.get(), nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, alt.c_str());
        ok = ext && X509_add_ext(cert.get(), ext, -1) == 1;
        if (ext) X509_EXTENSION_free(ext);
        X509_EXTENSION* bc =
            X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && bc && X509_add_ext(cert.get(), bc, -1) == 1;
        if (bc) X509_EXTENSION_free(bc);
    }
    // The signature covers the fields and extensions set above, so signing comes last; a change
    // after it would make the certificate invalid.
    ok = ok && X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
    if (!ok) {
        ERR_clear_error();
        return false;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> kb(BIO_new(BIO_s_mem()), BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> cb(BIO_new(BIO_s_mem()), BIO_free);
    if (!kb || !cb ||
        PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(cb.get(), cert.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    keyPem = BioText(kb.get());
    certPem = BioText(cb.get());
    return !keyPem.empty() && !certPem.empty();
}

bool TlsCertificateFileCurrent(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ERR_clear_error();
    if (!cert) return false;
    // The comparison gives 1 for a time still to come, -1 for one past and 0 for a date it can't
    // read, so an unreadable end date counts as not current. The start date isn't looked at.
    bool current = X509_cmp_current_time(X509_get0_notAfter(cert)) > 0;
    X509_free(cert);
    return current;
}
