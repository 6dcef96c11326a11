#pragma once
// A 128-bit content hash, written as 32 hexadecimal digits.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keel::engine {

class Hash128 {
public:
    constexpr Hash128() = default;
    explicit Hash128(std::span<const uint8_t, 16> bytes);

    // Parses 32 hexadecimal digits in either case. Any other text (wrong length, a non-hex
    // character, surrounding spaces) gives the all-zero hash, which IsValid() reports as false.
    static Hash128 Parse(std::string_view text);
    // The first 128 bits of the SHA-256 of the bytes: the hash of a bundle file.
    static Hash128 OfContent(std::span<const uint8_t> bytes);
    static Hash128 OfContent(std::string_view bytes);

    // 32 lower-case hexadecimal digits.
    std::string ToString() const;
    bool IsValid() const;
    const std::array<uint8_t, 16>& Bytes() const { return bytes_; }
    bool operator==(const Hash128&) const = default;
    auto operator<=>(const Hash128&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace keel::engine
