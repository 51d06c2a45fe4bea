// OpenSSL client sessions for outgoing calls made on worker threads; tls.cpp reads, writes and
// ends them as it does the server's.
#include "platform/tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include "platform/clock.h"

namespace {

std::string LastTlsError() {
    const unsigned long e = ERR_get_error();
    if (e == 0) return "the handshake failed";
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

// A client context of its own: the session keeps it alive once it is made.
SSL* NewClientSession(bool verify, std::string& error) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        error = LastTlsError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (verify && SSL_CTX_set_default_verify_paths(ctx) != 1) {
        error = "no CA store";
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL_CTX_set_verify(ctx, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);
    if (!ssl) error = LastTlsError();
    return ssl;
}

}  // namespace

TlsSession TlsClientStart(int fd, const std::string& host, bool verify, int timeoutMs,
                          std::string& error) {
    ERR_clear_error();
    SSL* ssl = NewClientSession(verify, error);
    if (!ssl) return nullptr;
    if (SSL_set_fd(ssl, fd) != 1) {
        error = LastTlsError();
        SSL_free(ssl);
        return nullptr;
    }
    // Writes retry with whatever the caller's buffer holds then, a part at a time.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!host.empty()) SSL_set_tlsext_host_name(ssl, host.c_str());
    if (verify && !host.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        // An IP address is checked as one; a name as a DNS name.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        }
    }
    const int64_t end = TickMs() + timeoutMs;
    for (;;) {
        const int rc = SSL_connect(ssl);
        if (rc == 1) return ssl;
        const int why = SSL_get_error(ssl, rc);
        const int64_t left = end - TickMs();
        if ((why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) || left <= 0) {
            const long check = SSL_get_verify_result(ssl);
            error = left <= 0            ? std::string("the handshake timed out")
                    : check != X509_V_OK ? X509_verify_cert_error_string(check)
                                         : LastTlsError();
            SSL_free(ssl);
            return nullptr;
        }
        pollfd p{fd, static_cast<short>(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
    }
}
