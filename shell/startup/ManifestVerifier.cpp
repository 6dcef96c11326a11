/*
 * Turns the configured public key into PEM text once, in the constructor, and checks manifest
 * signatures against that text. A key that cannot be read leaves the text empty; HasKey reports
 * this, and Check then refuses the manifest before it attempts any verification.
 */
#include "shell/startup/ManifestVerifier.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/assets/ContentSignature.h"
#include "shell/core/Bytes.h"

namespace keel {
namespace {

// DER prefix of an Ed25519 SubjectPublicKeyInfo; the 32 key bytes follow it.
constexpr std::array<uint8_t, 12> kEd25519SpkiPrefix = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                        0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
constexpr size_t kRawKeySize = 32;

std::string PemOfDer(const std::vector<uint8_t>& der) {
    return "-----BEGIN PUBLIC KEY-----\n" + UtilsExtend::ToBase64(der) + "\n-----END PUBLIC KEY-----\n";
}

// Base64 key text is accepted only in the exact Ed25519 SubjectPublicKeyInfo shape.
bool LooksLikeSpki(const std::vector<uint8_t>& der) {
    // The size is tested first because std::equal reads 12 bytes from der, which a shorter text
    // would not have.
    return der.size() == kEd25519SpkiPrefix.size() + kRawKeySize &&
           std::equal(kEd25519SpkiPrefix.begin(), kEd25519SpkiPrefix.end(), der.begin());
}

}  // namespace

std::string ManifestVerifier::PublicKeyPem(std::string_view publicKey) {
    if (publicKey.find("-----BEGIN PUBLIC KEY-----") != std::string_view::npos) return std::string(publicKey);
    std::vector<uint8_t> der;
    try {
        der = UtilsExtend::Base64ToBytes(publicKey);
    } catch (const UtilsExtend::FormatError&) {
        return {};
    }
    // 32 decoded bytes are taken for a raw key and gain the 12-byte prefix, which makes 44. Input
    // that already decodes to 44 bytes with that prefix passes unchanged, and any other length or
    // prefix gives the empty text.
    if (der.size() == kRawKeySize) der.insert(der.begin(), kEd25519SpkiPrefix.begin(), kEd25519SpkiPrefix.end());
    return LooksLikeSpki(der) ? PemOfDer(der) : std::string();
}

ManifestVerifier::ManifestVerifier(std::string_view publicKey) : publicKeyPem_(PublicKeyPem(publicKey)) {}

engine::Status ManifestVerifier::Check(std::string_view manifest, std::string_view signature) const {
    using engine::FailureCause;
    using engine::Status;
    // A missing key refuses the manifest instead of letting it through unchecked.
    if (!HasKey())
        return Status::Fail(FailureCause::BadContent,
                            "UpdateManifest.txt not verified: no usable content public key is configured");
    if (!engine::ContentSignature::Verify(publicKeyPem_, manifest, signature))
        return Status::Fail(FailureCause::BadContent,
                            "UpdateManifest.txt does not verify against the content public key");
    return {};
}

}  // namespace keel
