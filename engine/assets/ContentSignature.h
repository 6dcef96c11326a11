#pragma once
// Ed25519 signatures over content files (the update manifest), as base64 text, with keys in PEM
// form: the content build signs with the private key, the player verifies with the public key.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace keel::engine {

class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ContentKeyPair {
    std::string privateKeyPem;  // PKCS#8, unencrypted: keep it out of logs and repositories
    std::string publicKeyPem;   // SubjectPublicKeyInfo
};

class ContentSignature {
public:
    static ContentKeyPair GenerateKeyPair();
    // Base64 of the 64-byte signature. Throws SignatureError when the key is not an Ed25519
    // private key in PEM form.
    static std::string Sign(std::string_view privateKeyPem, std::span<const uint8_t> message);
    static std::string Sign(std::string_view privateKeyPem, std::string_view message);
    // Whether the text is an Ed25519 public key in PEM form (what Verify can use).
    static bool IsPublicKey(std::string_view publicKeyPem);
    // Whether the base64 text (surrounding white space allowed) is a valid signature of exactly
    // these bytes under the key. A key that cannot be read verifies nothing.
    static bool Verify(std::string_view publicKeyPem, std::span<const uint8_t> message, std::string_view signature);
    static bool Verify(std::string_view publicKeyPem, std::string_view message, std::string_view signature);
};

}  // namespace keel::engine
