/*
 * Accepts a PNG by its first 24 bytes: the signature, the IHDR tag and the size. Pixels are not
 * decoded, so damage further on goes unnoticed here.
 */
#include "engine/assets/Texture.h"

#include <algorithm>
#include <array>
#include <limits>

namespace keel::engine {
namespace {

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, IHDR length and tag, then width and height as big-endian 32-bit numbers.
constexpr size_t kWidthOffset = 16;
constexpr size_t kHeaderSize = 24;

// The caller must ensure four bytes from offset on. Bytes 0, 0, 1, 0 give 256. Widening before the
// shift keeps a high first byte out of an int's sign bit.
uint32_t ReadBigEndian32(std::span<const uint8_t> bytes, size_t offset) {
    return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
           uint32_t{bytes[offset + 3]};
}

}  // namespace

std::shared_ptr<Texture> Texture::FromPng(std::string name, std::vector<uint8_t> png) {
    const std::span<const uint8_t> bytes(png);
    // The length is tested first because the reads below rely on it.
    if (bytes.size() < kHeaderSize || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        throw AssetError("texture " + name + " is not a PNG file");
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()) + 12, 4) != "IHDR")
        throw AssetError("texture " + name + " has no PNG header");
    const uint32_t width = ReadBigEndian32(bytes, kWidthOffset);
    const uint32_t height = ReadBigEndian32(bytes, kWidthOffset + 4);
    // Larger values would not fit the int that Texture stores.
    constexpr uint32_t kMax = std::numeric_limits<int32_t>::max();
    if (width == 0 || height == 0 || width > kMax || height > kMax)
        throw AssetError("texture " + name + " has an invalid size");
    return std::make_shared<Texture>(std::move(name), std::move(png), static_cast<int>(width),
                                     static_cast<int>(height));
}

}  // namespace keel::engine
