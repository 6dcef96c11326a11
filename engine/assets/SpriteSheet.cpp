/*
 * Turns an optional sheet into a JSON array of descriptors of one form, then turns such an array
 * into sprites that share one texture. The first step checks the structure and the names;
 * rectangles, pivots and borders are checked when Sprite::FromJson reads them in the second.
 */
#include "engine/assets/SpriteSheet.h"

namespace keel::engine {

using nlohmann::json;

json SpriteSheetDescriptors(const json* sheet, const std::string& imageName) {
    std::vector<json> sprites;
    if (sheet == nullptr) {
        // An empty object has no name and no rectangle, so the defaults below give one sprite over
        // the whole image.
        sprites.push_back(json::object());
    } else if (!sheet->is_object()) {
        throw AssetError("a sprite sheet must be a JSON object");
    } else if (const auto list = sheet->find("sprites"); list != sheet->end()) {
        if (!list->is_array()) throw AssetError("sprites must be an array");
        sprites.assign(list->begin(), list->end());
    } else {
        sprites.push_back(*sheet);
    }
    json out = json::array();
    for (const json& s : sprites) {
        if (!s.is_object()) throw AssetError("a sprite must be a JSON object");
        json d{{"name", s.contains("name") ? s["name"] : json(imageName)}, {"type", "Sprite"}};
        if (!d["name"].is_string()) throw AssetError("a sprite name must be text");
        for (const char* member : {"rect", "pivot", "pixelsPerUnit", "border"})
            if (s.contains(member)) d[member] = s[member];
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::shared_ptr<Sprite>> CutSprites(const std::shared_ptr<Texture>& texture, const json& descriptors) {
    std::vector<std::shared_ptr<Sprite>> sprites;
    // Each descriptor must already hold a name. One bad descriptor throws and drops the sprites
    // cut before it.
    for (const json& d : descriptors) sprites.push_back(Sprite::FromJson(d["name"].get<std::string>(), texture, d));
    return sprites;
}

}  // namespace keel::engine
