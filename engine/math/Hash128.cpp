/*
 * Converts 16-byte hashes to and from hexadecimal text and derives them from content. The all-zero
 * value doubles as "no hash": Parse returns it for malformed text and IsValid tests for it.
 */
#include "engine/math/Hash128.h"

#include <openssl/evp.h>

#include <algorithm>

namespace keel::engine {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Hash128::Hash128(std::span<const uint8_t, 16> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }

Hash128 Hash128::Parse(std::string_view text) {
    Hash128 h;
    if (text.size() != 32) return h;
    for (size_t i = 0; i < 16; ++i) {
        const int hi = HexValue(text[2 * i]);
        const int lo = HexValue(text[2 * i + 1]);
        // Returns a fresh zero hash rather than h, which may already hold the bytes decoded before
        // the bad digit.
        if (hi < 0 || lo < 0) return Hash128{};
        // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167.
        h.bytes_[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return h;
}

Hash128 Hash128::OfContent(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 32> digest{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_sha256(), nullptr);
    // Only the first 16 of the 32 digest bytes are kept.
    return Hash128(std::span<const uint8_t, 16>(digest.data(), 16));
}

Hash128 Hash128::OfContent(std::string_view bytes) {
    return OfContent(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string Hash128::ToString() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        s[2 * i] = kDigits[bytes_[i] >> 4];
        s[2 * i + 1] = kDigits[bytes_[i] & 0xF];
    }
    return s;
}

bool Hash128::IsValid() const {
    return std::any_of(bytes_.begin(), bytes_.end(), [](uint8_t b) { return b != 0; });
}

}  // namespace keel::engine
