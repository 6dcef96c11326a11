/*
 * Hashes bytes with OpenSSL's one-shot digest call and throws if that fails.
 */
#include "engine/hotload/detail/Digest.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace keel::engine {

std::string Sha256Hex(std::span<const uint8_t> bytes, size_t hexDigits) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::string hex;
    // Each byte adds two digits, so an odd count overshoots: 5 takes three bytes, and substr trims
    // six digits to five.
    for (unsigned int i = 0; i < length && hex.size() < hexDigits; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex.substr(0, hexDigits);
}

}  // namespace keel::engine
