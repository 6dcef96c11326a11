/*
 * Both directions go through DesCbc::TryTransform, whose first argument is true to encrypt and
 * false to decrypt; its result, nullopt included, is passed on unchanged.
 */
#include "shell/net/PayloadCipher.h"

#include "shell/core/DesCbc.h"

namespace keel::PayloadCipher {

std::optional<Bytes> Decrypt(std::span<const uint8_t> cryptBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv) {
    return DesCbc::TryTransform(false, cryptBytes, key, iv);
}

std::optional<Bytes> Encrypt(std::span<const uint8_t> plainBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv) {
    return DesCbc::TryTransform(true, plainBytes, key, iv);
}

}  // namespace keel::PayloadCipher
