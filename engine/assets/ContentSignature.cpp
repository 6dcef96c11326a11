/*
 * Signs and verifies with OpenSSL's Ed25519, taking keys as PEM text and carrying signatures as
 * base64. ReadKey is the one way in for keys and yields null for unreadable text or another key
 * type. Sign and GenerateKeyPair turn failures into SignatureError, while Verify and IsPublicKey
 * answer false. The text overloads only pass their bytes on to the span versions.
 */
#include "engine/assets/ContentSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <vector>

#include "engine/core/AsciiText.h"

namespace keel::engine {
namespace {

constexpr size_t kSignatureSize = 64;

struct Free {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Context = std::unique_ptr<EVP_MD_CTX, Free>;
using Bio = std::unique_ptr<BIO, Free>;

std::span<const uint8_t> AsBytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// The BIO reads the caller's text in place, without a copy, so the text must outlive it.
Bio ReadBio(std::string_view pem) { return Bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own buffer, so the text is copied out before the BIO
    // is freed.
    return {data, static_cast<size_t>(size)};
}

Key ReadKey(std::string_view pem, bool isPrivate) {
    Bio bio = ReadBio(pem);
    if (!bio) return nullptr;
    Key key(isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                      : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();  // a failed read leaves its reasons queued for the next caller otherwise
    // PEM can hold a well-formed key of another kind, such as RSA; it is refused here so that
    // callers need only test for null.
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

std::string Base64(std::span<const uint8_t> bytes) {
    // Four characters for each group of three bytes begun: 64 bytes make 22 groups, so 88
    // characters. EVP_EncodeBlock also writes a closing zero, which falls on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// A signature's 64 bytes are exactly 88 base64 characters ending in "==".
bool DecodeSignature(std::string_view text, std::vector<uint8_t>& out) {
    text = AsciiTrim(text);
    if (text.size() != 88 || !text.ends_with("==")) return false;
    // 88 characters are 22 groups of 4, each decoded to 3 bytes, so 66. EVP_DecodeBlock counts the
    // two padding characters as zero bytes, and the resize below drops them. The length test above
    // keeps the output within this buffer.
    out.assign(66, 0);
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // A character outside the base64 alphabet makes the decoder return -1.
    if (n != 66) return false;
    out.resize(kSignatureSize);
    return true;
}

}  // namespace

ContentKeyPair ContentSignature::GenerateKeyPair() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    Bio priv(BIO_new(BIO_s_mem()));
    Bio pub(BIO_new(BIO_s_mem()));
    if (!key || !priv || !pub ||
        PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        throw SignatureError("cannot generate an Ed25519 key pair");
    return {BioText(priv.get()), BioText(pub.get())};
}

std::string ContentSignature::Sign(std::string_view privateKeyPem, std::span<const uint8_t> message) {
    const Key key = ReadKey(privateKeyPem, true);
    if (!key) throw SignatureError("the signing key is not an Ed25519 private key in PEM form");
    const Context ctx(EVP_MD_CTX_new());
    std::vector<uint8_t> signature(kSignatureSize);
    size_t length = signature.size();
    // The digest argument is null because Ed25519 does its own hashing, and the message goes in
    // whole, in one call. length enters as the room available and comes back as the size written.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != kSignatureSize)
        throw SignatureError("signing failed");
    return Base64(signature);
}

std::string ContentSignature::Sign(std::string_view privateKeyPem, std::string_view message) {
    return Sign(privateKeyPem, AsBytes(message));
}

bool ContentSignature::IsPublicKey(std::string_view publicKeyPem) { return ReadKey(publicKeyPem, false) != nullptr; }

bool ContentSignature::Verify(std::string_view publicKeyPem, std::span<const uint8_t> message,
                              std::string_view signature) {
    std::vector<uint8_t> raw;
    // The form of the signature is tested first, so malformed text costs no key parsing.
    if (!DecodeSignature(signature, raw)) return false;
    const Key key = ReadKey(publicKeyPem, false);
    const Context ctx(EVP_MD_CTX_new());
    // Only 1 means a match: OpenSSL returns 0 for a wrong signature and may return a negative
    // value for other errors, which a plain truth test would accept.
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), raw.data(), raw.size(), message.data(), message.size()) == 1;
}

bool ContentSignature::Verify(std::string_view publicKeyPem, std::string_view message, std::string_view signature) {
    return Verify(publicKeyPem, AsBytes(message), signature);
}

}  // namespace keel::engine
