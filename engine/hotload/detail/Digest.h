#pragma once
// SHA-256 of bytes as lower-case hex, for module identities and ABI fingerprints.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace keel::engine {

// The first hexDigits digits of the digest (all 64 by default).
std::string Sha256Hex(std::span<const uint8_t> bytes, size_t hexDigits = 64);

}  // namespace keel::engine
