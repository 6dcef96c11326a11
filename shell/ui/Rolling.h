#pragma once
// Spins the object about its own enabled axes at perAngle x 100 degrees a second, after all
// per-frame updates.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"

namespace keel {

class Rolling : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "Rolling";

    float perAngle = 0;
    bool x = false;
    bool y = false;
    bool z = false;

    // "perAngle", "x", "y", "z".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void LateUpdate() override;
};

}  // namespace keel
