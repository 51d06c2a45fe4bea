// The RSA half of crypto.h over OpenSSL 3's EVP layer: key making, PEM reading and writing, and
// RSASSA-PKCS1-v1_5 with SHA-256.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>

#include "platform/crypto.h"

struct RsaKeyContext {
    EVP_PKEY* key = nullptr;
};

void RsaKeyDeleter::operator()(RsaKeyContext* key) const {
    if (!key) return;
    EVP_PKEY_free(key->key);
    delete key;
}

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// The BIO reads the caller's bytes in place, so pem must outlive it. Oversized text gives a null
// BIO, which both PEM readers test for.
BioPtr ReadBio(std::string_view pem) {
    if (pem.size() > INT_MAX) return {nullptr, BIO_free};
    return {BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free};
}

// Takes ownership of key on each path: a key that is not RSA is freed here, and null passes
// through as null. Callers can therefore hand over a parser's result unchecked and must not free
// it afterwards.
RsaKey Wrap(EVP_PKEY* key) {
    if (!key) return nullptr;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    RsaKey out(new RsaKeyContext);
    out->key = key;
    return out;
}

// Copies the text out because the memory still belongs to the BIO, which the callers free on
// return.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    return len > 0 ? std::string(data, static_cast<size_t>(len)) : std::string();
}

}  // namespace

std::string MakeRsaPrivatePem(int bits) {
    EVP_PKEY* raw = EVP_RSA_gen(static_cast<unsigned>(bits));
    if (!raw) return {};
    RsaKey key = Wrap(raw);
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher is given, so the private key is written as unencrypted PEM.
    if (!key || !bio ||
        PEM_write_bio_PKCS8PrivateKey(bio.get(), key->key, nullptr, nullptr, 0, nullptr, nullptr) !=
            1)
        return {};
    return BioText(bio.get());
}

RsaKey RsaPrivateKeyOfPem(std::string_view pem) {
    BioPtr bio = ReadBio(pem);
    if (!bio) return nullptr;
    return Wrap(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

RsaKey RsaPublicKeyOfPem(std::string_view pem) {
    BioPtr bio = ReadBio(pem);
    if (!bio) return nullptr;
    // The two public key formats differ in their PEM label, and PEM_read_bio_PUBKEY handles only
    // SubjectPublicKeyInfo, so the PKCS#1 label is looked for first.
    if (pem.find("BEGIN RSA PUBLIC KEY") != std::string_view::npos) {
        // PKCS#1: the PEM's DER is the bare RSAPublicKey structure.
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* der = nullptr;
        long len = 0;
        if (PEM_read_bio(bio.get(), &name, &header, &der, &len) != 1) return nullptr;
        // d2i_PublicKey advances the pointer it is given, so it gets a copy and der keeps the
        // start address that OPENSSL_free needs.
        const unsigned char* p = der;
        EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(der);
        // The three buffers are already freed, and key does not point into them. A failed parse
        // arrives here as null.
        return Wrap(key);
    }
    return Wrap(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

// Works for a private key as well, since only the public half is written.
std::string RsaPublicPem(const RsaKey& key) {
    if (!key) return {};
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key->key) != 1) return {};
    return BioText(bio.get());
}

std::string RsaSha256Sign(const RsaKey& key, std::string_view message) {
    if (!key) return {};
    MdCtxPtr md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key->key) != 1)
        return {};
    size_t len = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(message.data());
    // With a null output this call only reports the largest signature size, 256 bytes for a
    // 2048-bit key. The second call signs and sets len to the real length, to which the string is
    // then cut.
    if (EVP_DigestSign(md.get(), nullptr, &len, data, message.size()) != 1) return {};
    std::string out(len, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(out.data()), &len, data,
                       message.size()) != 1)
        return {};
    out.resize(len);
    return out;
}

bool RsaSha256Verify(const RsaKey& publicKey, std::string_view message,
                     std::string_view signature) {
    if (!publicKey || signature.empty()) return false;
    MdCtxPtr md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No padding is set, so OpenSSL's RSA default, PKCS#1 v1.5, applies here just as in
    // RsaSha256Sign; changing it in one place would break the match.
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, publicKey->key) != 1)
        return false;
    return EVP_DigestVerify(
               md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
               reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}
