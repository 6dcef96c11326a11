/*
 * Holds a file's bytes unchanged and offers them as raw bytes or as text, without decoding them.
 */
#pragma once
// A file's bytes, readable as text: scripts, metadata images, configuration.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class TextAsset final : public Asset {
public:
    static constexpr AssetType kType = AssetType::TextAsset;
    TextAsset(std::string name, std::vector<uint8_t> bytes) : Asset(kType, std::move(name)), bytes_(std::move(bytes)) {}

    std::span<const uint8_t> Bytes() const { return bytes_; }
    // Points into bytes_ without copying, so the view must not outlive the asset.
    std::string_view Text() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace keel::engine
