/*
 * Builds a sprite from a texture and a JSON description. FromJson starts from defaults, and each
 * of the four members found in the data replaces its default after being checked. The rectangle is
 * settled before the border because the border is measured against it. The first bad value throws
 * AssetError, so no half-filled sprite is handed out.
 */
#include "engine/assets/Sprite.h"

#include <array>
#include <nlohmann/json.hpp>

namespace keel::engine {
namespace {

template <size_t N>
std::array<float, N> ReadNumbers(const nlohmann::json& value, const std::string& what) {
    // A wrong count is refused here, so the callers can index all N results without checking
    // again.
    if (!value.is_array() || value.size() != N) throw AssetError(what + " must be an array of " + std::to_string(N));
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!value[i].is_number()) throw AssetError(what + " must hold numbers");
        out[i] = value[i].get<float>();
    }
    return out;
}

}  // namespace

std::shared_ptr<Sprite> Sprite::FromJson(std::string name, std::shared_ptr<Texture> texture,
                                         const nlohmann::json& data) {
    if (!texture) throw AssetError("sprite " + name + " has no texture");
    if (!data.is_object()) throw AssetError("sprite " + name + " data is not an object");
    const auto w = static_cast<float>(texture->Width());
    const auto h = static_cast<float>(texture->Height());
    Rect rect(0, 0, w, h);
    if (auto it = data.find("rect"); it != data.end()) {
        const auto r = ReadNumbers<4>(*it, "sprite " + name + " rect");
        rect = Rect(r[0], r[1], r[2], r[3]);
    }
    // Touching the texture's edge is allowed: in a 64 pixel wide texture, x 32 with width 32 ends
    // at 64 and passes, while x 40 ends at 72 and throws.
    if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.xMax() > w || rect.yMax() > h)
        throw AssetError("sprite " + name + " rect lies outside its texture");
    Vector2 pivot(0.5f, 0.5f);
    if (auto it = data.find("pivot"); it != data.end()) {
        const auto p = ReadNumbers<2>(*it, "sprite " + name + " pivot");
        pivot = Vector2(p[0], p[1]);
    }
    float ppu = 100;
    if (auto it = data.find("pixelsPerUnit"); it != data.end()) {
        if (!it->is_number() || it->get<float>() <= 0) throw AssetError("sprite " + name + " pixelsPerUnit invalid");
        ppu = it->get<float>();
    }
    Vector4 border;
    if (auto it = data.find("border"); it != data.end()) {
        const auto b = ReadNumbers<4>(*it, "sprite " + name + " border");
        border = Vector4(b[0], b[1], b[2], b[3]);
        // Opposite borders may meet but not overlap: in a rectangle 32 wide, 16 and 16 pass, 20
        // and 16 throw.
        if (border.x < 0 || border.y < 0 || border.z < 0 || border.w < 0 || border.x + border.z > rect.width ||
            border.y + border.w > rect.height)
            throw AssetError("sprite " + name + " border does not fit its rect");
    }
    // The name is moved only here, since the error messages above still need it.
    auto sprite = std::make_shared<Sprite>(std::move(name), std::move(texture), rect, pivot, ppu);
    sprite->SetBorder(border);
    return sprite;
}

}  // namespace keel::engine
