// OpenSSL client sessions for outgoing calls made on worker threads.
#include "platform/tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <climits>

#include "platform/clock.h"

struct TlsClient {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
};

namespace {

std::string LastTlsError() {
    const unsigned long e = ERR_get_error();
    if (e == 0) return "the handshake failed";
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

void FreeClient(TlsClient* c) {
    if (!c) return;
    if (c->ssl) SSL_free(c->ssl);
    if (c->ctx) SSL_CTX_free(c->ctx);
    delete c;
}

}  // namespace

TlsClient* TlsClientStart(int fd, const std::string& host, bool verify, int timeoutMs,
                          std::string& error) {
    ERR_clear_error();
    auto* c = new TlsClient;
    c->ctx = SSL_CTX_new(TLS_client_method());
    if (!c->ctx) {
        error = LastTlsError();
        FreeClient(c);
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(c->ctx, TLS1_2_VERSION);
    if (verify) {
        if (SSL_CTX_set_default_verify_paths(c->ctx) != 1) {
            error = "no CA store";
            FreeClient(c);
            return nullptr;
        }
        SSL_CTX_set_verify(c->ctx, SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(c->ctx, SSL_VERIFY_NONE, nullptr);
    }
    c->ssl = SSL_new(c->ctx);
    if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
        error = LastTlsError();
        FreeClient(c);
        return nullptr;
    }
    // Writes retry with whatever the caller's buffer holds then, a part at a time.
    SSL_set_mode(c->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!host.empty()) SSL_set_tlsext_host_name(c->ssl, host.c_str());
    if (verify && !host.empty()) {
        X509_VERIFY_PARAM* param = SSL_get0_param(c->ssl);
        // An IP address is checked as one; a name as a DNS name.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
        }
    }
    const int64_t end = TickMs() + timeoutMs;
    for (;;) {
        const int rc = SSL_connect(c->ssl);
        if (rc == 1) break;
        const int why = SSL_get_error(c->ssl, rc);
        const int64_t left = end - TickMs();
        if ((why != SSL_ERROR_WANT_READ && why != SSL_ERROR_WANT_WRITE) || left <= 0) {
            const long check = SSL_get_verify_result(c->ssl);
            error = left <= 0            ? std::string("the handshake timed out")
                    : check != X509_V_OK ? X509_verify_cert_error_string(check)
                                         : LastTlsError();
            FreeClient(c);
            return nullptr;
        }
        pollfd p{fd, static_cast<short>(why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        poll(&p, 1, static_cast<int>(left < 100 ? left : 100));
    }
    return c;
}

int64_t TlsClientRead(TlsClient* client, uint8_t* buffer, size_t max) {
    if (!client) return -1;
    const int n = SSL_read(client->ssl, buffer, static_cast<int>(max > INT_MAX ? INT_MAX : max));
    if (n > 0) return n;
    const int why = SSL_get_error(client->ssl, n);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

bool TlsClientPending(TlsClient* client) {
    return client && SSL_pending(client->ssl) > 0;
}

int64_t TlsClientWrite(TlsClient* client, const uint8_t* bytes, size_t count) {
    if (!client) return -1;
    if (count == 0) return 0;
    const int n =
        SSL_write(client->ssl, bytes, static_cast<int>(count > INT_MAX ? INT_MAX : count));
    if (n > 0) return n;
    const int why = SSL_get_error(client->ssl, n);
    if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) return 0;
    ERR_clear_error();
    return -1;
}

void TlsClientEnd(TlsClient* client) {
    if (!client) return;
    SSL_shutdown(client->ssl);
    ERR_clear_error();
    FreeClient(client);
}
