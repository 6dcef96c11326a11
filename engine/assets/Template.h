#pragma once
// A stored tree of scene objects, instantiated into the scene by Instantiate (Instantiate.h).
//
// Payload: one JSON object per scene object,
//   {"name": "Canvas", "active": true, "tag": "Untagged",
//    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//    "components": [{"type": "<registered type name>", "enabled": true, "fields": {...}}],
//    "children": [<scene object>, ...]}
// where only "name" is required. The tree is checked when the template is read, so building it
// later cannot fail on its shape (an unregistered component type is reported then).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/assets/Asset.h"

namespace keel::engine {

class Template final : public Asset {
public:
    static constexpr AssetType kType = AssetType::Template;
    static constexpr int kMaxDepth = 64;

    // Throws AssetError when the tree is not of the form above or nests deeper than kMaxDepth.
    Template(std::string name, nlohmann::json root);
    static std::shared_ptr<Template> FromJsonText(std::string name, std::string_view text);

    const nlohmann::json& Root() const { return root_; }

private:
    nlohmann::json root_;
};

}  // namespace keel::engine
