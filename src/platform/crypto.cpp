// OpenSSL 3 EVP behind the small primitive set of crypto.h. Every OpenSSL object is owned by a
// unique_ptr so that each early return frees it.
#include "platform/crypto.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <climits>

namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// OpenSSL wants unsigned char pointers, so this reinterprets the view without copying. The pointer
// is good only while the viewed bytes live, and the length must travel separately because no
// terminator is promised.
const unsigned char* Data(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The PEM reader accepts other private key types too, so the base id is checked afterwards: an RSA
// key parses but is dropped and comes back as null. Ed25519KeyOfPem relies on this and makes no
// check of its own.
PkeyPtr PrivateKeyOfPem(std::string_view pem) {
    // BIO_new_mem_buf takes an int length and reads a negative one as "use strlen", so a size that
    // would not fit is refused before the cast.
    if (pem.size() > INT_MAX) return {nullptr, EVP_PKEY_free};
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return {nullptr, EVP_PKEY_free};
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

// The 32-byte public key of an X25519 or Ed25519 key; empty for none.
std::string RawPublicKey(const EVP_PKEY* key) {
    if (!key) return {};
    std::string out(32, '\0');
    // len goes in as the buffer's capacity and comes back as the bytes written, so both are held
    // to 32.
    size_t len = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != 32)
        return {};
    return out;
}

// A character's position is its 6-bit value. Base64Value is the inverse, so the two must change
// together.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Defined here so that crypto.h needs no OpenSSL header; the out-of-line deleter lets callers hold
// the pointer to an incomplete type.
struct SigningKeyContext {
    EVP_PKEY* key = nullptr;
};

void SigningKeyDeleter::operator()(SigningKeyContext* key) const {
    if (!key) return;
    EVP_PKEY_free(key->key);
    delete key;
}

// The OpenSSL context keeps the counter and any unused part of the current keystream block, which
// is how successive ApplyAesCtr calls continue one stream.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = nullptr;
};

// MakeAesCtr can drop a context whose ctx is still null; EVP_CIPHER_CTX_free accepts that.
void CipherContextDeleter::operator()(CipherContext* context) const {
    if (!context) return;
    EVP_CIPHER_CTX_free(context->ctx);
    delete context;
}

std::string Sha256(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string HmacSha256(std::string_view key, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // HMAC takes the key length as an int, while the message length is a size_t and needs no such
    // limit.
    if (key.size() > INT_MAX) return {};
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), Data(bytes), bytes.size(),
              out, &len))
        return {};
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string Md5(std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &len, EVP_md5(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string HmacMd5(std::string_view key, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (key.size() > INT_MAX) return {};
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), Data(bytes), bytes.size(), out,
              &len))
        return {};
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string HexText(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned loop variable keeps the table index in 0..15; a negative char would index
    // before the table. Byte 0xAF gives 10 and 15, hence "af".
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // The size test comes first so that the comparison stays inside both buffers; only the
    // contents are compared in constant time, not the lengths.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The uint8_t casts stop bytes from 0x80 up from sign-extending over their neighbours.
        // "Man" packs to 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
        uint32_t v = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                     uint8_t(bytes[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    size_t rest = bytes.size() - i;
    // One or two bytes are left over. The missing low bits stay zero and "=" fills the group to
    // four characters: "M" gives "TQ==", "Ma" gives "TWE=".
    if (rest > 0) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0, count = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') break;
        int v = Base64Value(c);
        if (v < 0) {
            out.clear();
            return false;
        }
        // Old bits shift off the top of acc harmlessly, since at most the low 12 are still wanted.
        // For "TQ==", 19 and 16 make 1232 with 12 bits held; shifting right by 4 gives 77, "M",
        // and the 4 spare bits are dropped.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        ++count;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // A last group of one character carries only 6 bits, too few for a byte. Two or three
    // characters are accepted even without padding, because count leaves out "=" and blanks.
    if (count % 4 == 1) {
        out.clear();
        return false;
    }
    return true;
}

// A count of zero also gives an empty string, so a caller can read empty as failure only when it
// asked for at least one byte.
std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > INT_MAX ||
        RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        return {};
    return out;
}

std::string X25519PublicKey(std::string_view privateKey) {
    // OpenSSL refuses a raw key that is not 32 bytes long; the resulting null passes through
    // RawPublicKey and becomes an empty string.
    PkeyPtr key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Data(privateKey), privateKey.size()),
        EVP_PKEY_free);
    return RawPublicKey(key.get());
}

std::string X25519Shared(std::string_view privateKey, std::string_view peerPublicKey) {
    PkeyPtr key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, Data(privateKey), privateKey.size()),
        EVP_PKEY_free);
    PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, Data(peerPublicKey),
                                             peerPublicKey.size()),
                 EVP_PKEY_free);
    if (!key || !peer) return {};
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key.get(), nullptr), EVP_PKEY_CTX_free);
    std::string out(32, '\0');
    size_t len = out.size();
    // The order is fixed: init, then the peer, then derive. The result is the raw shared secret,
    // with no hash or key derivation applied.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != 32)
        return {};
    return out;
}

std::string MakeEd25519PrivatePem() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    BioPtr bio(BIO_new(BIO_s_mem()), BIO_free);
    // The null cipher and passphrase arguments mean that the PEM text is written unencrypted.
    if (!key || !bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied into the string before the BIO
    // is freed on return.
    long len = BIO_get_mem_data(bio.get(), &data);
    if (len <= 0 || !data) return {};
    return std::string(data, static_cast<size_t>(len));
}

Ed25519Key Ed25519KeyOfPem(std::string_view pem) {
    PkeyPtr key = PrivateKeyOfPem(pem);
    if (!key) return nullptr;
    // The wrapper is allocated before release(), so the key has an owner at every moment, even if
    // new throws.
    Ed25519Key out(new SigningKeyContext);
    out->key = key.release();
    return out;
}

std::string Ed25519PublicKey(const Ed25519Key& key) {
    return key ? RawPublicKey(key->key) : std::string();
}

std::string Ed25519Sign(const Ed25519Key& key, std::string_view message) {
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing. Each call uses a fresh
    // context, so one key can sign many messages.
    if (!key || !key->key || !ctx ||
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key->key) != 1)
        return {};
    std::string out(64, '\0');
    size_t len = out.size();
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len, Data(message),
                       message.size()) != 1 ||
        len != 64)
        return {};
    return out;
}

bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    // Checking the sizes first lets the literal 32 below match the buffer.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Data(publicKey), 32),
                EVP_PKEY_free);
    MdCtxPtr ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // The result is 1 for a good signature, 0 for a bad one and possibly negative on an error, so
    // only an exact 1 counts.
    return EVP_DigestVerify(ctx.get(), Data(signature), signature.size(), Data(message),
                            message.size()) == 1;
}

AesCtr MakeAesCtr(std::string_view key, std::string_view iv) {
    // The key's length alone picks the cipher: 32 bytes AES-256, 16 bytes AES-128. A 24-byte key
    // gives null. The IV is the whole initial counter block.
    const EVP_CIPHER* type = key.size() == 32   ? EVP_aes_256_ctr()
                             : key.size() == 16 ? EVP_aes_128_ctr()
                                                : nullptr;
    if (!type || iv.size() != 16) return nullptr;
    AesCtr cipher(new CipherContext);
    cipher->ctx = EVP_CIPHER_CTX_new();
    if (!cipher->ctx || EVP_EncryptInit_ex(cipher->ctx, type, nullptr, Data(key), Data(iv)) != 1)
        return nullptr;
    return cipher;
}

// Works in place, and only ever encrypts, since counter mode XORs the same keystream both ways.
// Both ends must process the same bytes in the same order. If a later step fails, earlier ones
// have already changed the buffer and moved the counter.
bool ApplyAesCtr(const AesCtr& cipher, uint8_t* bytes, size_t count) {
    if (!cipher || !cipher->ctx) return false;
    while (count > 0) {
        // EVP takes an int length, so large buffers go in steps of at most 1 GiB: 2.5 GiB takes
        // three passes. The split does not alter the output.
        int step = count > (1u << 30) ? (1 << 30) : static_cast<int>(count);
        int outLen = 0;
        if (EVP_EncryptUpdate(cipher->ctx, bytes, &outLen, bytes, step) != 1 || outLen != step)
            return false;
        bytes += step;
        count -= static_cast<size_t>(step);
    }
    return true;
}
