// The cryptographic primitives the board uses, over OpenSSL 3's EVP layer: SHA-256,
// HMAC-SHA-256, Base64, random bytes, X25519, Ed25519 keys and signatures, and AES in counter
// mode. Byte strings travel as std::string. Nothing here throws; failure is an empty result or
// false. Safe on any thread (no shared state).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

std::string Sha256(std::string_view bytes);
std::string HmacSha256(std::string_view key, std::string_view bytes);
// MD5, for FidoNet's dupe keys and the BinkP CRAM answer only (not for anything secret).
std::string Md5(std::string_view bytes);
std::string HmacMd5(std::string_view key, std::string_view bytes);
// Lower-case hex digits of the bytes.
std::string HexText(std::string_view bytes);
// Compares without leaking where the first difference lies (same length required).
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Standard alphabet with "=" padding.
std::string Base64Encode(std::string_view bytes);
// Standard alphabet; blanks and line breaks are skipped and decoding stops at the first "=".
// False (out empty) on any other character or a dangling final character.
bool Base64Decode(std::string_view text, std::string& out);

// Cryptographically strong random bytes; empty when the generator fails.
std::string RandomBytes(size_t count);

// X25519: the public key of a 32-byte private key, and the shared secret with a peer's public
// key. Empty on failure.
std::string X25519PublicKey(std::string_view privateKey);
std::string X25519Shared(std::string_view privateKey, std::string_view peerPublicKey);

// A new Ed25519 private key as PKCS#8 PEM text; empty on failure.
std::string MakeEd25519PrivatePem();
// A private key read once from PKCS#8 PEM text, for signing many times; null when the text is
// no Ed25519 key.
struct SigningKeyContext;
struct SigningKeyDeleter {
    void operator()(SigningKeyContext* key) const;
};
using Ed25519Key = std::unique_ptr<SigningKeyContext, SigningKeyDeleter>;
Ed25519Key Ed25519KeyOfPem(std::string_view pem);
// The key's 32-byte public key; empty for none.
std::string Ed25519PublicKey(const Ed25519Key& key);
// A 64-byte signature; empty on failure.
std::string Ed25519Sign(const Ed25519Key& key, std::string_view message);
bool Ed25519Verify(std::string_view publicKey, std::string_view message,
                   std::string_view signature);

// An AES-CTR keystream (128- or 256-bit key by the key's length, 16-byte IV); applying it
// encrypts and decrypts alike and carries the counter on.
struct CipherContext;
struct CipherContextDeleter {
    void operator()(CipherContext* context) const;
};
using AesCtr = std::unique_ptr<CipherContext, CipherContextDeleter>;
AesCtr MakeAesCtr(std::string_view key, std::string_view iv);
bool ApplyAesCtr(const AesCtr& cipher, uint8_t* bytes, size_t count);

// RSA for HTTP signatures: a key read once from PEM text (private: PKCS#8 or PKCS#1;
// public: SubjectPublicKeyInfo or PKCS#1), PKCS#1 v1.5 signatures over SHA-256.
struct RsaKeyContext;
struct RsaKeyDeleter {
    void operator()(RsaKeyContext* key) const;
};
using RsaKey = std::unique_ptr<RsaKeyContext, RsaKeyDeleter>;
// A new RSA private key (exponent 65537) as PKCS#8 PEM text; empty on failure.
std::string MakeRsaPrivatePem(int bits);
// Null when the text holds no RSA key of that kind.
RsaKey RsaPrivateKeyOfPem(std::string_view pem);
RsaKey RsaPublicKeyOfPem(std::string_view pem);
// The key's public half as SubjectPublicKeyInfo PEM text; empty for none.
std::string RsaPublicPem(const RsaKey& key);
// The signature bytes; empty on failure.
std::string RsaSha256Sign(const RsaKey& key, std::string_view message);
bool RsaSha256Verify(const RsaKey& publicKey, std::string_view message, std::string_view signature);
