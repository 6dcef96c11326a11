#pragma once
// A PNG image kept as its file bytes; the size comes from the PNG header.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class Texture final : public Asset {
public:
    static constexpr AssetType kType = AssetType::Texture;
    Texture(std::string name, std::vector<uint8_t> png, int width, int height)
        : Asset(kType, std::move(name)), png_(std::move(png)), width_(width), height_(height) {}

    // Throws AssetError when the bytes are not a PNG file with a valid header.
    static std::shared_ptr<Texture> FromPng(std::string name, std::vector<uint8_t> png);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::span<const uint8_t> PngBytes() const { return png_; }

private:
    std::vector<uint8_t> png_;
    int width_;
    int height_;
};

}  // namespace keel::engine
