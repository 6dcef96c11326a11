#pragma once
// A font face kept as its file bytes (TrueType/OpenType). The built-in font of the player exists
// without a file: its bytes are empty and IsBuiltin() is true.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class Font final : public Asset {
public:
    static constexpr AssetType kType = AssetType::Font;
    Font(std::string name, std::vector<uint8_t> bytes, bool builtin = false)
        : Asset(kType, std::move(name)), bytes_(std::move(bytes)), builtin_(builtin) {}

    std::span<const uint8_t> Bytes() const { return bytes_; }
    bool IsBuiltin() const { return builtin_; }

private:
    std::vector<uint8_t> bytes_;
    bool builtin_;
};

}  // namespace keel::engine
