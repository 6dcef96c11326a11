#pragma once
// The payload cipher of the game-server clients: DES-CBC with PKCS#7 padding, a fresh CBC chain
// from the IV on every call (no chaining across messages). Stateless and callable from any
// thread. Every failure (a key or IV that is not 8 bytes, a ciphertext that is not a whole number
// of blocks, bad padding) is logged at error level with the failure's text and gives nullopt.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace keel::PayloadCipher {

using Bytes = std::vector<uint8_t>;

std::optional<Bytes> Decrypt(std::span<const uint8_t> cryptBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv);
std::optional<Bytes> Encrypt(std::span<const uint8_t> plainBytes, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv);

}  // namespace keel::PayloadCipher
