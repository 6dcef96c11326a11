#pragma once
// A stored tree of scene objects, instantiated into the scene by Instantiate (Instantiate.h).
//
// Payload: one JSON object per scene object,
//   {"name": "Canvas", "active": true, "tag": "Untagged",
//    "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//    "components": [{"type": "<registered type name>", "enabled": true, "fields": {...}}],
//    "children": [<scene object>, ...]}
// where only "name" is required. The tree is checked when the template is read, so building it
// later cannot fail on its shape (an unregistered component type is reported then). The check
// also bounds the tree: at most Limits().maxDepth levels below the root and Limits().maxNodes
// scene objects (process-wide ceilings, set from the settings at start-up). Read from text, the
// limits apply while it is parsed, with two more that bound what reading can cost whatever the
// settings say: kMaxTextBytes of text and kMaxValues JSON values.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/assets/Asset.h"

namespace keel::engine {

struct TemplateLimits {
    int maxDepth = 64;          // levels of children below the root
    int64_t maxNodes = 100000;  // scene objects in one template
};

class Template final : public Asset {
public:
    static constexpr AssetType kType = AssetType::Template;
    static constexpr int kMaxDepth = TemplateLimits{}.maxDepth;
    static constexpr size_t kMaxTextBytes = size_t{8} << 20;
    static constexpr size_t kMaxValues = 400000;

    // Throws AssetError when the tree is not of the form above or exceeds Limits().
    Template(std::string name, nlohmann::json root);
    static std::shared_ptr<Template> FromJsonText(std::string name, std::string_view text);

    const nlohmann::json& Root() const { return root_; }

    // The ceilings every template read from now on is checked against; any thread.
    static TemplateLimits Limits();
    static void SetLimits(const TemplateLimits& limits);

private:
    nlohmann::json root_;
};

}  // namespace keel::engine
